#include "foundation/ParallelFor.h"

#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(ParallelFor, RunsEveryIndexOnceEvenFromAFullPool)
{
    for (int threads : {1, 4}) {
        QThreadPool pool;
        pool.setMaxThreadCount(threads);
        std::vector<std::atomic<int>> runs(1000);
        std::atomic<bool> finished{false};
        // Called from the pool's own thread, nested once more: with a single thread nothing is
        // free, and the caller does all of it.
        pool.start([&] {
            parallelFor(pool, 10, [&](qsizetype outer) {
                parallelFor(pool, 100, [&](qsizetype inner) { ++runs[size_t(outer * 100 + inner)]; });
            });
            finished = true;
        });
        ASSERT_TRUE(pool.waitForDone(30000)) << threads;
        EXPECT_TRUE(finished);
        for (const auto& r : runs) EXPECT_EQ(r.load(), 1);
    }
    int none = 0;
    parallelFor(*QThreadPool::globalInstance(), 0, [&](qsizetype) { ++none; });
    EXPECT_EQ(none, 0);
}

// A pool busy when the work starts still lends its thread once that frees up.
TEST(ParallelFor, AThreadThatFreesUpJoinsTheWork)
{
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    std::atomic<bool> release{false};
    pool.start([&] {
        while (!release) std::this_thread::yield();
    });
    std::mutex lock;
    std::set<std::thread::id> threads;
    parallelFor(pool, 100, [&](qsizetype) {
        release = true;
        {
            std::lock_guard guard(lock);
            threads.insert(std::this_thread::get_id());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    EXPECT_EQ(threads.size(), 2u);
    pool.waitForDone();
}

}  // namespace
