#pragma once

#include <QFrame>

class QLabel;
class QVBoxLayout;

// The frame the detail column's cards share: their content stacked from the leading edge with
// 8 px between rows, 16 px inside the edge, the column's full width, on a translucent plate
// with 12 px corners.
class DetailCard : public QFrame {
    Q_OBJECT
public:
    static constexpr int kPadding = 16;
    static constexpr int kSpacing = 8;
    static constexpr int kRadius = 12;

    explicit DetailCard(QWidget* parent = nullptr);

    QVBoxLayout* column() const { return m_column; }

    // A caption over its value: the caption in capitals (a script without case as it is), small
    // and quiet; the value in the body's size, fixed-width, selectable and wrapped anywhere a
    // path must break. Named "caption" (a QLabel) and "value" (a WrappingText).
    static QWidget* labeled(const QString& caption, const QString& value, QWidget* parent);
    // Plain-text labels in the card styles.
    static QLabel* headline(const QString& text, QWidget* parent);
    // Quiet text that wraps; `small` in the caption size, else the body's.
    static QLabel* note(const QString& text, bool small, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_column;
};
