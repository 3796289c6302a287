#pragma once

#include <QScrollArea>

class QVBoxLayout;

// The scrolling column of the action cards: as tall as its cards, up to a cap the panel sets from
// its own height; past that the cards scroll, so every one of them stays reachable and the list
// and the composer keep their room.
class ActionCardScroll : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kSpacing = 8;

    explicit ActionCardScroll(QWidget* parent = nullptr);

    QVBoxLayout* column() const { return m_column; }
    void setCap(int height);
    int cap() const { return m_cap; }
    // The height the cards want at the current width.
    int contentHeight() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QVBoxLayout* m_column = nullptr;
    int m_cap = 0;
    int m_lastWidth = -1;
};
