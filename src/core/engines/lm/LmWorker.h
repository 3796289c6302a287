#pragma once

#include <QFuture>

#include <functional>
#include <memory>

// A thread of its own that runs jobs one after another. Dropping it never waits: a job under
// way finishes on its thread, which then ends.
class LmWorker {
public:
    LmWorker();
    ~LmWorker();
    LmWorker(const LmWorker&) = delete;
    LmWorker& operator=(const LmWorker&) = delete;

    // Runs `job` after the jobs before it; the future ends when it has. `job` must not throw.
    QFuture<void> run(std::function<void()> job);

private:
    struct Queue;
    std::shared_ptr<Queue> m_queue;
};
