#pragma once

#include "foundation/SecretStore.h"

#include <QHash>

#include <mutex>

// Secrets held in memory only, for tests. `failWrites` imitates a desktop without a secret service.
class MemorySecretStore : public SecretStore {
public:
    std::optional<QString> read(const QString& name, QString* error = nullptr) override;
    bool write(const QString& name, const QString& secret, QString* error = nullptr) override;
    bool remove(const QString& name, QString* error = nullptr) override;

    void setFailWrites(bool fail) { m_failWrites = fail; }
    QHash<QString, QString> items() const;

private:
    mutable std::mutex m_mutex;
    QHash<QString, QString> m_items;
    bool m_failWrites = false;
};
