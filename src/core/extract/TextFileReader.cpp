/*
 * Reads at most a capped number of bytes and notes whether more followed; the decoding helpers
 * trim a split character only after such a cut, so a complete file keeps its bytes as they are.
 */
#include "extract/TextFileReader.h"

#include "foundation/TextDecoding.h"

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
    // A size of 0 may just mean the size is unknown, so the cap alone then limits the read.
    prefix.bytes = file.read(size > 0 ? std::min(cap, size) : cap);
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    prefix.truncated = !file.atEnd() && !file.read(1).isEmpty();
    return prefix;
}

QByteArray utf8Prefix(const Prefix& prefix)
{
    return prefix.truncated ? TextDecoding::wholeUtf8(prefix.bytes) : prefix.bytes;
}

QByteArray utf16Prefix(const Prefix& prefix)
{
    return prefix.truncated ? TextDecoding::wholeUtf16(prefix.bytes) : prefix.bytes;
}

QString plainText(const Prefix& prefix) { return TextDecoding::plainText(prefix.bytes, prefix.truncated); }

}  // namespace TextFileReader
