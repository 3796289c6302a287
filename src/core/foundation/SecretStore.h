#pragma once

#include <QString>

#include <memory>
#include <optional>

// Where API keys live. Never a plain-text file: without a working backend a save fails and says so.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // nullopt when there is no item; on a backend failure also nullopt with `error` filled.
    virtual std::optional<QString> read(const QString& name, QString* error = nullptr) = 0;
    virtual bool write(const QString& name, const QString& secret, QString* error = nullptr) = 0;
    // Removing a missing item succeeds.
    virtual bool remove(const QString& name, QString* error = nullptr) = 0;

    // The system's secret service unless a test replaced it.
    static SecretStore& shared();
    static void setShared(std::unique_ptr<SecretStore> store);
};

// The desktop's Secret Service (over D-Bus, through QtKeychain), items under the service "Plivet".
class KeychainSecretStore : public SecretStore {
public:
    explicit KeychainSecretStore(QString service = QStringLiteral("Plivet"), int timeoutMs = 15000);
    std::optional<QString> read(const QString& name, QString* error = nullptr) override;
    bool write(const QString& name, const QString& secret, QString* error = nullptr) override;
    bool remove(const QString& name, QString* error = nullptr) override;

private:
    QString m_service;
    int m_timeoutMs;
};
