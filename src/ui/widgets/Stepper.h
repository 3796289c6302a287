#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

// A label followed by a pair of decrement and increment buttons. A click moves the value by the
// step and clamps it to the range; a button is disabled at its end of the range. Only clicks emit
// `valueChanged`; the owner writes the label text.
class Stepper : public QWidget {
    Q_OBJECT
public:
    explicit Stepper(QWidget* parent = nullptr);

    void setRange(int minimum, int maximum);
    void setStep(int step) { m_step = step; }
    int value() const { return m_value; }
    // Shows a value without a signal.
    void setValue(int value);

    QLabel* label() const { return m_label; }
    QToolButton* decrementButton() const { return m_down; }
    QToolButton* incrementButton() const { return m_up; }

Q_SIGNALS:
    void valueChanged(int value);

private:
    void stepBy(int direction);
    void updateButtons();

    QLabel* m_label;
    QToolButton* m_down;
    QToolButton* m_up;
    int m_min = 0;
    int m_max = 100;
    int m_step = 1;
    int m_value = 0;
};
