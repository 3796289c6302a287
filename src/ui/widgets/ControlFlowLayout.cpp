/*
 * Flows controls over as many rows as their widths need, and hands each row's spare width to a
 * stretching item or to a gap. place() does this in two passes: it first assigns items and widths
 * to rows, then settles the spare width, measures heights at the final widths and, if asked, moves
 * the items. heightForWidth() runs it without moving anything and remembers the answer per width
 * until invalidate() clears it; setGeometry() runs it for real.
 */
#include "widgets/ControlFlowLayout.h"

#include <QWidget>
#include <QWidgetItem>

#include <algorithm>

ControlFlowLayout::ControlFlowLayout(int spacing, QWidget* parent) : QLayout(parent), m_spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

ControlFlowLayout::~ControlFlowLayout()
{
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void ControlFlowLayout::addWidget(QWidget* widget, bool stretch)
{
    // The widget is made a child of the layout's parent widget here; the QWidgetItem only refers
    // to it and does not delete it.
    addChildWidget(widget);
    m_items.append({new QWidgetItem(widget), stretch});
    invalidate();
}

void ControlFlowLayout::addItem(QLayoutItem* item) { m_items.append({item, false}); }

QLayoutItem* ControlFlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index).item : nullptr;
}

// Ownership of the item passes to the caller; the destructor relies on the null for an empty list
// to end its loop.
QLayoutItem* ControlFlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size()) return nullptr;
    QLayoutItem* item = m_items.takeAt(index).item;
    invalidate();
    return item;
}

int ControlFlowLayout::place(const QRect& rect, bool apply) const
{
    struct Placed {
        QLayoutItem* item;
        int index;
        bool stretch;
        int width;
    };
    const int room = std::max(0, rect.width());
    int shown = 0;
    int widestLeast = 0;
    for (const Entry& entry : m_items) {
        if (entry.item->isEmpty()) continue;
        ++shown;
        widestLeast = std::max(widestLeast, entry.item->minimumSize().width());
    }
    // Room 300 with three items and spacing 8 gives (300 - 16) / 3 = 94 each. If the widest
    // minimum is 90 they share one row; if it is 100, each item takes the full 300 and so a row of
    // its own.
    const int share = shown > 0 ? (room - m_spacing * (shown - 1)) / shown : 0;
    const bool oneRow = share >= widestLeast;
    QList<QList<Placed>> rows(1);
    int x = 0;
    for (int i = 0; i < m_items.size(); ++i) {
        const Entry& entry = m_items.at(i);
        if (entry.item->isEmpty()) continue;
        const int least = entry.item->minimumSize().width();
        // An item with ideal 400 and minimum 120 gets 300 in a room of 300, but 120 in a room of
        // 100, where it sticks out rather than shrink further.
        int width = std::max(least, std::min(entry.item->sizeHint().width(), room));
        if (m_equalShares) width = oneRow ? share : std::max(least, room);
        // x already includes the spacing after the previous item. The check for an empty row keeps
        // an item that is too wide from leaving a blank row before it.
        if (!rows.last().isEmpty() && x + width > room) {
            rows.append(QList<Placed>());
            x = 0;
        }
        rows.last().append(Placed{entry.item, i, entry.stretch, width});
        x += width + m_spacing;
    }

    const auto heightAt = [](QLayoutItem* item, int width) {
        const int h = item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
        return std::max(h, item->minimumSize().height());
    };
    int y = rect.top();
    bool first = true;
    for (QList<Placed>& row : rows) {
        // The list starts with one empty row, which stays empty when no item is shown; the height
        // is then 0.
        if (row.isEmpty()) continue;
        if (!first) y += m_spacing;
        first = false;
        int used = m_spacing * int(row.size() - 1);
        for (const Placed& p : std::as_const(row)) used += p.width;
        const int spare = std::max(0, room - used);
        const auto stretching = std::find_if(row.begin(), row.end(), [](const Placed& p) { return p.stretch; });
        int gapAt = -1;
        if (stretching != row.end()) {
            // Only the first stretching item of a row grows; this comes before the heights are
            // measured, since a wider item may need less height.
            stretching->width += spare;
        } else if (m_gapBefore >= 0) {
            // Walking backwards leaves gapAt at the row's first item whose index is m_gapBefore or
            // more. Indexes count hidden items too, so if the named item is hidden the next shown
            // one takes the gap. On later rows this is the first item, and the whole row moves to
            // the trailing edge.
            for (int k = int(row.size()) - 1; k >= 0 && row.at(k).index >= m_gapBefore; --k) gapAt = k;
        }
        int height = 0;
        for (const Placed& p : std::as_const(row)) height = std::max(height, heightAt(p.item, p.width));
        if (apply) {
            int left = rect.left();
            for (int k = 0; k < row.size(); ++k) {
                if (k == gapAt) left += spare;
                const Placed& p = row.at(k);
                const int h = heightAt(p.item, p.width);
                p.item->setGeometry(QRect(left, y + (height - h) / 2, p.width, h));
                left += p.width + m_spacing;
            }
        }
        y += height;
    }
    return y - rect.top();
}

int ControlFlowLayout::heightForWidth(int width) const
{
    if (const auto known = m_heights.constFind(width); known != m_heights.constEnd()) return *known;
    const QMargins m = contentsMargins();
    const int height = place(QRect(0, 0, width - m.left() - m.right(), 0), false) + m.top() + m.bottom();
    m_heights.insert(width, height);
    return height;
}

void ControlFlowLayout::invalidate()
{
    m_heights.clear();
    QLayout::invalidate();
}

QSize ControlFlowLayout::sizeHint() const
{
    const QMargins m = contentsMargins();
    int width = 0;
    int height = 0;
    for (const Entry& entry : m_items) {
        if (entry.item->isEmpty()) continue;
        const QSize s = entry.item->sizeHint();
        // The preferred width is that of all shown items on one row, with spacing only between
        // them.
        width += (width > 0 ? m_spacing : 0) + s.width();
        height = std::max(height, s.height());
    }
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

QSize ControlFlowLayout::minimumSize() const
{
    const QMargins m = contentsMargins();
    int width = 0;
    int height = 0;
    for (const Entry& entry : m_items) {
        if (entry.item->isEmpty()) continue;
        // The widest minimum is enough, not the sum, because rows can break down to one item each.
        width = std::max(width, entry.item->minimumSize().width());
        height = std::max(height, entry.item->minimumSize().height());
    }
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void ControlFlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    place(rect.marginsRemoved(contentsMargins()), true);
}
