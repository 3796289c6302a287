#pragma once

#include <QPushButton>

class BusySpinner;

// A push button whose label can hold a small spinner: beside its text, or in its place. The
// button asks for room for the whole label but can be made narrower; the text is then shortened
// with "…".
class SpinnerButton : public QPushButton {
    Q_OBJECT
public:
    static constexpr int kSpinnerSize = 12;
    static constexpr int kGap = 5;

    // `textWhileSpinning` false: the spinner stands in for the text.
    SpinnerButton(const QString& text, bool textWhileSpinning, QWidget* parent = nullptr);

    void setSpinning(bool spinning);
    bool isSpinning() const { return m_spinning; }
    BusySpinner* spinner() const { return m_spinner; }
    QString label() const { return m_text; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int chrome() const;
    bool showsText() const { return !m_spinning || m_textWhileSpinning; }
    void placeSpinner();

    QString m_text;
    bool m_textWhileSpinning;
    bool m_spinning = false;
    BusySpinner* m_spinner;
};
