/*
 * Lays out and paints the plate that cards are built on, and makes the text rows that go into it.
 * The static makers keep no state and add nothing to a column: the caller places the returned
 * widget, which the given parent owns.
 */
#include "main/DetailCard.h"

#include "main/WrappingText.h"

#include "foundation/Text.h"
#include "widgets/StyleKit.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

DetailCard::DetailCard(QWidget* parent) : QFrame(parent), m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    m_column->setSpacing(kSpacing);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QWidget* DetailCard::labeled(const QString& caption, const QString& value, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* stack = new QVBoxLayout(row);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(2);
    auto* top = new QLabel(Text::uppercased(caption), row);
    top->setObjectName(QStringLiteral("caption"));
    // Plain text, so characters such as < in a caption are shown as they are and not read as
    // markup.
    top->setTextFormat(Qt::PlainText);
    top->setFont(StyleKit::systemFont(10));
    StyleKit::setTextColor(top, StyleKit::secondary(top->palette()));
    auto* bottom = new WrappingText(value, StyleKit::fixedFont(13), true, row);
    bottom->setObjectName(QStringLiteral("value"));
    stack->addWidget(top);
    stack->addWidget(bottom);
    return row;
}

QLabel* DetailCard::headline(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(StyleKit::headline());
    label->setWordWrap(true);
    return label;
}

QLabel* DetailCard::note(const QString& text, bool small, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(small ? StyleKit::caption() : StyleKit::body());
    StyleKit::setTextColor(label, StyleKit::secondary(label->palette()));
    return label;
}

void DetailCard::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The thin material: the base colour, partly see-through.
    QColor material = palette().color(QPalette::Base);
    material.setAlphaF(0.6);
    QPainterPath path;
    // Moved in by half the width of the 1 px pen, so the border falls on whole pixels inside the
    // widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    p.fillPath(path, material);
    p.setPen(StyleKit::primary(palette(), 0.08));
    p.drawPath(path);
    // Ended before the base class paints, because QFrame opens its own painter on this widget and
    // a widget takes one active painter at a time.
    p.end();
    QFrame::paintEvent(event);
}
