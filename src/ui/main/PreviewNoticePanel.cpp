/*
 * Builds a fixed-height row centred between two stretches, holding a symbol and text or a spinner,
 * and paints a rounded fill behind it. The constructor used decides which, and there is no setter:
 * going from loading to a notice takes a new panel.
 */
#include "main/PreviewNoticePanel.h"

#include "widgets/BusySpinner.h"
#include "widgets/StyleKit.h"
#include "widgets/SystemSymbol.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr qreal kRadius = 12;
constexpr int kSymbolSize = 16;
}  // namespace

PreviewNoticePanel::PreviewNoticePanel(const QString& text, const QString& symbolName, QWidget* parent)
    : QWidget(parent), m_text(text), m_symbolName(symbolName)
{
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->addStretch();
    const QColor secondary = StyleKit::secondary(palette());
    auto* symbol = new QLabel(this);
    symbol->setPixmap(SystemSymbol::icon(symbolName, kSymbolSize, secondary).pixmap(kSymbolSize, kSymbolSize));
    auto* label = new QLabel(text, this);
    label->setFont(StyleKit::body());
    StyleKit::setTextColor(label, secondary);
    row->addWidget(symbol);
    row->addWidget(label);
    row->addStretch();
}

// Leaves m_text empty, which is what isLoading() tests; a notice therefore needs a text that is
// not empty, or it counts as loading.
PreviewNoticePanel::PreviewNoticePanel(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->addStretch();
    row->addWidget(new BusySpinner(20, this));
    row->addStretch();
}

void PreviewNoticePanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    // The quaternary fill: the text colour at a whisper.
    painter.fillPath(shape, StyleKit::primary(palette(), 0.05));
}
