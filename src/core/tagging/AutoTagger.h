#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The tagger's stateless operations. This header holds the file-kind questions every subsystem
// asks and the one rule set that decides which strings may become tags; the parts that mine text
// and images for tags live beside it. File arguments are absolute paths. Everything here keeps
// no state and may be called from any thread.
namespace AutoTagger {

// Lower-case extensions without the dot. Built once, on first use.
const QSet<QString>& imageExtensions();
const QSet<QString>& officeExtensions();
const QSet<QString>& iWorkExtensions();  // also marks document packages: such a folder is one item
const QSet<QString>& epubExtensions();
const QSet<QString>& plainTextExtensions();
const QSet<QString>& htmlExtensions();
// Zip containers inside that are documents, never unpacked as archives.
const QSet<QString>& zipPackageDocumentExtensions();

// The lower-cased extension of a path's last component ("" when it has none).
QString pathExtension(const QString& path);

// The extension decides first, without touching the disk; only when it does not is the file's
// content type read. A missing or unreadable file answers false.
bool isPDF(const QString& path);
bool isOffice(const QString& path);
bool isIWork(const QString& path);
bool isEPUB(const QString& path);
bool isEpubName(const QString& name);
bool isImage(const QString& path);
bool isHTML(const QString& path);
bool isPlainTextName(const QString& nameOrPath);
bool isPlainText(const QString& path);
// A zip archive that is not a zip-based document; reads at most four bytes.
bool isZIP(const QString& path);

// The word tables of the tag rules.
const QSet<QString>& fileKindWords();  // compared with the compact form of a tag
const QSet<QString>& stopwords();      // compared with the whole tag lower-cased
const QStringList& cameraBrands();     // in the order they are tested

// Trimmed, lower-cased, with every " " and "_" removed.
QString compactForm(const QString& tag);

// True when the text must never be a tag: file-kind words, dates and year-months, bare years
// 1990-2100, camera brands, camera file names, stored-file names led by eight hash digits.
bool isRejected(const QString& text);

// The one tag normaliser: trims, drops empty and over-long (more than 32 characters) entries,
// case-insensitive duplicates (first spelling wins), rejected strings and stopwords; stops once
// `limit` tags are kept.
QStringList uniqued(const QStringList& tags, std::optional<int> limit = std::nullopt);

// True for a Chinese text that carries a grammatical particle, i.e. a sentence fragment.
bool containsCjkJunkParticle(const QString& text);

// The body of a file's companion note: its trimmed text, else its tags after "标签：".
QString markdownBody(const QString& stem, const QStringList& tags, const QString& extractedText);

}  // namespace AutoTagger
