#include "store/RefreshGate.h"

#include <QCoro/QCoroFuture>

#include <QFuture>
#include <QPromise>

struct RefreshGate::State {
    bool alive = true;
    bool closed = false;
    // Finished when the refreshes end.
    std::shared_ptr<QPromise<void>> opened;
    // The turn of the last arrival, finished once it has passed.
    QFuture<void> tail;
};

namespace {

// Lets the next arrival through however a turn ends.
struct Turn {
    std::shared_ptr<QPromise<void>> promise;
    ~Turn() { promise->finish(); }
};

}  // namespace

RefreshGate::RefreshGate() : m_state(std::make_shared<State>()) {}

RefreshGate::~RefreshGate()
{
    m_state->alive = false;
    if (m_state->opened) m_state->opened->finish();
}

void RefreshGate::close()
{
    if (m_state->closed) return;
    m_state->closed = true;
    m_state->opened = std::make_shared<QPromise<void>>();
    m_state->opened->start();
}

void RefreshGate::open()
{
    if (!m_state->closed) return;
    m_state->closed = false;
    std::exchange(m_state->opened, nullptr)->finish();
}

bool RefreshGate::isClosed() const { return m_state->closed; }

bool RefreshGate::mustWait() const { return m_state->closed || !m_state->tail.isFinished(); }

QCoro::Task<> RefreshGate::pass()
{
    if (!mustWait()) co_return;
    // The state outlives the gate while anyone waits on it.
    const std::shared_ptr<State> state = m_state;
    const QFuture<void> previous = state->tail;
    auto mine = std::make_shared<QPromise<void>>();
    mine->start();
    state->tail = mine->future();
    const Turn turn{mine};

    if (!previous.isFinished()) {
        QFuture<void> waiting = previous;
        co_await waiting;
    }
    // A refresh may have begun between the previous arrival's turn and this one.
    while (state->alive && state->closed) {
        QFuture<void> opening = state->opened->future();
        co_await opening;
    }
}
