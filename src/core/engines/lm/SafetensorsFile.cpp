#include "engines/lm/SafetensorsFile.h"

#include "engines/lm/LmError.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <cmath>
#include <cstring>

#include <sys/mman.h>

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
        // Generating a token reads every weight: where the system can, it maps the file in 2 MiB
        // pages, so the processor looks up one page where it would look up 512.
        // Only a hint; nothing changes where it cannot.
        madvise(file->m_map, size_t(size), MADV_HUGEPAGE);
        const quint64 headerBytes = qFromLittleEndian<quint64>(file->m_map);
        if (headerBytes > static_cast<quint64>(qMin(size - 8, kMaxHeaderBytes)))
            fail(QStringLiteral("a header of %1 bytes does not fit the file").arg(headerBytes));
        file->m_dataOffset = 8 + static_cast<qint64>(headerBytes);
        file->m_header = parseHeader(
            QByteArrayView(reinterpret_cast<const char*>(file->m_map) + 8, static_cast<qsizetype>(headerBytes)),
            size - file->m_dataOffset);
    } catch (const LmError& e) {
        throw LmError(name + QStringLiteral(": ") + e.detail());
    }
    return file;
}

SafetensorsFile::~SafetensorsFile()
{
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
    t.data = m_map + m_dataOffset + entry.begin;
    t.bytes = entry.end - entry.begin;
    return t;
}
