#pragma once

#include <QSplitterHandle>

// The window's dividers: a 1-pixel line that takes the mouse 4 pixels either side of it. The
// band overlaps the panes' edges instead of taking room of its own. It reports presses, double
// clicks and releases (to a PlivetSplitter directly, which also keeps a drag within its
// minimums). A release arrives here wherever it happens, since the handle holds the mouse from
// the press on.
class PlivetSplitterHandle : public QSplitterHandle {
    Q_OBJECT
public:
    PlivetSplitterHandle(Qt::Orientation orientation, QSplitter* parent);

    static constexpr int kThickness = 1;
    static constexpr int kBand = 4;

    QSize sizeHint() const override;

Q_SIGNALS:
    void pressed();
    void released();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int along(const QPointF& point) const;
    void startDrag(QMouseEvent* event, bool doubleClick);

    // Where on the line the press landed, so the line keeps its place under the mouse.
    int m_grabOffset = 0;
};
