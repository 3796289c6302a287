#pragma once

#include <QUuid>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPropertyAnimation;
class QPushButton;
class QToolButton;
class WindowNoticeCenter;

// The window's transient notice: a card in the bottom right corner of its host with the text,
// the action's button when there is one, and a close button. A new notice slides in; without one
// the card is hidden and takes no clicks. It keeps itself placed as the host resizes.
class WindowNoticeLayer : public QWidget {
    Q_OBJECT
public:
    WindowNoticeLayer(WindowNoticeCenter& center, QWidget* host);

    static constexpr int kMargin = 16;
    static constexpr int kMaximumWidth = 420;

    QLabel* text() const { return m_text; }
    QPushButton* actionButton() const { return m_action; }
    QToolButton* closeButton() const { return m_close; }

    void restyle(bool dark);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    QRect placement() const;

    WindowNoticeCenter& m_center;
    QLabel* m_text;
    QPushButton* m_action;
    QToolButton* m_close;
    QPropertyAnimation* m_slide;
    QUuid m_shown;
    bool m_dark = false;
};
