/*
 * Reads a catalog from JSON and writes it back in a fixed layout with sorted keys. Reading tries
 * the quick parser first and falls back to a general one, which goes through Reader and refuses
 * the whole catalog at the first record it cannot accept. Writing goes either through the toJson()
 * tree or through streamed(), which puts the same text straight into bytes; a member added to
 * CatalogFile therefore has to be added to recordFromJson, toJson and writeRecord alike.
 */
#include "vault/VaultCatalog.h"

#include "foundation/Json.h"
#include "foundation/JsonPrettyWriter.h"
#include "foundation/ParallelFor.h"
#include "foundation/Shortcuts.h"
#include "foundation/Text.h"
#include "vault/CatalogParser.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QThreadPool>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

// A present, non-null member must have the expected type; absent or null reads as absent. Each
// member is looked up once.
struct Reader {
    // Held by reference, so the object must outlive the reader.
    const QJsonObject& o;
    // Goes from true to false and not back, so a run of reads can be checked once at its end. An
    // absent member leaves it alone; one of the wrong type clears it.
    bool ok = true;

    std::optional<QJsonValue> member(const QString& key) const
    {
        const auto it = o.constFind(key);
        if (it == o.constEnd() || it->isNull()) return std::nullopt;
        return *it;
    }

    bool present(const QString& key) const { return member(key).has_value(); }

    std::optional<QString> string(const QString& key)
    {
        const std::optional<QJsonValue> v = member(key);
        if (!v) return std::nullopt;
        if (!v->isString()) {
            ok = false;
            return std::nullopt;
        }
        return v->toString();
    }

    std::optional<qint64> integer(const QString& key)
    {
        const std::optional<QJsonValue> v = member(key);
        if (!v) return std::nullopt;
        const std::optional<qint64> n = Json::integer(*v);
        if (!n) ok = false;
        return n;
    }

    std::optional<QStringList> strings(const QString& key)
    {
        const std::optional<QJsonValue> v = member(key);
        if (!v) return std::nullopt;
        const std::optional<QStringList> list = Json::stringList(*v);
        if (!list) ok = false;
        return list;
    }

    std::optional<QMap<QString, QString>> stringMap(const QString& key)
    {
        const std::optional<QJsonValue> v = member(key);
        if (!v) return std::nullopt;
        if (!v->isObject()) {
            ok = false;
            return std::nullopt;
        }
        QMap<QString, QString> out;
        const QJsonObject obj = v->toObject();
        // One value that is not a string spoils the whole map; no partial map is returned.
        for (auto it = obj.constBegin(); it != obj.constEnd(); ++it) {
            if (!it->isString()) {
                ok = false;
                return std::nullopt;
            }
            out.insert(it.key(), it->toString());
        }
        return out;
    }
};

std::optional<CatalogFile> recordFromJson(const QJsonValue& value)
{
    if (!value.isObject()) return std::nullopt;
    const QJsonObject o = value.toObject();
    Reader r{o};
    CatalogFile f;
    const std::optional<qint64> id = r.integer(QStringLiteral("id"));
    const std::optional<QString> filename = r.string(QStringLiteral("filename"));
    // These two are required: absent, null or of the wrong type, either one refuses the record.
    if (!id || !filename) return std::nullopt;
    f.id = *id;
    f.filename = *filename;
    f.filePath = r.string(QStringLiteral("file_path"));
    f.path = r.string(QStringLiteral("path"));
    f.tags = r.strings(QStringLiteral("tags"));
    f.fileHash = r.string(QStringLiteral("file_hash"));
    f.markdownPath = r.string(QStringLiteral("markdown_path"));
    f.originalPath = r.string(QStringLiteral("original_path"));
    f.byteSize = r.integer(QStringLiteral("byte_size"));
    f.width = r.integer(QStringLiteral("width"));
    f.height = r.integer(QStringLiteral("height"));
    f.tagLanguages = r.stringMap(QStringLiteral("tag_languages"));
    // The other members may be absent, but one present with the wrong type refuses the record
    // instead of being dropped unnoticed.
    if (!r.ok) return std::nullopt;
    return f;
}

}  // namespace

