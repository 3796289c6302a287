/*
 * Shows tags as rows of pills drifting left in an endless loop, with a dream pill crossing over
 * one of the rows. rebuildLayout turns tags, density and selection into rows of measured pills and
 * stores each row's total width in the clock. Every frame advanceClock adds to the distances
 * travelled, and rowPhase and dreamX turn those into x positions. Drawing and hit testing share
 * these two functions, so a click lands on what is shown. Hover picks the row that scrolling
 * pushes, and momentum carries that push on.
 */
#include "canvas/MarqueeCanvasView.h"

#include "canvas/BubblePhysicsEngine.h"
#include "canvas/CanvasDensityStore.h"
#include "canvas/CanvasPaint.h"
#include "canvas/FrameTicker.h"
#include "canvas/MarqueeInteractor.h"
#include "canvas/TagRanking.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

constexpr int maxCopies = 65;   // repeats of one row across the width
constexpr double cullMargin = 8;
constexpr double glideFactor = 24;  // momentum per point of the last scroll step
constexpr double glideDecay = 3;    // per second
constexpr double cornerRadius = 12;

constexpr std::array<std::array<double, 3>, 10> pillPalette{{
    {0.36, 0.62, 0.95}, {0.95, 0.62, 0.30}, {0.30, 0.72, 0.55}, {0.92, 0.48, 0.58}, {0.62, 0.50, 0.92},
    {0.95, 0.80, 0.38}, {0.30, 0.70, 0.74}, {0.88, 0.55, 0.24}, {0.58, 0.78, 0.36}, {0.82, 0.46, 0.76},
}};

const QGradientStops& dreamStops()
{
    static const QGradientStops stops = CanvasPaint::evenStops({{0.98, 0.62, 0.70}, {0.98, 0.80, 0.50}, {0.78, 0.92, 0.58},
                                                                {0.55, 0.85, 0.82}, {0.58, 0.70, 0.95}, {0.78, 0.62, 0.95},
                                                                {0.95, 0.62, 0.86}});
    return stops;
}

// Lays the text out once, in the font it is later drawn with, so frames need not shape it again.
// Plain text format keeps a name containing markup from being interpreted.
QStaticText laidOut(const QString& text, const QFont& font)
{
    QStaticText label(text);
    label.setTextFormat(Qt::PlainText);
    label.setPerformanceHint(QStaticText::AggressiveCaching);
    label.prepare(QTransform(), font);
    return label;
}

}  // namespace

MarqueeCanvasView::MarqueeCanvasView(CanvasDensityStore& density, QWidget* parent)
    : CanvasSkinView(density, &BubblePhysicsEngine::mediaTime, parent), m_interactor(new MarqueeInteractor(this))
{
    setInputLayer(m_interactor);
    connect(m_interactor, &MarqueeInteractor::scrolled, this, &MarqueeCanvasView::scrollPush);
    connect(m_interactor, &MarqueeInteractor::clicked, this, &MarqueeCanvasView::click);
    connect(m_interactor, &MarqueeInteractor::hovered, this, &MarqueeCanvasView::hover);
    // Dragging does nothing in this skin.
}

MarqueeCanvasView::~MarqueeCanvasView() = default;

// --- layout ----------------------------------------------------------------------------------

