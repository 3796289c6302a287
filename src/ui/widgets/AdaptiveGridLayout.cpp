/*
 * Arranges items in equal columns whose number follows from the width. Measuring and moving share
 * one routine, place(), so the height promised by heightForWidth() is the height setGeometry()
 * uses at the same width. Empty items, such as hidden widgets, take no cell.
 */
#include "widgets/AdaptiveGridLayout.h"

#include <QWidget>

AdaptiveGridLayout::AdaptiveGridLayout(int minColumnWidth, int spacing, QWidget* parent)
    : QLayout(parent), m_minColumnWidth(qMax(1, minColumnWidth)), m_spacing(qMax(0, spacing))
{
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items; takeAt(0) gives null once the list is empty, which ends the loop.
AdaptiveGridLayout::~AdaptiveGridLayout()
{
    while (QLayoutItem* item = takeAt(0)) delete item;
}

int AdaptiveGridLayout::columnCount(int width, int minColumnWidth, int spacing)
{
    // One spacing is added to the width because n columns have only n - 1 gaps. With a minimum of
    // 100 and spacing 10, width 320 gives 330 / 110 = 3 columns and width 319 gives 2.
    return qMax(1, (width + spacing) / (minColumnWidth + spacing));
}

void AdaptiveGridLayout::addItem(QLayoutItem* item) { m_items.append(item); }

QLayoutItem* AdaptiveGridLayout::itemAt(int index) const { return m_items.value(index); }

QLayoutItem* AdaptiveGridLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size()) return nullptr;
    return m_items.takeAt(index);
}

int AdaptiveGridLayout::place(const QRect& rect, bool apply) const
{
    const int columnsHere = columns(rect.width());
    // The division rounds down: 400 wide with three columns and spacing 10 gives 126 each, and the
    // 2 pixels over stay at the right.
    const int columnWidth = qMax(0, (rect.width() - m_spacing * (columnsHere - 1)) / columnsHere);
    int y = rect.top();
    int rowHeight = 0;
    int column = 0;
    bool any = false;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty()) continue;
        any = true;
        // The row is closed only when another item arrives, so a full last row adds no empty row
        // or spacing below it.
        if (column == columnsHere) {
            y += rowHeight + m_spacing;
            rowHeight = 0;
            column = 0;
        }
        const QSize ideal = item->sizeHint();
        const int w = qMin(ideal.width(), columnWidth);
        if (apply) item->setGeometry(QRect(rect.left() + column * (columnWidth + m_spacing), y, w, ideal.height()));
        rowHeight = qMax(rowHeight, ideal.height());
        ++column;
    }
    return any ? y + rowHeight - rect.top() : 0;
}

int AdaptiveGridLayout::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    return place(QRect(0, 0, width - m.left() - m.right(), 0), false) + m.top() + m.bottom();
}

QSize AdaptiveGridLayout::sizeHint() const
{
    const QMargins m = contentsMargins();
    const int width = m_minColumnWidth * 3 + m_spacing * 2 + m.left() + m.right();
    return {width, heightForWidth(width)};
}

// One column wide and one item high: the rows' height at a given width comes from
// heightForWidth(), so a wide grid is not held at the height it would need in one column.
QSize AdaptiveGridLayout::minimumSize() const
{
    const QMargins m = contentsMargins();
    int tallest = 0;
    for (QLayoutItem* item : m_items)
        if (!item->isEmpty()) tallest = qMax(tallest, item->sizeHint().height());
    return {m_minColumnWidth + m.left() + m.right(), tallest + m.top() + m.bottom()};
}

void AdaptiveGridLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    // contentsRect() is derived from the rectangle the base class has just stored, so the base
    // call must come first.
    place(contentsRect(), true);
}
