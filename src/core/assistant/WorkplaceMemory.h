#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class PlivetLexicon;
struct EntryDigest;
struct VaultFile;

// The assistant's textual view of the workspace: one entry per catalogued file (its companion
// note's text, its tags widened by the lexicon, the capture time and camera of pictures), and the
// ways of turning entries into prompt context within a character budget. Lengths are characters
// (grapheme clusters).
//
// What load reads and derives is kept for the process between calls (see load), so the question
// road pays for a note once per change; every function gives what it would give without that.
namespace WorkplaceMemory {

// One workspace file as the assistant reads it.
struct Entry {
    std::optional<qint64> fileID;
    QString title;         // the stored name without its hash prefix
    QString relativePath;  // the companion note, workspace-relative
    QString vaultPath;     // the stored file, workspace-relative
    QStringList tags;      // the file's tags and their lexicon aliases, each once
    QString text;          // the note without front matter, trimmed; empty when unreadable
    std::optional<QString> exifCaptured;
    std::optional<QString> exifCamera;

    // Search data load derived from the fields above, shared by copies. Retrieval uses it only
    // while it still describes the fields; an entry changed after load is derived afresh.
    std::shared_ptr<const EntryDigest> digest;

    // Title, stored path, each tag, capture time, camera and text, one per line.
    QString haystack() const;

    // The fields; the digest is derived from them.
    bool operator==(const Entry& other) const;
};

// One paragraph-aligned piece of an entry's text.
struct Chunk {
    std::optional<qint64> fileID;
    QString title;
    QString vaultPath;
    QString source;  // the entry's companion note
    QStringList tags;
    int ordinal = 0;  // position within its entry, from 0
    QString text;     // trimmed, never empty
    double score = 0;

    bool operator==(const Chunk&) const = default;
};

// One entry per file, in order. A note or stored file that resolves outside the workspace (a
// symbolic link out of it) reads as missing, and so does anything that is not a regular file.
// Notes and picture metadata are read again only when the file's size, modification time or
// inode changed since the last load; the tags follow the lexicon's revision.
QList<Entry> load(const QString& root, const QList<VaultFile>& files, const PlivetLexicon* lexicon);
// Whether the last load of the file found its stored file a picture; none when no load has
// read it since. Reads nothing.
std::optional<bool> knownImage(const QString& root, const VaultFile& file);
// Whether the regular file at `path` resolves inside the workspace as load admits files (the
// workspace and its managed top-level folders, wherever they live).
bool resolvesInside(const QString& root, const QString& path);
// Forgets what load kept (tests and benchmarks compare against a cold start).
void clearCaches();

// The lower-cased tokens of at least two characters, every run of two or more CJK ideographs
// and every adjacent pair in such a run.
QSet<QString> features(const QString& text);

// Paragraphs gathered into pieces: a piece takes the next paragraph while it is shorter than
// `target` and stays within `ceiling`. A paragraph longer than `ceiling` is first cut at sentence
// ends (else at white space) into pieces that fit, so no chunk is longer than `ceiling`.
QList<Chunk> chunks(const Entry& entry, int target, int ceiling);
// The pieces that best answer the question within the budget and count: the focus files' own
// first (each its best within its share of the budget), then the best of the rest that fit; in
// reading order. A piece scores by the question's features in its text, in its file's name and
// among its file's tags.
QList<Chunk> select(const QString& question, const QList<Entry>& entries, std::optional<qint64> focusFileID,
                    const QSet<qint64>& focusIDs, int budgetChars, int maxChunks);
QString packChunks(const QList<Chunk>& chunks);
// Whole entries in the given order, each body cut to its cap, until the limit is used up.
// `packed`, when given, receives the number of entries the text holds.
QString pack(const QList<Entry>& entries, int limitChars, std::optional<qint64> focusFileID,
             const QSet<qint64>& focusIDs, const PlivetLexicon* lexicon, qsizetype* packed = nullptr);
// Every entry, long bodies shortened by leaving out their middle.
QString packExhaustive(const QList<Entry>& entries, int budgetChars);

// The title of a stored name: what follows "<8 hexadecimal digits>_", else the whole last path
// component.
QString titleOf(const QString& filename);
// A note's text without its front matter, trimmed.
QString strippedNote(const QString& noteText);

}  // namespace WorkplaceMemory
