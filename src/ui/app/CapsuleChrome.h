#pragma once

#include <QMargins>
#include <QWidget>

// A capsule behind a piece of content: filled with white at 12 % and outlined with white at 18 %
// when the program is dark, black at 8 % and 16 % when light, 1 pixel wide. Follows the theme
// store. The content keeps its own size; the capsule adds `padding` around it.
class CapsuleChrome : public QWidget {
    Q_OBJECT
public:
    CapsuleChrome(QWidget* content, QMargins padding, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }

    struct Colors {
        QColor fill;
        QColor stroke;
    };
    static Colors colors(bool dark);
    // Paints the capsule filling `rect`; shared with other capsule-shaped controls.
    static void paintCapsule(QPainter& painter, const QRectF& rect, bool dark);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_content;
};
