#include "engines/lm/SafetensorsFile.h"

#include "engines/lm/LmError.h"

#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// Headers of real models are far smaller; the cap keeps a hostile one from taking memory.
constexpr qint64 kMaxHeaderBytes = 100 * 1024 * 1024;
constexpr double kMaxExactInteger = 9007199254740992.0;  // 2^53

struct DTypeInfo {
    const char* name;
    int size;
    LmDType dtype;
};

constexpr DTypeInfo kDTypes[] = {
    {"BF16", 2, LmDType::bf16},   {"F16", 2, LmDType::f16},      {"F32", 4, LmDType::f32},
    {"U32", 4, LmDType::u32},     {"F64", 8, LmDType::other},    {"I64", 8, LmDType::other},
    {"U64", 8, LmDType::other},   {"I32", 4, LmDType::other},    {"I16", 2, LmDType::other},
    {"U16", 2, LmDType::other},   {"I8", 1, LmDType::other},     {"U8", 1, LmDType::other},
    {"BOOL", 1, LmDType::other},  {"F8_E4M3", 1, LmDType::other}, {"F8_E5M2", 1, LmDType::other},
};

const DTypeInfo* dtypeInfo(const QString& name)
{
    for (const DTypeInfo& info : kDTypes)
        if (name == QLatin1String(info.name)) return &info;
    return nullptr;
}

bool toCount(const QJsonValue& v, qint64* out)
{
    if (!v.isDouble()) return false;
    const double d = v.toDouble();
    if (!(d >= 0) || d > kMaxExactInteger || std::floor(d) != d) return false;
    *out = static_cast<qint64>(d);
    return true;
}

[[noreturn]] void fail(const QString& what) { throw LmError(what); }

}  // namespace

QString LmTensor::shapeText() const
{
    QStringList dims;
    for (qint64 d : shape) dims.append(QString::number(d));
    return QLatin1Char('[') + dims.join(QStringLiteral(", ")) + QLatin1Char(']');
}

SafetensorsFile::Header SafetensorsFile::parseHeader(QByteArrayView json, qint64 dataBytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toByteArray(), &error);
    if (!doc.isObject()) fail(QStringLiteral("the header is not a JSON object"));
    Header header;
    const QJsonObject root = doc.object();
    for (auto it = root.begin(); it != root.end(); ++it) {
        const QString name = it.key();
        if (name == QLatin1String("__metadata__")) continue;
        const QString where = QStringLiteral("tensor \"%1\": ").arg(name);
        if (name.isEmpty()) fail(QStringLiteral("a tensor without a name"));
        if (!it.value().isObject()) fail(where + QStringLiteral("not an object"));
        const QJsonObject t = it.value().toObject();

        Entry entry;
        entry.dtypeName = t.value(QLatin1String("dtype")).toString();
        const DTypeInfo* info = dtypeInfo(entry.dtypeName);
        if (!info) fail(where + QStringLiteral("unknown dtype \"%1\"").arg(entry.dtypeName));
        entry.dtype = info->dtype;

        const QJsonValue shape = t.value(QLatin1String("shape"));
        if (!shape.isArray()) fail(where + QStringLiteral("no shape"));
        qint64 elements = 1;
        for (const QJsonValue& d : shape.toArray()) {
            qint64 dim = 0;
            if (!toCount(d, &dim)) fail(where + QStringLiteral("a dimension is not a count"));
            entry.shape.push_back(dim);
            if (__builtin_mul_overflow(elements, dim, &elements)) fail(where + QStringLiteral("the shape is too large"));
        }
        qint64 bytes = 0;
        if (__builtin_mul_overflow(elements, static_cast<qint64>(info->size), &bytes))
            fail(where + QStringLiteral("the shape is too large"));

        const QJsonArray offsets = t.value(QLatin1String("data_offsets")).toArray();
        if (offsets.size() != 2 || !toCount(offsets[0], &entry.begin) || !toCount(offsets[1], &entry.end))
            fail(where + QStringLiteral("no data offsets"));
        if (entry.begin > entry.end || entry.end > dataBytes)
            fail(where + QStringLiteral("bytes %1 to %2 lie outside the %3 bytes of data")
                             .arg(entry.begin)
                             .arg(entry.end)
                             .arg(dataBytes));
        if (entry.end - entry.begin != bytes)
            fail(where + QStringLiteral("%1 bytes for a %2 tensor of %3 elements")
                             .arg(entry.end - entry.begin)
                             .arg(entry.dtypeName)
                             .arg(elements));
        header.insert(name, std::move(entry));
    }
    return header;
}

