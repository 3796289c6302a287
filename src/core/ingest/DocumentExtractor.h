#pragma once

#include "platform/WordTagger.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

// Turns one local file into plain text and a few heading-like lines. The only place that reads
// the contents of documents; it never fails: whatever cannot be read gives empty headings and
// empty text. Stateless; several extractions may run at once on different threads, each blocking
// its thread while a reader or a tool works.
//
// The dispatch lives in DocumentExtractor.cpp; each format has its own file (HTML, the tool and zip
// layer, the conversion of legacy documents, and one each for PDF, Office, iWork and EPUB).
namespace DocumentExtractor {

struct Result {
    QStringList headings;  // short title-like lines in document order; often empty
    QString text;          // trimmed and within the text cap
    bool operator==(const Result&) const = default;
};

// Characters (grapheme clusters) an extracted text keeps; a longer one is cut and marked.
constexpr qsizetype kTextCap = 60000;
// Bytes read of one plain-text or HTML file: a bound on memory, far above what the cap keeps.
constexpr qint64 kReadCap = 64 * 1024 * 1024;

// By lower-cased extension: "pdf", the HTML extensions, the plain-text list ("txt", "md", "csv",
// "json", "xml", "log"), then by the Office, iWork and EPUB predicates (which fall back to the
// content type); anything else is empty without any tool being run.
Result extract(const QString& path);

// The one length rule for extracted text: trimmed of white space and line breaks; above 60000
// characters, the first 60000 followed by "\n…".
QString capped(const QString& text);

// Heading-like lines among the first 80: 2-16 characters, no sentence or clause punctuation, at
// least one letter, a noun phrase; at most 8 are collected, then case-insensitive duplicates go.
QStringList headings(const QStringList& lines, const WordTagger& tagger = WordTagger::system());

// The list without case-insensitive duplicates, the first spelling kept.
QStringList uniqued(const QStringList& items);

// Bytes as UTF-8 if valid, else as UTF-16 if that decodes, else as UTF-8 with U+FFFD for every bad
// sequence. Non-empty input never gives an empty text.
QString decode(const QByteArray& bytes);

// Strict decoders: nothing when the bytes are not valid in the encoding. UTF-16 honours a byte
// order mark (which is dropped) and is big-endian without one; an odd length or a lone surrogate
// fails. An initial UTF-8 byte order mark is dropped too.
std::optional<QString> decodeUtf8(const QByteArray& bytes);
std::optional<QString> decodeUtf16(const QByteArray& bytes);

// ---- HTML (DocumentExtractorHtml.cpp)

// The page as text (UTF-8, else UTF-16, else Latin-1); its title, when it has at least two
// characters, is the one heading.
Result html(const QString& path);
// The first <title> element reduced to text, at most 80 characters; nothing when absent or blank.
std::optional<QString> htmlTitle(const QString& source);
// Markup to one line of text: script, style and noscript elements, comments and tags become
// blanks; seven entities and decimal character references are decoded; white space collapses.
// Runs in linear time, also over unclosed elements.
QString htmlToText(const QString& source);

// ---- Tools and zip containers (DocumentExtractorTools.cpp, DocumentExtractorConversion.cpp)

// A tool's standard output when it exits with status 0 within 30 seconds and prints at most the
// tool output cap; see ToolRunner.
std::optional<QByteArray> run(const QString& executable, const QStringList& arguments);
// The file begins with a zip signature, whatever its name.
bool isZip(const QString& path);
// Member paths as the archive lists them (central-directory order, trimmed of blanks,
// directories included); empty when the archive cannot be read.
QStringList zipMembers(const QString& archive);
// The bytes of the member with exactly this name, read in process; nothing when it is missing,
// damaged or too large.
std::optional<QByteArray> extractMember(const QString& archive, const QString& member);
// A legacy document converted to plain text by the system's converters: Word (doc, dot) by
// catdoc, Excel (xls, xlt) by xls2csv, PowerPoint (ppt, pps, pot) by catppt, RTF by unrtf; chosen
// by extension, else by content type. Untrimmed; empty when no converter applies or it fails.
QString textutil(const QString& path);
// The text a desktop search index holds for the file. There is no such index here: always empty.
QString spotlightText(const QString& path);

// ---- Format readers, each in its own file. Until a reader is written its function gives an
// empty text, so the dispatch already routes to it.

// PDF text (DocumentExtractorPdf.cpp): capped by the reader itself.
QString pdfText(const QString& path);
// Office documents (DocumentExtractorOffice.cpp); `ext` is the lower-cased extension.
Result office(const QString& path, const QString& ext);
// iWork documents, zipped or as package folders (DocumentExtractorIWork.cpp).
Result iWork(const QString& path, const QString& ext);
// EPUB books (DocumentExtractorEpub.cpp).
Result epub(const QString& path);

}  // namespace DocumentExtractor
