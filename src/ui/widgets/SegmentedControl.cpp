/*
 * Draws a row of text segments of which at most one is current, and lets the user change it by
 * mouse or arrow keys. widths() is the one source of the geometry: segmentRect() adds its results
 * up, and both hit testing and painting go through segmentRect(), so clicks land on what is drawn.
 * User input goes through choose(), which emits activated(), while setCurrentIndex() changes the
 * selection silently. An index of -1 means that nothing is selected.
 */
#include "widgets/SegmentedControl.h"

#include "widgets/StyleKit.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kHeight = 22;
constexpr int kPadding = 12;
// Beside the text of a segment in a row too narrow for the full padding.
constexpr int kLeastPadding = 6;
constexpr qreal kRadius = 6;
}  // namespace

SegmentedControl::SegmentedControl(QWidget* parent) : QWidget(parent)
{
    setFont(StyleKit::smallControl());
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SegmentedControl::setItems(const QStringList& items)
{
    m_items = items;
    // The selection is kept by position, so after a change it may stand on a different text; it is
    // dropped only when its position no longer exists.
    if (m_current >= m_items.size()) m_current = -1;
    updateGeometry();
    update();
}

void SegmentedControl::setCurrentIndex(int index)
{
    // -1 is accepted and clears the selection; other values out of range leave it as it is.
    if (index < -1 || index >= m_items.size() || index == m_current) return;
    m_current = index;
    update();
}

QList<int> SegmentedControl::widths(int width) const
{
    const int n = static_cast<int>(m_items.size());
    if (n == 0) return {};
    QList<int> least;
    int total = 0;
    for (const QString& item : m_items) {
        least.append(fontMetrics().horizontalAdvance(item) + 2 * kLeastPadding);
        total += least.last();
    }
    QList<int> out;
    if (total > width) {
        // Short of room for the texts themselves: each gives up its share.
        qint64 sum = 0;
        int left = 0;
        for (int i = 0; i < n; ++i) {
            sum += least.at(i);
            // Taking differences of running edges makes the parts add up to the width exactly.
            // Least widths 30, 40 and 50 in 90 pixels give edges 22, 52 and 90, so widths 22, 30
            // and 38. The product is 64-bit so that it cannot overflow an int.
            const int right = int(qint64(std::max(0, width)) * sum / total);
            out.append(right - left);
            left = right;
        }
        return out;
    }
    // The level every segment is brought up to: equal widths where the texts allow.
    QList<int> sorted = least;
    std::sort(sorted.begin(), sorted.end());
    double level = double(width) / n;
    int rest = width;
    // Starting from the widest, segments that need more than an even share keep their least width
    // and the others split the rest. For 30, 40 and 110 in 200 pixels, 110 exceeds 66.7 and leaves
    // 90; 40 is within 45, so the widths become 45, 45 and 110. As the total fits the width, a
    // level is found by the last round at the latest.
    for (int k = n - 1; k >= 0; --k) {
        const double share = double(rest) / (k + 1);
        if (sorted.at(k) <= share) {
            level = share;
            break;
        }
        rest -= sorted.at(k);
    }
    // Whole pixels that add up to the width, left to right.
    double edge = 0;
    int left = 0;
    for (int i = 0; i < n; ++i) {
        edge += std::max(double(least.at(i)), level);
        // Rounding the edges instead of the widths stops errors from adding up: three equal
        // segments in 100 pixels get 33, 34 and 33. The last edge is set to the width itself.
        const int right = i == n - 1 ? width : int(std::lround(edge));
        out.append(right - left);
        left = right;
    }
    return out;
}

QRect SegmentedControl::segmentRect(int index) const
{
    const int n = static_cast<int>(m_items.size());
    if (n == 0 || index < 0 || index >= n) return {};
    const QList<int> w = widths(width());
    int left = 0;
    for (int i = 0; i < index; ++i) left += w.at(i);
    return QRect(left, 0, w.at(index), height());
}

QSize SegmentedControl::sizeHint() const
{
    int widest = 0;
    for (const QString& item : m_items) widest = qMax(widest, fontMetrics().horizontalAdvance(item));
    // Every segment is given the widest text's room, so at this size all of them are equally wide.
    return QSize(static_cast<int>(m_items.size()) * (widest + 2 * kPadding), kHeight);
}

QSize SegmentedControl::minimumSizeHint() const
{
    int total = 0;
    // This is the same sum as the total in widths(), so at the minimum width no segment has to
    // give up room.
    for (const QString& item : m_items) total += fontMetrics().horizontalAdvance(item) + 2 * kLeastPadding;
    return QSize(total, kHeight);
}

void SegmentedControl::choose(int index)
{
    if (index < 0 || index >= m_items.size() || index == m_current) return;
    // The index is stored before the signal goes out, so a connected slot already sees the new
    // selection.
    m_current = index;
    update();
    Q_EMIT activated(index);
}

void SegmentedControl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    for (int i = 0; i < m_items.size(); ++i) {
        if (segmentRect(i).contains(event->position().toPoint())) {
            choose(i);
            return;
        }
    }
}

void SegmentedControl::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Left) {
        // choose() ignores an index out of range, so the arrows stop at both ends instead of
        // wrapping round. With nothing selected, Right picks the first segment and Left does
        // nothing.
        choose(m_current - 1);
    } else if (event->key() == Qt::Key_Right) {
        choose(m_current + 1);
    } else {
        QWidget::keyPressEvent(event);
    }
}

void SegmentedControl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    // Moving in by half a pixel centres the one-pixel outline on whole pixels and keeps it inside
    // the widget.
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath trackPath;
    trackPath.addRoundedRect(track, kRadius, kRadius);
    p.fillPath(trackPath, StyleKit::primary(pal, 0.07));
    p.setPen(QPen(StyleKit::primary(pal, 0.14), 1));
    p.drawPath(trackPath);

    for (int i = 0; i < m_items.size(); ++i) {
        const QRectF r = QRectF(segmentRect(i)).adjusted(2, 2, -2, -2);
        if (i == m_current) {
            QPainterPath path;
            path.addRoundedRect(r, kRadius - 2, kRadius - 2);
            p.fillPath(path, pal.color(QPalette::Base));
            p.setPen(QPen(StyleKit::primary(pal, 0.18), 1));
            p.drawPath(path);
        } else if (i > 0 && i != m_current + 1) {
            // A divider stands at the left edge of its segment, so those of the current segment
            // and the one after it are left out, where the raised shape has its own outline. With
            // 1 selected, the dividers of 1 and 2 are missing.
            p.setPen(QPen(StyleKit::primary(pal, 0.16), 1));
            const qreal x = segmentRect(i).left() + 0.5;
            p.drawLine(QPointF(x, 6), QPointF(x, height() - 6));
        }
        p.setPen(StyleKit::primary(pal, i == m_current ? 1.0 : 0.8));
        p.drawText(segmentRect(i), Qt::AlignCenter, m_items.at(i));
    }
    // The ring comes last so that no segment paints over it; without a selection there is no
    // segment to carry it.
    if (hasFocus() && m_current >= 0) {
        QPainterPath ring;
        ring.addRoundedRect(QRectF(segmentRect(m_current)).adjusted(1, 1, -1, -1), kRadius - 1, kRadius - 1);
        p.setPen(QPen(StyleKit::accent(pal), 1.5));
        p.drawPath(ring);
    }
}
