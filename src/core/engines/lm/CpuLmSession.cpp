/*
 * Turns a prompt into a streamed reply, one model step at a time. stream lays out the turn's
 * tokens, has the worker run them through State::prompt, then alternates between handing a piece
 * to the sink and running State::next. It awaits each step before touching the State again, so the
 * State needs no lock, and the busy flag keeps a second reply from starting in between. The cache,
 * history and pending token carry over to the next turn.
 */
#include "engines/lm/CpuLmSession.h"

#include "engines/lm/BpeTokenizer.h"
#include "engines/lm/CpuLmModel.h"
#include "engines/lm/LmError.h"
#include "engines/lm/LmSampler.h"
#include "engines/lm/LmTransformer.h"
#include "engines/lm/LmWorker.h"
#include "engines/lm/TokenTextDecoder.h"

#include <QCoro/QCoroFuture>

#include <optional>

struct CpuLmSession::State {
    State(std::shared_ptr<CpuLmModel> m, QString i, const LmGenerationParameters& p, quint64 seed)
        : model(std::move(m)), instructions(std::move(i)), parameters(p), cache(model->transformer().newCache()),
          scratch(model->transformer()), sampler(p, seed)
    {
    }

    // Runs the turn's tokens (after the cached opening when it matches) and picks the first
    // token of the reply.
    int prompt(const std::vector<int>& turn, size_t openingLength)
    {
        // With an opening of 20 tokens and a user part of 12, a cache hit leaves 12 tokens to run;
        // a miss runs all 32 and then stores the first 20 for later sessions. The cache must be
        // empty because the stored one replaces it whole.
        size_t from = 0;
        if (openingLength > 0 && cache.length() == 0) {
            const std::vector<int> opening(turn.begin(), turn.begin() + qsizetype(openingLength));
            if (auto cached = model->cachedOpening(opening)) {
                cache = std::move(*cached);
                from = openingLength;
            }
        }
        const LmTransformer& t = model->transformer();
        const std::vector<float>& scores = t.prefill(turn.data() + from, static_cast<int>(turn.size() - from), cache, scratch);
        model->countPromptTokens(static_cast<int>(turn.size() - from));
        if (from == 0 && openingLength > 0) {
            const std::vector<int> opening(turn.begin(), turn.begin() + qsizetype(openingLength));
            model->storeOpening(opening, cache.prefix(static_cast<int>(openingLength)));
        }
        // The sampler is given the prompt as well as the reply so far.
        history.insert(history.end(), turn.begin(), turn.end());
        return sampler.next(scores, history);
    }

    // Runs the token picked last and picks the one after it.
    int next(int token)
    {
        const std::vector<float>& scores = model->transformer().decode(token, cache, scratch);
        history.push_back(token);
        return sampler.next(scores, history);
    }

    std::shared_ptr<CpuLmModel> model;
    QString instructions;
    LmGenerationParameters parameters;
    LmKvCache cache;
    LmTransformer::Scratch scratch;
    LmSampler sampler;
    std::vector<int> history;    // every token the cache holds, in order
    std::optional<int> pending;  // picked but not run: the reply was cut short after it
    bool replied = false;        // a reply was begun, so the next turn first closes it
    bool busy = false;
};

CpuLmSession::CpuLmSession(std::shared_ptr<CpuLmModel> model, QString instructions, LmGenerationParameters parameters,
                           quint64 seed)
    : m_state(std::make_shared<State>(std::move(model), std::move(instructions), parameters, seed)),
      m_worker(std::make_unique<LmWorker>())
{
}

CpuLmSession::~CpuLmSession() = default;

QCoro::Task<int> CpuLmSession::onWorker(std::function<int(State&)> step)
{
    struct Result {
        int token = -1;
        std::exception_ptr error;
    };
    auto result = std::make_shared<Result>();
    // The step holds its own references to the State and the result, so neither depends on the
    // session or the waiting coroutine staying alive.
    QFuture<void> done = m_worker->run([state = m_state, result, step = std::move(step)] {
        try {
            result->token = step(*state);
        } catch (const std::bad_alloc&) {
            result->error = std::make_exception_ptr(LmError(QStringLiteral("not enough memory for the generation")));
        } catch (...) {
            result->error = std::current_exception();
        }
    });
    co_await done;
    if (result->error) std::rethrow_exception(result->error);
    co_return result->token;
}

QCoro::Task<void> CpuLmSession::stream(QString prompt, PieceSink onPiece)
{
    const std::shared_ptr<State> state = m_state;
    if (state->busy) throw LmError(QStringLiteral("the conversation is still answering"));
    state->busy = true;
    // Clears busy on each way out, a throw included. It is made only after the busy test, so a
    // refused second call leaves the running reply's flag set.
    struct Release {
        State* s;
        ~Release() { s->busy = false; }
    } release{state.get()};

    const LmChatFormat& chat = state->model->chat();
    std::vector<int> turn;
    size_t openingLength = 0;
    if (state->history.empty()) {
        turn = chat.opening(state->instructions);
        openingLength = turn.size();
    } else {
        // After a reply cut short at token B, the next turn is B, the closing tokens and the user
        // part, since B was picked but never run. After a stop token nothing is pending, and the
        // closing tokens stand in for it.
        if (state->pending) turn.push_back(*state->pending);
        if (state->replied) {
            const std::vector<int> close = chat.endOfReply();
            turn.insert(turn.end(), close.begin(), close.end());
        }
    }
    const std::vector<int> user = chat.userTurn(prompt);
    turn.insert(turn.end(), user.begin(), user.end());
    const int context = state->model->contextLength();
    const qsizetype needed = state->cache.length() + qsizetype(turn.size());
    // Equality is refused as well, because the reply needs a position: with a context of 4096 and
    // 4000 cached, a turn of 96 fails and one of 95 passes.
    if (needed >= context)
        throw LmError::localized(QStringLiteral("settings.mlx.promptTooLong"), {QString::number(needed), QString::number(context)});

    // Named steps: GCC 12 destroys a temporary inside a co_await expression twice.
    std::function<int(State&)> step = [turn, openingLength](State& s) { return s.prompt(turn, openingLength); };
    int token = co_await onWorker(step);
    state->pending.reset();
    state->replied = true;

    TokenTextDecoder decoder(state->model->tokenizer());
    int generated = 0;
    bool stopped = false;
    while (!state->model->isStop(token)) {
        ++generated;
        state->pending = token;
        const QString piece = decoder.push(token);
        if (!co_await onPiece(piece)) {
            stopped = true;
            break;
        }
        // The limit is tested after the piece went out, so with maxTokens 3 the third token is
        // delivered but not run and stays pending.
        if (generated >= state->parameters.maxTokens || state->cache.length() >= context) break;
        step = [token](State& s) { return s.next(token); };
        token = co_await onWorker(step);
        state->pending.reset();
    }
    // A sink that declined a piece is not called again.
    if (!stopped) {
        const QString rest = decoder.finish();
        if (!rest.isEmpty()) co_await onPiece(rest);
    }
}

QCoro::Task<QString> CpuLmSession::respond(QString prompt)
{
    QString reply;
    // The sink writes to this frame's reply by reference, which holds because stream is awaited to
    // its end.
    PieceSink gather = [&reply](QString piece) -> QCoro::Task<bool> {
        reply += piece;
        co_return true;
    };
    co_await stream(prompt, gather);
    co_return reply;
}
