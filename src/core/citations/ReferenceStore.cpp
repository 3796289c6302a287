/*
 * Serves lookups from an in-memory map and writes the whole map back after a change. The public
 * operations take the lock, then call loadIfNeeded, then touch the cache; save and forget end in
 * persist. The two private helpers take no lock themselves, and the mutex is not recursive, so
 * they must run with it already held. Loading uses the lenient read, while persist tests the old
 * file with the strict decode, and that difference is what shows when entries would be lost.
 */
#include "citations/ReferenceStore.h"

#include "foundation/AtomicFile.h"
#include "foundation/FileDamage.h"
#include "foundation/WorkspaceGate.h"
#include "tagging/WorkspaceStoreFile.h"
#include "vault/VaultFile.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>

namespace {

// An optional sign, then one or more decimal digits, within the range of the id type.
std::optional<qint64> parseId(const QString& name)
{
    qsizetype i = 0;
    if (!name.isEmpty() && (name[0] == u'+' || name[0] == u'-')) i = 1;
    // True for an empty name and for a lone sign, neither of which holds a digit.
    if (i == name.size()) return std::nullopt;
    for (qsizetype k = i; k < name.size(); ++k) {
        if (name[k] < u'0' || name[k] > u'9') return std::nullopt;
    }
    bool ok = false;
    // The digit loop cannot see overflow, so the conversion decides: "+7" gives 7, "-7" gives -7,
    // and "9223372036854775808", one past the largest id, gives none.
    const qint64 id = QStringView(name).mid(name[0] == u'+' ? 1 : 0).toLongLong(&ok);
    if (!ok) return std::nullopt;
    return id;
}

}  // namespace

ReferenceStore& ReferenceStore::shared()
{
    static ReferenceStore store;
    return store;
}

QString ReferenceStore::filePath(const QString& workspaceRoot)
{
    return QDir(workspaceRoot).filePath(QStringLiteral("workplace/references.json"));
}

std::optional<std::map<qint64, Reference>> ReferenceStore::decode(const QByteArray& bytes)
{
    auto reading = read(bytes);
    if (!reading || reading->unreadable > 0) return std::nullopt;
    return std::move(reading->references);
}

std::optional<ReferenceStore::Reading> ReferenceStore::read(const QByteArray& bytes)
{
    const auto object = Json::parseObject(bytes);
    if (!object) return std::nullopt;
    Reading reading;
    for (auto it = object->constBegin(); it != object->constEnd(); ++it) {
        const auto id = parseId(it.key());
        // Skipped before counting, so a foreign member name never makes a file count as damaged.
        if (!id) continue;
        ++reading.total;
        if (auto reference = Reference::fromJson(it.value()))
            reading.references[*id] = std::move(*reference);
        else
            ++reading.unreadable;
    }
    return reading;
}

QByteArray ReferenceStore::encode(const std::map<qint64, Reference>& references)
{
    Json::Object object;
    for (const auto& [id, reference] : references) object.insert(QString::number(id), reference.toJson());
    return Json::write(Json::Value(std::move(object)), Json::Format::Compact);
}

std::optional<Reference> ReferenceStore::reference(const VaultFile& file, const QString& workspaceRoot)
{
    const std::lock_guard lock(m_mutex);
    loadIfNeeded(workspaceRoot);
    const auto it = m_cache.find(file.id);
    if (it == m_cache.end()) return std::nullopt;
    return it->second;
}

void ReferenceStore::save(const Reference& reference, qint64 fileID, const QString& workspaceRoot)
{
    const std::lock_guard lock(m_mutex);
    loadIfNeeded(workspaceRoot);
    m_cache[fileID] = reference;
    persist();
}

void ReferenceStore::forget(qint64 fileID, const QString& workspaceRoot)
{
    const std::lock_guard lock(m_mutex);
    loadIfNeeded(workspaceRoot);
    m_cache.erase(fileID);
    persist();
}

void ReferenceStore::loadIfNeeded(const QString& root)
{
    if (m_loadedRoot == root) return;
    // Recorded before the read, so a missing or damaged file is tried and reported once per root,
    // not on each call.
    m_loadedRoot = root;
    m_cache.clear();
    const QString file = filePath(root);
    const auto bytes = AtomicFile::read(file);
    auto reading = bytes ? read(*bytes) : std::nullopt;
    const QString shown = QDir::toNativeSeparators(file);
    if (!reading) {
        // A workspace without the file is the ordinary empty case and stays silent; a file that
        // exists but gave no reading is reported.
        if (QFileInfo::exists(file))
            FileDamageReports::shared().report({QStringLiteral("cite.unreadableFile"), {shown}});
        return;
    }
    m_cache = std::move(reading->references);
    if (reading->unreadable > 0)
        FileDamageReports::shared().report({QStringLiteral("cite.unreadablePart"),
                                            {shown, QString::number(reading->unreadable), QString::number(reading->total)}});
}

void ReferenceStore::persist()
{
    // persist relies on loadIfNeeded having set the root. With the gate closed the change lives on
    // in the cache alone.
    if (!m_loadedRoot || !WorkspaceGate::shared().mayWrite(*m_loadedRoot)) return;
    // The saved references that did not decode are not in the cache: writing the cache over them
    // would lose them, so a file that does not decode whole goes aside first.
    WorkspaceStoreFile::writeKeepingUnreadable(filePath(*m_loadedRoot), encode(m_cache),
                                               [](const QByteArray& b) { return decode(b).has_value(); });
}
