/*
 * Turns a list of files into metadata, table or citation bytes and saves them where the user
 * chooses. The three exports differ only in the bytes, the proposed name and the filter; place()
 * does the rest and returns a path only after a successful write. The services say which panel,
 * file opener and alert to use.
 */
#include "citations/FileExports.h"

#include "agent/SavePanel.h"
#include "citations/ExportServices.h"
#include "citations/FileOpener.h"
#include "export/CitationExporter.h"
#include "export/MetadataExporter.h"
#include "export/TableExporter.h"
#include "foundation/AtomicFile.h"
#include "vault/VaultFile.h"

#include <QMessageBox>

using namespace Qt::StringLiterals;

void ExportServices::tell(const QString& message) const
{
    if (alert) {
        alert(message);
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Warning, QString(), message, QMessageBox::Ok, window);
    // Plain text, so a path or message that looks like markup is shown literally.
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    // Does not block: the caller goes on while the box is up, and the box deletes itself when
    // closed.
    box->open();
}

namespace FileExports {

namespace {

// The panel, the write and the reveal every export shares.
std::optional<QString> place(const QByteArray& bytes, SavePanel::Request request, const ExportServices& services)
{
    if (!services.panel) return std::nullopt;
    // The bytes were built before the panel opened, so the choice of place does not affect the
    // content.
    const auto chosen = services.panel->chooseLocation(request);
    if (!chosen || chosen->isEmpty()) return std::nullopt;
    QString error;
    if (!AtomicFile::write(*chosen, bytes, &error, false)) {
        services.tell(error);
        return std::nullopt;
    }
    // Only a written file gets here; without an opener the export still succeeds and returns its
    // path.
    if (services.opener) services.opener->reveal(*chosen);
    return chosen;
}

}  // namespace

void exportMetadata(const QList<VaultFile>& files, AppLanguage lang, const ExportServices& services)
{
    if (files.isEmpty()) return;
    place(MetadataExporter::json(MetadataExporter::rows(files)),
          {MetadataExporter::panelMessage(lang), MetadataExporter::proposedName(), std::nullopt, u"JSON (*.json)"_s},
          services);
}

std::optional<QString> exportTable(const QList<VaultFile>& files, const QList<WorkplaceMemory::Entry>& notes,
                                   AppLanguage lang, const ExportServices& services)
{
    if (files.isEmpty()) return std::nullopt;
    const QByteArray bytes = TableExporter::csv(TableExporter::makeRows(files, notes), lang).toUtf8();
    return place(bytes, {QString(), TableExporter::proposedName(), std::nullopt, u"CSV (*.csv)"_s}, services);
}

std::optional<QString> exportCitations(const QList<VaultFile>& files, ReferenceKit::Style style,
                                       const QString& workspaceRoot, const ExportServices& services)
{
    if (files.isEmpty()) return std::nullopt;
    const QByteArray bytes = CitationExporter::render(CitationExporter::references(files, workspaceRoot), style).toUtf8();
    // An extension of "bib" gives the filter "Text (*.bib)".
    const QString filter = u"Text (*."_s + CitationExporter::fileExtension(style) + u')';
    return place(bytes, {QString(), CitationExporter::proposedName(style), std::nullopt, filter}, services);
}

}  // namespace FileExports
