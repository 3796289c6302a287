#include "platform/ZipArchive.h"

#include "foundation/Text.h"

#include <QFile>
#include <QStringDecoder>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace ZipArchive {

namespace {

struct ArchiveCloser {
    void operator()(archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveCloser>;

// A reader of the zip format only, through the central directory.
ArchivePtr openZip(const QString& path)
{
    ArchivePtr a(archive_read_new());
    if (!a) return nullptr;
    archive_read_support_format_zip_seekable(a.get());
    if (archive_read_open_filename(a.get(), QFile::encodeName(path).constData(), 64 * 1024) != ARCHIVE_OK)
        return nullptr;
    return a;
}

std::optional<QString> strictUtf8(const QByteArray& bytes)
{
    // Stateless: a sequence cut off at the end is an error, not a pending state.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

// The entry's name as UTF-8 text; nothing when it is not valid UTF-8.
std::optional<QString> entryName(archive_entry* entry)
{
    if (const char* utf8 = archive_entry_pathname_utf8(entry)) return strictUtf8(QByteArray(utf8));
    if (const char* raw = archive_entry_pathname(entry)) return strictUtf8(QByteArray(raw));
    return std::nullopt;
}

bool isLineBreak(char32_t c)
{
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

}  // namespace

bool isZip(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = file.read(4);
    return head == QByteArray("PK\x03\x04", 4) || head == QByteArray("PK\x05\x06", 4);
}

QStringList parseListing(const QByteArray& listing)
{
    QStringList out;
    const auto text = strictUtf8(listing);
    if (!text) return out;
    QString line;
    const auto flush = [&] {
        const QString trimmed = Text::trimmedWhitespace(line);
        if (!trimmed.isEmpty()) out.append(trimmed);
        line.clear();
    };
    const QStringView view(*text);
    for (qsizetype i = 0; i < view.size(); ++i) {
        const char32_t c = view[i].unicode();
        if (isLineBreak(c)) {
            flush();  // CR LF leaves an empty line between, which is dropped
            continue;
        }
        line.append(view[i]);
    }
    flush();
    return out;
}

QStringList members(const QString& path)
{
    ArchivePtr a = openZip(path);
    if (!a) return {};
    QByteArray listing;
    archive_entry* entry = nullptr;
    int status = ARCHIVE_OK;
    while ((status = archive_read_next_header(a.get(), &entry)) == ARCHIVE_OK ||
           status == ARCHIVE_WARN) {
        const auto name = entryName(entry);
        if (!name) return {};
        listing += name->toUtf8();
        listing += '\n';
    }
    if (status != ARCHIVE_EOF) return {};
    return parseListing(listing);
}

std::optional<QByteArray> readMember(const QString& archivePath, const QString& member, qint64 cap)
{
    ArchivePtr a = openZip(archivePath);
    if (!a) return std::nullopt;
    archive_entry* entry = nullptr;
    int status = ARCHIVE_OK;
    while ((status = archive_read_next_header(a.get(), &entry)) == ARCHIVE_OK || status == ARCHIVE_WARN) {
        const auto name = entryName(entry);
        if (!name || *name != member) continue;
        if (archive_entry_filetype(entry) != AE_IFREG) return std::nullopt;
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > cap) return std::nullopt;
        QByteArray data;
        char buffer[64 * 1024];
        for (;;) {
            const la_ssize_t n = archive_read_data(a.get(), buffer, sizeof buffer);
            if (n < 0) return std::nullopt;
            if (n == 0) break;
            // The stored size may lie: the cap holds for what is actually inflated.
            if (data.size() + n > cap) return std::nullopt;
            data.append(buffer, static_cast<qsizetype>(n));
        }
        return data;
    }
    return std::nullopt;
}

}  // namespace ZipArchive
