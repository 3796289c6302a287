#pragma once

#include "canvas/CanvasInteractor.h"

// The input layer of the marquee skin: scrolling along the dominant axis, the horizontal steps
// of a drag, clicks and hover.
class MarqueeInteractor final : public CanvasInteractor {
    Q_OBJECT

public:
    explicit MarqueeInteractor(QWidget* parent = nullptr) : CanvasInteractor(parent) {}

Q_SIGNALS:
    // One scroll step along the dominant axis (the horizontal one on a tie); never 0.
    void scrolled(double delta);
    // Horizontal movement since the previous move of the same press.
    void dragged(double dx);

protected:
    void scroll(QPointF delta) override;
    void pressBegan(QPointF at) override { m_dragLocation = at; }
    void pressMoved(QPointF at) override;
    void pressEnded() override { m_dragLocation.reset(); }

private:
    std::optional<QPointF> m_dragLocation;
};
