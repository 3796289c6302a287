/*
 * Writes a summary document for a set of tags and files into the root's summaries folder. run
 * leads through three stages: prepare checks the inputs and gathers notes and inventory on the
 * thread pool, a model may then be asked for an overview, and write saves the document, again on
 * the pool. Errors of the first and last stage travel back as text and end the export. A failing
 * model does not: the document is still written around the inventory.
 */
#include "window/SummaryExportRun.h"

#include "assistant/VaultAsker.h"
#include "assistant/WorkplaceMemory.h"
#include "engines/Outcome.h"
#include "export/SummaryExporter.h"
#include "foundation/AtomicFile.h"
#include "foundation/Text.h"
#include "foundation/WorkspaceGate.h"
#include "l10n/L10n.h"
#include "tagging/PlivetLexicon.h"
#include "vault/VaultPaths.h"

#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <filesystem>

namespace SummaryExportRun {

namespace {

// What the pool reads before the overview is asked for.
struct Prepared {
    QStringList tags;
    QList<WorkplaceMemory::Entry> notes;
    QString inventory;
    QString folder;
    // Not empty when prepare stopped early; the other fields may then be unfilled.
    QString error;
};

// The checks run in order, tags, then files and consent, and the folder is created only after they
// pass, so a refused export leaves nothing on disk.
Prepared prepare(const Inputs& in)
{
    Prepared p;
    for (const QString& tag : in.tags) {
        const QString cleaned = Text::trimmedWhitespaceAndNewlines(tag);
        if (!cleaned.isEmpty()) p.tags.append(cleaned);
    }
    if (p.tags.isEmpty()) {
        p.error = SummaryExporter::message(SummaryExporter::ExportError::noTags, in.language);
        return p;
    }
    // A folder the user has not agreed to has no records of the store's, whatever was handed in.
    if (in.files.isEmpty() || !WorkspaceGate::shared().mayWrite(in.root)) {
        p.error = SummaryExporter::message(SummaryExporter::ExportError::noFiles, in.language);
        return p;
    }
    p.folder = in.root + QStringLiteral("/summaries");
    // With an error code the call reports failure without throwing. A folder that already exists
    // is not a failure.
    std::error_code failure;
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(p.folder).toStdString()), failure);
    if (failure) {
        p.error = QString::fromLocal8Bit(failure.message());
        return p;
    }
    // Loaded before the inventory, which is built from them.
    p.notes = WorkplaceMemory::load(in.root, in.files, in.lexicon.get());
    p.inventory = SummaryExporter::localMarkdown(p.tags, in.files, p.notes, in.language);
    return p;
}

Outcome write(const Inputs& in, const Prepared& p, const std::optional<QString>& overview, bool usedModel)
{
    const QString document =
        SummaryExporter::wrapDocument(p.tags, in.files, overview, p.inventory, in.language, usedModel);
    const QString path = VaultPaths::uniqueURL(p.folder, SummaryExporter::filename(p.tags));
    QString error;
    if (!AtomicFile::write(path, document.toUtf8(), &error)) return {std::nullopt, error};
    // Read back from the final path, since uniqueURL may have settled on a name other than the one
    // proposed.
    const QString name = QFileInfo(path).fileName();
    return {SummaryExportResult{path, QStringLiteral("summaries/") + name, static_cast<int>(in.files.size()), usedModel},
            {}};
}

}  // namespace

// The inputs are held by value in the coroutine, as is everything prepared from them. That is why
// the pool's lambdas may capture by reference: each is awaited before the coroutine moves on.
QCoro::Task<Outcome> run(Inputs inputs)
{
    const Prepared prepared = co_await QtConcurrent::run([&inputs] { return prepare(inputs); });
    if (!prepared.error.isEmpty()) co_return Outcome{std::nullopt, prepared.error};

    std::optional<QString> overview;
    bool usedModel = false;
    if (inputs.engine == AIEngineType::local) {
        try {
            overview = co_await VaultAsker::summarizeSelectionLocally(prepared.tags, inputs.files, prepared.notes,
                                                                       inputs.language, inputs.lexicon);
        } catch (...) {
            // A local failure leaves no trace in the document; it is written as if no overview had
            // been asked for.
            overview.reset();
        }
        // An empty reply says nothing either: the document is then the inventory alone.
        if (overview && SummaryExporter::stripFences(*overview).isEmpty()) overview.reset();
        usedModel = overview.has_value();
    } else if (inputs.settings.isConfigured()) {
        try {
            overview = co_await VaultAsker::summarizeSelection(prepared.tags, inputs.files, prepared.notes,
                                                               inputs.language, inputs.settings, inputs.lexicon);
            // Reached only when the call returned. After an exception it stays false, although the
            // overview then holds the failure message.
            usedModel = true;
        } catch (...) {
            overview = L10n::t(QStringLiteral("export.modelFailed"),
                               {Errors::describe(std::current_exception(), inputs.language)}, inputs.language);
        }
    }
    co_return co_await QtConcurrent::run(
        [&inputs, &prepared, &overview, usedModel] { return write(inputs, prepared, overview, usedModel); });
}

}  // namespace SummaryExportRun
