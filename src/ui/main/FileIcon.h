#pragma once

#include <QIcon>
#include <QString>

// The icon a file shows while it has no thumbnail: its type's icon from the desktop's theme
// (judged by its name alone, so nothing is read from disk), else the bundled "doc" symbol.
// Main thread; icons are kept per type.
namespace FileIcon {

QIcon forPath(const QString& path);

}  // namespace FileIcon
