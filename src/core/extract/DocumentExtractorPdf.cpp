#include "extract/DocumentExtractor.h"

#include "foundation/IcuRegex.h"
#include "foundation/Text.h"
#include "platform/PdfDocument.h"
#include "tagging/AutoTaggerImage.h"

#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>

// A PDF's text layer, judged before it is trusted: scanned pages have none, and some generators
// write glyph codes or private-use characters instead of text. Such pages are rendered and
// recognised as images, and the better of the two texts is kept.
namespace DocumentExtractor {

namespace {

constexpr int kLayerPages = 80;
constexpr int kRecognizedPages = 8;
constexpr int kRenderBox = 1600;
constexpr qsizetype kSoundLetters = 48;
const QString kPageSeparator = QStringLiteral("\n\n");

const IcuRegex& glyphCodePattern()
{
    static const IcuRegex pattern(QStringLiteral("/G[0-9A-Fa-f]{2,4}"));
    return pattern;
}

// Recognition is the costly step and each engine holds its language models in memory: pages are
// recognised on a small pool of their own (the asking thread lends a hand), whoever asks.
QThreadPool& recognitionPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 1, 2));
        p->setExpiryTimeout(30000);
        return p;
    }();
    return *pool;
}

}  // namespace

PDFTextQuality assessPDFText(const QString& text)
{
    PDFTextQuality quality;
    if (glyphCodePattern().isValid()) quality.glyphCodes = static_cast<int>(glyphCodePattern().allMatches(text).size());
    for (const char32_t c : text.toUcs4())
        if (c == 0xFFFD || (c >= 0xE000 && c <= 0xF8FF)) ++quality.brokenCharacters;
    return quality;
}

qsizetype letterCount(const QString& text)
{
    qsizetype count = 0;
    for (const char32_t c : text.toUcs4()) {
        const QChar::Category category = QChar::category(c);
        if ((category >= QChar::Letter_Uppercase && category <= QChar::Letter_Other) ||
            (category >= QChar::Mark_NonSpacing && category <= QChar::Mark_Enclosing))
            ++count;
    }
    return count;
}

QString ocrPDFPages(const PdfDocument& pdf)
{
    // Rendering stays on this thread (the document is not shared); recognition runs in parallel.
    QList<QImage> pages;
    const int count = std::min(pdf.pageCount(), kRecognizedPages);
    for (int i = 0; i < count; ++i) {
        QImage page = pdf.renderPage(i, QSize(kRenderBox, kRenderBox));
        if (!page.isNull()) pages.append(std::move(page));
    }
    const QList<QString> texts =
        QtConcurrent::blockingMapped<QList<QString>>(&recognitionPool(), pages, [](const QImage& page) {
            return AutoTagger::ocrCGImage(page);
        });
    QStringList kept;
    for (const QString& text : texts)
        if (!Text::isBlank(text)) kept.append(text);
    return kept.join(kPageSeparator);
}

QString pdfText(const QString& path)
{
    const auto pdf = PdfDocument::open(path);
    if (!pdf) return {};
    QStringList pages;
    const int count = std::min(pdf->pageCount(), kLayerPages);
    for (int i = 0; i < count; ++i) {
        const auto text = pdf->pageText(i);
        if (text && !Text::isBlank(*text)) pages.append(*text);
    }
    const QString layer = capped(pages.join(kPageSeparator));

    if (assessPDFText(layer).isSuspect()) {
        const QString recognized = ocrPDFPages(*pdf);
        return Text::isBlank(recognized) ? layer : capped(recognized);
    }
    const qsizetype layerLetters = letterCount(layer);
    if (layerLetters >= kSoundLetters) return layer;
    const QString recognized = ocrPDFPages(*pdf);
    if (layerLetters >= letterCount(recognized)) return layer;
    return capped(recognized);
}

}  // namespace DocumentExtractor
