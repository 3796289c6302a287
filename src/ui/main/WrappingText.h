#pragma once

#include <QTextEdit>

// Read-only plain text that wraps at word boundaries, or anywhere when a word (a long path) is
// wider than the line; as high as its lines at the width it is given. Selectable when asked.
class WrappingText : public QTextEdit {
    Q_OBJECT
public:
    WrappingText(const QString& text, const QFont& font, bool selectable, QWidget* parent = nullptr);

    QString text() const { return toPlainText(); }
    void setText(const QString& text);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
};
