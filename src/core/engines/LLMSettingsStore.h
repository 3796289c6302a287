#pragma once

#include "engines/LLMSettings.h"
#include "l10n/AppLanguage.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QString>

// The process-wide engine settings: loaded once from the settings store and the secret store,
// published on the main thread, persisted only by save(). API keys never go to the settings
// file; they live in the secret store under "plivet.llm.apiKey" (the active key) and
// "plivet.llm.apiKey.<preset id>" (the last key used with each vendor).
class LLMSettingsStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(LLMSettings settings READ settings WRITE setSettings NOTIFY settingsChanged)
public:
    // Loads from Defaults::shared() and SecretStore::shared().
    explicit LLMSettingsStore(QObject* parent = nullptr);

    static LLMSettingsStore& shared();
    // Loads the shared store again (tests point the settings and secrets elsewhere).
    static void resetShared();

    LLMSettings settings() const { return m_settings; }
    // Publishes only; nothing is persisted.
    void setSettings(const LLMSettings& settings);

    // Publishes and persists. A placeholder key is published as "" and never stored, so it
    // never replaces a stored key. False, with a readable `error` in `lang`, when the secret
    // store refused the key (the other settings are saved all the same).
    bool save(const LLMSettings& settings, QString* error = nullptr, AppLanguage lang = AppLanguage::en);
    // Saves the cloud half of `settings` with the current local half.
    bool saveCloudConfig(const LLMSettings& settings, QString* error = nullptr, AppLanguage lang = AppLanguage::en);

    // The stored key of a vendor, trimmed; "" when absent or a placeholder.
    QString key(const QString& providerId) const;
    // Stores the trimmed key for a vendor unless it is a placeholder. False, with `error`, when
    // the secret store refused it.
    bool stash(const QString& key, const QString& providerId, QString* error = nullptr,
               AppLanguage lang = AppLanguage::en);

    // Chooses the local runtime once per installation (LLMSettingsStoreRuntimeDefault.cpp): when
    // no runtime is stored, "openai" if the local server answers (the local-only guard passes and
    // its model list answers the probe), else "mlx", saved with the other settings as they are
    // then. A stored runtime, whatever its value, is left alone. Call it on the shared store.
    QCoro::Task<void> ensureRuntimeDefault();

    static QString activeKeyItem();                          // "plivet.llm.apiKey"
    static QString providerKeyItem(const QString& presetId);  // "plivet.llm.apiKey.<id>"

Q_SIGNALS:
    void settingsChanged();

private:
    static LLMSettings load();
    static QString readKey(const QString& item);

    LLMSettings m_settings;
};
