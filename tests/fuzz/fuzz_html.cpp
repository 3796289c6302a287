// Feeds arbitrary bytes to the HTML reduction, the title finder, the decoders and the zip listing.
#include "extract/DocumentExtractor.h"
#include "platform/ZipArchive.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = DocumentExtractor::decode(bytes);
    (void)DocumentExtractor::htmlToText(text);
    (void)DocumentExtractor::htmlTitle(text);
    (void)DocumentExtractor::capped(text);
    (void)ZipArchive::parseListing(bytes);
    return 0;
}