Json::Value CatalogFile::toJson() const
{
    Json::Object o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("filename"), filename);
    // An unset member is left out, not written as null, while an empty string or list that is set
    // is written.
    if (filePath) o.insert(QStringLiteral("file_path"), *filePath);
    if (path) o.insert(QStringLiteral("path"), *path);
    if (tags) o.insert(QStringLiteral("tags"), *tags);
    if (fileHash) o.insert(QStringLiteral("file_hash"), *fileHash);
    if (markdownPath) o.insert(QStringLiteral("markdown_path"), *markdownPath);
    if (originalPath) o.insert(QStringLiteral("original_path"), *originalPath);
    if (byteSize) o.insert(QStringLiteral("byte_size"), *byteSize);
    if (width) o.insert(QStringLiteral("width"), *width);
    if (height) o.insert(QStringLiteral("height"), *height);
    if (tagLanguages) {
        Json::Object langs;
        for (auto it = tagLanguages->constBegin(); it != tagLanguages->constEnd(); ++it) langs.insert(it.key(), it.value());
        o.insert(QStringLiteral("tag_languages"), std::move(langs));
    }
    return o;
}

qint64 VaultCatalog::nextFreeId() const
{
    // The stored counter is only a lower bound, and never below 1: with nextFileId 5 and records 3
    // and 9 the result is 10.
    qint64 next = std::max<qint64>(nextFileId, 1);
    for (const CatalogFile& f : files) {
        // An id at the very top of the range cannot be followed; stay there rather than wrap.
        const qint64 after = f.id == std::numeric_limits<qint64>::max() ? f.id : f.id + 1;
        next = std::max(next, after);
    }
    return next;
}

Json::Value VaultCatalog::toJson() const
{
    Json::Array records;
    records.reserve(files.size());
    for (const CatalogFile& f : files) records.push_back(f.toJson());
    // Member by member: a brace list would copy every record.
    Json::Object out;
    out.insert(QStringLiteral("version"), version);
    out.insert(QStringLiteral("nextFileId"), nextFileId);
    out.insert(QStringLiteral("files"), std::move(records));
    return out;
}

namespace {

// One record of the catalog, where it sits: inside the catalog and its "files".
void writeRecord(Json::PrettyWriter& w, const CatalogFile& f)
{
    const auto text = [&w](const char* key, const std::optional<QString>& value) {
        if (!value) return;
        w.key(QLatin1String(key));
        w.value(*value);
    };
    const auto number = [&w](const char* key, const std::optional<qint64>& value) {
        if (!value) return;
        w.key(QLatin1String(key));
        w.value(*value);
    };
    // The members are written in sorted key order by hand, as the writer is given them one by one.
    // A new member must go in at its sorted place; "file_path" precedes "filename" because the
    // underscore sorts before "n".
    w.beginObject();
    number("byte_size", f.byteSize);
    text("file_hash", f.fileHash);
    text("file_path", f.filePath);
    text("filename", f.filename);
    number("height", f.height);
    number("id", f.id);
    text("markdown_path", f.markdownPath);
    text("original_path", f.originalPath);
    text("path", f.path);
    if (f.tagLanguages) {
        w.key(QStringLiteral("tag_languages"));
        w.beginObject();
        // The map's own order goes by UTF-16 units, which puts a character beyond the basic plane
        // (its first unit lies in D800 to DBFF) before U+FF0C. By code point it comes after, hence
        // the second sort.
        QStringList keys = f.tagLanguages->keys();
        std::sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) { return Text::compareCodePoints(a, b) < 0; });
        for (const QString& k : std::as_const(keys)) {
            w.key(k);
            w.value(f.tagLanguages->value(k));
        }
        w.endObject();
    }
    if (f.tags) {
        w.key(QStringLiteral("tags"));
        w.beginArray();
        for (const QString& t : *f.tags) w.value(t);
        w.endArray();
    }
    number("width", f.width);
    w.endObject();
}

