#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QMargins>

// A text, with an optional one-colour symbol before it, on a capsule with a fill and a one-pixel
// outline drawn inside its edge. The whole capsule, and only it, takes clicks. The text is shown
// as given (no mnemonics, no markup). With no text the symbol sits centred: a square capsule is a
// circle.
class CapsuleButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Look {
        QColor text;
        QColor fill;
        QColor outline;
        QMargins padding;
    };

    CapsuleButton(const QString& text, const Look& look, QWidget* parent = nullptr);

    const Look& look() const { return m_look; }
    // Recolours (and re-pads) the capsule; a symbol keeps the colour it was given.
    void setLook(const Look& look);
    // A symbol drawn in the text colour, `size` pixels square.
    void setSymbol(const QString& symbolName, int size);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    Look m_look;
    int m_symbolSize = 0;
};
