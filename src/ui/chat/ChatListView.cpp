/*
 * Lays out a conversation by hand in a content widget, building bubbles just for rows near the
 * view. Setters update m_rows or the stage and language state, and what affects positions ends in
 * layOut(), directly or through the frame timer. A layout pass notes an anchor row, refreshes
 * stale heights, then places rows and builds bubbles until the view is covered, and last sets
 * geometry and scroll range. Scrolling and resizing start the same pass, with m_inLayout guarding
 * against re-entry. Row heights outlive their bubbles, which keeps the scroll range steady as
 * bubbles come and go.
 */
#include "chat/ChatListView.h"

#include "chat/ChatBubble.h"
#include "chat/ChatScrollBar.h"
#include "chat/ChatStyle.h"
#include "chat/StickToBottomHost.h"
#include "l10n/L10n.h"
#include "widgets/BusySpinner.h"
#include "widgets/StyleKit.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QScrollBar>

#include <cmath>

namespace {

constexpr int kEmptyTopPadding = 24;
constexpr int kBubblePadding = 10;
constexpr int kQuestionInset = 48;
constexpr int kPartSpacing = 4;

QString l10n(const char* key, AppLanguage lang) { return L10n::t(QString::fromLatin1(key), lang); }

}  // namespace

ChatListView::ChatListView(AppLanguage lang, QWidget* parent)
    : QScrollArea(parent), m_lang(lang), m_bodyMetrics(StyleKit::callout()), m_captionMetrics(StyleKit::caption())
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBar(new ChatScrollBar(this));
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // layOutOnce() sizes the content widget itself.
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);

    m_content = new QWidget;
    m_content->setAutoFillBackground(false);
    setWidget(m_content);

    m_emptyText = ChatStyle::label(l10n("ai.empty", lang), StyleKit::callout(), ChatStyle::Tone::secondary, m_content);

    m_stageRow = new QWidget(m_content);
    auto* stage = new QHBoxLayout(m_stageRow);
    stage->setContentsMargins(kRowInset, 4, kRowInset, 4);
    stage->setSpacing(6);
    stage->addWidget(new BusySpinner(12, m_stageRow), 0, Qt::AlignVCenter);
    m_stageLabel = ChatStyle::label(QString(), StyleKit::caption(), ChatStyle::Tone::secondary, m_stageRow, false);
    stage->addWidget(m_stageLabel, 0, Qt::AlignVCenter);
    stage->addStretch(1);
    m_stageRow->hide();
    updateStageText();

    m_host = new StickToBottomHost(m_content);

    m_frame.setSingleShot(true);
    m_frame.setInterval(kFrameMs);
    m_frame.setTimerType(Qt::PreciseTimer);
    connect(&m_frame, &QTimer::timeout, this, &ChatListView::layOut);
    // Scrolling brings rows near the view that have no bubble yet. The value set by a layout
    // itself is ignored here.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!m_inLayout) layOut();
    });
}

void ChatListView::setTurns(const QList<ChatTurn>& turns)
{
    // A different count, id or order means the rows must be rebuilt; otherwise just the contents
    // changed.
    bool structural = static_cast<size_t>(turns.size()) != m_rows.size();
    for (qsizetype i = 0; !structural && i < turns.size(); ++i) structural = turns[i].id != m_rows[size_t(i)].turn.id;
    if (!structural) {
        bool changed = false;
        for (qsizetype i = 0; i < turns.size(); ++i) {
            Row& row = m_rows[size_t(i)];
            if (row.turn == turns[i]) continue;
            row.turn = turns[i];
            row.dirty = true;
            changed = true;
        }
        // A running timer is not restarted, so a steady stream of changes cannot keep pushing the
        // layout back.
        if (changed && !m_frame.isActive()) m_frame.start();
        return;
    }

    // Rows keep their bubble and height across insertions and removals, found by turn id.
    QHash<QUuid, Row> previous;
    for (Row& row : m_rows) {
        // Should an id occur twice, the first row is kept and the bubble of the later one is
        // dropped.
        if (previous.contains(row.turn.id)) release(row);
        else previous.insert(row.turn.id, std::move(row));
    }
    std::vector<Row> rows;
    rows.reserve(size_t(turns.size()));
    for (const ChatTurn& turn : turns) {
        Row row;
        if (auto it = previous.find(turn.id); it != previous.end()) {
            row = std::move(it.value());
            // Taking the entry out means a repeated id in the new list gets a fresh row instead of
            // sharing one bubble.
            previous.erase(it);
            // A bubble is not reused for another role. The comparison below must precede the
            // assignment of the new turn, or no change would be seen.
            if (row.turn.role != turn.role) release(row);
            if (row.turn != turn) row.dirty = true;
        }
        row.turn = turn;
        rows.push_back(std::move(row));
    }
    // What is left belongs to turns that are gone.
    for (Row& row : previous) release(row);
    m_rows = std::move(rows);
    m_emptyText->setVisible(m_rows.empty());
    layOut();
}

