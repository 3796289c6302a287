#pragma once

#include "engines/AIServiceProtocol.h"

// The cloud engine of the conversation-free jobs: embeddings from the configured
// OpenAI-compatible endpoint's "/embeddings" with the cloud chat model, and tags of a file from
// the assistant's model classification of the tagger's extracted text. Stateless: every call
// reads LLMSettingsStore::shared() when it starts. Runs on the main thread.
//
// Failures: LLMError::notConfigured before anything else when the cloud settings are incomplete,
// LLMError::badURL, LLMError::insecureKeyTransport (a key would travel in clear text to a host
// that is not local), LLMError::http for a status outside 2xx (the whole body as its detail);
// transport errors (NetworkError) and replies of another shape (DecodingError) unchanged.
class CloudAPIProvider : public AIServiceProtocol {
public:
    AIEngineType kind() const override { return AIEngineType::cloud; }

    // The display tags of the classification of the file's extracted text (no local tags, no
    // file language), in reply order.
    QCoro::Task<QStringList> extractTags(QString filePath) override;
    // The first vector of the reply, or an empty one when it holds none (30 s).
    QCoro::Task<QVector<float>> generateEmbedding(QString text) override;
    // One request with every text (60 s, also for none); a reply with another number of vectors
    // is asked again text by text. Exactly one vector per text, in order.
    QCoro::Task<QList<QVector<float>>> generateEmbeddings(QStringList texts) override;
};
