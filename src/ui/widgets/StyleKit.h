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
