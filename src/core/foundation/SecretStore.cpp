/*
 * Keeps named secrets in the desktop keychain behind one process-wide store, built on first use.
 * Each read, write or removal sets up a keychain job on its own stack and hands it to runJob,
 * which turns the asynchronous call into a blocking one with a time limit. A missing entry passes
 * there as success, and the read tells it apart afterwards.
 */
#include "foundation/SecretStore.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <mutex>

namespace {
std::mutex& sharedMutex()
{
    static std::mutex m;
    return m;
}
std::unique_ptr<SecretStore>& sharedSlot()
{
    static std::unique_ptr<SecretStore> slot;
    return slot;
}

// Runs a keychain job to its end. Secret Service calls are asynchronous; callers of the store
// expect an answer, so we wait in a local loop that does not deliver user input meanwhile.
bool runJob(QKeychain::Job& job, int timeoutMs, QString* error)
{
    // The job lives on the caller's stack, so it must not delete itself when it finishes.
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job.start();
    // A job that finished inside start() has already called quit(), which does nothing to a loop
    // not yet running; entering the loop then would wait out the whole timeout.
    if (!finished) loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!finished) {
        if (error) *error = QStringLiteral("The secret service did not answer.");
        return false;
    }
    if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound) {
        if (error) *error = job.errorString();
        return false;
    }
    return true;
}
}  // namespace

SecretStore& SecretStore::shared()
{
    std::lock_guard lock(sharedMutex());
    auto& slot = sharedSlot();
    if (!slot) slot = std::make_unique<KeychainSecretStore>();
    return *slot;
}

// Destroys the former store, so no reference from shared() may still be in use; after a null one,
// shared() builds a keychain store again.
void SecretStore::setShared(std::unique_ptr<SecretStore> store)
{
    std::lock_guard lock(sharedMutex());
    sharedSlot() = std::move(store);
}

KeychainSecretStore::KeychainSecretStore(QString service, int timeoutMs) : m_service(std::move(service)), m_timeoutMs(timeoutMs) {}

std::optional<QString> KeychainSecretStore::read(const QString& name, QString* error)
{
    QKeychain::ReadPasswordJob job(m_service);
    job.setKey(name);
    if (!runJob(job, m_timeoutMs, error)) return std::nullopt;
    if (job.error() == QKeychain::EntryNotFound) return std::nullopt;
    return job.textData();
}

bool KeychainSecretStore::write(const QString& name, const QString& secret, QString* error)
{
    QKeychain::WritePasswordJob job(m_service);
    job.setKey(name);
    job.setTextData(secret);
    if (!runJob(job, m_timeoutMs, error)) return false;
    return true;
}

bool KeychainSecretStore::remove(const QString& name, QString* error)
{
    QKeychain::DeletePasswordJob job(m_service);
    job.setKey(name);
    return runJob(job, m_timeoutMs, error);
}
