#pragma once

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>

class CancelTokenState : public QObject {
    Q_OBJECT
public:
    std::atomic<bool> cancelled{false};
Q_SIGNALS:
    void cancelRequested();
};

// A shared flag an owner sets to stop work it started. Copies share the state. Work checks it at
// every await and hands it to network replies and processes, which it aborts.
class CancelToken {
public:
    CancelToken();

    void cancel() const;
    bool isCancelled() const { return m_state->cancelled.load(); }
    // Throws CancelledError once cancelled.
    void throwIfCancelled() const;
    // Runs `fn` in `context`'s thread when cancelled (at once, queued, if it already is).
    // The connection ends with `context`.
    void onCancel(QObject* context, std::function<void()> fn) const;
    // A token nobody cancels, for callers that do not need one.
    static const CancelToken& none();

private:
    std::shared_ptr<CancelTokenState> m_state;
};
