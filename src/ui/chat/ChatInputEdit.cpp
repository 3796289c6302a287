/*
 * Adapts a rich text widget into a plain field that reports user edits and submit requests and
 * sizes itself to its text. Two flags steer it: m_settingText mutes the edit signal during
 * setText(), and m_composing, kept by inputMethodEvent(), changes what Return does in
 * keyPressEvent().
 */
#include "chat/ChatInputEdit.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>

#include <cmath>

ChatInputEdit::ChatInputEdit(QWidget* parent) : QTextEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    setAcceptRichText(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setTabChangesFocus(true);
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    QPalette p = palette();
    // A transparent base lets whatever lies behind the field show through.
    p.setColor(QPalette::Base, Qt::transparent);
    setPalette(p);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    connect(this, &QTextEdit::textChanged, this, [this] {
        if (!m_settingText) Q_EMIT edited(text());
    });
    // Rewrapping at a new width changes the height too.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { updateGeometry(); });
}

QString ChatInputEdit::text() const
{
    // The raw text keeps no-break spaces as typed; paragraph and line separators are line breaks.
    QString raw = document()->toRawText();
    for (QChar& c : raw)
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) c = QLatin1Char('\n');
    return raw;
}

// This hides the base class function, which is not virtual: a call through a QTextEdit pointer
// would bypass the muting.
void ChatInputEdit::setText(const QString& text)
{
    // Setting the text already present changes nothing, so an owner that echoes an edit back does
    // not move the cursor or reset the undo history.
    if (text == this->text()) return;
    m_settingText = true;
    setPlainText(text);
    moveCursor(QTextCursor::End);
    m_settingText = false;
}

int ChatInputEdit::lineHeight() const { return static_cast<int>(std::ceil(fontMetrics().lineSpacing())); }

QSize ChatInputEdit::sizeHint() const
{
    const int content = static_cast<int>(std::ceil(document()->size().height()));
    // With lines of 18 pixels the height stays between 18 and 108: content of 40 gives 40, and 200
    // gives 108.
    return QSize(240, qBound(lineHeight(), content, kMaxLines * lineHeight()));
}

QSize ChatInputEdit::minimumSizeHint() const { return QSize(40, lineHeight()); }

void ChatInputEdit::keyPressEvent(QKeyEvent* event)
{
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (isReturn && m_composing) {
        // The input method turns its composition into text; nothing is sent or inserted.
        QGuiApplication::inputMethod()->commit();
        event->accept();
        return;
    }
    if (isReturn) {
        if (event->modifiers() & Qt::ShiftModifier) insertPlainText(QStringLiteral("\n"));
        else Q_EMIT submitRequested();
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void ChatInputEdit::inputMethodEvent(QInputMethodEvent* event)
{
    // Recorded before the base class handles the event, because that may change the text and emit
    // edited() while listeners can ask composing().
    m_composing = !event->preeditString().isEmpty();
    QTextEdit::inputMethodEvent(event);
}
