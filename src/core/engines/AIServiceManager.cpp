/*
 * Passes tagging and embedding requests to the local or the cloud service, whichever the stored
 * choice names. The choice is read again for each request, so a new setting takes effect with the
 * next one. The runtime probe ignores the choice and asks the local server.
 */
#include "engines/AIServiceManager.h"

#include "engines/AIEngineType.h"
#include "foundation/Defaults.h"

#include <QCoreApplication>

AIServiceManager::AIServiceManager(QObject* parent) : QObject(parent) {}

AIServiceManager& AIServiceManager::shared()
{
    // Never released; it belongs to the main thread even when a worker asks first.
    static AIServiceManager* manager = [] {
        auto* m = new AIServiceManager;
        if (QCoreApplication* app = QCoreApplication::instance()) m->moveToThread(app->thread());
        return m;
    }();
    return *manager;
}

QString AIServiceManager::engineTypeRaw() const { return AIEngineTypes::storedChoiceRaw(); }

void AIServiceManager::setEngineTypeRaw(const QString& raw)
{
    const QString before = engineTypeRaw();
    // An absent key reads as "cloud", so choosing cloud for the first time is still written, but
    // without a signal because the visible value stays the same.
    if (before == raw && Defaults::shared().contains(AIEngineTypes::choiceKey())) return;
    AIEngineTypes::setStoredChoiceRaw(raw);
    if (before != raw) Q_EMIT engineTypeRawChanged();
}

AIServiceProtocol& AIServiceManager::current()
{
    if (AIEngineTypes::interpret(engineTypeRaw()) == AIEngineType::local) return m_local;
    return m_cloud;
}

QCoro::Task<QStringList> AIServiceManager::extractTags(QString filePath)
{
    // The service is chosen once, before the wait; changing the setting meanwhile does not move a
    // running request.
    co_return co_await current().extractTags(std::move(filePath));
}

QCoro::Task<QVector<float>> AIServiceManager::generateEmbedding(QString text)
{
    co_return co_await current().generateEmbedding(std::move(text));
}

QCoro::Task<QList<QVector<float>>> AIServiceManager::generateEmbeddings(QStringList texts)
{
    co_return co_await current().generateEmbeddings(std::move(texts));
}

QCoro::Task<bool> AIServiceManager::probeEmbedRuntime() { co_return co_await LocalInferenceProvider::serverAnswers(); }
