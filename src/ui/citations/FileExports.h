#pragma once

#include "citations/ReferenceKit.h"
#include "l10n/AppLanguage.h"

#include <QList>
#include <QString>

#include <optional>

struct ExportServices;
struct VaultFile;
namespace WorkplaceMemory {
struct Entry;
}

// The three file exports: the text is built first, then the save panel proposes a name with one
// type, the file is written atomically and shown in the file browser. Nothing happens for no
// files; a cancelled panel writes nothing; a failed write is told and nothing is shown. Main
// thread; the panel blocks it.
namespace FileExports {

// Every file of the workspace, in the list's order.
void exportMetadata(const QList<VaultFile>& files, AppLanguage lang, const ExportServices& services);
// The written file, or none.
std::optional<QString> exportTable(const QList<VaultFile>& files, const QList<WorkplaceMemory::Entry>& notes,
                                   AppLanguage lang, const ExportServices& services);
std::optional<QString> exportCitations(const QList<VaultFile>& files, ReferenceKit::Style style,
                                       const QString& workspaceRoot, const ExportServices& services);

}  // namespace FileExports
