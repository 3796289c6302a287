#include "engines/lm/LmThreadPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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

// Checks what a run of steps did: each chunk kept once and only between the tail of the step
// before and its own step's tail, each tail once after all its step's chunks were kept, the
// pieces asked for ahead of the next step's chunks, and every chunk reading what the tail before
// its step wrote for it. (A chunk may still be computing after its step's tail, on a thread that
// was set aside in it.)
struct StepsCheck : LmSteps::Work {
    std::vector<int> chunks;
    std::vector<std::unique_ptr<std::atomic<int>[]>> kept;
    std::vector<std::atomic<int>> tails, keptAtTail;
    std::atomic<int> wrong{0};
    // The input rooms, plain memory: each filled with the number of the run and step it is for.
    std::vector<std::vector<int>> rooms;
    int runs = 0;
    StepsCheck(std::vector<int> c, int threads)
        : chunks(std::move(c)), tails(chunks.size()), keptAtTail(chunks.size()),
          rooms(size_t(LmSteps::inputRooms(threads)), std::vector<int>(64, -1))
    {
        for (int n : chunks) kept.push_back(std::make_unique<std::atomic<int>[]>(size_t(n)));
    }
    // For another run: the counts start again.
    void reset()
    {
        for (size_t s = 0; s < chunks.size(); ++s) {
            tails[s].store(0);
            keptAtTail[s].store(0);
            for (int c = 0; c < chunks[s]; ++c) kept[s][size_t(c)].store(0);
        }
    }
    void write(int step, int room)
    {
        if (room < 0 || room >= int(rooms.size())) {
            wrong.fetch_add(1);
            return;
        }
        std::fill(rooms[size_t(room)].begin(), rooms[size_t(room)].end(), (runs - 1) * int(chunks.size()) + step);
    }
    // What input room `room` holds when it holds step `step`'s inputs, else -1.
    int inputs(int step, int room) const
    {
        if (room < 0 || room >= int(rooms.size())) return -1;
        const std::vector<int>& in = rooms[size_t(room)];
        const bool same = std::all_of(in.begin(), in.end(), [&](int v) { return v == in.front(); });
        return same && in.front() >= 0 && in.front() % int(chunks.size()) == step ? in.front() : -1;
    }
    int keptOf(int step) const
    {
        int all = 0;
        for (int c = 0; c < chunks[size_t(step)]; ++c) all += kept[size_t(step)][size_t(c)].load();
        return all;
    }
    bool betweenTails(int step) const { return (step == 0 || tails[size_t(step - 1)].load() == 1) && tails[size_t(step)].load() == 0; }
    // Alone, a chunk is computed once, straight where it is kept.
    void chunk(int step, int chunk, int worker, bool alone, int room) override
    {
        if (inputs(step, room) < 0) wrong.fetch_add(1);
        if (alone) keep(step, chunk, worker);
    }
    void start(int room) override
    {
        ++runs;
        write(0, room);
    }
    void keep(int step, int chunk, int) override
    {
        if (!betweenTails(step)) wrong.fetch_add(1);
        kept[size_t(step)][size_t(chunk)].fetch_add(1);
    }
    void tail(int step, int room) override
    {
        keptAtTail[size_t(step)].store(keptOf(step));
        tails[size_t(step)].fetch_add(1);
        if (step + 1 < int(chunks.size()))
            write(step + 1, room);
        else if (room != -1)
            wrong.fetch_add(1);
    }
    bool ahead(int step, int chunk, int end, int piece) override
    {
        if (step < 1 || step >= int(chunks.size()) || chunk < 0 || chunk >= end || end > chunks[size_t(step)]) wrong.fetch_add(1);
        return piece < 3;
    }
    bool mayOutlive(int) const override { return true; }
    void expectDone(int round) const
    {
        ASSERT_EQ(wrong.load(), 0) << "round " << round;
        for (size_t s = 0; s < chunks.size(); ++s) {
            ASSERT_EQ(tails[s].load(), 1) << "round " << round << " step " << s;
            ASSERT_EQ(keptAtTail[s].load(), chunks[s]) << "round " << round << " step " << s;
            for (int c = 0; c < chunks[s]; ++c) ASSERT_EQ(kept[s][size_t(c)].load(), 1) << "round " << round << " step " << s;
        }
    }
};

