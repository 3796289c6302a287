#pragma once

// Whether the buttons under a widget show their labels whole, measured with each button's own
// font metrics, so the answer holds whatever font the machine has.
#include "widgets/SegmentedControl.h"
#include "widgets/WrappingButton.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <string>

namespace WholeLabels {

inline QString squeezed(QString text)
{
    text.remove(QChar(u' '));
    return text;
}

inline QRect inRoot(const QWidget* w, const QWidget* root) { return {w->mapTo(root, QPoint(0, 0)), w->size()}; }

// One line per shown button (or segment, or text) under `root` whose label is cut: a line wider
// than the room the button gives it, lines taller than the button, a label not all drawn, a
// button that reaches past `root`'s edges or lies over another, a text given less room than its
// lines need.
inline QStringList cut(const QWidget* root)
{
    QStringList out;
    const QRect bounds = root->rect();
    QList<const QAbstractButton*> shown;
    for (const QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (button->isVisibleTo(root)) shown.append(button);
        if (!button->isVisibleTo(root)) continue;
        const QString name = button->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
        if (name.isEmpty()) continue;
        const QRect at(button->mapTo(root, QPoint(0, 0)), button->size());
        if (at.left() < bounds.left() || at.right() > bounds.right()) out << name + QStringLiteral(": past the edge");
        const QFontMetrics fm = button->fontMetrics();
        if (const auto* wrapping = qobject_cast<const WrappingButton*>(button)) {
            const QRect room = wrapping->textRect();
            const QStringList lines = wrapping->shownLines();
            if (squeezed(lines.join(QString())) != squeezed(wrapping->label())) out << name + QStringLiteral(": not all drawn");
            int block = 0;
            for (const QString& line : lines) {
                if (fm.horizontalAdvance(line) > room.width()) out << name + QStringLiteral(": line \"") + line + u'"';
                // As tall as its glyphs are drawn, those of a fallback font included.
                block += std::max(fm.height(), fm.boundingRect(line).height());
            }
            if (block > room.height()) out << name + QStringLiteral(": too tall");
            if (!button->rect().contains(room)) out << name + QStringLiteral(": outside its button");
        } else if (button->sizeHint().width() > button->width()) {
            out << name + QStringLiteral(": squeezed");
        }
    }
    for (qsizetype i = 0; i < shown.size(); ++i)
        for (qsizetype k = i + 1; k < shown.size(); ++k)
            if (inRoot(shown.at(i), root).intersects(inRoot(shown.at(k), root)) && !shown.at(i)->isAncestorOf(shown.at(k)) &&
                !shown.at(k)->isAncestorOf(shown.at(i)))
                out << shown.at(i)->text() + QStringLiteral(" over ") + shown.at(k)->text();
    for (const QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(root) || label->text().isEmpty()) continue;
        const bool short_ = label->wordWrap() ? label->height() < label->heightForWidth(label->width())
                                              : label->width() < label->sizeHint().width();
        if (short_) out << label->text().left(40) + QStringLiteral(": text cut");
    }
    for (const SegmentedControl* tabs : root->findChildren<SegmentedControl*>()) {
        if (!tabs->isVisibleTo(root)) continue;
        for (int i = 0; i < tabs->items().size(); ++i)
            if (tabs->fontMetrics().horizontalAdvance(tabs->items().at(i)) > tabs->segmentRect(i).width())
                out << tabs->items().at(i) + QStringLiteral(": segment");
    }
    return out;
}

// For a test's message: one cut label a line.
inline std::string report(const QStringList& cut) { return cut.join(u'\n').toStdString(); }

}  // namespace WholeLabels
