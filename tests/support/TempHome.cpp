/*
 * Redirects the process to a temporary home by changing its environment variables, and puts the
 * old values back on destruction. The constructor saves the variables first, then overwrites them,
 * and only then renews the shared settings and secret store. The environment belongs to the whole
 * process, so lifetimes of two objects should nest, not overlap.
 */
#include "TempHome.h"

#include "foundation/Defaults.h"
#include "MemorySecretStore.h"

#include <QDir>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <cstdlib>

namespace {
const char* const kVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                                  "XDG_DOCUMENTS_DIR"};
}

TempHome::TempHome()
{
    for (const char* name : kVariables) {
        const char* value = std::getenv(name);
        // An unset variable is kept as nullopt, distinct from one set to an empty value, so the
        // destructor knows whether to unset or restore it.
        m_saved.insert(name, value ? std::optional<QByteArray>(QByteArray(value)) : std::nullopt);
    }
    const QByteArray home = m_dir.path().toUtf8();
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/.config");
    qputenv("XDG_DATA_HOME", home + "/.local/share");
    qputenv("XDG_CACHE_HOME", home + "/.cache");
    qputenv("XDG_STATE_HOME", home + "/.local/state");
    qputenv("XDG_DOCUMENTS_DIR", home + "/Documents");
    QDir().mkpath(m_dir.path() + QStringLiteral("/Documents"));
    QStandardPaths::setTestModeEnabled(true);
    Defaults::resetShared();
    SecretStore::setShared(std::make_unique<MemorySecretStore>());
}

TempHome::~TempHome()
{
    for (auto it = m_saved.begin(); it != m_saved.end(); ++it) {
        if (it.value())
            qputenv(it.key().constData(), *it.value());
        else
            qunsetenv(it.key().constData());
    }
    // Comes after the restore, so the shared settings are not reset while the variables still name
    // the temporary folder.
    Defaults::resetShared();
}

QProcessEnvironment TempHome::childEnvironment(const QString& home)
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("HOME"), home);
    e.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    e.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    e.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    e.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
    return e;
}
