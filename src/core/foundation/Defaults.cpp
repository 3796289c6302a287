/*
 * Holds the settings as one JSON object in memory, loaded whole from its file and written back
 * whole after a change. The typed getters read through value(), which takes the lock, and treat a
 * value of another type as absent. The setters end in setValue or remove, which change and persist
 * under the mutex and emit the signal once it is released. A file that cannot be parsed leaves the
 * store empty until the next write moves it aside.
 */
#include "foundation/Defaults.h"

#include "foundation/AtomicFile.h"
#include "foundation/FileDamage.h"
#include "foundation/Json.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <memory>

namespace {
std::unique_ptr<Defaults>& sharedSlot()
{
    static std::unique_ptr<Defaults> slot;
    return slot;
}
std::mutex& sharedMutex()
{
    static std::mutex m;
    return m;
}
}  // namespace

Defaults::Defaults(QString filePath, QObject* parent) : QObject(parent), m_path(std::move(filePath)) { reload(); }

QString Defaults::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Plivet/defaults.json");
}

Defaults& Defaults::shared()
{
    std::lock_guard lock(sharedMutex());
    auto& slot = sharedSlot();
    if (!slot) slot = std::make_unique<Defaults>(defaultPath());
    return *slot;
}

void Defaults::resetShared()
{
    std::lock_guard lock(sharedMutex());
    // This destroys the previous store, so a reference obtained from shared() before the call must
    // not be used after it.
    sharedSlot() = std::make_unique<Defaults>(defaultPath());
}

void Defaults::reload()
{
    {
        std::lock_guard lock(m_mutex);
        // Emptied before the file is looked for: a missing file then means an empty store, not the
        // old values and not damage.
        m_values = {};
        m_unreadable = false;
        if (!QFileInfo::exists(m_path)) return;
        const auto bytes = AtomicFile::read(m_path, 64ll * 1024 * 1024);
        const auto object = bytes ? Json::parseObject(*bytes) : std::nullopt;
        if (object) {
            m_values = *object;
            return;
        }
        m_unreadable = true;
    }
    // Every setting starts from its default now, the first-run guide among them: the user hears
    // why, and the file is kept (see persistLocked).
    FileDamageReports::shared().report({QStringLiteral("settings.unreadableFile"), {QDir::toNativeSeparators(m_path)}});
}

bool Defaults::contains(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    return m_values.contains(key);
}

QJsonValue Defaults::value(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    return m_values.value(key);
}

std::optional<bool> Defaults::boolean(const QString& key) const
{
    const QJsonValue v = value(key);
    if (!v.isBool()) return std::nullopt;
    return v.toBool();
}

std::optional<QString> Defaults::string(const QString& key) const
{
    const QJsonValue v = value(key);
    if (!v.isString()) return std::nullopt;
    return v.toString();
}

std::optional<QStringList> Defaults::stringList(const QString& key) const { return Json::stringList(value(key)); }

std::optional<qint64> Defaults::integer(const QString& key) const { return Json::integer(value(key)); }

std::optional<double> Defaults::number(const QString& key) const
{
    const QJsonValue v = value(key);
    if (!v.isDouble()) return std::nullopt;
    return v.toDouble();
}

std::optional<QByteArray> Defaults::data(const QString& key) const
{
    const QJsonValue v = value(key);
    if (!v.isString()) return std::nullopt;
    // Strict decoding: text with a character outside the alphabet gives nullopt, not the bytes
    // that could be salvaged.
    auto decoded = QByteArray::fromBase64Encoding(v.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return *decoded;
}

QStringList Defaults::keys() const
{
    std::lock_guard lock(m_mutex);
    return m_values.keys();
}

void Defaults::setStringList(const QString& key, const QStringList& v)
{
    setValue(key, QJsonArray::fromStringList(v));
}

void Defaults::setValue(const QString& key, const QJsonValue& value)
{
    // Undefined means absent, so it takes the removal path, which neither writes nor signals when
    // the key was not there.
    if (value.isUndefined()) {
        remove(key);
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_values.insert(key, value);
        persistLocked();
    }
    // Emitted outside the lock: the mutex is not recursive, and a directly connected slot that
    // reads the store would otherwise deadlock.
    Q_EMIT changed(key);
}

void Defaults::remove(const QString& key)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_values.contains(key)) return;
        m_values.remove(key);
        persistLocked();
    }
    Q_EMIT changed(key);
}

QString Defaults::lastError() const
{
    std::lock_guard lock(m_mutex);
    return m_lastError;
}

// The caller holds m_mutex. The damaged file is moved before the write that would replace it, and
// the flag is cleared so that later writes make no further backups.
void Defaults::persistLocked()
{
    if (m_unreadable) {
        AtomicFile::moveAside(m_path);
        m_unreadable = false;
    }
    m_lastError.clear();
    const QByteArray bytes = Json::write(Json::fromQt(m_values), Json::Format::Pretty, Json::Keys::Sorted);
    // A failed write leaves its reason in m_lastError, while the new value stays in memory.
    AtomicFile::write(m_path, bytes, &m_lastError);
}
