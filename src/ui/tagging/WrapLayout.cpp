/*
 * Places items from left to right and starts a new row when the next one would pass the right
 * edge. Two functions do the arithmetic on plain sizes: sizeThatFits gives the total size and
 * placeSubviews the frames. The QLayout methods collect the ideal sizes of the visible items,
 * account for the margins and call them. Both functions must break rows in the same way, or the
 * reported height would not fit the rows placed.
 */
#include "tagging/WrapLayout.h"

#include <QWidget>
#include <QWidgetItem>

#include <cmath>
#include <limits>

WrapLayout::WrapLayout(qreal spacing, QWidget* parent) : QLayout(parent), m_spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items but not the widgets: deleting a QWidgetItem leaves its widget alive.
WrapLayout::~WrapLayout()
{
    while (QLayoutItem* item = takeAt(0)) delete item;
}

QSizeF WrapLayout::sizeThatFits(std::optional<qreal> proposedWidth, const QList<QSizeF>& sizes, qreal spacing)
{
    // Without a proposed width nothing wraps and the items form one row.
    const qreal available = proposedWidth ? *proposedWidth : std::numeric_limits<qreal>::infinity();
    qreal x = 0;
    qreal y = 0;
    qreal rowHeight = 0;
    // Three items of 40 by 20 with spacing 6 in a width of 100: the second ends at 86, the third
    // would end at 132 and wraps, so the height is 20 + 6 + 20 = 46.
    for (const QSizeF& s : sizes) {
        if (x > 0 && x + s.width() > available) {
            y += rowHeight + spacing;
            x = 0;
            rowHeight = 0;
        }
        x += s.width() + spacing;
        rowHeight = qMax(rowHeight, s.height());
    }
    return QSizeF(proposedWidth ? *proposedWidth : x, y + rowHeight);
}

QList<QRectF> WrapLayout::placeSubviews(const QRectF& bounds, const QList<QSizeF>& sizes, qreal spacing)
{
    struct Row {
        qsizetype first = 0;
        qsizetype count = 0;
        qreal height = 0;
    };
    // Rows are collected first, since centring an item needs the height of its whole row.
    QList<Row> rows;
    Row current;
    qreal x = 0;
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        const QSizeF& s = sizes.at(i);
        // The count check lets an item wider than the bounds have a row to itself, with no empty
        // row before it.
        if (current.count > 0 && x + s.width() > bounds.width()) {
            rows.append(current);
            current = Row{i, 0, 0};
            x = 0;
        }
        ++current.count;
        current.height = qMax(current.height, s.height());
        x += s.width() + spacing;
    }
    if (current.count > 0) rows.append(current);

    QList<QRectF> frames;
    frames.reserve(sizes.size());
    qreal y = 0;
    for (const Row& row : rows) {
        qreal rowX = 0;
        for (qsizetype i = row.first; i < row.first + row.count; ++i) {
            const QSizeF& s = sizes.at(i);
            // An item 20 high in a row 30 high is moved down by 5.
            frames.append(QRectF(QPointF(bounds.left() + rowX, bounds.top() + y + (row.height - s.height()) / 2), s));
            rowX += s.width() + spacing;
        }
        y += row.height + spacing;
    }
    return frames;
}

void WrapLayout::insertWidget(int index, QWidget* widget)
{
    addChildWidget(widget);
    // The index is clamped: a negative one puts the widget first, one that is too large puts it
    // last.
    m_items.insert(qBound(0, index, count()), new QWidgetItem(widget));
    invalidate();
}

void WrapLayout::addItem(QLayoutItem* item) { m_items.append(item); }

QLayoutItem* WrapLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* WrapLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size()) return nullptr;
    // Ownership of the item passes to the caller.
    QLayoutItem* item = m_items.takeAt(index);
    invalidate();
    return item;
}

QList<QLayoutItem*> WrapLayout::visibleItems() const
{
    QList<QLayoutItem*> out;
    for (QLayoutItem* item : m_items) {
        // The item of a hidden widget counts as empty, so it takes neither room nor spacing.
        if (!item->isEmpty()) out.append(item);
    }
    return out;
}

QList<QSizeF> WrapLayout::idealSizes() const
{
    QList<QSizeF> sizes;
    for (QLayoutItem* item : visibleItems()) sizes.append(QSizeF(item->sizeHint()));
    return sizes;
}

int WrapLayout::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    const QSizeF fit = sizeThatFits(qreal(width - m.left() - m.right()), idealSizes(), m_spacing);
    // Rounded up, so that a fractional height does not cut the last row.
    return static_cast<int>(std::ceil(fit.height())) + m.top() + m.bottom();
}

QSize WrapLayout::sizeHint() const
{
    const QMargins m = contentsMargins();
    const QSizeF fit = sizeThatFits(std::nullopt, idealSizes(), m_spacing);
    return QSize(static_cast<int>(std::ceil(fit.width())) + m.left() + m.right(),
                 static_cast<int>(std::ceil(fit.height())) + m.top() + m.bottom());
}

// Never narrower than the widest item, so no item is cut.
QSize WrapLayout::minimumSize() const
{
    const QMargins m = contentsMargins();
    qreal widest = 0;
    qreal tallest = 0;
    for (const QSizeF& s : idealSizes()) {
        widest = qMax(widest, s.width());
        // Gives the height of a single row; the height of wrapped rows comes from heightForWidth.
        tallest = qMax(tallest, s.height());
    }
    return QSize(static_cast<int>(std::ceil(widest)) + m.left() + m.right(),
                 static_cast<int>(std::ceil(tallest)) + m.top() + m.bottom());
}

void WrapLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const QList<QLayoutItem*> items = visibleItems();
    QList<QSizeF> sizes;
    // Sizes are read from the same list as the items, so frame i belongs to item i. toRect then
    // rounds the half pixels that centring can produce.
    for (QLayoutItem* item : items) sizes.append(QSizeF(item->sizeHint()));
    const QRect inner = rect.marginsRemoved(contentsMargins());
    const QList<QRectF> frames = placeSubviews(QRectF(inner), sizes, m_spacing);
    for (qsizetype i = 0; i < items.size(); ++i) items.at(i)->setGeometry(frames.at(i).toRect());
}
