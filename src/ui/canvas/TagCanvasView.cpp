/*
 * Keeps at most one skin widget in step with the window's inputs and the skin store. Each setter
 * stores its value in m_inputs and passes it to the skin on screen; the tags and the dream title
 * also decide whether there is a skin at all, so their setters end in updateSkin. A skin made
 * later is filled from m_inputs, so the inputs may arrive before it exists. The skin's click
 * signals are connected straight to the signals of the same name here.
 */
#include "canvas/TagCanvasView.h"

#include "canvas/BubbleCanvasView.h"
#include "canvas/BubbleStage.h"
#include "canvas/CanvasDensityStore.h"
#include "canvas/CanvasPaint.h"
#include "canvas/CanvasSkinStore.h"
#include "canvas/CatBalloonCanvasView.h"
#include "canvas/MarqueeCanvasView.h"
#include "l10n/L10n.h"
#include "l10n/LanguageStore.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>

#include <cmath>

TagCanvasView::TagCanvasView(QWidget* parent)
    : TagCanvasView(LanguageStore::shared(), CanvasSkinStore::shared(), CanvasDensityStore::shared(), parent)
{
}

TagCanvasView::TagCanvasView(LanguageStore& language, CanvasSkinStore& skins, CanvasDensityStore& density,
                             QWidget* parent)
    : QWidget(parent), m_language(&language), m_skins(&skins), m_density(&density)
{
    setMinimumSize(1, 1);
    connect(m_skins, &CanvasSkinStore::currentChanged, this, &TagCanvasView::updateSkin);
}

TagCanvasView::~TagCanvasView() = default;

BubbleStage* TagCanvasView::bubbleStage() const { return qobject_cast<BubbleStage*>(m_skin.data()); }
MarqueeCanvasView* TagCanvasView::marqueeView() const { return qobject_cast<MarqueeCanvasView*>(m_skin.data()); }
CatBalloonCanvasView* TagCanvasView::catBalloonView() const { return qobject_cast<CatBalloonCanvasView*>(m_skin.data()); }

CanvasSkinView* TagCanvasView::animatedSkin() const { return qobject_cast<CanvasSkinView*>(m_skin.data()); }

// --- inputs ----------------------------------------------------------------------------------

void TagCanvasView::setTags(const QList<TagStat>& tags)
{
    if (tags == m_inputs.tags) return;
    m_inputs.tags = tags;
    if (BubbleStage* stage = bubbleStage()) stage->setTags(tags);
    if (CanvasSkinView* skin = animatedSkin()) skin->setTags(tags);
    // Matters when the first tag arrives or the last one goes: only then does a skin have to be
    // made or dropped. A skin made here reads the tags from m_inputs, which is why they are stored
    // first.
    updateSkin();
}

void TagCanvasView::setSelection(const QStringList& names, const QList<TagStat>& tags)
{
    if (names == m_inputs.selectedNames && tags == m_inputs.selectedTags) return;
    m_inputs.selectedNames = names;
    m_inputs.selectedTags = tags;
    if (BubbleStage* stage = bubbleStage()) stage->setSelection(names, tags);
    // No updateSkin: the selection has no part in hasContent.
    if (CanvasSkinView* skin = animatedSkin()) skin->setSelectedNames(names);
}

void TagCanvasView::setLatestDreamTitle(const std::optional<QString>& title)
{
    if (title == m_inputs.latestDreamTitle) return;
    m_inputs.latestDreamTitle = title;
    if (BubbleStage* stage = bubbleStage()) stage->setLatestDreamTitle(title);
    if (CanvasSkinView* skin = animatedSkin()) skin->setLatestDreamTitle(title);
    updateSkin();
}

void TagCanvasView::setBursting(bool bursting, const std::optional<QString>& burstTitle)
{
    if (bursting == m_inputs.isBursting && burstTitle == m_inputs.burstTitle) return;
    m_inputs.isBursting = bursting;
    m_inputs.burstTitle = burstTitle;
    if (BubbleStage* stage = bubbleStage()) stage->setBursting(bursting, burstTitle);
    if (CanvasSkinView* skin = animatedSkin()) {
        skin->setBursting(bursting);
        skin->setBurstTitle(burstTitle);
    }
}

// --- the skin --------------------------------------------------------------------------------

void TagCanvasView::updateSkin()
{
    const bool hasContent = !m_inputs.tags.isEmpty() || m_inputs.latestDreamTitle.has_value();
    const int wanted = hasContent ? int(m_skins->effective()) : -1;
    // The same kind keeps the widget and its running state. The m_skin test covers a skin
    // destroyed from elsewhere: the QPointer is null then, and the skin is built anew.
    if (wanted == m_skinKind && (wanted < 0 || m_skin)) return;
    dropSkin();
    m_skinKind = wanted;
    if (wanted < 0) return;
    m_skin = makeSkin(wanted);
    m_skin->setGeometry(rect());
    // A child added to a parent already on screen stays hidden until it is shown explicitly.
    m_skin->show();
}

