/*
 * Builds a fixed-size row of symbol, text and clear button, passes the button's click on as
 * cleared(), and draws the outline in a colour that restyle() derives from the chosen palette.
 */
#include "main/DateChip.h"

#include "app/AppAppearance.h"
#include "widgets/StyleKit.h"
#include "widgets/SystemSymbol.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

DateChip::DateChip(const QString& clearTip, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 3, 8, 3);
    row->setSpacing(5);
    m_symbol = new QLabel(this);
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    m_label = new QLabel(this);
    m_label->setFont(StyleKit::caption());
    m_label->setTextFormat(Qt::PlainText);
    row->addWidget(m_label, 0, Qt::AlignVCenter);
    m_clear = new QToolButton(this);
    m_clear->setAutoRaise(true);
    // Clicking the button leaves the keyboard focus where it was.
    m_clear->setFocusPolicy(Qt::NoFocus);
    m_clear->setIconSize(QSize(9, 9));
    m_clear->setToolTip(clearTip);
    m_clear->setAccessibleName(clearTip);
    m_clear->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0px; }"));
    row->addWidget(m_clear, 0, Qt::AlignVCenter);
    connect(m_clear, &QToolButton::clicked, this, &DateChip::cleared);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Light colours first, so that the icons and the outline colour are set before the first
    // paint; the owner calls restyle(true) for dark.
    restyle(false);
}

void DateChip::setLabel(const QString& label) { m_label->setText(label); }

void DateChip::restyle(bool dark)
{
    const QColor secondary = StyleKit::secondary(AppAppearance::palette(dark));
    m_symbol->setPixmap(SystemSymbol::icon(QStringLiteral("calendar"), 10, secondary).pixmap(10, 10));
    StyleKit::setTextColor(m_label, secondary);
    m_clear->setIcon(SystemSymbol::icon(QStringLiteral("xmark"), 9, secondary));
    m_stroke = secondary;
    // Scales the colour's own alpha instead of replacing it: 0.6 would become 0.15.
    m_stroke.setAlphaF(static_cast<float>(m_stroke.alphaF() * 0.25));
    update();
}

void DateChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half the 0.5 pen width, so the stroke is not cut at the widget's edge. At a height
    // of 20 the path is 19.5 high and its corner radius 9.75, which makes both ends half circles.
    const QRectF r = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    QPainterPath capsule;
    capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
    painter.setPen(QPen(m_stroke, 0.5));
    painter.drawPath(capsule);
}
