#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

namespace Poppler {
class Document;
}

// A PDF opened for reading through Poppler: its document attributes, its pages' text and
// renderings. Page text comes with Kangxi radicals (U+2F00-U+2FDF) and CJK radical supplements
// (U+2E80-U+2EFF) replaced by the unified ideographs they stand for: some CJK fonts map common
// characters to radical code points, which would make words unsearchable. One object belongs to one thread at a time; separate
// objects may be used in parallel.
class PdfDocument {
public:
    // Nothing when the file is missing, is not a PDF, is damaged beyond repair or is locked by a
    // password.
    static std::unique_ptr<PdfDocument> open(const QString& path);
    static std::unique_ptr<PdfDocument> fromData(const QByteArray& bytes);
    ~PdfDocument();

    // The text of an entry of the document's Info dictionary ("Title", "Author", "Subject" …);
    // nothing when the dictionary or the entry is missing, empty or not text. Reads no page.
    std::optional<QString> info(const QString& key) const;

    int pageCount() const;
    // The page's text in reading order; nothing when the page cannot be loaded.
    std::optional<QString> pageText(int index) const;
    // The page rendered on white to fit within `box` pixels, its aspect ratio kept; a null image
    // when it cannot be rendered.
    QImage renderPage(int index, QSize box) const;

    // The radical replacement applied to page text.
    static QString unifyRadicals(const QString& text);

private:
    explicit PdfDocument(std::unique_ptr<Poppler::Document> document);
    static std::unique_ptr<PdfDocument> wrap(std::unique_ptr<Poppler::Document> document);

    std::unique_ptr<Poppler::Document> m_document;
};
