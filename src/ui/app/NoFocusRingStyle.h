#pragma once

#include <QProxyStyle>

// The program's style without keyboard-focus decoration: no focus rectangles, and controls draw
// as if unfocused (a focused text field keeps its plain frame). Everything else is the base style.
class NoFocusRingStyle : public QProxyStyle {
    Q_OBJECT
public:
    explicit NoFocusRingStyle(const QString& baseKey);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
};
