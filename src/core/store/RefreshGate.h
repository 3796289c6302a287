#pragma once

#include <QCoro/QCoroTask>

#include <memory>

// Holds back the store's writers (ingests, archive registrations, tag edits, model results)
// while a refresh runs, and lets them through one by one in the order they arrived once no
// refresh runs. Main thread only.
class RefreshGate {
public:
    RefreshGate();
    ~RefreshGate();
    RefreshGate(const RefreshGate&) = delete;
    RefreshGate& operator=(const RefreshGate&) = delete;

    // A refresh began; the refreshes have ended.
    void close();
    void open();
    bool isClosed() const;
    // Whether one arriving now has to wait: a refresh runs, or earlier arrivals still wait.
    bool mustWait() const;

    // Returns when it is the caller's turn, at once when nothing is to be waited for. Returns as
    // well when the gate goes away, so the caller checks that its owner still exists.
    QCoro::Task<> pass();

private:
    struct State;
    std::shared_ptr<State> m_state;
};
