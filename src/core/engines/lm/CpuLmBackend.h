#pragma once

#include "engines/LmBackend.h"

#include <QtGlobal>

#include <atomic>
#include <memory>
#include <optional>

class LmThreadPool;
namespace LmKernels {
struct Table;
}

// The runtime that runs downloaded models on the processor: it reads a model folder (weights
// mapped, never copied; configuration, tokenizer and chat template checked before use) and
// generates on a worker per conversation, its products split over all cores.
class CpuLmBackend : public LmBackend {
public:
    struct Options {
        int threads = 0;                      // 0: one per processor
        std::optional<quint64> seed;          // none: every conversation draws its own
        const LmKernels::Table* kernels = nullptr;  // none: the fastest the processor runs
    };

    CpuLmBackend();
    explicit CpuLmBackend(Options options);
    ~CpuLmBackend() override;

    QCoro::Task<std::shared_ptr<LmModel>> load(QString folder) override;
    std::shared_ptr<LmSession> newSession(std::shared_ptr<LmModel> model, QString instructions,
                                          LmGenerationParameters parameters) override;

    // Prompt tokens run through this backend's models so far (an opening taken from the cache
    // is not run again).
    qint64 promptTokensRun() const { return m_promptTokens->load(); }

private:
    Options m_options;
    std::shared_ptr<LmThreadPool> m_pool;  // made on the first load
    std::shared_ptr<std::atomic<qint64>> m_promptTokens;
};
