#pragma once

#include <QPushButton>

// A push button that gives way in a narrow row: it asks for room for its whole text but can be
// made narrower, and then shows the text shortened with "…".
class ElidingButton : public QPushButton {
    Q_OBJECT
public:
    explicit ElidingButton(const QString& text, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    QString fullText() const { return m_full; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The frame and margins around the text.
    int chrome() const;
    void fit();

    QString m_full;
};
