/*
 * Composes a Markdown summary of the files under some tags. localMarkdown() builds the inventory
 * from files and notes alone; wrapDocument() then puts front matter and title before it, with an
 * optional overview in between. The caller passes the inventory from one to the other and decides
 * whether a model was used. filename() and openFolder() deal with where the document goes, but
 * writing it is left to the caller.
 */
#include "export/SummaryExporter.h"

#include "assistant/PlivetSkills.h"
#include "assistant/RankedHit.h"
#include "assistant/WorkplaceMemory.h"
#include "foundation/Text.h"
#include "foundation/WorkspaceGate.h"
#include "l10n/L10n.h"
#include "tagging/AutoTagger.h"
#include "vault/FolderOpener.h"
#include "vault/VaultFile.h"
#include "vault/VaultPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocale>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace SummaryExporter {

namespace {

constexpr int kExcerptFiles = 24;
// Counted in grapheme clusters, not code units, so an excerpt is not cut inside a combined
// character.
constexpr int kExcerptLength = 280;
constexpr int kTagsInCell = 6;
constexpr int kTagsInName = 3;

// A bare "|" would end the table column and a line break would end the row: "a|b" becomes "a\|b",
// and a two-line title becomes one line.
QString cell(QString text) { return text.replace(u'|', u"\\|"_s).replace(u'\n', u' '); }

QString quotedLine(QString text) { return u"  - \""_s + text.replace(u'"', u"\\\""_s) + u'"'; }

// The first note of each file id.
QHash<qint64, const WorkplaceMemory::Entry*> notesByFile(const QList<WorkplaceMemory::Entry>& notes)
{
    // The values point into the caller's list, so the index may be used only while that list lives
    // and stays unchanged.
    QHash<qint64, const WorkplaceMemory::Entry*> index;
    for (const auto& note : notes)
        if (note.fileID && !index.contains(*note.fileID)) index.insert(*note.fileID, &note);
    return index;
}

}  // namespace

QString message(ExportError error, AppLanguage lang)
{
    return L10n::t(error == ExportError::noTags ? u"export.needTags"_s : u"export.needFiles"_s, lang);
}

QString stamp(const Clock& clock)
{
    // The stamp has minute resolution: two exports within the same minute get the same one.
    return QLocale::c().toString(clock.now().toTimeZone(clock.timeZone()), u"yyyyMMdd-HHmm"_s);
}

QString localMarkdown(const QStringList& tags, const QList<VaultFile>& files, const QList<WorkplaceMemory::Entry>& notes,
                      AppLanguage lang)
{
    QList<VaultFile> ordered = files;
    std::stable_sort(ordered.begin(), ordered.end(), [](const VaultFile& a, const VaultFile& b) { return a.id > b.id; });
    const auto index = notesByFile(notes);
    const auto noteOf = [&](const VaultFile& f) { return index.value(f.id, nullptr); };
    // Counted by the stored file's path, not by the display name shown in the table.
    const qsizetype images = std::count_if(files.cbegin(), files.cend(),
                                           [](const VaultFile& f) { return AutoTagger::isImage(f.physicalURL); });

    QStringList lines{
        u"## "_s + L10n::t(u"export.inventory"_s, lang),
        QString(),
        L10n::t(u"export.statsLine"_s, {QString::number(files.size()), QString::number(images), tags.join(u"、"_s)}, lang),
        QString(),
        u"| "_s + L10n::t(u"export.colFile"_s, lang) + u" | "_s + L10n::t(u"export.colPath"_s, lang) + u" | "_s
            + L10n::t(u"export.colTags"_s, lang) + u" | "_s + L10n::t(u"export.colExif"_s, lang) + u" |"_s,
        u"| --- | --- | --- | --- |"_s,
    };
    for (const VaultFile& f : ordered) {
        const auto* note = noteOf(f);
        lines << u"| "_s + cell(WorkplaceMemory::titleOf(f.filename)) + u" | "_s + cell(f.filePath) + u" | "_s
                     + cell(f.tags.mid(0, kTagsInCell).join(u", "_s)) + u" | "_s
                     + cell(dash(note ? note->exifCaptured : std::nullopt)) + u" |"_s;
    }

    QList<PlivetSkills::RankedHit> hits;
    // Every note gets the same score, so none is preferred over another by rank.
    for (const auto& note : notes) hits.append({note, 1.0});
    // A fixed keyword rather than user text. Every language but English uses the Chinese word,
    // Japanese included; the section heading below is localized on its own.
    const QString question = lang == AppLanguage::en ? u"timeline"_s : u"时间轴"_s;
    // Without a result the whole section is left out, heading included.
    if (const auto timeline = PlivetSkills::localSynthesize(hits, question))
        lines << QString() << u"## "_s + L10n::t(u"export.timeline"_s, lang) << QString() << *timeline;

    lines << QString() << u"## "_s + L10n::t(u"export.excerpts"_s, lang);
    for (const VaultFile& f : ordered.mid(0, kExcerptFiles)) {
        // The source marker is written the same way in every language, unlike the headings, which
        // go through L10n.
        lines << QString() << u"### "_s + WorkplaceMemory::titleOf(f.filename) << QString()
              << u"`[来源: "_s + f.filePath + u"]`"_s;
        const auto* note = noteOf(f);
        // The cut comes before line breaks turn into blanks, so a break counts towards the 280. A
        // file without a note, or with a blank one, keeps its heading and source line and gets no
        // excerpt.
        const QString excerpt = note ? Text::graphemePrefix(note->text, kExcerptLength).replace(u'\n', u' ') : QString();
        if (!Text::trimmedWhitespaceAndNewlines(excerpt).isEmpty()) lines << QString() << excerpt;
    }
    return lines.join(u'\n');
}

QString wrapDocument(const QStringList& tags, const QList<VaultFile>& files, const std::optional<QString>& overview,
                     const QString& inventory, AppLanguage lang, bool usedModel, const Clock& clock)
{
    QStringList head{u"---"_s, u"exported_at: "_s + clock.now().toUTC().toString(Qt::ISODate), u"folder: summaries"_s,
                     u"tags:"_s};
    if (tags.isEmpty()) head << QString();
    for (const QString& tag : tags) head << quotedLine(tag);
    // The engine line follows the flag alone, not whether an overview was passed, so the caller
    // must keep the two in step.
    head << u"file_count: "_s + QString::number(files.size()) << u"engine: "_s + (usedModel ? u"llm"_s : u"local"_s)
         << u"sources:"_s;
    // Sources keep the caller's order, whereas the inventory table sorts by id.
    for (const VaultFile& f : files) head << quotedLine(f.filePath);
    head << u"---"_s << QString() << u"# "_s + L10n::t(u"export.docTitle"_s, {tags.join(u" × "_s)}, lang) << QString()
         << L10n::t(usedModel ? u"export.docModel"_s : u"export.docLocal"_s, lang);

    QStringList parts{head.join(u'\n')};
    if (overview) {
        // Fences go before the blank test, so an overview that is only an empty fence counts as
        // none and leaves no extra gap between the parts.
        const QString text = Text::trimmedWhitespaceAndNewlines(stripFences(*overview));
        if (!text.isEmpty()) parts << text;
    }
    parts << inventory;
    return parts.join(u"\n\n"_s) + u'\n';
}

QString filename(const QStringList& tags, const Clock& clock)
{
    // With tags a, b, c and d at 09:05 on 2 January 2025, the text handed to the sanitizer is
    // "a+b+c_20250102-0905.md". The extension passes through it too, hence the check that follows.
    QString name = VaultPaths::sanitizeFilename(tags.mid(0, kTagsInName).join(u'+') + u'_' + stamp(clock) + u".md"_s);
    if (!name.endsWith(u".md"_s)) name += u".md"_s;
    return name;
}

void openFolder(const QString& root, FolderOpener& opener)
{
    const QString folder = root + u"/summaries"_s;
    // A folder the user has not agreed to is not given one; one that is there is still shown.
    if (WorkspaceGate::shared().mayWrite(root)) QDir().mkpath(folder);
    else if (!QFileInfo(folder).isDir()) return;
    opener.openFolder(folder);
}

QString stripFences(const QString& text) { return PlivetSkills::stripCodeFences(text); }

QString dash(const std::optional<QString>& value)
{
    // An absent value and a blank one both end up as an empty string here, so one test covers
    // them.
    const QString trimmed = value ? Text::trimmedWhitespaceAndNewlines(*value) : QString();
    return trimmed.isEmpty() ? u"—"_s : trimmed;
}

}  // namespace SummaryExporter
