#pragma once

#include "engines/AIEngineType.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

// The conversation-free jobs both engines offer. Implementations keep no state beyond their
// kind: every call reads the current settings when it starts.
class AIServiceProtocol {
public:
    virtual ~AIServiceProtocol() = default;

    virtual AIEngineType kind() const = 0;
    // The tags of one file (an absolute path).
    virtual QCoro::Task<QStringList> extractTags(QString filePath) = 0;
    virtual QCoro::Task<QVector<float>> generateEmbedding(QString text) = 0;
    // Meant to be one vector per text, in order.
    virtual QCoro::Task<QList<QVector<float>>> generateEmbeddings(QStringList texts) = 0;
};
