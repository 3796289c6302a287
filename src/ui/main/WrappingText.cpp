/*
 * Turns a text edit into a label-like block without frame, margin or scroll bars, whose height
 * follows its text. The layout asks heightForWidth for the height at the width it offers, and
 * changes of text or width call updateGeometry so that it asks again.
 */
#include "main/WrappingText.h"

#include <QResizeEvent>
#include <QTextDocument>

#include <cmath>
#include <memory>

WrappingText::WrappingText(const QString& text, const QFont& font, bool selectable, QWidget* parent) : QTextEdit(parent)
{
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard : Qt::NoTextInteraction);
    if (!selectable) setFocusPolicy(Qt::NoFocus);
    setFont(font);
    document()->setDocumentMargin(0);
    // The card's plate shows through.
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    // Not Fixed: that would cap the height at the hint made for an earlier width.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setPlainText(text);
}

void WrappingText::setText(const QString& text)
{
    // Setting the same text again would still drop the reader's selection.
    if (text == toPlainText()) return;
    setPlainText(text);
    updateGeometry();
}

int WrappingText::heightForWidth(int width) const
{
    // Measured on a copy, since a new text width on the live document would lay out again what is
    // on screen.
    const std::unique_ptr<QTextDocument> measured(document()->clone());
    // A clone keeps the text but not how the view lays it out.
    measured->setDefaultFont(font());
    measured->setDefaultTextOption(document()->defaultTextOption());
    measured->setDocumentMargin(document()->documentMargin());
    // A text document takes a width of -1 as no wrapping at all, so the width is kept at 1 or
    // more.
    measured->setTextWidth(std::max(1, width));
    return static_cast<int>(std::ceil(measured->size().height()));
}

QSize WrappingText::sizeHint() const
{
    const int width = static_cast<int>(std::ceil(document()->idealWidth()));
    // The height belongs to the current width where there is one, otherwise to the ideal width.
    return {width, heightForWidth(this->width() > 0 ? this->width() : width)};
}

QSize WrappingText::minimumSizeHint() const { return {1, fontMetrics().height()}; }

void WrappingText::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    // A change of height alone is ignored, or the layout's own height adjustment would ask for yet
    // another pass.
    if (event->oldSize().width() != event->size().width()) updateGeometry();
}
