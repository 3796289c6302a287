#pragma once

#include "assistant/RankedHit.h"
#include "assistant/SimilarityScores.h"
#include "foundation/CancelToken.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>
#include <QVector>

#include <atomic>
#include <optional>

class QThreadPool;

// Retrieval by meaning: every entry's embedding is kept in the workspace's cache, the question is
// embedded by the engine of the stored choice, entries are scored by cosine similarity, and the
// scores are blended into the lexical hits.
namespace SemanticRetriever {

// Set once embeddings fail (a failed or empty question embedding, a failed batch, a batch of the
// wrong size); nothing clears it while the application runs. A stop is no failure.
inline std::atomic<bool> disabledForSession{false};

using Scores = SimilarityScores;

// Embeds the question, brings the cache up to date (at most 240 missing entries, in batches of
// 32, one call after the other) and gives the similarity of every entry that has an embedding.
// Nothing when embeddings are unavailable or the question was stopped: `cancel` is checked
// before each call, and a call that ends after a stop ends scoring without switching anything
// off. Never throws. Start it on the main thread: the engine calls are made there, and the
// file, the walk and the similarities run on a pool in between.
QCoro::Task<std::optional<Scores>> scores(QString question, QList<WorkplaceMemory::Entry> entries, QString root,
                                          CancelToken cancel = CancelToken::none());
// The same with the question's vector already known (a non-empty, finite one).
QCoro::Task<std::optional<Scores>> scores(QVector<float> questionVector, QList<WorkplaceMemory::Entry> entries,
                                          QString root, CancelToken cancel = CancelToken::none());

// The lexical scores normalised by the best one (when above 1), plus 0.9 × the similarity; up to
// five entries found only by meaning (similarity 0.42 or more) rescued at 0.9 × similarity;
// below 0.12 dropped; at most 8. When nothing is left, the lexical hits unchanged.
// `semantic` must have been computed for `entries`.
QList<PlivetSkills::RankedHit> blend(const QList<PlivetSkills::RankedHit>& lexical,
                                     const QList<WorkplaceMemory::Entry>& entries, const Scores& semantic);

// The threads similarities are computed on (the benchmark sets their number).
QThreadPool& scoringPool();

}  // namespace SemanticRetriever
