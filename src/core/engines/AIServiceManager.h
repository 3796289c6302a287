#pragma once

#include "engines/AIServiceProtocol.h"
#include "engines/CloudAPIProvider.h"
#include "engines/LocalInferenceProvider.h"

#include <QObject>
#include <QString>

// The one switch between the two engines. It holds the user's stored engine choice
// ("aiEngineType") and hands each conversation-free job to the engine that choice names at the
// moment of the call: exactly "local" is the local engine, anything else the cloud provider.
// Nothing is cached, retried or switched after a failure. Lives on the main thread.
class AIServiceManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString engineTypeRaw READ engineTypeRaw WRITE setEngineTypeRaw NOTIFY engineTypeRawChanged)
public:
    static AIServiceManager& shared();

    // The stored choice as stored; "cloud" when absent. Read from the settings at every call,
    // so a value written under the key by anyone counts from the next read.
    QString engineTypeRaw() const;
    // Stores the choice as given (not validated: it is interpreted at each read).
    void setEngineTypeRaw(const QString& raw);

    // The engine the stored choice names now.
    AIServiceProtocol& current();
    LocalInferenceProvider& localEngine() { return m_local; }
    CloudAPIProvider& cloudEngine() { return m_cloud; }

    // The chosen engine's operation of the same name: its result and its failures, unchanged.
    QCoro::Task<QStringList> extractTags(QString filePath);
    QCoro::Task<QVector<float>> generateEmbedding(QString text);
    QCoro::Task<QList<QVector<float>>> generateEmbeddings(QStringList texts);

    // Whether the local server's model list answers with a success status, whatever the engine
    // choice. False without any request when the local-only guard refuses the local settings.
    QCoro::Task<bool> probeEmbedRuntime();

Q_SIGNALS:
    void engineTypeRawChanged();

private:
    explicit AIServiceManager(QObject* parent = nullptr);

    LocalInferenceProvider m_local;
    CloudAPIProvider m_cloud;
};
