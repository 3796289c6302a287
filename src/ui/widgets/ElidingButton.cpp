#include "widgets/ElidingButton.h"

#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

namespace {

// Room for "…" and a little text, whatever the label.
constexpr int kMinimumTextWidth = 24;

}  // namespace

ElidingButton::ElidingButton(const QString& text, QWidget* parent) : QPushButton(text, parent), m_full(text)
{
    // A push button's own policy makes its whole text its minimum.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidingButton::setFullText(const QString& text)
{
    m_full = text;
    fit();
    updateGeometry();
}

QSize ElidingButton::sizeHint() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text = m_full;
    const QSize text = fontMetrics().size(Qt::TextShowMnemonic, m_full);
    return style()->sizeFromContents(QStyle::CT_PushButton, &option, text, this);
}

int ElidingButton::chrome() const
{
    return 2 * (style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, this) +
                style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this));
}

QSize ElidingButton::minimumSizeHint() const
{
    // Not the style's size, which holds every text button at a minimum width.
    return {kMinimumTextWidth + chrome(), sizeHint().height()};
}

void ElidingButton::resizeEvent(QResizeEvent* event)
{
    QPushButton::resizeEvent(event);
    fit();
}

void ElidingButton::fit()
{
    const QString shown = fontMetrics().elidedText(m_full, Qt::ElideRight, std::max(0, width() - chrome()));
    if (shown != text()) QPushButton::setText(shown);
}
