#pragma once

#include <QPointF>
#include <QWidget>

#include <optional>

// The part the two skins' input layers share: a transparent widget laid over a skin that turns
// pointer events into plain signals with points in the skin's coordinates (origin top left,
// y down). It draws and decides nothing. Hover comes only while the window is the active one;
// a left press released less than 4 points from where it began is a click at the release point.
class CanvasInteractor : public QWidget {
    Q_OBJECT

public:
    static constexpr double clickThreshold = 4;

    // Points of one wheel event: the pixel delta when the device gives one, else a notch (120
    // eighths of a degree) as 10 points; signs as Qt reports them.
    static QPointF scrollPoints(const QWheelEvent& event);

Q_SIGNALS:
    void clicked(QPointF at);
    // The pointer moved over the layer, or left it (no point).
    void hovered(std::optional<QPointF> at);

protected:
    explicit CanvasInteractor(QWidget* parent);

    // The wheel's deltas, in points.
    virtual void scroll(QPointF delta) = 0;
    // A left press began here.
    virtual void pressBegan(QPointF) {}
    // The pointer moved while that press runs.
    virtual void pressMoved(QPointF) {}
    // The press is released: before and after the click rule.
    virtual void pressReleasing(QPointF) {}
    virtual void pressEnded() {}

    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool hoverAllowed() const;

    std::optional<QPointF> m_downLocation;  // where the running left press began
};
