/*
 * Supplies the exports with one save panel and one file opener, created on first use and kept for
 * the process; the alert stays empty, so failures appear in a message box.
 */
#include "citations/DesktopExports.h"

#include "agent/FileDialogSavePanel.h"
#include "citations/DesktopFileOpener.h"
#include "citations/FileExports.h"
#include "l10n/LanguageStore.h"

#include <QApplication>

namespace DesktopExports {

ExportServices services(QWidget* window)
{
    static FileDialogSavePanel panel;
    static DesktopFileOpener opener;
    return {&panel, &opener, {}, window ? window : QApplication::activeWindow()};
}

void exportMetadata(const QList<VaultFile>& files)
{
    FileExports::exportMetadata(files, LanguageStore::shared().language(), services());
}

}  // namespace DesktopExports
