#pragma once

#include "platform/WordTagger.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <optional>

class PdfDocument;

// Turns one local file into plain text and a few heading-like lines. The only place that reads
// the contents of documents; it never fails: whatever cannot be read gives empty headings and
// empty text. Stateless; several extractions may run at once on different threads, each blocking
// its thread while a reader or a tool works.
//
// The dispatch lives in DocumentExtractor.cpp; each format has its own file (HTML, the tool and zip
// layer, the conversion of legacy documents, and one each for PDF, Office, iWork and EPUB).
// Everything read out of a container is bounded: members by size, pooled text by the text cap.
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

// Bytes as UTF-8 if valid, else as UTF-16 where the bytes show it (TextDecoding::unicode), else as
// UTF-8 with U+FFFD for every bad sequence. Non-empty input never gives an empty text.
QString decode(const QByteArray& bytes);

// Strict UTF-8: TextDecoding::utf8, for the callers that read stored text through the extractor.
std::optional<QString> decodeUtf8(const QByteArray& bytes);

// The text split at every line break (LF, CR, CR LF counted once, VT, FF, U+0085, U+2028, U+2029).
QStringList lines(const QString& text);

// ---- HTML (DocumentExtractorHtml.cpp)

// The page as text (UTF-8, else UTF-16 where the bytes show it, else Latin-1); its title, when it
// has at least two characters, is the one heading.
Result html(const QString& path);
// The first <title> element reduced to text, at most 80 characters; nothing when absent or blank.
std::optional<QString> htmlTitle(const QString& source);
// Markup to one line of text: script, style and noscript elements, comments and tags become
// blanks; character references (every named one of HTML5, decimal and hexadecimal) are decoded;
// white space collapses. Runs in linear time, also over unclosed elements.
QString htmlToText(const QString& source);

// Members of zip containers that carry markup (Office XML parts, EPUB package, chapters and
// tables of contents) are read up to this size; a larger one counts as unreadable.
constexpr qint64 kMarkupMemberCap = 64 * 1024 * 1024;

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
// The same for a member that carries markup, which is read only up to kMarkupMemberCap.
std::optional<QByteArray> extractMarkupMember(const QString& archive, const QString& member);
// A legacy document converted to plain text by the system's converters: Word (doc, dot) by
// catdoc, Excel (xls, xlt) by xls2csv, PowerPoint (ppt, pps, pot) by catppt, RTF by unrtf; chosen
// by extension, else by content type. Untrimmed; empty when no converter applies or it fails.
QString textutil(const QString& path);
// The text a desktop search index holds for the file. There is no such index here: always empty.
QString spotlightText(const QString& path);

// ---- Format readers, each in its own file.
//
// ---- PDF (DocumentExtractorPdf.cpp)

// The text layer of the first 80 pages, joined by blank lines and capped; when that layer is
// suspect or holds fewer than 48 letters, the first 8 pages are also recognised as images and the
// better of the two is kept. Empty when the file cannot be opened. Capped by the reader itself.
QString pdfText(const QString& path);

// How broken a text layer looks: glyph codes such as "/G1A" (matches of "/G[0-9A-Fa-f]{2,4}")
// and broken characters (U+FFFD or private use, U+E000-U+F8FF).
struct PDFTextQuality {
    int glyphCodes = 0;
    int brokenCharacters = 0;
    // 8 or more glyph codes, or 4 or more broken characters.
    bool isSuspect() const { return glyphCodes >= 8 || brokenCharacters >= 4; }
    bool operator==(const PDFTextQuality&) const = default;
};
PDFTextQuality assessPDFText(const QString& text);

// Unicode scalars of the letter and mark categories (L*, M*).
qsizetype letterCount(const QString& text);

// The recognised text of the first 8 pages of `pdf`, each rendered to fit 1600 x 1600 pixels;
// pages without text are left out, the others joined by blank lines, in page order. Pages are
// recognised in parallel on a small pool of their own.
QString ocrPDFPages(const PdfDocument& pdf);

// ---- Office documents (DocumentExtractorOffice.cpp)

// Word, workbook and presentation archives read in process by their XML parts; legacy formats,
// RTF and anything that is not a zip archive through `textutil`, then `spotlightText`.
// `ext` is the lower-cased extension.
Result office(const QString& path, const QString& ext);
// A workbook's sheet names that are not default names such as "Sheet1", and its body: those
// names joined by " · ", then a blank line and its shared strings (else the inline strings of its
// worksheets) joined by blanks.
struct Workbook {
    QStringList sheets;
    QString body;
};
Workbook excel(const QString& path);
// The name of every sheet of "xl/workbook.xml", in order; empty when it cannot be read.
QStringList sheetNames(const QString& path);

// ---- iWork documents and previews (DocumentExtractorIWork.cpp)

// Text from the document's previews (a preview PDF's text, else recognised preview images), then
// `textutil`, then `spotlightText`. Zipped documents and package folders alike.
Result iWork(const QString& path, const QString& ext);
// The previews' text of a package folder or zipped document; possibly empty.
QString iWorkPreviewText(const QString& path);
// Package entries: the best-ranked preview PDFs' text, else at most 2 recognised preview images.
// `load` gives an entry's bytes, or nothing when it cannot be read.
QString previewText(const QStringList& candidates, const std::function<std::optional<QByteArray>(const QString&)>& load);
// The bytes of the best-ranked readable JPEG or PNG preview of an iWork document; never a PDF's.
std::optional<QByteArray> previewImageData(const QString& path);
// The bytes of the preview PDF inside an iWork document: "QuickLook/Preview.pdf", else
// "Preview.pdf", of a package folder; the first preview PDF member, in listing order, of a zipped one.
std::optional<QByteArray> previewPDFData(const QString& path);
// A name containing "preview" or "thumbnail" (ignoring case) with the extension pdf, jpg, jpeg or png.
bool isPreviewMember(const QString& nameOrPath);
// Higher is better: 0 for micro and thumbnail images, 4 for "preview.*" and ".../preview.jpg",
// 3 for "preview-web", 2 for other previews, 1 otherwise.
int previewRank(const QString& nameOrPath);

// ---- EPUB books (DocumentExtractorEpub.cpp)

// Headings from the book's title, publisher, subject and chapter titles; text from its first 60
// chapters in reading order.
Result epub(const QString& path);
// The member path of the package document named by "META-INF/container.xml".
std::optional<QString> epubOPFPath(const QString& book);
// The first element `tag` of the package document, reduced to text, at most 80 characters.
std::optional<QString> epubMetadata(const QString& opfText, const QString& tag);
// Manifest items of an HTML media type: id and percent-decoded href, in document order (a later
// item with the same id takes the earlier one's place).
QList<QPair<QString, QString>> epubManifest(const QString& opfText);
// The spine's "idref" values in document order.
QStringList epubSpine(const QString& opfText);
// `href` resolved against the folder of the package document, "." and ".." walked.
QString epubResolve(const QString& base, const QString& href);
// The text of the first 60 chapters of the spine (else of the manifest), joined by blank lines.
QString epubBody(const QString& book, const QString& opfText, const QString& opfPath);
// The labels of the first "toc.ncx" member, else the links of the navigation document, that hold
// a letter.
QStringList epubChapterTitles(const QString& book, const QString& opfText, const QString& opfPath);

}  // namespace DocumentExtractor