void MarqueeCanvasView::rebuildLayout()
{
    const QSizeF size = canvasSize();
    const QList<TagStat> visible = m_density->slice(m_tags);
    if (size.width() <= 60 || (visible.isEmpty() && !m_latestDreamTitle)) {
        // Too narrow, or nothing to show. The clock's widths may stay behind, since rowIndex finds
        // no row in an empty layout. With a title but no room, an existing dream pill is kept and
        // the ticker runs on for it.
        m_layout.clear();
        if (!m_latestDreamTitle) m_dreamPill.reset();
        m_ticker->setEnabled(m_dreamPill.has_value());
        update();
        return;
    }

    const int rows = std::max(1, int(std::trunc((size.height() - 2 * topInset) / rowSlot)));
    // With 8 rows and a ratio of 0.5, tags fill the first 4 and the others stay empty. The row
    // indexing below relies on this never exceeding `rows`, so on a ratio of at most 1.
    m_activeRows = std::max(1, int(std::round(rows * m_density->ratio())));

    const QList<TagStat> ranked = TagRanking::ranked(visible);
    const TagRanking::LogScale scale(ranked);
    QSet<QString> selected;
    // Both sides are normalised before comparing, so a name with a composed accent matches the
    // same name with a combining one.
    for (const QString& name : m_selectedNames) selected.insert(name.normalized(QString::NormalizationForm_C));

    const QFont base = QApplication::font();
    const int dpi = logicalDpiY();
    QHash<double, QFont> fonts;  // one per size: most tags share a few counts
    QList<QList<Pill>> layout(rows);
    for (qsizetype i = 0; i < ranked.size(); ++i) {
        const TagStat& tag = ranked[i];
        const double t = scale.weight(tag.count, 0.45);
        Pill pill;
        pill.fontSize = minFontSize + (maxFontSize - minFontSize) * t;
        pill.height = minPillHeight + (maxPillHeight - minPillHeight) * t;
        auto font = fonts.find(pill.fontSize);
        if (font == fonts.end()) font = fonts.insert(pill.fontSize, CanvasPaint::fontAt(base, pill.fontSize, QFont::Medium, dpi));
        pill.font = *font;
        // The label is drawn centred, so the extra 26 leaves about 13 points at each end, room for
        // the rounded caps.
        pill.width = std::ceil(QFontMetricsF(pill.font, this).horizontalAdvance(tag.name)) + 26;
        pill.tag = tag;
        pill.title = tag.name;
        pill.colorIndex = int(i);
        pill.isSelected = selected.contains(tag.name.normalized(QString::NormalizationForm_C));
        pill.label = laidOut(tag.name, pill.font);
        // Deals the ranking out in turn: with 4 active rows, ranks 0, 4 and 8 land in row 0, so
        // each row gets a mix of frequent and rare tags. The pill is moved from here and must not
        // be read afterwards.
        layout[i % m_activeRows].append(std::move(pill));
    }
    m_layout = std::move(layout);

    if (m_latestDreamTitle) {
        Pill pill;
        pill.title = *m_latestDreamTitle;
        pill.font = CanvasPaint::fontAt(base, dreamFontSize, QFont::DemiBold, dpi);
        pill.width = std::ceil(QFontMetricsF(pill.font, this).horizontalAdvance(pill.title)) + 40;
        pill.height = dreamPillHeight;
        pill.fontSize = dreamFontSize;
        pill.isDream = true;
        pill.label = laidOut(pill.title, pill.font);
        m_dreamPill = std::move(pill);
        // The process's seeded hash: stable within a run. Unsigned, so no sign to take off.
        m_dreamRow = int(qHash(*m_latestDreamTitle) % std::size_t(m_activeRows));
    } else {
        m_dreamPill.reset();
    }

    // Distances survive a rebuild with the same number of rows, so a new selection or tag does not
    // make the rows jump. When the number changes they restart, and the cleared date makes the
    // next frame only record its time.
    if (m_clock.distances.size() != std::size_t(rows)) {
        m_clock.distances.assign(std::size_t(rows), 0);
        m_clock.lastDate.reset();
    }
    m_clock.widths.assign(std::size_t(rows), 0);
    for (int r = 0; r < rows; ++r) {
        // The gap after the last pill is counted too, as this sum is the distance from one copy of
        // the row to the next.
        for (const Pill& pill : m_layout[r]) m_clock.widths[std::size_t(r)] += pill.width + pillGap;
    }
    m_ticker->setEnabled(true);
    update();
}

// --- motion ----------------------------------------------------------------------------------

void MarqueeCanvasView::glide(double& distance, double dt)
{
    // Momentum is in points per second and fades exponentially. After a scroll step of 10 it
    // starts at 240 in size, carries the row about 80 points further and drops below 1, where it
    // is cleared, after some 1.8 seconds.
    if (std::abs(m_clock.momentum) > 1) {
        distance += m_clock.momentum * dt;
        m_clock.momentum *= std::exp(-glideDecay * dt);
    } else {
        m_clock.momentum = 0;
    }
}

void MarqueeCanvasView::advanceClock(double now)
{
    if (!m_clock.lastDate) {
        m_clock.lastDate = now;
        return;
    }
    // Capped so that a long gap between frames, as after being hidden, moves the pills by a tenth
    // of a second's drift instead of a leap.
    const double dt = std::min(now - *m_clock.lastDate, 0.1);
    m_clock.lastDate = now;
    if (!(dt > 0)) return;

    // The dream row is one only while there is a dream pill: otherwise hovering it must pause it.
    const int dreamRow = m_dreamPill ? m_dreamRow : -1;
    for (std::size_t r = 0; r < m_clock.distances.size(); ++r) {
        // An empty hover differs from every row, so without a pointer all rows drift. On the
        // dream's row the tags drift on and the dream pill takes the glide instead; momentum is
        // thus used and decayed at most once per frame.
        if (m_hoverRow != int(r) || dreamRow == int(r)) {
            m_clock.distances[r] += driftSpeed * dt;
        } else {
            glide(m_clock.distances[r], dt);
        }
    }
    if (m_dreamPill && !m_isBursting) {
        if (m_hoverRow != m_dreamRow) {
            m_clock.dreamDistance += driftSpeed * dt;
        } else {
            glide(m_clock.dreamDistance, dt);
        }
    }
}

