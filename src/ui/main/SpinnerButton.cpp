/*
 * Paints a push button in two steps, the style's empty button first and then its own shortened
 * text, with the spinner as a child widget on top. setSpinning() changes the state and then
 * updates position, layout and painting. The size hints, placeSpinner() and paintEvent() all count
 * the same spinner size, gap and chrome(), so a change to one has to be made in the others.
 */
#include "main/SpinnerButton.h"

#include "widgets/BusySpinner.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

namespace {

constexpr int kMinimumTextWidth = 24;

}  // namespace

SpinnerButton::SpinnerButton(const QString& text, bool textWhileSpinning, QWidget* parent)
    : QPushButton(parent), m_text(text), m_textWhileSpinning(textWhileSpinning), m_spinner(new BusySpinner(kSpinnerSize, this))
{
    // Clicks on the spinner pass through to the button beneath it.
    m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spinner->hide();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void SpinnerButton::setSpinning(bool spinning)
{
    if (spinning == m_spinning) return;
    m_spinning = spinning;
    m_spinner->setVisible(spinning);
    placeSpinner();
    // The hints depend on the spinning state, so the layout has to ask for them again.
    updateGeometry();
    update();
}

int SpinnerButton::chrome() const
{
    return 2 * (style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, this) +
                style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this));
}

// The style's size for the full text is the lower bound, so the button doesn't ask for less when
// the spinner replaces the text. With both shown, a 60 pixel text needs 60 + 12 + 5 = 77 plus the
// chrome.
QSize SpinnerButton::sizeHint() const
{
    int content = showsText() ? fontMetrics().horizontalAdvance(m_text) : 0;
    if (m_spinning) content += kSpinnerSize + (showsText() ? kGap : 0);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text = m_text;
    const QSize full = style()->sizeFromContents(QStyle::CT_PushButton, &option,
                                                 QSize(fontMetrics().horizontalAdvance(m_text), fontMetrics().height()), this);
    return {std::max(full.width(), content + chrome()), full.height()};
}

QSize SpinnerButton::minimumSizeHint() const
{
    const int content = (showsText() ? kMinimumTextWidth : 0) + (m_spinning ? kSpinnerSize + kGap : 0);
    return {content + chrome(), sizeHint().height()};
}

void SpinnerButton::resizeEvent(QResizeEvent* event)
{
    QPushButton::resizeEvent(event);
    placeSpinner();
}

// Centres spinner, gap and text as one block, shortening the text just as paintEvent() does. At
// width 120, chrome 20 and a 60 pixel text, the block is 77 wide, the spinner starts at 21 and the
// text follows at about 38.
void SpinnerButton::placeSpinner()
{
    const int room = width() - chrome();
    const QString shown = fontMetrics().elidedText(m_text, Qt::ElideRight,
                                                   std::max(0, room - (m_spinning ? kSpinnerSize + kGap : 0)));
    const int textWidth = showsText() ? fontMetrics().horizontalAdvance(shown) : 0;
    const int content = textWidth + (m_spinning ? kSpinnerSize + (showsText() ? kGap : 0) : 0);
    const int left = (width() - content) / 2;
    m_spinner->move(left, (height() - kSpinnerSize) / 2);
}

void SpinnerButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Emptied so that the style draws only the button; otherwise the text would appear twice.
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    if (!showsText()) return;
    const int reserved = m_spinning ? kSpinnerSize + kGap : 0;
    const QString shown =
        fontMetrics().elidedText(m_text, Qt::ElideRight, std::max(0, width() - chrome() - reserved));
    QRect area = rect();
    // Moving the left edge by spinner and gap shifts the centred text by half of that, which puts
    // it right after the spinner.
    area.setLeft(area.left() + reserved);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, shown);
}
