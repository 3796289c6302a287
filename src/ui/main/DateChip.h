#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

// The active date range under the search field: a calendar symbol, the range's label and a
// button that removes the range, in a thin capsule outline.
class DateChip : public QWidget {
    Q_OBJECT
public:
    explicit DateChip(const QString& clearTip, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    QLabel* label() const { return m_label; }
    QToolButton* clearButton() const { return m_clear; }

    void restyle(bool dark);

Q_SIGNALS:
    void cleared();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_symbol;
    QLabel* m_label;
    QToolButton* m_clear;
    QColor m_stroke;
};
