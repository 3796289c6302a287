// Feeds arbitrary bytes to the Office XML grabber and the EPUB package and table-of-contents
// readers, and to the PDF reader's text assessment and radical replacement.
#include "extract/DocumentExtractor.h"
#include "extract/XmlGrabber.h"
#include "platform/PdfDocument.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    XmlGrabber grabber;
    grabber.collectSheetNames = true;
    grabber.parse(bytes);
    const QString text = DocumentExtractor::decode(bytes);
    (void)DocumentExtractor::epubManifest(text);
    (void)DocumentExtractor::epubSpine(text);
    (void)DocumentExtractor::epubMetadata(text, QStringLiteral("dc:title"));
    (void)DocumentExtractor::epubResolve(QStringLiteral("OEBPS/content.opf"), text);
    (void)DocumentExtractor::assessPDFText(text);
    (void)PdfDocument::unifyRadicals(text);
    if (const auto pdf = PdfDocument::fromData(bytes)) {
        for (int i = 0; i < pdf->pageCount() && i < 2; ++i) (void)pdf->pageText(i);
    }
    return 0;
}
