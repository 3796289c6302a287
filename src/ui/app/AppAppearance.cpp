/*
 * Chooses and sets the application palette from two pieces of process-wide state: the palette
 * captured at the start and the appearance last applied. apply() captures first, then asks
 * palette() for either the captured palette or a substitute of the wanted lightness, and installs
 * it.
 */
#include "app/AppAppearance.h"

#include "app/DesktopAppearance.h"

#include <QApplication>
#include <QStyle>

namespace AppAppearance {

namespace {

std::optional<QPalette>& captured()
{
    static std::optional<QPalette> palette;
    return palette;
}

// Three states: empty until the first apply(), then true for dark or false for light.
std::optional<bool>& applied()
{
    static std::optional<bool> dark;
    return dark;
}

QPalette darkPalette()
{
    const QColor window(0x1e, 0x1e, 0x20);
    const QColor base(0x16, 0x16, 0x18);
    const QColor text(0xe8, 0xe8, 0xea);
    const QColor button(0x2a, 0x2a, 0x2d);
    const QColor highlight(0x3d, 0x7b, 0xf0);
    const QColor disabledText(0x7a, 0x7a, 0x7f);

    // This constructor derives a full palette from one colour, so roles not set below still get a
    // value.
    QPalette p(window);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(0x22, 0x22, 0x25));
    p.setColor(QPalette::ToolTipBase, QColor(0x2c, 0x2c, 0x30));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(0x8a, 0x8a, 0x90));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Light, QColor(0x3a, 0x3a, 0x3e));
    p.setColor(QPalette::Midlight, QColor(0x32, 0x32, 0x36));
    p.setColor(QPalette::Mid, QColor(0x26, 0x26, 0x29));
    p.setColor(QPalette::Dark, QColor(0x10, 0x10, 0x12));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x6a, 0xa2, 0xff));
    p.setColor(QPalette::LinkVisited, QColor(0xa8, 0x8c, 0xff));
    // setColor() without a group writes all groups, so the disabled colours have to come after the
    // general ones or they would be overwritten.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x44, 0x44, 0x48));
    return p;
}

QPalette lightPalette()
{
    // The style's own light palette.
    return QApplication::style()->standardPalette();
}

}  // namespace

void captureStartPalette()
{
    // Only the first call stores anything; a later capture would take a palette that apply() had
    // set for the desktop's.
    if (!captured()) captured() = QApplication::palette();
}

const QPalette& startPalette()
{
    captureStartPalette();
    return *captured();
}

QPalette palette(bool dark)
{
    const QPalette& desktop = startPalette();
    // On a dark desktop, palette(true) returns the captured palette and palette(false) the style's
    // light one.
    if (DesktopAppearance::isDarkPalette(desktop) == dark) return desktop;
    return dark ? darkPalette() : lightPalette();
}

bool apply(bool dark)
{
    captureStartPalette();
    // An empty optional equals neither value, so the first call goes through even for light.
    // Calling apply(true) twice returns true, then false.
    if (applied() == dark) return false;
    // Recorded before the palette is set, so code that runs during the change already reads the
    // new value from current().
    applied() = dark;
    QApplication::setPalette(palette(dark));
    return true;
}

std::optional<bool> current() { return applied(); }

}  // namespace AppAppearance
