/*
 * Shows read-only text and answers layout questions about its size at widths it does not have yet.
 * setText() updates the shown document, while measuredAt() brings a second, hidden document up to
 * date only when a size is asked for. Both append when the new text continues the old one and
 * otherwise start again. The last ideal width is cached until the text or the limit changes.
 */
#include "chat/ChatText.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QWheelEvent>

#include <cmath>

ChatText::ChatText(QWidget* parent) : QTextEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setReadOnly(true);
    setAcceptRichText(false);
    setUndoRedoEnabled(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setFocusPolicy(Qt::ClickFocus);
    setLineWrapMode(QTextEdit::WidgetWidth);
    // A word longer than the line is broken, since there is no horizontal scrolling to reach its
    // end.
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::transparent);
    setPalette(p);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setContextMenuPolicy(Qt::DefaultContextMenu);
}

void ChatText::setText(const QString& text)
{
    if (text == m_text) return;
    // Going from "Hel" to "Hello" inserts just "lo". The empty case is excluded because every
    // string starts with an empty one, and a first text should go in whole.
    if (!m_text.isEmpty() && text.startsWith(m_text)) {
        QTextCursor end(document());
        end.movePosition(QTextCursor::End);
        end.insertText(text.mid(m_text.size()));
    } else {
        setPlainText(text);
    }
    m_text = text;
    // No real limit is -1, so the next idealWidth() call measures again.
    m_idealFor = -1;
    updateGeometry();
}

ChatText::~ChatText() = default;

QTextDocument* ChatText::measuredAt(int width) const
{
    if (!m_measure) {
        m_measure = std::make_unique<QTextDocument>();
        m_measure->setDocumentMargin(0);
        m_measure->setUndoRedoEnabled(false);
        m_measuredText.clear();
    }
    if (m_measure->defaultFont() != font()) {
        m_measure->setDefaultFont(font());
        m_measuredText.clear();
        // The copy and m_measuredText are emptied together; the comparison below then sees a
        // difference and refills the copy in the new font.
        m_measure->clear();
    }
    // Takes over the shown document's wrapping, without which the copy could break lines elsewhere
    // and report a wrong height.
    m_measure->setDefaultTextOption(document()->defaultTextOption());
    if (m_measuredText != m_text) {
        if (!m_measuredText.isEmpty() && m_text.startsWith(m_measuredText)) {
            QTextCursor end(m_measure.get());
            end.movePosition(QTextCursor::End);
            end.insertText(m_text.mid(m_measuredText.size()));
        } else {
            m_measure->setPlainText(m_text);
        }
        m_measuredText = m_text;
    }
    // Setting a width lays the document out again, so an unchanged width is skipped.
    if (m_measure->textWidth() != width) m_measure->setTextWidth(width);
    return m_measure.get();
}

int ChatText::idealWidth(int maxWidth) const
{
    if (maxWidth != m_idealFor) {
        // Rounds up and adds a spare pixel, within the limit: 119.3 becomes 121 under a limit of
        // 300, but 100 under a limit of 100.
        m_ideal = qMin(maxWidth, static_cast<int>(std::ceil(measuredAt(maxWidth)->idealWidth())) + 1);
        m_idealFor = maxWidth;
    }
    return m_ideal;
}

int ChatText::heightForWidth(int width) const
{
    // A negative text width would turn wrapping off in QTextDocument.
    width = qMax(1, width);
    // The shown document answers for the width it is laid out at.
    const QTextDocument* shown = document();
    if (viewport()->width() == width && shown->textWidth() == width) return static_cast<int>(std::ceil(shown->size().height()));
    return static_cast<int>(std::ceil(measuredAt(width)->size().height()));
}

QSize ChatText::sizeHint() const
{
    // Before the widget has a width, 200 stands in for it.
    const int w = width() > 0 ? width() : 200;
    return QSize(w, heightForWidth(w));
}

QSize ChatText::minimumSizeHint() const { return QSize(20, fontMetrics().lineSpacing()); }

// An ignored wheel event is passed on by Qt to the parent widget.
void ChatText::wheelEvent(QWheelEvent* event) { event->ignore(); }
