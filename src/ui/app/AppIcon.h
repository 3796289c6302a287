#pragma once

#include <QIcon>
#include <QPixmap>

// The program's own icon (three gems of the canvas palette), drawn from the bundled SVG.
namespace AppIcon {

QIcon icon();
// The icon at `size` pixels for a screen of `devicePixelRatio`.
QPixmap pixmap(int size, qreal devicePixelRatio = 1.0);

}  // namespace AppIcon
