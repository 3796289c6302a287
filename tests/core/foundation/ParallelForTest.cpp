#include "foundation/ParallelFor.h"

#include <QThreadPool>

#include <atomic>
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

}  // namespace