void ChatListView::setLanguage(AppLanguage lang)
{
    if (lang == m_lang) return;
    m_lang = lang;
    m_emptyText->setText(l10n("ai.empty", lang));
    updateStageText();
    for (Row& row : m_rows) {
        if (row.bubble) row.bubble->setLanguage(lang);
        // Translated text may need another height; -1 matches no row width and so forces a new
        // measurement.
        row.heightWidth = -1;
    }
    layOut();
}

void ChatListView::setStage(ChatStage stage)
{
    if (stage == m_stage) return;
    m_stage = stage;
    updateStageText();
}

void ChatListView::updateStageText()
{
    const bool searching = m_stage == ChatStage::idle || m_stage == ChatStage::searching;
    m_stageLabel->setText(l10n(searching ? "ai.stageSearch" : "ai.thinking", m_lang));
}

void ChatListView::setStageRowShown(bool shown)
{
    if (shown == m_stageShown) return;
    m_stageShown = shown;
    m_stageRow->setVisible(shown);
    layOut();
}

void ChatListView::flush() { layOut(); }

int ChatListView::bottomAnchorPosition() const
{
    // QRect's bottom is top + height - 1, so the added 1 gives the true lower edge.
    const int position = m_host->geometry().bottom() + 1 - viewport()->height();
    return qBound(0, position, verticalScrollBar()->maximum());
}

ChatBubble* ChatListView::bubble(int index) const
{
    return index >= 0 && size_t(index) < m_rows.size() ? m_rows[size_t(index)].bubble : nullptr;
}

int ChatListView::builtBubbleCount() const
{
    return static_cast<int>(std::count_if(m_rows.begin(), m_rows.end(), [](const Row& r) { return r.bubble != nullptr; }));
}

QRect ChatListView::rowGeometry(int index) const
{
    // An index out of range throws here, whereas bubble() answers it with null.
    const Row& row = m_rows.at(size_t(index));
    return QRect(kRowInset, row.top, rowWidth(), row.height);
}

bool ChatListView::viewportEvent(QEvent* event)
{
    // The base class goes first, so that the layout below has the last word on the scroll range.
    const bool handled = QScrollArea::viewportEvent(event);
    if (event->type() == QEvent::Resize) layOut();
    return handled;
}

void ChatListView::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    // Turns set while the list was hidden have heights but perhaps no bubbles; this pass builds
    // those near the view.
    layOut();
}

int ChatListView::rowWidth() const { return qMax(kRowInset * 2, viewport()->width() - 2 * kRowInset); }

int ChatListView::estimateLines(const QString& text, const QFontMetricsF& metrics, qreal width) const
{
    // Wide (East Asian) characters take about one em, the others about an average character.
    const qreal narrow = metrics.averageCharWidth();
    const qreal wide = metrics.height() * 0.85;
    int lines = 0;
    qreal line = 0;
    const auto endLine = [&] {
        lines += qMax(1, static_cast<int>(std::ceil(line / qMax(1.0, width))));
        line = 0;
    };
    // A surrogate pair counts as one wide character: its high half falls in the wide range and its
    // low half is skipped. The block from 0x2000 to 0x2E7F is counted as narrow.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\n') endLine();
        else if (c.isLowSurrogate()) continue;
        else line += (u >= 0x1100 && !(u >= 0x2000 && u < 0x2E80)) ? wide : narrow;
    }
    endLine();
    return lines;
}

