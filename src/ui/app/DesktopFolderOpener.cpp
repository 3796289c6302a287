/*
 * Passes a local folder path as a file URL to the desktop's default handler.
 */
#include "app/DesktopFolderOpener.h"

#include <QDesktopServices>
#include <QUrl>

void DesktopFolderOpener::openFolder(const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }
