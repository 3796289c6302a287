/*
 * Brings archives and folders into the vault's month folder and analyses each file found. run
 * handles one source at a time: it unpacks or copies into a hidden partial folder, checks that the
 * members stay inside, renames the folder into place and collects the final paths. Only when every
 * source is in place are the files examined. A failing source throws ArchiveImportError and ends
 * the run, after its partial folder is removed.
 */
#include "ingest/ArchiveImporter.h"

#include "extract/AutoTaggerAnalysis.h"
#include "ingest/ArchiveImportError.h"
#include "ingest/FileCopy.h"
#include "ingest/FolderEntries.h"
#include "l10n/GuideCopy.h"
#include "tagging/AutoTagger.h"
#include "vault/VaultPaths.h"
#include "vault/VaultScanner.h"
#include "vault/VaultWalk.h"

#include <QDate>
#include <QFileInfo>

namespace ArchiveImporter {

namespace {

using FolderEntries::Kind;

struct Source {
    QString url;
    bool isFolder = false;
};

bool hasIWorkExtension(const QString& path)
{
    return AutoTagger::iWorkExtensions().contains(VaultPaths::pathExtension(path).toLower());
}

// Collects the files to import, depth first. `base` stays the top folder through the recursion, so
// that name tests look only at the part below it.
void walkInto(const QString& folder, const QString& base, QStringList& out)
{
    for (const QString& name : FolderEntries::visibleNames(folder)) {
        if (name == QLatin1String("__MACOSX")) continue;
        const QString path = folder + u'/' + name;
        // Looks at the path below `base` and also drops names that merely contain the word. A
        // parent of `base` with such a name does no harm.
        if (QStringView(path).mid(base.size()).contains(QLatin1String("__MACOSX"))) continue;
        const Kind kind = FolderEntries::kindOf(path);
        // Packages are folders that count as one document, so they must be told apart before the
        // recursion would enter them.
        const bool isPackage = kind == Kind::folder && VaultScanner::isPackage(path);
        if (kind == Kind::folder && !isPackage) {
            walkInto(path, base, out);  // ordinary folders are entered, never kept
            continue;
        }
        // A link is neither a regular file nor a package: only its name can keep it.
        if (!isPackage && kind != Kind::file && !hasIWorkExtension(path)) continue;
        // QFileInfo::exists follows links, so a link whose target is missing is dropped here even
        // if its name let it through.
        if (!QFileInfo::exists(path)) continue;
        if (kind == Kind::folder) {
            if (hasIWorkExtension(path)) out.append(path);  // other packages are skipped whole
            continue;
        }
        if (AutoTagger::isZIP(path)) continue;  // nested archives are not unpacked
        out.append(path);
    }
}

QString monthFolder(const QString& vaultRoot)
{
    const QDate today = QDate::currentDate();
    // Both numbers are zero-padded, so month 3 gives the folder "03" and names sort in order of
    // time.
    return VaultPaths::join(vaultRoot, QStringLiteral("vault/%1/%2")
                                           .arg(today.year(), 4, 10, QLatin1Char('0'))
                                           .arg(today.month(), 2, 10, QLatin1Char('0')));
}

Finding examine(const QString& path)
{
    Finding finding;
    finding.url = path;
    // A file that cannot be read gets an empty hash and is still reported as a finding.
    finding.contentHash = VaultScanner::sha256File(path).value_or(QString()).toLower();
    AutoTagger::Analysis analysis = AutoTagger::analyze(path);
    finding.tags = std::move(analysis.tags);
    finding.extractedText = std::move(analysis.extractedText);
    finding.languageCode = std::move(analysis.languageCode);
    const QFileInfo info(path);
    finding.byteSize = info.exists() ? info.size() : 0;
    const QDateTime modified = info.lastModified();
    // The modification time stands in for the creation time; if there is none, the current time is
    // used.
    finding.createdAt = modified.isValid() ? modified : QDateTime::currentDateTime();
    return finding;
}

}  // namespace

QString preparingText(AppLanguage lang)
{
    switch (lang) {
    case AppLanguage::ja: return QString::fromUtf8("一括取り込みを準備中…");
    case AppLanguage::zhHans: return QString::fromUtf8("正在准备批量导入…");
    case AppLanguage::zhHant: return QString::fromUtf8("正在準備批次匯入…");
    default: return QString::fromUtf8("Preparing batch import…");
    }
}

QString stagingName(const QString& source, bool isFolder)
{
    const QString stem = VaultPaths::deletingPathExtension(VaultPaths::lastPathComponent(source));
    const QString sanitized = VaultPaths::sanitizeFilename(stem);
    // The rule's fallback name can only come out of a stem that does not hold it.
    if (sanitized == QLatin1String("untitled.txt") && !stem.contains(QLatin1String("untitled.txt")))
        return isFolder ? QStringLiteral("folder-import") : QStringLiteral("archive");
    if (isFolder) return sanitized;
    // The hash digits keep archives with the same name but different contents apart: "notes.zip"
    // becomes "notes_" plus the digits. If the hash cannot be made, the stem stands alone.
    const QString digits = VaultScanner::hashPrefix8(VaultScanner::sha256File(source).value_or(QString()));
    return digits.isEmpty() ? sanitized : sanitized + u'_' + digits;
}

QStringList walk(const QString& folder)
{
    QString base = folder;
    while (base.size() > 1 && base.endsWith(u'/')) base.chop(1);
    QStringList out;
    walkInto(base, base, out);
    return out;
}

// `staging` is where the members are written; `shown` the name it will have once whole, by which
// an offending member is named.
QStringList guardAgainstTraversal(const QString& staging, const QString& shown)
{
    // Both sides are resolved before they are compared, so a link inside the staging folder that
    // points outside is caught, and a vault reached through a link is not refused by mistake.
    const QString root = VaultWalk::resolved(staging);
    QStringList entries = walk(staging);
    for (const QString& entry : std::as_const(entries)) {
        if (VaultWalk::isInside(VaultWalk::resolved(entry), root)) continue;
        // One offending member discards the whole staging folder, before the throw, so nothing of
        // the source stays behind.
        FileCopy::removeItem(staging);
        // Swaps the staging prefix for the shown one: with staging "/m/tmp" and shown "/m/notes",
        // the entry "/m/tmp/x.txt" is reported as "/m/notes/x.txt".
        throw ArchiveImportError::traversal(shown + entry.mid(staging.size()));
    }
    return entries;
}

QStringList extract(const QString& zip, const QString& staging, const ZipArchive::ExtractLimits& limits,
                    const QString& shownAs)
{
    const QString& shown = shownAs.isEmpty() ? staging : shownAs;
    const ZipArchive::ExtractResult result = ZipArchive::extractAll(zip, staging, limits);
    using Status = ZipArchive::ExtractResult::Status;
    // Whatever was written before the failure is removed first, as each of the failing cases below
    // throws.
    if (result.status != Status::extracted) FileCopy::removeItem(staging);
    switch (result.status) {
    case Status::extracted: break;
    case Status::unreadable: throw ArchiveImportError::extractFailed(VaultPaths::lastPathComponent(zip));
    case Status::unsafeEntry: throw ArchiveImportError::traversal(result.entry);
    case Status::tooLarge: throw ArchiveImportError::tooLarge(VaultPaths::lastPathComponent(zip));
    }
    // extractAll reports unsafe entries itself; this second check looks at what is really on disk,
    // links included.
    return guardAgainstTraversal(staging, shown);
}

QStringList copyFolder(const QString& folder, const QString& staging, const QString& shownAs)
{
    const QString& shown = shownAs.isEmpty() ? staging : shownAs;
    // A folder that holds the workspace would otherwise copy its own copy without end.
    const QString resolvedStaging = VaultWalk::resolved(staging);
    // Skipping is needed only when the target lies within the source, as when the user imports a
    // folder that contains the vault.
    const bool stagingInside = VaultWalk::isInside(resolvedStaging, VaultWalk::resolved(folder));
    // Compares resolved paths, so the staging folder is recognised however the source path reaches
    // it. The test for `stagingInside` comes first and spares other copies the lookups.
    const auto skip = [&](const QString& member) {
        return stagingInside && FolderEntries::kindOf(member) == Kind::folder &&
               VaultWalk::resolved(member) == resolvedStaging;
    };
    if (!FileCopy::copyContents(folder, staging, skip)) {
        FileCopy::removeItem(staging);
        throw ArchiveImportError::extractFailed(VaultPaths::lastPathComponent(folder));
    }
    return guardAgainstTraversal(staging, shown);
}

QList<Finding> run(const QStringList& zips, const QStringList& folders, const QString& vaultRoot,
                   const Progress& progress, AppLanguage lang)
{
    const QString month = monthFolder(vaultRoot);
    FolderEntries::makeFolder(month);

    QList<Source> sources;
    for (const QString& zip : zips) sources.append({zip, false});
    for (const QString& folder : folders) sources.append({folder, true});
    // With no sources the run ends before any progress is reported.
    if (sources.isEmpty()) return {};
    const auto report = [&](double fraction, const QString& text) {
        if (progress) progress(fraction, text);
    };

    report(0.02, preparingText(lang));
    QStringList files;
    const qsizetype n = sources.size();
    for (qsizetype i = 0; i < n; ++i) {
        const Source& source = sources[i];
        const QString name = VaultPaths::lastPathComponent(source.url);
        // Unpacking fills the range from 0.05 to below 0.13: the second of two sources reports
        // 0.05 + 0.08 * 1 / 2 = 0.09.
        report(0.05 + 0.08 * double(i) / double(n),
               source.isFolder ? GuideCopy::folderCopying(name, lang) : GuideCopy::archiveExtracting(name, lang));
        // The name is made unique within the month folder, so an earlier import with the same name
        // is not overwritten.
        const QString staging = VaultPaths::uniqueURL(month, stagingName(source.url, source.isFolder));
        // Unpacked or copied under a hidden name and renamed into place once whole: a crash
        // halfway must not leave truncated members that the next scan records as documents.
        const QString partial = FolderEntries::partialSibling(staging);
        if (FolderEntries::kindOf(partial) != Kind::none) FileCopy::removeItem(partial);  // a crash's leftover
        FolderEntries::makeFolder(partial);
        // The members are written under `partial`, but `staging` is passed along so that errors
        // name the folder the user would have seen.
        const QStringList unpacked = source.isFolder ? copyFolder(source.url, partial, staging)
                                                       : extract(source.url, partial, {}, staging);
        if (!FolderEntries::renameIntoPlace(partial, staging)) {
            FileCopy::removeItem(partial);
            throw ArchiveImportError::extractFailed(name);
        }
        // `unpacked` holds paths under `partial`, which no longer exists after the rename, so each
        // prefix is replaced by the final folder.
        for (const QString& member : unpacked) files.append(staging + member.mid(partial.size()));
    }
    if (files.isEmpty()) return {};

    QList<Finding> findings;
    findings.reserve(files.size());
    const qsizetype m = files.size();
    for (qsizetype k = 1; k <= m; ++k) {
        const QString& file = files[k - 1];
        // `k` counts from 1, so with four files the first reports 0.15 + 0.85 / 4 = 0.3625 and the
        // last reaches 1.0. The report comes before the file is examined and names the one in
        // progress.
        report(0.15 + 0.85 * double(k) / double(m),
               GuideCopy::archiveRecognition(int(k), int(m), VaultPaths::lastPathComponent(file), lang));
        findings.append(examine(file));
    }
    report(1.0, GuideCopy::archiveDone(int(m), 0, lang));
    return findings;
}

}  // namespace ArchiveImporter
