#pragma once

#include "vault/VaultFile.h"

#include <QList>

#include <functional>

// The metadata export the File menu offers: a save panel, then one JSON row per file. The
// exporter plugs in through setExporter(); until then nothing is exported. Main thread.
namespace MetadataExportSeam {

using Exporter = std::function<void(const QList<VaultFile>&)>;
void setExporter(Exporter exporter);
void exportFiles(const QList<VaultFile>& files);

}  // namespace MetadataExportSeam