std::unique_ptr<SafetensorsFile> SafetensorsFile::open(const QString& path)
{
    std::unique_ptr<SafetensorsFile> file(new SafetensorsFile);
    const QString name = QFileInfo(path).fileName();
    try {
        file->m_file.setFileName(path);
        if (!file->m_file.open(QIODevice::ReadOnly)) fail(QStringLiteral("cannot be opened"));
        const qint64 size = file->m_file.size();
        if (size < 8) fail(QStringLiteral("shorter than its header"));
        file->m_map = file->m_file.map(0, size);
        if (!file->m_map) fail(QStringLiteral("cannot be mapped"));
        const quint64 headerBytes = qFromLittleEndian<quint64>(file->m_map);
        if (headerBytes > static_cast<quint64>(qMin(size - 8, kMaxHeaderBytes)))
            fail(QStringLiteral("a header of %1 bytes does not fit the file").arg(headerBytes));
        file->m_dataOffset = 8 + static_cast<qint64>(headerBytes);
        file->m_header = parseHeader(
            QByteArrayView(reinterpret_cast<const char*>(file->m_map) + 8, static_cast<qsizetype>(headerBytes)),
            size - file->m_dataOffset);
        file->copyToHugePages();
    } catch (const LmError& e) {
        throw LmError(name + QStringLiteral(": ") + e.detail());
    }
    return file;
}

// Generating a token reads every weight once. In 2 MiB pages the processor looks up one page
// where it would look up 512, and its own prefetching runs on across what would be 4 KiB page
// ends. The system maps a file's cached pages that way only where it happens to hold them in
// such runs, so the tensors are copied into memory asked for in 2 MiB pages, each from a 64-byte
// boundary: rows of whole cache lines are then read a line at a time, not straddling two. Where
// that memory is not to be had, or the tensors claim more bytes than the file holds (ranges that
// overlap), they are read from the mapping.
void SafetensorsFile::copyToHugePages()
{
    constexpr qint64 kHuge = qint64(2) << 20, kLine = 64;
    QHash<QString, qint64> placed;
    qint64 total = 0;
    for (auto it = m_header.begin(); it != m_header.end(); ++it) {
        placed.insert(it.key(), total);
        total += (it->end - it->begin + kLine - 1) / kLine * kLine;
    }
    if (total > m_file.size() + kLine * m_header.size()) return;
    const size_t room = size_t((std::max<qint64>(total, 1) + kHuge - 1) / kHuge * kHuge);
    void* mapped = mmap(nullptr, room + size_t(kHuge), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED) return;
    // Whole 2 MiB pages from an aligned start; the rest of the mapping goes back.
    uchar* const start = static_cast<uchar*>(mapped);
    uchar* const end = start + room + size_t(kHuge);
    uchar* const copy = reinterpret_cast<uchar*>((reinterpret_cast<quintptr>(start) + kHuge - 1) / kHuge * kHuge);
    if (copy > start) munmap(start, size_t(copy - start));
    if (copy + room < end) munmap(copy + room, size_t(end - (copy + room)));
    madvise(copy, room, MADV_HUGEPAGE);
    // Read straight from the file: through the mapping, each few pages would cost a fault.
    const int fd = m_file.handle();
    for (auto it = m_header.begin(); it != m_header.end(); ++it) {
        uchar* to = copy + placed.value(it.key());
        qint64 at = m_dataOffset + it->begin;
        const qint64 last = m_dataOffset + it->end;
        while (at < last) {
            const ssize_t got = pread(fd, to, size_t(last - at), at);
            if (got <= 0) break;
            to += got;
            at += got;
        }
        if (at < last) std::memcpy(to, m_map + at, size_t(last - at));
    }
    mprotect(copy, room, PROT_READ);
    // The file stays mapped beside the copy while this lives: that costs only addresses (the
    // system may drop its cached pages), and the process's maps go on naming the files a loaded
    // model holds.
    m_copy = copy;
    m_copyBytes = room;
    m_placed = std::move(placed);
}

SafetensorsFile::~SafetensorsFile()
{
    if (m_copy) munmap(m_copy, m_copyBytes);
    if (m_map) m_file.unmap(m_map);
}

QString SafetensorsFile::fileName() const { return QFileInfo(m_file.fileName()).fileName(); }

LmTensor SafetensorsFile::tensor(const QString& name, const Entry& entry) const
{
    LmTensor t;
    t.name = name;
    t.dtype = entry.dtype;
    t.dtypeName = entry.dtypeName;
    t.shape = entry.shape;
    t.data = m_copy ? m_copy + m_placed.value(name) : m_map + m_dataOffset + entry.begin;
    t.bytes = entry.end - entry.begin;
    return t;
}