std::pair<double, double> MarqueeCanvasView::rowPhase(int r) const
{
    const double period = r >= 0 && std::size_t(r) < m_clock.widths.size() ? m_clock.widths[std::size_t(r)] : 0;
    // An empty row reports a period of 1, so callers can divide by it.
    if (!(period > 0)) return {0, 1};
    // The phase ends up in (-period, 0], so the first copy starts at or left of the edge. With a
    // period of 100, a distance of 250 gives -50, and -30 gives 30, then -70. The last correction
    // catches a tiny positive phase that rounds to exactly -period.
    double phase = -std::fmod(m_clock.distances[std::size_t(r)], period);
    if (phase > 0) phase -= period;
    if (phase <= -period) phase += period;
    return {phase, period};
}

std::optional<double> MarqueeCanvasView::dreamX() const
{
    if (!m_dreamPill) return std::nullopt;
    const double w = canvasSize().width();
    // One trip starts at the right edge and ends when the pill is a gap past the left one, so it
    // wraps while out of sight.
    const double span = m_dreamPill->width + w + pillGap;
    if (!(span > 0)) return std::nullopt;
    return w - std::fmod(m_clock.dreamDistance, span);
}

// --- input -----------------------------------------------------------------------------------

std::optional<int> MarqueeCanvasView::rowIndex(QPointF at) const
{
    // Truncation goes towards zero, so a point less than one slot above the first row still counts
    // as row 0.
    const double r = std::trunc((at.y() - topInset) / rowSlot);
    if (!(r >= 0) || r >= double(m_layout.size())) return std::nullopt;
    return int(r);
}

std::optional<TagStat> MarqueeCanvasView::pillAt(QPointF at) const
{
    const std::optional<int> r = rowIndex(at);
    if (!r || std::size_t(*r) >= m_clock.widths.size()) return std::nullopt;
    const auto [phase, period] = rowPhase(*r);
    if (!(m_clock.widths[std::size_t(*r)] > 0)) return std::nullopt;
    // Start of the copy of the row that holds the point. With phase -40, period 100 and a point at
    // 230, floor(2.7) = 2 gives 160. The walk below then adds up pills, and a point in a gap
    // matches none.
    double x = std::floor((at.x() - phase) / period) * period + phase;
    for (const Pill& pill : m_layout[*r]) {
        if (x <= at.x() && at.x() <= x + pill.width && pill.tag) return pill.tag;
        x += pill.width + pillGap;
    }
    return std::nullopt;
}

bool MarqueeCanvasView::isDreamHit(QPointF at) const
{
    if (!m_dreamPill || m_isBursting) return false;
    const std::optional<double> x = dreamX();
    if (!x) return false;
    const double cy = m_dreamRow * rowSlot + topInset + rowSlot / 2;
    const double h = m_dreamPill->height;
    return *x <= at.x() && at.x() <= *x + m_dreamPill->width && cy - h / 2 <= at.y() && at.y() <= cy + h / 2;
}

void MarqueeCanvasView::scrollPush(double delta)
{
    if (!m_hoverRow || std::size_t(*m_hoverRow) >= m_clock.distances.size()) return;
    m_clock.distances[std::size_t(*m_hoverRow)] -= delta;
    // Distance grows leftwards, so a positive delta moves the row right, and the momentum takes
    // the same sign. It replaces what was left of an earlier push rather than adding to it.
    m_clock.momentum = -glideFactor * delta;
}

void MarqueeCanvasView::hover(std::optional<QPointF> at)
{
    const std::optional<int> row = at ? rowIndex(*at) : std::nullopt;
    // Momentum is shared by all rows, so it is dropped on leaving one; otherwise the next row
    // would inherit the glide.
    if (row != m_hoverRow) m_clock.momentum = 0;
    m_hoverRow = row;
    update();
}

void MarqueeCanvasView::click(QPointF at)
{
    // Tested before the tags because the dream pill is drawn over them.
    if (isDreamHit(at)) {
        Q_EMIT dreamClicked();
    } else if (const std::optional<TagStat> tag = pillAt(at)) {
        Q_EMIT tagSelected(*tag);
    } else {
        Q_EMIT backgroundClicked();
    }
}

// --- drawing ---------------------------------------------------------------------------------

