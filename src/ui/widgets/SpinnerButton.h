#pragma once

#include "widgets/WrappingButton.h"

class BusySpinner;

// A push button whose label can hold a small spinner: beside its text, or in its place. Its
// text is never cut: in a narrow place it goes onto further lines.
class SpinnerButton : public WrappingButton {
    Q_OBJECT
public:
    static constexpr int kSpinnerSize = 12;
    static constexpr int kGap = 5;

    // `textWhileSpinning` false: the spinner stands in for the text.
    SpinnerButton(const QString& text, bool textWhileSpinning, QWidget* parent = nullptr);

    void setSpinning(bool spinning);
    bool isSpinning() const { return m_spinning; }
    BusySpinner* spinner() const { return m_spinner; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeSpinner();

    bool m_textWhileSpinning;
    bool m_spinning = false;
    BusySpinner* m_spinner;
};
