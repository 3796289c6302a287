#pragma once

#include "citations/ExportServices.h"
#include "vault/VaultFile.h"

#include <QList>

// The exports on the desktop: the toolkit's save dialog and the file manager, shared by the
// process. Main thread.
namespace DesktopExports {

// The services with alerts modal to `window` (the active window when none).
ExportServices services(QWidget* window = nullptr);
// The File menu's metadata export of `files`: the save dialog, then one JSON row per file.
void exportMetadata(const QList<VaultFile>& files);

}  // namespace DesktopExports
