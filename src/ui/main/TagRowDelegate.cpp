/*
 * Draws each tag row by hand and decides from the click position what a click means. There are no
 * child widgets: deleteRect is the single definition of the delete button's place, and painting,
 * clicks and the tooltip all go by it. Batch mode and marks are read from the model's roles on
 * each call, while the appearance is held here and set by restyle. Restyling does not repaint,
 * which is left to the owner of the view.
 */
#include "main/TagRowDelegate.h"

#include "main/TagListModel.h"

#include "app/AppAppearance.h"
#include "widgets/StyleKit.h"
#include "widgets/SystemSymbol.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace {

QColor cyan(bool dark) { return dark ? QColor(100, 210, 255) : QColor(50, 173, 230); }

// Behind marked rows.
QColor markedColor(bool dark)
{
    QColor c = cyan(dark);
    // Mostly transparent, so it tints the window colour and has to be painted over it.
    c.setAlphaF(0.16f);
    return c;
}

QPixmap symbol(const QString& name, const QColor& color)
{
    return SystemSymbol::icon(name, TagRowDelegate::kSymbol, color).pixmap(TagRowDelegate::kSymbol, TagRowDelegate::kSymbol);
}

}  // namespace

TagRowDelegate::TagRowDelegate(const QString& deleteTip, QObject* parent)
    : QStyledItemDelegate(parent), m_deleteTip(deleteTip)
{
}

QRect TagRowDelegate::deleteRect(const QRect& row)
{
    // QRect::right() is the last pixel inside, hence the + 1. For a row from 0 with a width of
    // 200, right() is 199 and the button starts at 199 + 1 - 33 = 167, ending flush with the row.
    return {row.right() + 1 - kDeleteWidth, row.top(), kDeleteWidth, row.height()};
}

void TagRowDelegate::restyle(bool dark) { m_dark = dark; }

QSize TagRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The height depends on the font alone: a font height of 17 gives 17 + 14 = 31. The pane's
    // uniform row sizes rely on this.
    return {option.rect.width(), QFontMetrics(StyleKit::body()).height() + 2 * kVertical};
}

void TagRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QPalette palette = AppAppearance::palette(m_dark);
    const bool batch = index.data(TagListModel::BatchRole).toBool();
    const bool marked = index.data(TagListModel::MarkedRole).toBool();
    const QRect row = option.rect;

    painter->save();
    painter->fillRect(row, palette.color(QPalette::Window));
    if (marked) painter->fillRect(row, markedColor(m_dark));

    const QFont font = StyleKit::body();
    const QFontMetrics metrics(font);
    painter->setFont(font);
    const QString count = QString::number(index.data(TagListModel::CountRole).toInt());
    const int countWidth = metrics.horizontalAdvance(count);

    // left and right bound the space for the name and count, right being one past the last pixel.
    // In a row 200 wide from 0, a batch row has its check mark at 12, the name from 12 + 13 + 8 =
    // 33 and the count ending at 188. A normal row has the name from 12 and the count ending at
    // 167, where the button starts.
    int left = row.left() + kLeading;
    int right = row.right() + 1;
    if (batch) {
        right -= kLeading;
        const QPixmap check = marked ? symbol(QStringLiteral("checkmark.circle.fill"), cyan(m_dark))
                                     : symbol(QStringLiteral("circle"), StyleKit::secondary(palette));
        painter->drawPixmap(left, row.top() + (row.height() - kSymbol) / 2, check);
        left += kSymbol + 8;
    } else {
        const QRect button = deleteRect(row);
        painter->drawPixmap(button.left() + (button.width() - kSymbol) / 2, button.top() + (button.height() - kSymbol) / 2,
                            symbol(QStringLiteral("xmark.circle.fill"), StyleKit::tertiary(palette)));
        right = button.left();
    }

    const QRect countRect(right - countWidth, row.top(), countWidth, row.height());
    painter->setPen(StyleKit::secondary(palette));
    painter->drawText(countRect, Qt::AlignRight | Qt::AlignVCenter, count);

    // The count keeps its full width and the name gets the rest, less a gap of 8. In that normal
    // row a count 14 wide starts at 153, which leaves 153 - 8 - 12 = 133. In a very narrow row the
    // difference turns negative, so it stops at 0.
    const int nameWidth = std::max(0, countRect.left() - 8 - left);
    const QString name = metrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, nameWidth);
    painter->setPen(palette.color(QPalette::WindowText));
    painter->drawText(QRect(left, row.top(), nameWidth, row.height()), Qt::AlignLeft | Qt::AlignVCenter, name);
    painter->restore();
}

bool TagRowDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                 const QModelIndex& index)
{
    // Acts on release only; a press or move is left unhandled. The release must be of the left
    // button and inside this row.
    if (event->type() != QEvent::MouseButtonRelease) return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint at = mouse->position().toPoint();
    if (mouse->button() != Qt::LeftButton || !option.rect.contains(at)) return false;
    const bool batch = index.data(TagListModel::BatchRole).toBool();
    // Batch rows have no delete button, so there the trailing strip counts as part of the row.
    if (!batch && deleteRect(option.rect).contains(at))
        Q_EMIT deleteClicked(index);
    else
        Q_EMIT rowClicked(index);
    return true;
}

bool TagRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                               const QModelIndex& index)
{
    // The delete tooltip belongs to the button's strip in normal rows; elsewhere the base class
    // answers.
    if (event->type() == QEvent::ToolTip && !index.data(TagListModel::BatchRole).toBool() &&
        deleteRect(option.rect).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), m_deleteTip, view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
