#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

// Reads the bytes of a text file up to a cap, so that a huge file costs bounded memory. A cut
// file ends where a character ends, whichever of UTF-8 and UTF-16 it is then decoded as.
namespace TextFileReader {

struct Prefix {
    QByteArray bytes;
    bool truncated = false;  // the file holds more than `bytes`
};

// Nothing when the path cannot be opened and read as a file.
std::optional<Prefix> read(const QString& path, qint64 cap);

// The bytes, without a UTF-8 sequence that the cut left incomplete.
QByteArray utf8Prefix(const Prefix& prefix);
// The bytes, of even length and without a surrogate pair that the cut split (in the byte order
// TextDecoding::utf16ByteOrder finds).
QByteArray utf16Prefix(const Prefix& prefix);
// The text of a plain-text file: Unicode where the bytes are, else the most plausible legacy
// code page (TextDecoding::plainText). Never fails.
QString plainText(const Prefix& prefix);

}  // namespace TextFileReader
