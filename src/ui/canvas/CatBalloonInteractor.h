#pragma once

#include "canvas/CanvasInteractor.h"

#include <QString>

#include <functional>

// The input layer of the cat balloon skin: scrolling as wind, a press on a balloon (found by the
// hit test once, at the press, and kept for the whole press) as a drag of that balloon, clicks
// and hover.
class CatBalloonInteractor final : public CanvasInteractor {
    Q_OBJECT

public:
    using HitTest = std::function<std::optional<QString>(QPointF)>;

    explicit CatBalloonInteractor(QWidget* parent = nullptr) : CanvasInteractor(parent) {}

    // The identifier of the balloon under a point; without one no press grabs anything.
    void setHitTest(HitTest hitTest) { m_hitTest = std::move(hitTest); }
    const std::optional<QString>& draggingId() const { return m_draggingID; }

Q_SIGNALS:
    // One scroll step, both axes; never both 0.
    void wind(double dx, double dy);
    // The balloon grabbed at the press should follow the pointer to `to`.
    void dragMoved(const QString& id, QPointF to);
    // The press that grabbed this balloon ended.
    void dragEnded(const QString& id);

protected:
    void scroll(QPointF delta) override;
    void pressBegan(QPointF at) override;
    void pressMoved(QPointF at) override;
    void pressReleasing(QPointF at) override;
    void pressEnded() override { m_draggingID.reset(); }

private:
    HitTest m_hitTest;
    std::optional<QString> m_draggingID;
};
