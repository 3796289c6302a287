#pragma once

#include <QTextEdit>

// The composer's plain-text field: it grows from one to six lines, then scrolls. Return asks to
// submit, Shift+Return breaks the line, and Return while an input method is composing only
// commits the composition.
class ChatInputEdit : public QTextEdit {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 6;

    explicit ChatInputEdit(QWidget* parent = nullptr);

    // The text as typed, line breaks as "\n".
    QString text() const;
    // Replaces the text without announcing an edit; the cursor goes to the end.
    void setText(const QString& text);
    bool composing() const { return m_composing; }

    // As tall as the text at the current width, from one line to six.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The user changed the text.
    void edited(const QString& text);
    void submitRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    int lineHeight() const;

    bool m_settingText = false;
    bool m_composing = false;
};
