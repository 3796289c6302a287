#pragma once

#include "export/SummaryExportResult.h"
#include "foundation/Clock.h"
#include "l10n/AppLanguage.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class FolderOpener;
struct VaultFile;
namespace WorkplaceMemory {
struct Entry;
}

// The tag-summary export: the document's text, its name and the summaries folder. Stateless; the
// main window runs the export and owns its progress and messages.
namespace SummaryExporter {

using Result = SummaryExportResult;

// Why an export could not start.
enum class ExportError { noTags, noFiles };
// "export.needTags" / "export.needFiles" in the language.
QString message(ExportError error, AppLanguage lang);

// The moment as "yyyyMMdd-HHmm" in the clock's time zone, Gregorian, C locale digits. The name
// stamp of every export.
QString stamp(const Clock& clock = Clock::system());

// The inventory built without a model: statistics, the file table (highest id first), the
// timeline of the notes and the excerpts of the first 24 files. Lines joined with "\n".
QString localMarkdown(const QStringList& tags, const QList<VaultFile>& files, const QList<WorkplaceMemory::Entry>& notes,
                      AppLanguage lang);
// Front matter, title and engine line, the overview when one is left after its fences, and the
// inventory, joined with blank lines and ended with "\n".
QString wrapDocument(const QStringList& tags, const QList<VaultFile>& files, const std::optional<QString>& overview,
                     const QString& inventory, AppLanguage lang, bool usedModel, const Clock& clock = Clock::system());
// "<first three tags joined with +>_<stamp>.md", sanitized, still ending in ".md".
QString filename(const QStringList& tags, const Clock& clock = Clock::system());
// root + "/summaries", created when missing (a failure is ignored), shown in the file browser. In
// a folder the workspace gate keeps closed nothing is created and only a folder there is shown.
void openFolder(const QString& root, FolderOpener& opener);

// Model output without the one code fence around it, trimmed (the assistant's rule, so answers
// and summaries are read alike).
QString stripFences(const QString& text);
// Trimmed, or "—" when absent or blank.
QString dash(const std::optional<QString>& value);

}  // namespace SummaryExporter
