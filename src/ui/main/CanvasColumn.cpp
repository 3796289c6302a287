/*
 * Keeps one canvas stage alive while the strip below it comes and goes with a menu setting.
 * showStrip() moves that stage between the column's own layout and a splitter; the strip and the
 * splitter are built on showing and destroyed on hiding. m_split and m_strip are set and cleared
 * together, and a non-null m_split marks the strip as shown.
 */
#include "main/CanvasColumn.h"

#include "main/CanvasStage.h"
#include "main/PlivetSplitter.h"
#include "main/RelatedStrip.h"
#include "main/ThumbnailService.h"

#include "shell/MenuState.h"
#include "shell/ThemeStore.h"
#include "window/ContentViewState.h"

#include <QVBoxLayout>

CanvasColumn::CanvasColumn(ContentViewState& state, QWidget* parent)
    : CanvasColumn(state, ThumbnailService::shared(), parent)
{
}

CanvasColumn::CanvasColumn(ContentViewState& state, ThumbnailService& thumbnails, QWidget* parent)
    : QWidget(parent), m_state(state), m_thumbnails(thumbnails)
{
    setObjectName(QStringLiteral("canvasColumn"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_stage = new CanvasStage(state, this);
    m_layout->addWidget(m_stage);
    connect(&m_state.menu(), &MenuState::showBottomStripChanged, this, &CanvasColumn::showStrip);
    connect(&m_state.theme(), &ThemeStore::modeChanged, this, &CanvasColumn::restyle);
    showStrip();
}

void CanvasColumn::showStrip()
{
    const bool wanted = m_state.menu().showBottomStrip();
    // Does nothing when the wanted state is already in place, so a repeated signal neither builds
    // a second splitter nor deletes a null one.
    if (wanted == (m_split != nullptr)) return;
    if (wanted) {
        m_layout->removeWidget(m_stage);
        m_strip = new RelatedStrip(m_state, m_thumbnails);
        m_split = new PlivetSplitter({Qt::Vertical, QString::fromLatin1(kBottomHeightKey), kDefaultBottomHeight,
                                      kMinStageHeight, kMinStripHeight},
                                     m_stage, m_strip, this);
        m_layout->addWidget(m_split);
        m_stage->show();
        m_strip->show();
        return;
    }
    // Both members are cleared before the teardown, so split() and relatedStrip() do not hand out
    // objects about to be deleted.
    PlivetSplitter* split = std::exchange(m_split, nullptr);
    m_strip = nullptr;
    m_layout->removeWidget(split);
    // The stage must leave the splitter before the delete below, as a parent deletes its children.
    m_stage->setParent(this);
    m_layout->addWidget(m_stage);
    // setParent() hides the widget it moves, so it has to be shown again.
    m_stage->show();
    delete split;  // with the strip
}

void CanvasColumn::restyle()
{
    const bool dark = m_state.theme().resolvedDark();
    m_stage->restyle(dark);
    if (m_strip) m_strip->restyle(dark);
}
