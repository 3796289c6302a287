#include "extract/TextFileReader.h"

#include <QFile>

#include <algorithm>

namespace TextFileReader {

std::optional<Prefix> read(const QString& path, qint64 cap)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    Prefix prefix;
    // A regular file says its size; asking for no more than that keeps the buffer small.
    const qint64 size = file.size();
    prefix.bytes = file.read(size > 0 ? std::min(cap, size) : cap);
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    prefix.truncated = !file.atEnd() && !file.read(1).isEmpty();
    return prefix;
}

QByteArray utf8Prefix(const Prefix& prefix)
{
    QByteArray bytes = prefix.bytes;
    if (!prefix.truncated || bytes.isEmpty()) return bytes;
    qsizetype lead = bytes.size() - 1;
    while (lead > 0 && bytes.size() - lead < 4 && (static_cast<unsigned char>(bytes[lead]) & 0xC0) == 0x80) --lead;
    const auto b = static_cast<unsigned char>(bytes[lead]);
    const qsizetype length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (lead + length > bytes.size()) bytes.truncate(lead);
    return bytes;
}

QByteArray utf16Prefix(const Prefix& prefix)
{
    QByteArray bytes = prefix.bytes;
    if (!prefix.truncated) return bytes;
    if (bytes.size() % 2 != 0) bytes.chop(1);
    if (bytes.size() < 2) return bytes;
    const bool littleEndian = static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE;
    const auto hi = static_cast<unsigned char>(littleEndian ? bytes[bytes.size() - 1] : bytes[bytes.size() - 2]);
    if (hi >= 0xD8 && hi <= 0xDB) bytes.chop(2);  // a high surrogate whose partner was cut off
    return bytes;
}

}  // namespace TextFileReader
