#pragma once

#include "ingest/ArchiveImporterFinding.h"
#include "l10n/AppLanguage.h"
#include "l10n/LanguageStore.h"
#include "platform/ZipArchive.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Imports whole zip archives and folders in one batch. Each source is staged in a folder of its
// own inside this month's folder of "vault" ("Trip_ab12cd34" for Trip.zip, "Photos 2023" for a
// folder), which stays the permanent home of its files; the importable files found there are
// hashed and analysed. Nothing is registered here: the caller hands the findings to the vault
// store. Stateless.
namespace ArchiveImporter {

// Called on the importer's thread, synchronously, in order; must not block.
using Progress = std::function<void(double fraction, const QString& text)>;

// Imports the archives, then the folders, each in the order given, into `vaultRoot`'s month
// folder (created first, even with nothing to import). Progress: 0.02 when preparing, 0.05 +
// 0.08 * i / n before source i of n, 0.15 + 0.85 * k / m before file k of m, 1.0 at the end (no
// file: no further report after the sources). Texts in `lang`. Blocking and slow: run it off the
// main thread. Throws ArchiveImportError (a source that cannot be unpacked or copied, an entry
// that leads out of its staging folder, an archive that unpacks to too much), or FileError when a
// folder cannot be made; the staging folder of the failing source is removed, those of earlier
// sources stay unregistered.
QList<Finding> run(const QStringList& zips, const QStringList& folders, const QString& vaultRoot,
                   const Progress& progress, AppLanguage lang = LanguageStore::shared().language());

// The staging folder's name: the source's name without extension, sanitized, with "_" and the
// archive's first eight hash digits for a zip; "archive" / "folder-import" when nothing is left.
QString stagingName(const QString& source, bool isFolder);

// Unpacks the archive into the existing staging folder (every entry checked before anything is
// written; no link created: one that stays inside is skipped, one that leads out refuses the
// archive with traversal), then guards it; gives what the guard's walk found. A member the guard
// refuses is named below `shownAs` (the folder's final name) when given.
QStringList extract(const QString& zip, const QString& staging, const ZipArchive::ExtractLimits& limits = {},
                    const QString& shownAs = {});
// Copies the folder's contents into the existing staging folder, keeping modification times and
// following no link (a link is copied as a link), then guards it; gives what the guard's walk found.
QStringList copyFolder(const QString& folder, const QString& staging, const QString& shownAs = {});
// The importable files below a folder, depth first in code-point order: regular files that are
// not zip archives, and iWork document packages as one item; hidden entries, ".DS_Store",
// "__MACOSX" and other packages left out, no link entered. An unreadable folder yields nothing.
QStringList walk(const QString& folder);
// Throws traversal (and removes the staging folder, links and all, never following one) when an
// entry the walk yields resolves to a place outside the staging folder; otherwise gives the walk.
QStringList guardAgainstTraversal(const QString& staging);

// The preparing text: "Preparing batch import…" and its Japanese and Chinese forms.
QString preparingText(AppLanguage lang);

}  // namespace ArchiveImporter
