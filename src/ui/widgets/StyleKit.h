#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPalette>
#include <QPixmap>
#include <QString>

#include <functional>

class QAbstractButton;
class QFrame;
class QLabel;
class QPainter;
class QToolButton;
class QWidget;

// The text styles, colours and symbols the widgets share. Sizes are in device-independent
// pixels, the unit the layouts are drawn in; colours derive from the widget's palette so light
// and dark themes both work.
namespace StyleKit {

// The application font at `pixels` and `weight`; the named styles below are made with it.
QFont systemFont(int pixels, QFont::Weight weight = QFont::Normal);
// The desktop's fixed-width font at `pixels` and `weight`, for key combinations.
QFont fixedFont(int pixels, QFont::Weight weight = QFont::Normal);
QFont headline();     // 13, semibold
QFont subheadline();  // 11
QFont body();         // 13
QFont callout();      // 12
QFont caption();      // 10
QFont smallControl(); // 11, the text of small buttons

// How wide `text` is on one line in `font`, as text layout lays it out (not rounded glyph by
// glyph): given this many pixels, the line never breaks.
int lineWidth(const QFont& font, const QString& text);

QColor accent(const QPalette& palette);
// The text colour at the given opacity.
QColor primary(const QPalette& palette, qreal opacity = 1.0);
QColor secondary(const QPalette& palette);
QColor tertiary(const QPalette& palette);
// True for a palette whose window colour is darker than its text.
bool isDarkPalette(const QPalette& palette);
// The warning and danger colours, in their dark variant on a dark palette.
QColor orange(const QPalette& palette);
QColor red(const QPalette& palette);

// The contrast ratio of two opaque colours, from 1 (none) to 21 (black on white), by their
// relative luminance in sRGB.
double contrastRatio(const QColor& a, const QColor& b);
// `top` (with its opacity) laid over the opaque `bottom`: the opaque colour one sees.
QColor over(const QColor& top, const QColor& bottom);
// `text` as seen on the opaque `background`, moved toward black or white (whichever stands out
// more there) just far enough to reach `ratio`; opaque.
QColor legible(const QColor& text, const QColor& background, double ratio = 4.5);
// The opaque colour behind `widget`: the window colour of the nearest ancestor that paints its
// background, else of the window it is in.
QColor backdrop(const QWidget* widget);

// A label's text colour.
void setTextColor(QWidget* widget, const QColor& color);
// A widget's own background; a clear colour lets what lies behind it show.
void setBackground(QWidget* widget, const QColor& color);
// A one-pixel horizontal rule in the tertiary colour.
QFrame* divider(QWidget* parent);
// A caption in the secondary colour that wraps onto as many lines as it needs.
void makeWrappingCaption(QLabel* label);

// A one-colour drawing in `color`: `draw` paints it into the square of `size` pixels (in device
// pixels, `devicePixelRatio` times larger); its coverage is kept and its colours are replaced.
QPixmap tinted(int size, const QColor& color, qreal devicePixelRatio,
               const std::function<void(QPainter&, const QRect&)>& draw);

// One of the bundled symbols ("xmark", "trash", "plus", "arrow.up", "eye", … one drawing each in
// resources/ui/symbols) drawn in `color` into a square of `size` pixels; null for an unknown name.
QPixmap symbol(const QString& name, int size, const QColor& color, qreal devicePixelRatio = 1.0);
QIcon symbolIcon(const QString& name, int size, const QColor& color);

// A button's text shown as given: "&" is no mnemonic marker here.
QString buttonText(const QString& text);
// Fills a button with the accent colour, white text: the prominent action of a sheet.
void makeProminent(QAbstractButton* button);

// A small bordered button with a symbol and, when given, a text beside it.
QToolButton* smallButton(const QString& symbolName, const QString& text, QWidget* parent);

}  // namespace StyleKit
