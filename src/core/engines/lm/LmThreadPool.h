#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The threads that share one product of a generation step. A step runs hundreds of products a
// few microseconds each, so workers spin briefly between them before they sleep, and blocks are
// claimed one by one, so the caller never waits for a worker that is slow to wake or busy
// elsewhere: it waits only for blocks already claimed. Callers on different threads take turns.
class LmThreadPool {
public:
    // `threads` workers in all, the caller's own thread among them; 0: one per processor.
    explicit LmThreadPool(int threads = 0);
    ~LmThreadPool();
    LmThreadPool(const LmThreadPool&) = delete;
    LmThreadPool& operator=(const LmThreadPool&) = delete;

    int threadCount() const { return m_threadCount; }

    // Calls fn(block, worker) for every block in [0, blocks); worker < threadCount() names the
    // thread, for its scratch. Returns when all blocks are done. Work too small to be worth
    // waking anyone (`shared` false) runs on the caller's thread alone.
    void run(int blocks, const std::function<void(int block, int worker)>& fn, bool shared = true);

private:
    void workerLoop(int worker);
    // Claims and runs blocks of run `generation` while there are any.
    void work(uint32_t generation, int worker);

    int m_threadCount = 1;
    std::vector<std::thread> m_threads;
    std::mutex m_callers;

    // A ticket: the run's generation (low 24 bits) << 40 | its block count << 20 | the next block.
    static constexpr int kBlockBits = 20;
    static constexpr int kGenerationShift = 2 * kBlockBits;
    static constexpr uint64_t kBlockMask = (uint64_t(1) << kBlockBits) - 1;
    static constexpr uint64_t kGenerationMask = (uint64_t(1) << 24) - 1;

    // What every claim writes stays off the lines the waiting threads read: the run's start
    // (written once a run), the ticket (written at every claim) and the count of blocks done.
    alignas(64) std::atomic<uint32_t> m_generation{0};
    const std::function<void(int, int)>* m_job = nullptr;
    std::atomic<bool> m_stop{false};
    alignas(64) std::atomic<uint64_t> m_ticket{0};
    alignas(64) std::atomic<int> m_done{0};
};
