/*
 * Keeps secrets in a hash guarded by a mutex, so tests can store, read back and inspect them
 * without a desktop service.
 */
#include "MemorySecretStore.h"

std::optional<QString> MemorySecretStore::read(const QString& name, QString*)
{
    std::lock_guard lock(m_mutex);
    auto it = m_items.constFind(name);
    if (it == m_items.constEnd()) return std::nullopt;
    return *it;
}

bool MemorySecretStore::write(const QString& name, const QString& secret, QString* error)
{
    // A refused write leaves the hash untouched, so an earlier secret stays readable.
    if (m_failWrites) {
        if (error) *error = QStringLiteral("No secret service is available to store the key.");
        return false;
    }
    std::lock_guard lock(m_mutex);
    m_items.insert(name, secret);
    return true;
}

bool MemorySecretStore::remove(const QString& name, QString*)
{
    std::lock_guard lock(m_mutex);
    // Removing an unknown name also succeeds.
    m_items.remove(name);
    return true;
}

QHash<QString, QString> MemorySecretStore::items() const
{
    std::lock_guard lock(m_mutex);
    return m_items;
}
