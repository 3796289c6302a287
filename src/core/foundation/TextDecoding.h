#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Bytes to text: the one place that tells the Unicode encodings apart, and (unknownText) the one
// reading of text whose encoding nothing declares. UTF-16 is never guessed from the length alone,
// so Latin bytes never turn into CJK. Stateless; any thread.
namespace TextDecoding {

// Strict UTF-8: nothing unless every sequence is valid. A leading byte order mark is dropped.
std::optional<QString> utf8(const QByteArray& bytes);

enum class ByteOrder { bigEndian, littleEndian };
// The order in which the bytes show themselves as UTF-16: their byte order mark, else zero bytes
// in a quarter or more of the even positions (big-endian: the high byte of Latin text) or of the
// odd ones (little-endian), the side with more zeros winning. Nothing otherwise, however well the
// bytes would decode: UTF-16 without a mark and without Latin text is not told from a code page.
std::optional<ByteOrder> utf16ByteOrder(const QByteArray& bytes);
// Strict UTF-16 in the order utf16ByteOrder finds (a mark is dropped): nothing without such an
// order, for an odd length, or for a surrogate without its partner.
std::optional<QString> utf16(const QByteArray& bytes);
// UTF-8, else UTF-16 as above; UTF-16 first when the bytes hold zero bytes and decode as it
// (valid UTF-8 would keep them as NULs: ASCII text written as UTF-16 without a mark). `cut`: the
// bytes are the start of a longer text, so a character the cut split is dropped.
std::optional<QString> unicode(const QByteArray& bytes, bool cut = false);

// The bytes without the UTF-8 sequence that a cut left incomplete at their end.
QByteArray wholeUtf8(const QByteArray& bytes);
// The bytes, of even length and without a surrogate pair that a cut split at their end (in the
// byte order utf16ByteOrder finds).
QByteArray wholeUtf16(const QByteArray& bytes);

// Strict decoding through the ICU converter named `name` ("windows-1252", "Shift_JIS", "GBK"
// …): nothing when no such converter exists or a byte sequence is invalid or unassigned in it.
std::optional<QString> charset(const QByteArray& bytes, const char* name);
// Windows-1252, which assigns every byte (the five it leaves undefined read as the C1 controls
// of the same value): never fails.
QString windows1252(const QByteArray& bytes);

// Text of unknown encoding, as extraction and the preview read it: unicode(), else the legacy
// code page whose strict reading is most plausible (LegacyText::decode). Nothing only when no
// code page accepts the bytes.
std::optional<QString> unknownText(const QByteArray& bytes, bool cut = false);

// unknownText, else Windows-1252. Never fails.
QString plainText(const QByteArray& bytes, bool cut = false);

}  // namespace TextDecoding
