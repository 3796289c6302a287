/*
 * Loads model folders off the calling thread and opens conversations on the loaded models. The
 * first load makes one thread pool; it and the prompt-token counter made with the backend go to
 * each model, so the models share both. newSession gives null for a model that is not a
 * CpuLmModel.
 */
#include "engines/lm/CpuLmBackend.h"

#include "engines/lm/CpuLmModel.h"
#include "engines/lm/CpuLmSession.h"
#include "engines/lm/LmKernels.h"
#include "engines/lm/LmThreadPool.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <random>

CpuLmBackend::CpuLmBackend() : CpuLmBackend(Options{}) {}

CpuLmBackend::CpuLmBackend(Options options)
    : m_options(options), m_promptTokens(std::make_shared<std::atomic<qint64>>(0))
{
}

CpuLmBackend::~CpuLmBackend() = default;

QCoro::Task<std::shared_ptr<LmModel>> CpuLmBackend::load(QString folder)
{
    if (!m_pool) m_pool = std::make_shared<LmThreadPool>(m_options.threads);
    // The failure travels as a value: QtConcurrent would pass on an exception not derived from
    // QException as QUnhandledException, and its type would be lost.
    struct Loaded {
        std::shared_ptr<CpuLmModel> model;
        std::exception_ptr error;
    };
    const LmKernels::Table& kernels = m_options.kernels ? *m_options.kernels : LmKernels::best();
    QFuture<Loaded> loading = QtConcurrent::run([folder, pool = m_pool, &kernels, counter = m_promptTokens] {
        Loaded out;
        try {
            out.model = CpuLmModel::load(folder, pool, kernels, counter);
        } catch (...) {
            out.error = std::current_exception();
        }
        return out;
    });
    const Loaded loaded = co_await loading;
    if (loaded.error) std::rethrow_exception(loaded.error);
    co_return loaded.model;
}

std::shared_ptr<LmSession> CpuLmBackend::newSession(std::shared_ptr<LmModel> model, QString instructions,
                                                    LmGenerationParameters parameters)
{
    auto cpu = std::dynamic_pointer_cast<CpuLmModel>(model);
    if (!cpu) return nullptr;
    // A seed set in the options goes to each session alike.
    const quint64 seed = m_options.seed ? *m_options.seed : std::random_device()();
    return std::make_shared<CpuLmSession>(std::move(cpu), std::move(instructions), parameters, seed);
}
