#include "foundation/ParallelFor.h"

#include "foundation/Shortcuts.h"

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

struct Work {
    qsizetype count = 0;
    std::function<void(qsizetype)> body;
    std::atomic<qsizetype> next{0};
    std::atomic<qsizetype> done{0};
    std::mutex lock;
    std::condition_variable finished;

    void drain()
    {
        for (;;) {
            const qsizetype i = next.fetch_add(1);
            if (i >= count) return;
            body(i);
            if (done.fetch_add(1) + 1 == count) {
                std::lock_guard guard(lock);
                finished.notify_all();
            }
        }
    }
};

}  // namespace

void parallelFor(QThreadPool& pool, qsizetype count, const std::function<void(qsizetype)>& body)
{
    if (count <= 0) return;
    auto work = std::make_shared<Work>();
    work->count = count;
    work->body = body;
    // Helpers start where a thread is free at once; the rest are queued, so that a thread that
    // frees up while the work lasts joins it (a pool busy at the call otherwise stays a thread
    // short to the end). One that starts late finds nothing left and never touches the caller's
    // data.
    const qsizetype helpers = std::min<qsizetype>(count - 1, pool.maxThreadCount());
    qsizetype h = 0;
    while (h < helpers && pool.tryStart([work] { work->drain(); })) ++h;
    for (; h < helpers; ++h) pool.start([work] { work->drain(); });
    work->drain();
    std::unique_lock guard(work->lock);
    work->finished.wait(guard, [&] { return work->done.load() == count; });
}

void forEachIndependent(qsizetype count, const std::function<void(qsizetype)>& body)
{
    if (Shortcuts::on(Shortcuts::pool)) {
        parallelFor(*QThreadPool::globalInstance(), count, body);
        return;
    }
    for (qsizetype i = 0; i < count; ++i) body(i);
}