void MarqueeCanvasView::drawFrame(QPainter& p, double now)
{
    advanceClock(now);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double w = canvasSize().width();
    for (qsizetype r = 0; r < m_layout.size(); ++r) {
        if (std::size_t(r) >= m_clock.widths.size() || !(m_clock.widths[std::size_t(r)] > 0)) continue;
        const auto [phase, period] = rowPhase(int(r));
        const double cy = double(r) * rowSlot + topInset + rowSlot / 2;
        const bool paused = m_hoverRow == int(r);
        // With a width of 800, period 300 and phase -120, copies start at -120, 180, 480 and 780,
        // and the one at 1080 ends the loop. The fixed limit bounds the work for a very short row.
        for (int k = 0; k < maxCopies; ++k) {
            double x = phase + k * period;
            if (x > w) break;
            for (const Pill& pill : m_layout[r]) {
                if (x >= w + cullMargin) break;
                if (x + pill.width > -cullMargin) fillPillBody(p, pill, QRectF(x, cy - pill.height / 2, pill.width, pill.height), paused);
                x += pill.width + pillGap;
            }
        }
    }
    drawDream(p, now);
}

void MarqueeCanvasView::fillPillBody(QPainter& p, const Pill& pill, QRectF rect, bool paused) const
{
    const double h = rect.height();
    double glossWidth = 0.2;
    double glossHeight = 0.12;
    double glossOpacity = 0.55;
    if (pill.isDream) {
        QLinearGradient fill(rect.topLeft(), rect.bottomRight());
        fill.setStops(dreamStops());
        p.setPen(QPen(CanvasPaint::white(0.5), 1.2));
        p.setBrush(fill);
        glossWidth = 0.3;
        glossHeight = 0.18;
        glossOpacity = 0.85;
    } else {
        p.setPen(pill.isSelected ? QPen(CanvasPaint::white(0.95), 1.6) : QPen(Qt::NoPen));
        // Pills lie side by side on the host's black layer, so 90 % of the colour is mixed with
        // black in advance: an opaque fill costs a fraction of a translucent one.
        const double k = paused ? 1.0 : 0.9;
        const QColor c = CanvasPaint::paletteColor(pillPalette, pill.colorIndex);
        p.setBrush(CanvasPaint::rgb(c.redF() * k, c.greenF() * k, c.blueF() * k));
    }
    p.drawRoundedRect(rect, h / 2, h / 2);

    p.setPen(Qt::NoPen);
    p.setBrush(CanvasPaint::white(glossOpacity));
    p.drawEllipse(QRectF(rect.left() + 0.16 * h, rect.top() + 0.1 * h, glossWidth * h, glossHeight * h));

    p.setFont(pill.font);
    p.setPen(Qt::white);
    // The label keeps its laid-out size and is centred in `rect`, so a swelling dream pill grows
    // around its text.
    const QSizeF text = pill.label.size();
    p.drawStaticText(QPointF(rect.center().x() - text.width() / 2, rect.center().y() - text.height() / 2), pill.label);
}

void MarqueeCanvasView::drawDream(QPainter& p, double now) const
{
    if (!m_dreamPill) return;
    const std::optional<double> x = dreamX();
    if (!x) return;
    const Pill& pill = *m_dreamPill;
    const double cy = m_dreamRow * rowSlot + topInset + rowSlot / 2;
    const QSizeF size = canvasSize();

    if (m_isBursting && m_burstStart) {
        const double progress = std::min((now - *m_burstStart) / burstDuration, 1.0);
        // The first 6 % of a burst falls through to the ordinary drawing below; from then on this
        // branch draws the pill and returns.
        if (progress >= 0.06) {
            const QPointF centre(*x + pill.width / 2, cy);
            double opacity = 1;
            double s;
            p.save();
            // The swollen pill and its ring can reach past the canvas, so they are clipped to its
            // rounded shape; restore() lifts the clip and the opacity together.
            CanvasPaint::clipRounded(p, size, cornerRadius);
            if (progress < 0.45) {
                s = 1 + 0.7 * std::pow(progress / 0.45, 2);
            } else {
                const double q = (progress - 0.45) / 0.55;
                opacity = std::max(0.0, 1 - q);
                s = 1.7 + 0.9 * q;
                // At progress 0.725, q is 0.5: the ring's radius is 2.3 pill heights at 0.3
                // opacity, while the pill is 2.15 times its size at half opacity. The ring is
                // drawn before setOpacity, so only its pen fades it.
                const double ring = (1 + 2.6 * q) * pill.height;
                p.setPen(QPen(CanvasPaint::white(0.6 * (1 - q)), 2.5 * (1 - q) + 0.5));
                p.setBrush(Qt::NoBrush);
                p.drawEllipse(centre, ring, ring);
            }
            if (opacity > 0) {
                p.setOpacity(opacity);
                const QSizeF scaled(pill.width * s, pill.height * s);
                fillPillBody(p, pill, QRectF(centre - QPointF(scaled.width() / 2, scaled.height() / 2), scaled), true);
            }
            p.restore();
            return;
        }
    }
    const QRectF rect(*x, cy - pill.height / 2, pill.width, pill.height);
    if (rect.right() > -cullMargin && rect.left() < size.width() + cullMargin) fillPillBody(p, pill, rect, false);
}