// Many short runs of steps of 1 to 40 chunks, fewer chunks than threads among them, on more
// threads than processors, so threads are set aside in the middle of a chunk and join late.
TEST(LmSteps, EveryChunkIsKeptOnceAndEachTailBetweenItsStepAndTheNext)
{
    const auto pool = std::make_shared<LmThreadPool>(int(std::thread::hardware_concurrency()) * 2 + 2);
    LmSteps steps;
    for (int round = 0; round < 600; ++round) {
        std::vector<int> chunks;
        for (int s = 0; s < 12; ++s) chunks.push_back(1 + (round * 7 + s * 13) % 40);
        StepsCheck check(chunks, pool->threadCount());
        steps.run(pool, chunks.data(), int(chunks.size()), check);
        steps.settle();
        check.expectDone(round);
    }
}

// A thread stuck in a chunk until its run and two more have returned: the other threads run that
// chunk themselves, the runs end without it, it keeps nothing once it is back, and the inputs it
// reads are still those of its step, though the later steps and runs wrote theirs meanwhile.
TEST(LmSteps, AThreadStuckInAChunkHoldsNoRunUpAndItsInputsStay)
{
    const auto pool = std::make_shared<LmThreadPool>(4);
    struct Stuck final : StepsCheck {
        using StepsCheck::StepsCheck;
        std::atomic<bool> first{true}, returned{false}, gaveUp{false}, back{false};
        void chunk(int step, int chunk, int worker, bool alone, int room) override
        {
            // The first step long enough for the workers to join; the caller is never the one stuck.
            if (step == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            StepsCheck::chunk(step, chunk, worker, alone, room);
            const int was = inputs(step, room);
            if (step != 1 || worker == 0 || !first.exchange(false)) return;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!returned.load() && !gaveUp.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                if (std::chrono::steady_clock::now() > until) gaveUp.store(true);
            }
            if (inputs(step, room) != was) wrong.fetch_add(1);
            back.store(true);
        }
    };
    int stuck = 0;
    for (int round = 0; round < 20; ++round) {
        LmSteps steps;  // the first run on all four threads: on one, no other thread could take the chunk over
        Stuck check(std::vector<int>{8, 8, 8, 8, 8, 8}, pool->threadCount());
        for (int run = 0; run < 3; ++run) {
            check.reset();
            steps.run(pool, check.chunks.data(), int(check.chunks.size()), check);
            check.expectDone(round);
        }
        check.returned.store(true);
        steps.settle();
        ASSERT_FALSE(check.gaveUp.load()) << "round " << round;
        ASSERT_EQ(check.back.load(), !check.first.load()) << "round " << round;
        check.expectDone(round);
        stuck += check.first.load() ? 0 : 1;
    }
    EXPECT_GT(stuck, 0);
}

// A step that must not outlive the run: the run returns only once a thread stuck in one of its
// chunks, or in asking ahead for what they read, is back, though the other threads have taken the
// chunk over and gone on.
TEST(LmSteps, ARunWaitsForChunksThatMustNotOutliveItAndForWhatIsAskedAheadOfThem)
{
    const auto pool = std::make_shared<LmThreadPool>(4);
    struct Held final : StepsCheck {
        using StepsCheck::StepsCheck;
        bool inAhead = false;
        std::atomic<bool> first{true}, back{false};
        bool mayOutlive(int step) const override { return step != 1; }
        void hold()
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            back.store(true);
        }
        void chunk(int step, int chunk, int worker, bool alone, int room) override
        {
            if (step == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            StepsCheck::chunk(step, chunk, worker, alone, room);
            if (!inAhead && step == 1 && worker != 0 && first.exchange(false)) hold();
        }
        bool ahead(int step, int chunk, int end, int piece) override
        {
            if (inAhead && step == 1 && first.exchange(false)) hold();
            return StepsCheck::ahead(step, chunk, end, piece);
        }
    };
    for (bool inAhead : {false, true}) {
        for (int round = 0; round < 5; ++round) {
            LmSteps steps;
            Held check(std::vector<int>{8, 8, 8}, pool->threadCount());
            check.inAhead = inAhead;
            steps.run(pool, check.chunks.data(), int(check.chunks.size()), check);
            ASSERT_EQ(check.back.load(), !check.first.load()) << "in ahead " << inAhead << ", round " << round;
            steps.settle();
            check.expectDone(round);
        }
    }
}
