#pragma once

#include "l10n/AppLanguage.h"

#include <QColor>
#include <QString>

class QHBoxLayout;
class QLabel;
class QProgressBar;
class QToolButton;
class QVBoxLayout;
class QWidget;

// Pieces the engine settings rows share: captions that show text as given, status dots, symbol
// labels and the signal colours.
namespace SettingsRows {

QColor green();
QColor orange();
QColor red();

// A caption (never markup) in `color`, wrapped when the row is too narrow for it; an invalid
// colour means the secondary text colour.
QLabel* caption(QWidget* parent, const QColor& color = QColor(), const QString& text = QString());
// The same, taking as many lines as it needs in a column.
QLabel* wrappingCaption(QWidget* parent, const QColor& color = QColor(), const QString& text = QString());
// A heading in the headline font with `gapAbove` pixels above it.
QLabel* headline(QWidget* parent, const QString& text, int gapAbove = 0);
// A filled circle of 8 by 8; setDot() recolours it.
QLabel* dot(QWidget* parent, const QColor& color);
void setDot(QLabel* dot, const QColor& color);
// A symbol at caption size in `color`.
QLabel* symbol(QWidget* parent, const QString& name, const QColor& color, int size = 11);
// A row of `spacing` without margins; a widget holding one, or a column; and their layouts.
QHBoxLayout* row(int spacing);
QWidget* rowWidget(QWidget* parent, int spacing);
QWidget* columnWidget(QWidget* parent, int spacing);
QHBoxLayout* rowOf(QWidget* widget);
QVBoxLayout* columnOf(QWidget* widget);
// A thin determinate bar of at most `maxWidth`, and showing a fraction on it with the
// "Downloading N%" caption beside it.
QProgressBar* progressBar(QWidget* parent, int maxWidth);
void showProgress(QProgressBar* bar, QLabel* percent, double fraction, AppLanguage lang);
// A small bordered button with a text, after a symbol unless `symbolName` is empty.
QToolButton* button(QWidget* parent, const QString& symbolName, const QString& text);
// A text colour for a label; an invalid colour means the secondary text colour, which follows
// the appearance.
void setColor(QLabel* label, const QColor& color);

}  // namespace SettingsRows
