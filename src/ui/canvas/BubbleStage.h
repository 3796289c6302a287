#pragma once

#include "canvas/TagCanvasInputs.h"
#include "l10n/AppLanguage.h"

#include <QTimer>
#include <QWidget>

#include <memory>

class BubbleCanvasView;
class BubblePhysicsEngine;
class CanvasDensityStore;

// The bubble skin as the canvas host shows it: it owns one bubble simulation for as long as it
// exists, syncs and starts it when made, keeps it in step with the inputs and the density ratio,
// plays the burst on it, and stops it when it goes. While a dream title lacks its bubble, a
// 1.5-second tick syncs again.
class BubbleStage final : public QWidget {
    Q_OBJECT

public:
    static constexpr int reconcileIntervalMs = 1500;

    BubbleStage(const TagCanvasInputs& inputs, CanvasDensityStore& density, AppLanguage language,
                QWidget* parent = nullptr);
    ~BubbleStage() override;

    // Changes of the inputs; each is a change the host has already seen to differ.
    void setTags(const QList<TagStat>& tags);
    void setSelection(const QStringList& names, const QList<TagStat>& tags);
    void setLatestDreamTitle(const std::optional<QString>& title);
    void setBursting(bool bursting, const std::optional<QString>& burstTitle);

    BubblePhysicsEngine& engine() const { return *m_engine; }
    BubbleCanvasView& canvas() const { return *m_canvas; }
    const QTimer& reconcileTimer() const { return m_reconcile; }
    // The tick's work: a sync when the dream title has no bubble captioned with it.
    void reconcile();
    // Leaving the screen: the tick and the engine stop.
    void stop();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void syncEngine();

    TagCanvasInputs m_inputs;
    CanvasDensityStore* m_density;
    std::unique_ptr<BubblePhysicsEngine> m_engine;
    BubbleCanvasView* m_canvas;
    QTimer m_reconcile;
};
