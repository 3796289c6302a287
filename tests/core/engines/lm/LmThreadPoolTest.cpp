#include "engines/lm/LmThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

// Runs follow each other with no pause and alternate between few and many blocks, each job a
// temporary gone when its run returns: a worker still claiming in an earlier run must neither
// run a block of the next one nor call a job that is gone. More workers than processors, so
// workers are preempted in the middle of a claim.
TEST(LmThreadPool, EveryBlockOfEveryRunRunsOnceAndOnlyInItsRun)
{
    LmThreadPool pool(int(std::thread::hardware_concurrency()) * 2 + 2);
    for (int round = 0; round < 4000; ++round) {
        const int blocks = round % 2 ? 3 : 61;
        auto counts = std::make_unique<std::vector<std::atomic<int>>>(size_t(blocks));
        std::atomic<int> outside{0};
        pool.run(blocks, [&, mine = counts.get()](int block, int worker) {
            if (block < 0 || block >= blocks || worker < 0 || worker >= pool.threadCount())
                outside.fetch_add(1);
            else
                (*mine)[size_t(block)].fetch_add(1);
        });
        ASSERT_EQ(outside.load(), 0) << "round " << round;
        for (int b = 0; b < blocks; ++b) ASSERT_EQ((*counts)[size_t(b)].load(), 1) << "round " << round << " block " << b;
    }
}
