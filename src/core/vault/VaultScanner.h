#pragma once

#include "l10n/AppLanguage.h"
#include "vault/VaultCatalog.h"
#include "vault/VaultFile.h"
#include "vault/VaultTreeNode.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class VaultServices;

// The workspace scan and the file functions it shares with the store.
namespace VaultScanner {

// Up to eight lower-case hexadecimal digits from the start of a content hash (other characters
// skipped).
QString hashPrefix8(const QString& contentHash);
// The eight lower-case digits a stored name begins with ("3fa9c0d1_…"), if it does.
std::optional<QString> filenameHash8(const QString& nameOrPath);
// The last path component without those digits and their "_" ("3fa9c0d1_report.pdf" ->
// "report.pdf"); any other name stays whole.
QString withoutHashPrefix(const QString& nameOrPath);

// The year / month / file tree of the stored files, newest year first.
QList<VaultTreeNode::Ptr> buildTree(const QList<VaultFile>& files);

// Catalog. "nextFileId" is written as at least one above every id in the list, so an id is never
// handed out twice. False (with the reason in `error`) when the file could not be written; the
// catalog on disk is then the one before.
bool persistCatalog(const QString& root, const QList<VaultFile>& files, qint64 nextFileId, QString* error = nullptr);
// The catalog record of a stored file, as persistCatalog writes it.
CatalogFile catalogRecord(const VaultFile& file);
// A scan's progress: the records made so far in place of the catalog's records of the same ids,
// the catalog's other records as they were (files the scan has not reached yet), and a next id
// above every id the scan has handed out. Failures are left to the scan's end, which writes the
// catalog again.
bool persistProgress(const QString& root, const VaultCatalog& before, const QList<VaultFile>& recorded, qint64 nextFileId);
bool writeCatalog(const VaultCatalog& catalog, const QString& root, QString* error = nullptr);
// Makes the bytes persistCatalog would write for these records, so that a call with them on
// another thread finds them made; when the catalog of `root` holds them already, only what tells
// them is kept. Writes nothing. Any thread.
void prepareCatalog(const QList<VaultFile>& files, qint64 nextFileId, const QString& root = {});
// The catalog of the workspace; empty when missing, unreadable or undecodable. A file that is
// there but cannot be read or decoded (or is no regular file) is moved aside (".bak" with a time
// stamp) so that the next write does not destroy it; `movedAside` then says so.
VaultCatalog readCatalog(const QString& root, bool* movedAside = nullptr);
QString catalogPath(const QString& root);

// Companion notes. persistBinding writes the note with the extracted text as body and swallows
// every failure.
void persistBinding(const QString& root, qint64 fileId, const QString& filename, const QString& hostedRelative,
                    const QStringList& tags, const QString& extractedText);
// The tags of a note's front matter; none when the note cannot be read or lists no tag. The
// second form takes the note's bytes as read already.
std::optional<QStringList> tagsFromMarkdown(const QString& notePath);
std::optional<QStringList> tagsFromNoteBytes(const QByteArray& bytes);
// Points the note's hosted_path at the file's current place; writes nothing when it already does.
void patchMarkdownHostedPath(const QString& root, const QString& markdownRelative, const QString& hostedRelative);
// The same for a note whose bytes were read already (none: it could not be read); returns the
// note's bytes as they now stand, none when they are not known (no readable note, or a patch
// that could not be written).
std::optional<QByteArray> patchNoteHostedPath(const QString& root, const QString& markdownRelative,
                                              const std::optional<QByteArray>& bytes, const QString& hostedRelative);
// Whether that patch would leave a note of these bytes as it is.
bool leavesNoteAsItIs(const QByteArray& bytes, const QString& hostedRelative);

// The scan. It walks "vault", "files" and "conversations" (hidden items, zip archives and the
// insides of packages left out; nothing reached through a symbolic link that leaves the
// workspace, except that "vault" and "conversations" may themselves be links the user made),
// matches each file with its catalog record by stored path, else by content hash, so ids and
// tags survive moves and renames, else by a companion note bound to its path (ids and tags
// written before a crash, or kept when the catalog is lost), gives new files ids above every id the catalog has known,
// takes tags from the catalog, else the companion note, else an analysis, recreates missing
// notes of tagged files, points notes at their files, and collapses duplicate content. It writes
// notes, keywords and permissions and moves duplicates to the trash; the catalog is left to the
// caller, who writes it once after merging what changed meanwhile, except that a scan that has
// made new records (a first scan, new files, analyses) saves its progress into the catalog after
// every `saveEvery` files (persistProgress), so that a scan stopped midway resumes from there. Throws FileError when a folder
// it walks exists but cannot be read (the caller then keeps the catalog as it is); unreadable
// files and catalogs are passed over. Runs on any thread.
struct ScanResult {
    QList<VaultFile> files;      // in walk order
    QStringList collapsedNames;  // display names of the copies the collapse removed
    qint64 nextFileId = 1;       // above every id handed out or stored so far
    QSet<QString> unfruitful;    // content hashes whose analysis gave neither tags nor text
    bool catalogRebuilt = false; // the catalog could not be read and was moved aside
    // The notes' bytes as the scan left them, by path below the root: those it read and did not
    // write or remove afterwards, so what follows the scan need not read them again.
    QHash<QString, QByteArray> notes;
};
struct ScanProgress {
    qsizetype saveEvery = 10000;  // 0: never
    // Called after each save with the number of files recorded so far.
    std::function<void(qsizetype recorded)> saved;
};
ScanResult scan(const QString& root, AppLanguage language, const VaultServices& services, const ScanProgress& progress = {});

// SHA-256 of a file, or of a package folder (its name, then each member's relative path and
// bytes in path order), as 64 lower-case hex digits; none when the file cannot be read.
std::optional<QString> sha256File(const QString& path);
// The hexadecimal digits of a hash text, lower-cased; everything else dropped.
QString hexDigitsLowered(const QString& text);
// Whether two stored hashes name the same content: equal hex digits, or one a prefix of the
// other of at least eight digits (a stored eight-digit prefix matches the full hash).
bool hashesMatch(const QString& a, const QString& b);
// The file's stored path below the root.
QString relativePath(const QString& root, const QString& file);
// Tag -> language: the document's language for every tag when there is one, else each tag's
// own ("und" when none is recognised).
QMap<QString, QString> tagLanguages(const QStringList& tags, const std::optional<QString>& docLang);
// Whether the file is an image of a format that takes keywords ("jpg", "jpeg", "png", "heic",
// "heif", "tif", "tiff", "webp"), by its extension.
bool takesKeywords(const QString& path);
// Lets the owner read (and enter) a stored file or package; other permission bits stay.
void prepareOpenableCopy(const QString& path);
// Whether prepareOpenableCopy would leave the path as it is; the second form from what lstat
// gave of it (`found`: lstat succeeded).
bool isOpenableCopy(const QString& path);
bool isOpenableCopy(bool found, bool link, quint32 mode);
// "report (2).pdf": the name without extension ends with a blank and a number in parentheses.
bool isFinderCopyName(const QString& name);
// A folder that is one document ("pages", "numbers", "key", "rtfd", "bundle", "app"): stored,
// hashed and moved as a whole, never walked.
bool isPackage(const QString& path);

// The stored file under the root's "vault" that holds this content: the first file named with
// the digest's eight leading digits whose bytes match, else the first so named. Only those
// names are hashed.
std::optional<QString> findFile(const QString& root, const QString& contentHash);
// The eight leading digits of every stored name under the root's "vault" that begins with them:
// findFile finds a file for a digest exactly when its eight leading digits are among them.
QSet<QString> storedHashPrefixes(const QString& root);
// Puts a copy whose content is stored elsewhere into the user's trash; deletes it where there is
// no trash. False when it is still there.
bool discardCopy(const QString& path);
// Collapses records of one content into one: the original's name before a copy's, then the
// smaller id; the others' files (only inside the root's "vault") go to the trash, their tags
// are merged into the winner (whose note front matter is rewritten, its body kept), and their
// notes are deleted. Returns the display names of the removed copies in removal order. Does
// not write the catalog. `triedRemoving` is set when it tried to remove a copy at all.
QStringList collapseDuplicateContent(const QString& root, QList<VaultFile>& files, bool* triedRemoving = nullptr);

}  // namespace VaultScanner
