#pragma once

#include <QTextEdit>

#include <memory>

class QTextDocument;

// Selectable plain text that is as tall as its wrapped lines: markup in it is shown as typed.
// Text that only grows at its end (a streamed answer) is appended, so only the paragraph that
// changed is laid out again. It never scrolls: the wheel goes on to the list around it.
class ChatText : public QTextEdit {
    Q_OBJECT
public:
    explicit ChatText(QWidget* parent = nullptr);
    ~ChatText() override;

    QString text() const { return m_text; }
    void setText(const QString& text);

    // The width of the widest line when lines may be `maxWidth` wide.
    int idealWidth(int maxWidth) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    // A copy of the text laid out at `width`. The shown document keeps the width of the widget
    // (the editor sets it back at once), so other widths are measured on the copy.
    QTextDocument* measuredAt(int width) const;

    QString m_text;
    mutable std::unique_ptr<QTextDocument> m_measure;
    mutable QString m_measuredText;
    mutable int m_idealFor = -1;  // the width limit m_ideal was measured for
    mutable int m_ideal = 0;
};
