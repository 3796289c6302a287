#pragma once

#include <QFont>
#include <QWidget>

class QLabel;
class QPlainTextEdit;

// A preview's text on the text background, selectable, as tall as the whole text (the files tab
// scrolls, the panel does not), with the note that only the head is shown below it when `note` is
// given. Rounded and framed by a faint line.
class PreviewTextPanel : public QWidget {
    Q_OBJECT
public:
    PreviewTextPanel(const QString& text, const QFont& font, const QString& note, QWidget* parent = nullptr);

    QString text() const;
    QFont textFont() const;
    // Empty when the whole text is shown.
    QString note() const;
    QPlainTextEdit* textView() const { return m_view; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPlainTextEdit* m_view;
    QLabel* m_note = nullptr;
};
