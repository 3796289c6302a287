#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

class QLabel;
class QWidget;

// The colours of the chat panel by role. Text colours are set on the widgets; a theme change
// sets them again through restyle(), since a colour set on a widget no longer follows the
// application palette by itself.
namespace ChatStyle {

enum class Tone { primary, secondary, tertiary, accent, orange, red, white };

QColor color(Tone tone, const QPalette& palette);
// `color(tone)` at `opacity` times its own opacity.
QColor color(Tone tone, const QPalette& palette, qreal opacity);

// Gives the widget's text the tone, taken from its parent's palette (the widget needs its parent).
void setTone(QWidget* widget, Tone tone);
// Applies every tone below `root` again from `palette`.
void restyle(QWidget* root, const QPalette& palette);

// A plain-text label (markup in `text` is shown as typed) in `font` and `tone`, wrapping when asked.
QLabel* label(const QString& text, const QFont& font, Tone tone, QWidget* parent, bool wrap = true);

}  // namespace ChatStyle
