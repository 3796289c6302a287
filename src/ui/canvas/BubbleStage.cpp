/*
 * Passes the host's inputs on to two consumers: the canvas, which gets texts, tags and flags
 * directly, and the engine, which gets them through syncEngine(). Each setter stores the new value
 * in m_inputs first, because syncEngine() reads only from there. The density store's signal and
 * the repeating timer lead to the same sync, so those paths give the engine the same mix of tags,
 * selection and dream title.
 */
#include "canvas/BubbleStage.h"

#include "canvas/BubbleCanvasView.h"
#include "canvas/BubblePhysicsEngine.h"
#include "canvas/CanvasDensityStore.h"
#include "l10n/L10n.h"

BubbleStage::BubbleStage(const TagCanvasInputs& inputs, CanvasDensityStore& density, AppLanguage language,
                         QWidget* parent)
    : QWidget(parent), m_inputs(inputs), m_density(&density), m_engine(std::make_unique<BubblePhysicsEngine>())
{
    m_canvas = new BubbleCanvasView(*m_engine, this);
    m_canvas->setTags(m_inputs.tags);
    m_canvas->setSelectedNames(m_inputs.selectedNames);
    m_canvas->setLatestDreamTitle(m_inputs.latestDreamTitle);
    m_canvas->setEmptyTexts(L10n::t(QStringLiteral("canvas.title"), language),
                            L10n::t(QStringLiteral("canvas.empty"), language));
    m_canvas->setBursting(m_inputs.isBursting);
    m_canvas->setBurstTitle(m_inputs.burstTitle);

    syncEngine();
    m_engine->startAutoUpdate();
    // setBursting() tells the engine only about a change, so a stage made while a burst is already
    // on has to pass it on here.
    if (m_inputs.isBursting) m_engine->setBursting(true);

    connect(m_density, &CanvasDensityStore::ratioChanged, this, &BubbleStage::syncEngine);
    m_reconcile.setInterval(reconcileIntervalMs);
    connect(&m_reconcile, &QTimer::timeout, this, &BubbleStage::reconcile);
    m_reconcile.start();
}

BubbleStage::~BubbleStage()
{
    // Members are destroyed before QWidget deletes its children, so without the explicit delete
    // the canvas would outlive the engine it points to.
    stop();
    // The canvas draws from the engine: it goes first.
    delete m_canvas;
}

void BubbleStage::stop()
{
    m_reconcile.stop();
    m_engine->stop();
}

void BubbleStage::syncEngine()
{
    m_engine->sync(m_density->slice(m_inputs.tags), m_inputs.selectedTags, m_inputs.latestDreamTitle);
}

void BubbleStage::setTags(const QList<TagStat>& tags)
{
    m_inputs.tags = tags;
    m_canvas->setTags(tags);
    syncEngine();
}

void BubbleStage::setSelection(const QStringList& names, const QList<TagStat>& tags)
{
    const bool namesChanged = names != m_inputs.selectedNames;
    m_inputs.selectedNames = names;
    m_inputs.selectedTags = tags;
    m_canvas->setSelectedNames(names);
    if (namesChanged) syncEngine();
}

void BubbleStage::setLatestDreamTitle(const std::optional<QString>& title)
{
    m_inputs.latestDreamTitle = title;
    m_canvas->setLatestDreamTitle(title);
    syncEngine();
}

void BubbleStage::setBursting(bool bursting, const std::optional<QString>& burstTitle)
{
    // Compared before the stored flag is overwritten. A new title during a running burst reaches
    // the canvas but does not set the engine's burst again.
    const bool changed = bursting != m_inputs.isBursting;
    m_inputs.isBursting = bursting;
    m_inputs.burstTitle = burstTitle;
    m_canvas->setBursting(bursting);
    m_canvas->setBurstTitle(burstTitle);
    if (changed) m_engine->setBursting(bursting);
}

void BubbleStage::reconcile()
{
    if (!m_inputs.latestDreamTitle) return;
    for (const BubbleNode& node : m_engine->nodes()) {
        // Both the dream flag and the exact caption must match, so an ordinary tag bubble with the
        // same text does not hold back the sync.
        if (node.isDream && node.caption == *m_inputs.latestDreamTitle) return;
    }
    syncEngine();
}

void BubbleStage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // No layout manages the canvas, so it is fitted to the stage by hand.
    m_canvas->setGeometry(rect());
}
