#pragma once

#include "citations/ExportServices.h"

// The exports on the desktop: the toolkit's save dialog and the file manager, shared by the
// process. Main thread.
namespace DesktopExports {

// The services with alerts modal to `window` (the active window when none).
ExportServices services(QWidget* window = nullptr);
// Hands the metadata export to the File menu.
void install();

}  // namespace DesktopExports
