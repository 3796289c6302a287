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

// Runs on fewer threads than the pool has, the count changing from run to run: the workers left
// out run none of their blocks, and each block still runs once.
TEST(LmThreadPool, ARunOnFewerThreadsLeavesTheOtherWorkersOut)
{
    const int most = int(std::thread::hardware_concurrency()) + 2;
    LmThreadPool pool(most);
    for (int round = 0; round < 3000; ++round) {
        const int threads = 1 + (round * 5) % most;
        const int blocks = 1 + (round * 11) % 50;
        std::vector<std::atomic<int>> counts(static_cast<size_t>(blocks));
        std::atomic<int> outside{0};
        pool.run(blocks, [&](int block, int worker) {
            if (worker >= threads) outside.fetch_add(1);
            counts[size_t(block)].fetch_add(1);
        }, true, threads);
        ASSERT_EQ(outside.load(), 0) << "round " << round << " on " << threads;
        for (int b = 0; b < blocks; ++b) ASSERT_EQ(counts[size_t(b)].load(), 1) << "round " << round << " block " << b;
    }
}

// Many short runs of steps of 1 to 40 chunks, fewer chunks than threads among them, on more
// threads than processors, so threads are set aside in the middle of a chunk and join late: each
// chunk runs once, each step's tail runs once after all its chunks and before any chunk of the
// next step, and the pieces asked for ahead are of the next step's chunks.
TEST(LmSteps, EveryChunkRunsOnceAndEachTailBetweenItsStepAndTheNext)
{
    LmThreadPool pool(int(std::thread::hardware_concurrency()) * 2 + 2);
    LmSteps steps;
    struct Check final : LmSteps::Work {
        std::vector<int> chunks;
        std::vector<std::unique_ptr<std::atomic<int>[]>> runs;
        std::vector<std::atomic<int>> tails, doneAtTail;
        std::atomic<int> wrong{0};
        explicit Check(std::vector<int> c) : chunks(std::move(c)), tails(chunks.size()), doneAtTail(chunks.size())
        {
            for (int n : chunks) runs.push_back(std::make_unique<std::atomic<int>[]>(size_t(n)));
        }
        int done(int step) const
        {
            int all = 0;
            for (int c = 0; c < chunks[size_t(step)]; ++c) all += runs[size_t(step)][size_t(c)].load();
            return all;
        }
        void chunk(int step, int chunk, int) override
        {
            // The step before is done with its tail; this one has not had its tail yet.
            if ((step > 0 && tails[size_t(step - 1)].load() != 1) || tails[size_t(step)].load() != 0) wrong.fetch_add(1);
            runs[size_t(step)][size_t(chunk)].fetch_add(1);
        }
        void tail(int step) override
        {
            doneAtTail[size_t(step)].store(done(step));
            tails[size_t(step)].fetch_add(1);
        }
        bool ahead(int step, int chunk, int end, int piece) override
        {
            if (step < 1 || step >= int(chunks.size()) || chunk < 0 || chunk >= end || end > chunks[size_t(step)]) wrong.fetch_add(1);
            return piece < 3;
        }
    };
    for (int round = 0; round < 600; ++round) {
        std::vector<int> chunks;
        for (int s = 0; s < 12; ++s) chunks.push_back(1 + (round * 7 + s * 13) % 40);
        Check check(chunks);
        steps.run(pool, chunks.data(), int(chunks.size()), check);
        ASSERT_EQ(check.wrong.load(), 0) << "round " << round;
        for (size_t s = 0; s < chunks.size(); ++s) {
            ASSERT_EQ(check.tails[s].load(), 1) << "round " << round << " step " << s;
            ASSERT_EQ(check.doneAtTail[s].load(), chunks[s]) << "round " << round << " step " << s;
            for (int c = 0; c < chunks[s]; ++c) ASSERT_EQ(check.runs[s][size_t(c)].load(), 1) << "round " << round << " step " << s;
        }
    }
}
