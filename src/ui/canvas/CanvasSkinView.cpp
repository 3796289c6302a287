/*
 * Keeps a canvas skin's inputs and passes their changes to the subclass. Changed tags, selection
 * or dream title, a resize and a new density ratio all end in rebuildLayout(), while painting
 * reads the clock once and hands that time to drawFrame(). The ticker starts disabled, so the
 * subclass has to enable it once it has something to move.
 */
#include "canvas/CanvasSkinView.h"

#include "canvas/CanvasDensityStore.h"
#include "canvas/FrameTicker.h"

#include <QPainter>

CanvasSkinView::CanvasSkinView(CanvasDensityStore& density, std::function<double()> clock, QWidget* parent)
    : QWidget(parent), m_density(&density), m_ticker(new FrameTicker(this)), m_now(std::move(clock))
{
    setMinimumSize(1, 1);
    m_ticker->setEnabled(false);
    connect(m_density, &CanvasDensityStore::ratioChanged, this, [this] { rebuildLayout(); });
}

CanvasSkinView::~CanvasSkinView() = default;

void CanvasSkinView::setTags(const QList<TagStat>& tags)
{
    if (tags == m_tags) return;
    m_tags = tags;
    rebuildLayout();
}

void CanvasSkinView::setSelectedNames(const QStringList& names)
{
    if (names == m_selectedNames) return;
    m_selectedNames = names;
    rebuildLayout();
}

void CanvasSkinView::setLatestDreamTitle(const std::optional<QString>& title)
{
    if (title == m_latestDreamTitle) return;
    m_latestDreamTitle = title;
    rebuildLayout();
}

void CanvasSkinView::setBursting(bool bursting)
{
    if (bursting == m_isBursting) return;
    m_isBursting = bursting;
    // Stamped by the same clock as the frames, so a frame can subtract this from its own time to
    // get the burst's progress.
    burstChanged(bursting ? std::optional<double>(now()) : std::nullopt);
    update();
}

void CanvasSkinView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    drawFrame(p, now());
}

void CanvasSkinView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_inputLayer) m_inputLayer->setGeometry(rect());
    rebuildLayout();
}