int ChatListView::estimate(const ChatTurn& turn, int width) const
{
    const qreal body = m_bodyMetrics.lineSpacing();
    const qreal caption = m_captionMetrics.lineSpacing();
    if (turn.role == ChatRole::user) {
        // A row width of 300 leaves 300 - 48 - 20 = 232 for the question's text.
        const qreal textWidth = width - kQuestionInset - 2 * kBubblePadding;
        const int text = turn.content.isEmpty() ? 0 : int(std::ceil(estimateLines(turn.content, m_bodyMetrics, textWidth) * body));
        return text + 2 * kBubblePadding;
    }
    const qreal textWidth = width - 2 * kBubblePadding;
    int height = 2 * kBubblePadding;
    int parts = 0;
    const auto add = [&](qreal part) {
        // The gap goes before every part but the first, so a turn with one part gets none.
        if (parts++) height += kPartSpacing;
        height += int(std::ceil(part));
    };
    if (!turn.thinking.isEmpty()) {
        qreal group = caption + 2;
        if (m_openThinking.contains(turn.id))
            group += kPartSpacing + estimateLines(turn.thinking, m_captionMetrics, textWidth) * caption;
        add(group);
    }
    if (!turn.content.isEmpty()) add(estimateLines(turn.content, m_bodyMetrics, textWidth) * body);
    if (!turn.unverified.isEmpty()) {
        const QString line = turn.unverified.join(QStringLiteral(" · "));
        add(16 + kPartSpacing + 2 * caption + estimateLines(line, m_captionMetrics, textWidth - 16) * caption);
    }
    if (turn.corpusHasHoles) add(2 * caption);
    return height;
}

void ChatListView::measure(Row& row, int width)
{
    // Without a bubble the height is an estimate, and build() replaces it with a measured one.
    // After a release the measured height stays valid until the width or the turn changes.
    row.exact = row.bubble != nullptr;
    row.height = row.bubble ? row.bubble->heightForWidth(width) : estimate(row.turn, width);
    row.heightWidth = width;
}

void ChatListView::build(Row& row, int width)
{
    row.bubble = new ChatBubble(row.turn, m_lang, m_openThinking.contains(row.turn.id), m_content);
    row.dirty = false;
    // The handler keeps the id and not the row, because setTurns() moves rows into a new vector.
    // The open state lives in m_openThinking, so a bubble built again later opens the same way.
    const QUuid id = row.turn.id;
    connect(row.bubble, &ChatBubble::thinkingToggled, this, [this, id](bool open) {
        if (open) m_openThinking.insert(id);
        else m_openThinking.remove(id);
        const int index = indexOf(id);
        if (index >= 0) m_rows[size_t(index)].heightWidth = -1;
        layOut();
    });
    measure(row, width);
    // A child added to a parent that is already visible stays hidden until shown.
    row.bubble->show();
}

void ChatListView::release(Row& row)
{
    if (!row.bubble) return;
    // Later: the bubble may be the one whose event led here.
    row.bubble->hide();
    row.bubble->deleteLater();
    row.bubble = nullptr;
}

int ChatListView::indexOf(const QUuid& id) const
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].turn.id == id) return int(i);
    return -1;
}

ChatListView::Anchor ChatListView::anchorAt(int position) const
{
    // New rows still have top -1 and are skipped, so the anchor is a row that has been laid out
    // before.
    for (const Row& row : m_rows)
        if (row.top >= 0 && row.top + row.height > position) return {row.turn.id, position - row.top};
    return {};
}

int ChatListView::computeTops(int width)
{
    int y = kPadding;
    bool first = true;
    // Heights of 40 and 60 give tops 8 and 58, and whatever follows starts at 128: the spacing of
    // 10 goes between items, the padding of 8 at both ends.
    const auto place = [&](int height) {
        if (!first) y += kSpacing;
        first = false;
        const int top = y;
        y += height;
        return top;
    };
    if (m_rows.empty()) m_emptyTop = place(kEmptyTopPadding + m_emptyText->heightForWidth(width));
    for (Row& row : m_rows) row.top = place(row.height);
    if (m_stageShown) m_stageTop = place(m_stageRow->sizeHint().height());
    m_hostTop = place(m_host->height());
    return y + kPadding;
}