void TagCanvasView::dropSkin()
{
    if (!m_skin) return;
    QWidget* leaving = m_skin;
    // Cleared before the teardown, so the setters and accessors no longer reach the old widget,
    // which lives on until its deferred deletion.
    m_skin = nullptr;
    m_skinKind = -1;
    // The engine stops at once; the widget goes once the running event is done (the skin may be
    // switched from a menu opened over it).
    if (auto* stage = qobject_cast<BubbleStage*>(leaving)) stage->stop();
    leaving->hide();
    leaving->deleteLater();
}

QWidget* TagCanvasView::makeSkin(int kind)
{
    if (CanvasSkinKind(kind) == CanvasSkinKind::bubble) {
        // The bubble stage takes its inputs and the language at construction; the other two skins
        // are filled through setters below.
        auto* stage = new BubbleStage(m_inputs, *m_density, m_language->language(), this);
        stage->resize(size());
        connect(&stage->canvas(), &BubbleCanvasView::tagSelected, this, &TagCanvasView::tagSelected);
        connect(&stage->canvas(), &BubbleCanvasView::backgroundClicked, this, &TagCanvasView::backgroundClicked);
        connect(&stage->canvas(), &BubbleCanvasView::dreamClicked, this, &TagCanvasView::dreamClicked);
        return stage;
    }
    // The cast gives both arms of the conditional a common type; the two skin pointers do not
    // convert to each other.
    CanvasSkinView* skin = CanvasSkinKind(kind) == CanvasSkinKind::marquee
                               ? static_cast<CanvasSkinView*>(new MarqueeCanvasView(*m_density, this))
                               : new CatBalloonCanvasView(*m_density, this);
    skin->resize(size());
    skin->setTags(m_inputs.tags);
    skin->setSelectedNames(m_inputs.selectedNames);
    skin->setLatestDreamTitle(m_inputs.latestDreamTitle);
    skin->setBursting(m_inputs.isBursting);
    skin->setBurstTitle(m_inputs.burstTitle);
    connect(skin, &CanvasSkinView::tagSelected, this, &TagCanvasView::tagSelected);
    connect(skin, &CanvasSkinView::backgroundClicked, this, &TagCanvasView::backgroundClicked);
    connect(skin, &CanvasSkinView::dreamClicked, this, &TagCanvasView::dreamClicked);
    return skin;
}

void TagCanvasView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The skin is in no layout, so its size has to be passed on by hand.
    if (m_skin) m_skin->setGeometry(rect());
}

void TagCanvasView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    CanvasPaint::fillRounded(p, QRectF(rect()), Qt::black, cornerRadius);
}

// --- the context menu ------------------------------------------------------------------------

QString TagCanvasView::densityLabel(double preset, qsizetype tagCount, AppLanguage language)
{
    const int percent = int(100 * preset);
    const double k = std::round(double(tagCount) * preset);
    // Halves round up and a non-empty list shows at least one tag: 10 tags at 0.25 give 2.5, shown
    // as 3; 1 tag at 0.25 rounds to 0 but shows 1; no tags show 0.
    const qsizetype shown = k > 0 ? std::min(tagCount, qsizetype(k)) : (tagCount > 0 ? 1 : 0);
    return L10n::t(QStringLiteral("skin.densityValue"), {QString::number(percent), QString::number(shown)}, language);
}

std::unique_ptr<QMenu> TagCanvasView::makeContextMenu()
{
    const AppLanguage lang = m_language->language();
    auto menu = std::make_unique<QMenu>(this);
    // Qt hides a separator at the start of a menu while collapsing is on, and sections are
    // separators, so the first heading would vanish.
    menu->setSeparatorsCollapsible(false);
    menu->addSection(L10n::t(QStringLiteral("skin.menu"), lang));
    for (const CanvasSkinKind kind : CanvasSkinKinds::allCases()) {
        QAction* action = menu->addAction(L10n::t(CanvasSkinKinds::labelKey(kind), lang));
        action->setCheckable(true);
        action->setChecked(kind == m_skins->current());
        // The choice goes only to the store; its currentChanged signal then leads back to
        // updateSkin.
        connect(action, &QAction::triggered, m_skins, [store = m_skins, kind] { store->select(kind); });
    }
    menu->addSection(L10n::t(QStringLiteral("skin.density"), lang));
    for (const double preset : densityPresets) {
        QAction* action = menu->addAction(densityLabel(preset, m_inputs.tags.size(), lang));
        action->setCheckable(true);
        // Compared with a tolerance because ratios are doubles. A ratio that is none of the
        // presets leaves them all unchecked.
        action->setChecked(std::abs(m_density->ratio() - preset) < 0.001);
        connect(action, &QAction::triggered, m_density, [store = m_density, preset] { store->setRatio(preset); });
    }
    return menu;
}

void TagCanvasView::contextMenuEvent(QContextMenuEvent* event)
{
    const std::unique_ptr<QMenu> menu = makeContextMenu();
    // exec() runs its own event loop, so the skin can be replaced before it returns. The menu is a
    // child of this view, not of the skin, and so outlives that change.
    menu->exec(event->globalPos());
    event->accept();
}
