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
// The bytes as UTF-8, else as UTF-16 where they show it (TextDecoding::unicode), each of its own
// prefix; nothing when they are neither, and a reader goes on to a legacy code page.
std::optional<QString> unicodeText(const Prefix& prefix);
// The text of a plain-text file: unicodeText, else Windows-1252 (the code page legacy text files
// were mostly written in). Never fails.
QString plainText(const Prefix& prefix);

}  // namespace TextFileReader
