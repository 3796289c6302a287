#pragma once

#include <QScrollBar>

// The chat list's vertical scroll bar: only a thin rounded handle over a clear track. It is
// repainted on every step of a followed stream, so it draws as little as it can; it keeps the
// style's geometry, so pressing and dragging work where the style puts them.
class ChatScrollBar : public QScrollBar {
    Q_OBJECT
public:
    explicit ChatScrollBar(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool m_hovered = false;
};
