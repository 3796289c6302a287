/*
 * Runs queued jobs in order on one detached thread. The thread and the LmWorker share the queue,
 * so it outlives whichever goes first.
 */
#include "engines/lm/LmWorker.h"

#include <QPromise>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

struct LmWorker::Queue {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool closed = false;
};

LmWorker::LmWorker() : m_queue(std::make_shared<Queue>())
{
    std::thread([queue = m_queue] {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(queue->lock);
                queue->wake.wait(lock, [&] { return queue->closed || !queue->jobs.empty(); });
                // Closing alone does not end the thread: with two jobs still queued, both run
                // before it returns.
                if (queue->jobs.empty()) return;
                job = std::move(queue->jobs.front());
                queue->jobs.pop_front();
            }
            // Run outside the lock, so a long job holds up neither run() nor the destructor.
            job();
        }
    }).detach();
}

LmWorker::~LmWorker()
{
    std::lock_guard lock(m_queue->lock);
    m_queue->closed = true;
    m_queue->wake.notify_all();
}

QFuture<void> LmWorker::run(std::function<void()> job)
{
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    std::lock_guard lock(m_queue->lock);
    // std::function needs a copyable callable and QPromise only moves, hence the shared pointer.
    m_queue->jobs.push_back([promise, job = std::move(job)]() mutable {
        job();
        job = nullptr;  // what the job holds goes before anyone hears it is done
        promise->finish();
    });
    m_queue->wake.notify_all();
    return future;
}
