#pragma once

#include <QAbstractButton>

// A round button with a symbol: send (accent with a white arrow, grey while disabled) or stop
// (red with a white square).
class ChatCircleButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { send, stop };
    static constexpr int kSide = 26;

    explicit ChatCircleButton(Kind kind, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    QSize sizeHint() const override { return QSize(kSide, kSide); }
    // The fill and symbol colours for the current state.
    QColor fillColor() const;
    QColor symbolColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind m_kind;
};
