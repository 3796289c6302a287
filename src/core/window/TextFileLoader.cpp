/*
 * Turns a stored file into preview text in steps that can each end the work: load() reads a capped
 * prefix, sorts out empty and binary content, trims a cut prefix back to a whole line or
 * character, and only then decodes. The binary test sees the raw prefix, before any trimming.
 */
#include "window/TextFileLoader.h"

#include "extract/TextFileReader.h"
#include "foundation/Text.h"
#include "foundation/TextDecoding.h"

#include <QFileInfo>

namespace TextFileLoader {

namespace {

bool startsWith(const QByteArray& bytes, std::initializer_list<unsigned char> mark)
{
    if (bytes.size() < static_cast<qsizetype>(mark.size())) return false;
    qsizetype i = 0;
    for (const unsigned char b : mark)
        if (static_cast<unsigned char>(bytes[i++]) != b) return false;
    return true;
}

}  // namespace

bool isProbablyBinary(const QByteArray& bytes)
{
    // The marks must be tested before counting: UTF-16 Latin text is about half zero bytes, which
    // would count as controls below.
    if (startsWith(bytes, {0xFF, 0xFE}) || startsWith(bytes, {0xFE, 0xFF}) || startsWith(bytes, {0xEF, 0xBB, 0xBF}))
        return false;
    const qsizetype n = std::min(bytes.size(), kSampleSize);
    qsizetype controls = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        controls += b <= 0x08 || (b >= 0x0E && b <= 0x1F);
    }
    // Multiplying avoids fractions: of 4,096 sampled bytes, 512 controls still pass as text and
    // 513 make it binary. Empty input compares 0 with 0 and is not binary.
    return 8 * controls > n;
}

std::optional<QString> decode(const QByteArray& bytes) { return TextDecoding::unknownText(bytes); }

Outcome load(const QString& path, bool treatAsText)
{
    const Outcome failed;
    if (!QFileInfo(path).isFile()) return failed;
    const std::optional<TextFileReader::Prefix> read = TextFileReader::read(path, kByteCap);
    if (!read) return failed;
    if (read->bytes.isEmpty()) return {Outcome::Kind::empty, {}, false};
    if (!treatAsText && isProbablyBinary(read->bytes)) return failed;

    QByteArray bytes = read->bytes;
    const bool truncated = read->truncated;
    bool splitCharacter = false;
    if (truncated) {
        if (const auto order = TextDecoding::utf16ByteOrder(bytes)) {
            // UTF-16 keeps whole units: the cut falls after the last line feed unit at an even
            // offset, else after the last whole character.
            const char lo = *order == TextDecoding::ByteOrder::littleEndian ? '\n' : '\0';
            const char hi = *order == TextDecoding::ByteOrder::littleEndian ? '\0' : '\n';
            qsizetype end = -1;
            // Clearing the lowest bit drops an odd last byte, so 7 bytes start the search at
            // offset 4. Steps of two keep halves of neighbouring units from matching as a line
            // feed.
            for (qsizetype i = (bytes.size() & ~qsizetype(1)) - 2; i >= 0; i -= 2) {
                if (bytes[i] == lo && bytes[i + 1] == hi) {
                    end = i + 2;
                    break;
                }
            }
            if (end > 0) bytes.truncate(end);
            else bytes = TextDecoding::wholeUtf16(bytes);
        } else if (const qsizetype lastLF = bytes.lastIndexOf('\n'); lastLF >= 0) {
            bytes.truncate(lastLF + 1);
        } else {
            // Without a line end the cut may split a character; the decoder drops what is left
            // of it.
            splitCharacter = true;
        }
    }

    std::optional<QString> text = TextDecoding::unknownText(bytes, splitCharacter);
    if (!text) return failed;
    // White space shows only after decoding, hence a second empty test; a cut file whose kept head
    // is blank counts as empty too.
    if (Text::isBlank(*text)) return {Outcome::Kind::empty, {}, false};
    return {Outcome::Kind::ok, *text, truncated};
}

}  // namespace TextFileLoader