// As Json::write gives toJson() with keys sorted, written straight into the bytes. The records of
// a large catalog are encoded apart, side by side on the pool, and placed in their order.
QByteArray streamed(const VaultCatalog& c)
{
    // A record encoded on its own starts at the depth it will have in the catalog, two levels
    // down, so that its bytes can be placed as they are.
    constexpr int kRecordDepth = 2;
    constexpr qsizetype kChunk = 64;
    // Chunks encoded side by side before they are placed: enough to keep the pool busy, few
    // enough that the records' bytes are not held twice over.
    constexpr qsizetype kChunksAtOnce = 64;
    // Rounded up, so the last chunk may be short: 130 records make 3 chunks of 64, 64 and 2.
    const qsizetype chunks = (c.files.size() + kChunk - 1) / kChunk;
    // A single chunk would gain nothing from the pool and is written directly.
    const bool apart = Shortcuts::on(Shortcuts::catalogApart) && Shortcuts::on(Shortcuts::pool) && chunks > 1;
    Json::PrettyWriter w;
    w.reserve(c.files.size() * 512 + 256);
    w.beginObject();
    w.key(QStringLiteral("files"));
    w.beginArray();
    if (apart) {
        std::vector<std::vector<QByteArray>> made;
        for (qsizetype first = 0; first < chunks; first += kChunksAtOnce) {
            const qsizetype count = std::min(kChunksAtOnce, chunks - first);
            // Gives each chunk of this round an empty list before the work starts. A task fills
            // only its own element and the outer vector is not resized meanwhile, so no lock is
            // needed.
            made.assign(static_cast<std::size_t>(count), {});
            parallelFor(*QThreadPool::globalInstance(), count, [&](qsizetype k) {
                std::vector<QByteArray>& records = made[static_cast<std::size_t>(k)];
                // `k` counts within the round: in the second round (`first` 64), `k` 2 is chunk 66
                // and begins at record 4224.
                const qsizetype begin = (first + k) * kChunk;
                const qsizetype end = std::min(c.files.size(), begin + kChunk);
                records.reserve(static_cast<std::size_t>(end - begin));
                for (qsizetype i = begin; i < end; ++i) {
                    Json::PrettyWriter one(kRecordDepth);
                    writeRecord(one, c.files.at(i));
                    records.push_back(one.take());
                }
            });
            // Chunks are placed by index, whichever was finished first, so the records keep the
            // order of `files`.
            for (const std::vector<QByteArray>& records : made)
                for (const QByteArray& record : records) w.encoded(record);
            // The whole text, told from its first records, is made room for once.
            if (first == 0) w.reserve(w.size() / count * chunks * 103 / 100 + 256);
        }
    } else {
        for (const CatalogFile& f : c.files) writeRecord(w, f);
    }
    w.endArray();
    // "files", "nextFileId" and "version" are in sorted order too, which is why the records come
    // first.
    w.key(QStringLiteral("nextFileId"));
    w.value(c.nextFileId);
    w.key(QStringLiteral("version"));
    w.value(c.version);
    w.endObject();
    return w.take();
}

}  // namespace

QByteArray VaultCatalog::encoded() const
{
    // The shortcut may change only the speed: both ways have to give the same bytes.
    if (Shortcuts::on(Shortcuts::streamedIndex)) return streamed(*this);
    return Json::write(toJson(), Json::Format::Pretty, Json::Keys::Sorted);
}

std::optional<VaultCatalog> VaultCatalog::fromJson(const QByteArray& bytes)
{
    // No result from the quick parser is not yet a refusal; the general reader below then decides.
    if (Shortcuts::on(Shortcuts::catalogReader))
        if (std::optional<VaultCatalog> quick = CatalogParser::parse(bytes)) return quick;
    const std::optional<QJsonObject> root = Json::parseObject(bytes);
    if (!root) return std::nullopt;
    Reader r{*root};
    VaultCatalog c;
    // An absent or null number becomes 1. One of the wrong type also yields 1 here, but clears
    // `ok` and the catalog is refused below.
    c.version = r.integer(QStringLiteral("version")).value_or(1);
    c.nextFileId = r.integer(QStringLiteral("nextFileId")).value_or(1);
    if (!r.ok) return std::nullopt;
    // Absent or null "files" gives a catalog without records; anything else that is not an array
    // refuses it.
    if (r.present(QStringLiteral("files"))) {
        const QJsonValue files = root->value(QStringLiteral("files"));
        if (!files.isArray()) return std::nullopt;
        for (const QJsonValue& v : files.toArray()) {
            std::optional<CatalogFile> f = recordFromJson(v);
            // One bad record refuses the whole catalog, so a caller never gets a list with records
            // silently missing.
            if (!f) return std::nullopt;
            c.files.append(std::move(*f));
        }
    }
    return c;
}
