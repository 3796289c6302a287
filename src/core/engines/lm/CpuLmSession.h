#pragma once

#include "engines/LmGenerationParameters.h"
#include "engines/LmSession.h"

#include <QtGlobal>

#include <functional>
#include <memory>

class CpuLmModel;
class LmWorker;

// A conversation with a CpuLmModel. The model runs on the session's own worker thread, one step
// at a time: the prompt, then each generated token after the previous piece has been taken.
// A reply ends at a stop token, at the parameters' token limit or at the model's context length.
class CpuLmSession : public LmSession {
public:
    CpuLmSession(std::shared_ptr<CpuLmModel> model, QString instructions, LmGenerationParameters parameters, quint64 seed);
    ~CpuLmSession() override;

    QCoro::Task<void> stream(QString prompt, PieceSink onPiece) override;
    QCoro::Task<QString> respond(QString prompt) override;

private:
    struct State;
    // Runs `step` on the worker; gives the token it picked or throws its failure.
    QCoro::Task<int> onWorker(std::function<int(State&)> step);

    std::shared_ptr<State> m_state;
    std::unique_ptr<LmWorker> m_worker;
};
