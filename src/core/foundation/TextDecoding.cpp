/*
 * Turns bytes into text by trying strict readings in order and falling back when one refuses.
 * plainText asks unknownText, which asks unicode and then LegacyText::decode, and ends at
 * windows1252 if all refuse. utf16ByteOrder decides whether bytes count as UTF-16 at all, and both
 * utf16 and wholeUtf16 rely on it. With `cut` set, the incomplete end is removed first, because
 * the strict decoders would otherwise reject the whole text for it.
 */
#include "foundation/TextDecoding.h"

#include "foundation/LegacyText.h"

#include <QStringDecoder>

#include <unicode/ucnv.h>

#include <limits>
#include <memory>

namespace TextDecoding {

namespace {

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};

}  // namespace

std::optional<QString> utf8(const QByteArray& bytes)
{
    // Stateless: a sequence cut off at the end is an error, not a pending state.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

std::optional<ByteOrder> utf16ByteOrder(const QByteArray& bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) return ByteOrder::littleEndian;
    if (size >= 2 && data[0] == 0xFE && data[1] == 0xFF) return ByteOrder::bigEndian;
    qsizetype evenZeros = 0;
    qsizetype oddZeros = 0;
    // Example: "Hi" as 48 00 69 00 has two zeros in the two odd positions and none in the even
    // ones, so only the odd side shows and the order is little-endian.
    for (qsizetype i = 0; i < size; ++i)
        if (data[i] == 0) ++(i % 2 == 0 ? evenZeros : oddZeros);
    const qsizetype evens = (size + 1) / 2;
    const qsizetype odds = size / 2;
    // Multiplying by 4 tests for a quarter without rounding. The check on `evens` keeps empty
    // input from passing as 0 >= 0.
    const bool evenShows = evens > 0 && 4 * evenZeros >= evens;
    const bool oddShows = odds > 0 && 4 * oddZeros >= odds;
    if (!evenShows && !oddShows) return std::nullopt;
    // When both sides show zeros, the larger count wins and a tie goes to big-endian.
    if (evenShows && (!oddShows || evenZeros >= oddZeros)) return ByteOrder::bigEndian;
    return ByteOrder::littleEndian;
}

std::optional<QString> utf16(const QByteArray& bytes)
{
    const auto order = utf16ByteOrder(bytes);
    if (!order || bytes.size() % 2 != 0) return std::nullopt;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const bool bigEndian = *order == ByteOrder::bigEndian;
    const bool marked = bytes.size() >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF));
    QString text;
    text.reserve(bytes.size() / 2);
    // The even length was checked above, so `i + 1` stays within the bytes. A mark only sets the
    // order and is skipped.
    for (qsizetype i = marked ? 2 : 0; i < bytes.size(); i += 2) {
        const char16_t unit = bigEndian ? static_cast<char16_t>(data[i] << 8 | data[i + 1])
                                        : static_cast<char16_t>(data[i + 1] << 8 | data[i]);
        text.append(QChar(unit));
    }
    // Every high surrogate needs a low one right after it, and no low one may stand alone.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate()) {
            if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate()) return std::nullopt;
            ++i;
        } else if (text.at(i).isLowSurrogate()) {
            return std::nullopt;
        }
    }
    return text;
}

std::optional<QString> unicode(const QByteArray& bytes, bool cut)
{
    const QByteArray wide = cut ? wholeUtf16(bytes) : bytes;
    // This must come before UTF-8: 48 00 69 00 is also valid UTF-8 and would come out with NULs
    // between the letters.
    if (bytes.contains('\0')) {
        if (auto text = utf16(wide)) return text;
    }
    if (auto text = utf8(cut ? wholeUtf8(bytes) : bytes)) return text;
    // Reached when UTF-8 refused. It serves, for example, marked UTF-16 without zero bytes, since
    // 0xFF and 0xFE are never valid in UTF-8.
    return utf16(wide);
}

QByteArray wholeUtf8(const QByteArray& bytes)
{
    if (bytes.isEmpty()) return bytes;
    qsizetype lead = bytes.size() - 1;
    while (lead > 0 && bytes.size() - lead < 4 && (static_cast<unsigned char>(bytes[lead]) & 0xC0) == 0x80) --lead;
    const auto b = static_cast<unsigned char>(bytes[lead]);
    // A stray continuation byte counts as length 1, so malformed input comes back unchanged and is
    // left for the strict decoder to refuse.
    const qsizetype length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (lead + length > bytes.size()) return bytes.first(lead);
    return bytes;
}

QByteArray wholeUtf16(const QByteArray& bytes)
{
    QByteArray out = bytes;
    if (out.size() % 2 != 0) out.chop(1);
    if (out.size() < 2) return out;
    // Without a recognisable order the bytes are read as big-endian here; utf16 needs an order
    // too.
    const bool littleEndian = utf16ByteOrder(out) == ByteOrder::littleEndian;
    const auto hi = static_cast<unsigned char>(littleEndian ? out[out.size() - 1] : out[out.size() - 2]);
    if (hi >= 0xD8 && hi <= 0xDB) out.chop(2);  // a high surrogate whose partner was cut off
    return out;
}

std::optional<QString> charset(const QByteArray& bytes, const char* name)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open(name, &status));
    if (U_FAILURE(status) || !converter) return std::nullopt;
    // By default ICU substitutes a replacement character for bad bytes. The stop callback turns
    // them into an error, which makes the reading strict.
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status)) return std::nullopt;
    if (bytes.isEmpty()) return QString();
    // Keeps `size * 2 + 1` below the int32_t limit that ICU's lengths have.
    if (bytes.size() > std::numeric_limits<int32_t>::max() / 2 - 1) return std::nullopt;
    // One byte gives at most two UTF-16 units in the code pages ICU knows; the preflight below
    // covers any that gives more.
    QString text(bytes.size() * 2 + 1, Qt::Uninitialized);
    const auto convert = [&](QString& into) {
        status = U_ZERO_ERROR;
        return ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(into.data()), static_cast<int32_t>(into.size()),
                             bytes.constData(), static_cast<int32_t>(bytes.size()), &status);
    };
    int32_t length = convert(text);
    // On overflow ICU still returns the full length needed, so a second pass into a buffer of that
    // size, plus one for the terminator, is enough.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        text.resize(length + 1);
        length = convert(text);
    }
    if (U_FAILURE(status)) return std::nullopt;
    text.resize(length);
    return text;
}

QString windows1252(const QByteArray& bytes)
{
    if (auto text = charset(bytes, "windows-1252")) return *text;
    return QString::fromLatin1(bytes);  // only when the converter is missing
}

std::optional<QString> unknownText(const QByteArray& bytes, bool cut)
{
    if (auto text = unicode(bytes, cut)) return text;
    return LegacyText::decode(bytes, cut);
}

QString plainText(const QByteArray& bytes, bool cut)
{
    if (auto text = unknownText(bytes, cut)) return *text;
    return windows1252(bytes);
}

}  // namespace TextDecoding
