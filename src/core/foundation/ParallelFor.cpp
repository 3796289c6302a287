#include "foundation/ParallelFor.h"

#include "foundation/Shortcuts.h"

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace {

// glibc grows a thread's heap a page or so at a time, and each growth is an mprotect that takes
// the process's memory map for writing, stalling every other thread's page faults meanwhile:
// with all cores building records at once, much of their time went to waiting on one another
// there. A heap keeps its grown protection when it is trimmed, so each thread that takes work
// grows its heap once, by one large step, before its first item. Nothing is touched, so nothing
// becomes resident. The first block of that size is mapped on its own and, freed, raises the
// size glibc maps on its own above it (as any large block freed does), so the next comes from
// the thread's heap.
void growHeapOnce()
{
    thread_local bool grown = false;
    if (grown) return;
    grown = true;
    constexpr std::size_t kStep = 16u << 20;
    for (int i = 0; i < 2; ++i) {
        // Through a volatile: the compiler would otherwise drop a block freed unused.
        void* volatile block = std::malloc(kStep);
        std::free(block);
    }
}

struct Work {
    qsizetype count = 0;
    std::function<void(qsizetype)> body;
    std::atomic<qsizetype> next{0};
    std::atomic<qsizetype> done{0};
    std::mutex lock;
    std::condition_variable finished;

    void drain()
    {
        growHeapOnce();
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
