#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

// Named symbols drawn in one colour: the installed icon theme's symbolic icon of the matching
// freedesktop name when there is one, else the drawing bundled with the program (":/ui/symbols").
// Theme icons are tinted, so both kinds follow light and dark themes alike.
namespace SystemSymbol {

// The freedesktop icon name used for one symbol name ("arrow.clockwise" → "view-refresh-symbolic");
// empty when the desktop has no equivalent.
QString freedesktopName(const QString& symbolName);

// The symbol at `size` pixels in `color`, for 1× and 2× screens. Null for an unknown name without
// a bundled drawing.
QIcon icon(const QString& symbolName, int size, const QColor& color);

// True when the icon comes from the installed theme rather than the bundled drawings.
bool fromTheme(const QString& symbolName);

}  // namespace SystemSymbol
