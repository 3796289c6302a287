#pragma once

#include "engines/LmModel.h"
#include "engines/lm/LmChatFormat.h"
#include "engines/lm/LmKvCache.h"

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class BpeTokenizer;
class LmThreadPool;
class LmTransformer;
class LmWeights;
namespace LmKernels {
struct Table;
}

// A model folder loaded for the CPU runtime: mapped weights, configuration, tokenizer, chat
// form and stop tokens, and the key-value cache of the last conversation opening (the system
// message) run through it, so a repeated system text is not run again.
class CpuLmModel : public LmModel {
public:
    // Reads `folder`; nothing in it is run. Throws LmError saying what is wrong.
    static std::shared_ptr<CpuLmModel> load(const QString& folder, std::shared_ptr<LmThreadPool> pool,
                                            const LmKernels::Table& kernels,
                                            std::shared_ptr<std::atomic<qint64>> promptTokenCount);
    ~CpuLmModel() override;

    const LmTransformer& transformer() const { return *m_transformer; }
    const std::shared_ptr<const BpeTokenizer>& tokenizer() const { return m_tokenizer; }
    const LmChatFormat& chat() const { return *m_chat; }
    bool isStop(int token) const;
    int contextLength() const;

    // The cache of `opening` when it was the last opening stored.
    std::optional<LmKvCache> cachedOpening(const std::vector<int>& opening) const;
    void storeOpening(std::vector<int> opening, LmKvCache cache);
    // Counts prompt tokens run through the model (shared by a backend's models).
    void countPromptTokens(int count) { m_promptTokenCount->fetch_add(count); }

private:
    CpuLmModel() = default;

    std::unique_ptr<LmWeights> m_weights;
    std::unique_ptr<LmTransformer> m_transformer;
    std::shared_ptr<const BpeTokenizer> m_tokenizer;
    std::optional<LmChatFormat> m_chat;
    std::vector<int> m_stops;
    std::shared_ptr<std::atomic<qint64>> m_promptTokenCount;

    mutable std::mutex m_openingLock;
    std::vector<int> m_opening;
    std::optional<LmKvCache> m_openingCache;
};
