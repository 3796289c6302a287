/*
 * Keeps one exporter for the process and hands file lists to it; an empty one makes exporting do
 * nothing.
 */
#include "app/MetadataExportSeam.h"

namespace MetadataExportSeam {

namespace {
Exporter& stored()
{
    static Exporter exporter;
    return exporter;
}
}  // namespace

void setExporter(Exporter exporter) { stored() = std::move(exporter); }

void exportFiles(const QList<VaultFile>& files)
{
    if (const Exporter& exporter = stored()) exporter(files);
}

}  // namespace MetadataExportSeam
