/*
 * Lays a spinner child into the button by having the base class reserve room at the leading edge,
 * then moving the spinner to the left end of the centred content, again after each resize.
 */
#include "widgets/SpinnerButton.h"

#include "widgets/BusySpinner.h"

SpinnerButton::SpinnerButton(const QString& text, bool textWhileSpinning, QWidget* parent)
    : WrappingButton(text, parent), m_textWhileSpinning(textWhileSpinning), m_spinner(new BusySpinner(kSpinnerSize, this))
{
    m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spinner->hide();
}

void SpinnerButton::setSpinning(bool spinning)
{
    if (spinning == m_spinning) return;
    m_spinning = spinning;
    const bool text = !spinning || m_textWhileSpinning;
    setLabelShown(text);
    // With text this is 12 + 5 = 17 pixels, without it 12.
    setLeadingReserve(spinning ? kSpinnerSize + (text ? kGap : 0) : 0);
    m_spinner->setVisible(spinning);
    // The new reserve has moved the content, so this must come last.
    placeSpinner();
}

void SpinnerButton::resizeEvent(QResizeEvent* event)
{
    WrappingButton::resizeEvent(event);
    placeSpinner();
}

void SpinnerButton::placeSpinner()
{
    const QRect content = contentRect();
    m_spinner->move(content.left(), (height() - kSpinnerSize) / 2);
}