void ChatListView::layOut()
{
    // Resizing the content or changing the range can send a resize event back here. The nested
    // call just leaves a note, and the loop below is capped so that a scroll bar that comes and
    // goes cannot keep it running.
    if (m_inLayout) {
        m_layOutAgain = true;
        return;
    }
    // A pass may change the scroll bar's presence and with it the width: one more pass then.
    for (int pass = 0; pass < 3; ++pass) {
        m_layOutAgain = false;
        layOutOnce();
        if (!m_layOutAgain) break;
    }
}

void ChatListView::layOutOnce()
{
    m_inLayout = true;
    // This pass picks up every dirty row, so a waiting frame has nothing left to do.
    m_frame.stop();
    QScrollBar* bar = verticalScrollBar();
    const int width = rowWidth();
    const int visible = viewport()->height();
    // Until the list is shown its size means nothing: rows are only counted, nothing is built,
    // and the first layout in view opens at the bottom.
    const bool shown = isVisible();
    const bool opening = shown && !m_laidOut;
    // At a new width the text wraps anew, and the old position would no longer be the bottom; one
    // pixel of slack still counts as being there.
    const bool keepBottom = m_laidOut && width != m_lastWidth && m_following && bar->value() >= bar->maximum() - 1;
    // Taken before any height is refreshed, as it relies on the last layout's tops and heights.
    // With a row at 500 and the view at 530 the offset is 30; if that row moves to 540, the view
    // goes to 570. While the user drags the slider, the bar's own value stands.
    const Anchor anchor = m_laidOut && !bar->isSliderDown() ? anchorAt(bar->value()) : Anchor{};

    for (Row& row : m_rows) {
        if (row.dirty) {
            if (row.bubble) row.bubble->setTurn(row.turn);
            row.dirty = false;
            row.heightWidth = -1;
        }
        if (row.heightWidth != width || (row.bubble && !row.exact)) measure(row, width);
    }

    // Build the rows near the view; their measured heights move the rows below them, and the
    // anchor may move the view, so repeat until no row is missing.
    int position = bar->value();
    int total = 0;
    for (int pass = 0; pass < 8; ++pass) {
        total = computeTops(width);
        const int last = qMax(0, total - visible);
        if (opening || keepBottom) {
            position = last;
        } else if (!anchor.id.isNull()) {
            const int index = indexOf(anchor.id);
            if (index >= 0) position = m_rows[size_t(index)].top + anchor.offset;
        }
        position = qBound(0, position, last);
        if (!shown) break;
        bool built = false;
        for (Row& row : m_rows) {
            // Rows are built from one view height above the visible area to one below it: at
            // position 3000 with 600 visible, those that overlap 2400 to 4200.
            if (row.bubble || row.top + row.height <= position - visible || row.top >= position + 2 * visible) continue;
            build(row, width);
            built = true;
        }
        if (!built) break;
    }

    const int fullWidth = viewport()->width();
    for (Row& row : m_rows)
        if (row.bubble) row.bubble->setGeometry(kRowInset, row.top, width, row.height);
    if (m_rows.empty())
        m_emptyText->setGeometry(kRowInset, m_emptyTop + kEmptyTopPadding, width, m_emptyText->heightForWidth(width));
    if (m_stageShown) m_stageRow->setGeometry(0, m_stageTop, fullWidth, m_stageRow->sizeHint().height());
    m_host->setGeometry(0, m_hostTop, fullWidth, m_host->height());
    m_content->resize(fullWidth, total);
    // The range as the scroll area sets it once it sees the new size, which a hidden content
    // widget only reports when shown.
    bar->setRange(0, qMax(0, total - visible));
    bar->setPageStep(visible);
    // The range must be set first, because the bar clamps its value to the range it has.
    bar->setValue(position);

    // Bubbles far from the view go; their rows keep the measured height.
    for (Row& row : m_rows)
        if (row.bubble && (row.top + row.height < position - 3 * visible || row.top > position + 4 * visible)) release(row);

    // Stays false through hidden passes, which leaves the opening at the bottom for the first
    // visible one.
    m_laidOut = m_laidOut || shown;
    m_lastWidth = width;
    m_inLayout = false;
}
