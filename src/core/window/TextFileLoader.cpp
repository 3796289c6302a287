#include "window/TextFileLoader.h"

#include "extract/TextFileReader.h"
#include "foundation/Text.h"
#include "foundation/TextDecoding.h"

#include <QFileInfo>

#include <unicode/ucsdet.h>

#include <array>
#include <memory>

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

// ISO Latin-1 as text files use it: the C1 controls (80-9F) never stand in real Latin-1 text,
// so bytes there are left to Windows-1252, whose punctuation and euro sign they are.
std::optional<QString> latin1(const QByteArray& bytes)
{
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x80 && b <= 0x9F) return std::nullopt;
    }
    return QString::fromLatin1(bytes);
}

// Windows-1252 without the five bytes it leaves unassigned (which ICU passes through as C1
// controls), so that Mac Roman gets the text that uses them.
std::optional<QString> windows1252(const QByteArray& bytes)
{
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) return std::nullopt;
    }
    return TextDecoding::charset(bytes, "windows-1252");
}

// The Chinese and Japanese code pages, in the order they are tried when the detector names none.
constexpr std::array<const char*, 5> kEastAsian = {"gb18030", "GBK", "Big5", "Shift_JIS", "EUC-JP"};

// The name ICU's statistical detector gives the bytes first, or empty.
QByteArray detectedCharset(const QByteArray& bytes)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCharsetDetector, decltype(&ucsdet_close)> detector(ucsdet_open(&status), &ucsdet_close);
    if (U_FAILURE(status)) return {};
    // The detector's statistics settle well within the first 64 KiB.
    ucsdet_setText(detector.get(), bytes.constData(), static_cast<int32_t>(std::min<qsizetype>(bytes.size(), 65536)), &status);
    const UCharsetMatch* match = ucsdet_detect(detector.get(), &status);
    if (U_FAILURE(status) || !match) return {};
    const char* name = ucsdet_getName(match, &status);
    return U_SUCCESS(status) && name ? QByteArray(name) : QByteArray();
}

}  // namespace

bool isProbablyBinary(const QByteArray& bytes)
{
    if (startsWith(bytes, {0xFF, 0xFE}) || startsWith(bytes, {0xFE, 0xFF}) || startsWith(bytes, {0xEF, 0xBB, 0xBF}))
        return false;
    const qsizetype n = std::min(bytes.size(), kSampleSize);
    qsizetype controls = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        controls += b <= 0x08 || (b >= 0x0E && b <= 0x1F);
    }
    return 8 * controls > n;
}

std::optional<QString> decode(const QByteArray& bytes)
{
    // UTF-16 is taken only with a mark or the zero bytes of Latin text, and before UTF-8 where
    // those show: mark-less UTF-16 of Latin text is valid UTF-8 full of NULs.
    if (auto text = TextDecoding::unicode(bytes)) return text;

    // The code pages share their byte ranges, so the first to accept is often not the one the
    // file was written in; the detector's choice wins when it accepts too.
    const QByteArray detected = detectedCharset(bytes);
    const bool latin = detected == "ISO-8859-1" || detected == "windows-1252";
    if (!latin) {
        for (const char* name : kEastAsian) {
            if (qstricmp(name, detected.constData()) != 0) continue;
            if (auto text = TextDecoding::charset(bytes, name)) return text;
        }
        for (const char* name : kEastAsian)
            if (auto text = TextDecoding::charset(bytes, name)) return text;
    }
    if (auto text = latin1(bytes)) return text;
    if (auto text = windows1252(bytes)) return text;
    return TextDecoding::charset(bytes, "macintosh");
}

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
    if (truncated) {
        if (const auto order = TextDecoding::utf16ByteOrder(bytes)) {
            // UTF-16 keeps whole units: the cut falls after the last line feed unit at an even
            // offset, else after the last whole character.
            const char lo = *order == TextDecoding::ByteOrder::littleEndian ? '\n' : '\0';
            const char hi = *order == TextDecoding::ByteOrder::littleEndian ? '\0' : '\n';
            qsizetype end = -1;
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
            // Without a line end the cut may split a UTF-8 character; dropping its first bytes
            // keeps the head decodable as what it is.
            bytes = TextDecoding::wholeUtf8(bytes);
        }
    }

    std::optional<QString> text = decode(bytes);
    if (!text) return failed;
    if (Text::isBlank(*text)) return {Outcome::Kind::empty, {}, false};
    return {Outcome::Kind::ok, *text, truncated};
}

}  // namespace TextFileLoader
