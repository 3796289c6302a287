#include "engines/lm/LmThreadPool.h"

#include <algorithm>
#include <chrono>

namespace {

inline void relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Spinning this long between products keeps workers at hand within a step; then they sleep.
constexpr auto kSpin = std::chrono::microseconds(50);

}  // namespace

LmThreadPool::LmThreadPool(int threads)
{
    m_threadCount = threads > 0 ? threads : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    for (int i = 1; i < m_threadCount; ++i) m_threads.emplace_back([this, i] { workerLoop(i); });
}

LmThreadPool::~LmThreadPool()
{
    m_stop.store(true);
    m_generation.fetch_add(1);
    m_generation.notify_all();
    for (std::thread& t : m_threads) t.join();
}

void LmThreadPool::work(uint32_t generation, int worker)
{
    // The ticket carries its run's block count, so a worker late from an earlier run never reads
    // the count, the job or the done counter of a newer one: it claims only a block that exists,
    // and a run cannot end while one of its blocks is claimed and not done.
    const uint64_t tag = generation & kGenerationMask;
    uint64_t ticket = m_ticket.load(std::memory_order_acquire);
    while ((ticket >> kGenerationShift) == tag) {
        const uint64_t blocks = (ticket >> kBlockBits) & kBlockMask;
        const uint64_t next = ticket & kBlockMask;
        if (next >= blocks) return;
        if (!m_ticket.compare_exchange_weak(ticket, ticket + 1, std::memory_order_acq_rel)) continue;
        (*m_job)(int(next), worker);
        m_done.fetch_add(1, std::memory_order_release);
        ticket = m_ticket.load(std::memory_order_acquire);
    }
}

void LmThreadPool::workerLoop(int worker)
{
    uint32_t seen = 0;
    for (;;) {
        const auto until = std::chrono::steady_clock::now() + kSpin;
        uint32_t now = m_generation.load(std::memory_order_acquire);
        while (now == seen && std::chrono::steady_clock::now() < until) {
            for (int i = 0; i < 64 && now == seen; ++i) {
                relax();
                now = m_generation.load(std::memory_order_acquire);
            }
        }
        if (now == seen) {
            m_generation.wait(seen, std::memory_order_acquire);
            now = m_generation.load(std::memory_order_acquire);
        }
        seen = now;
        if (m_stop.load()) return;
        work(seen, worker);
    }
}

void LmThreadPool::run(int blocks, const std::function<void(int, int)>& fn, bool shared)
{
    if (blocks <= 0) return;
    if (m_threadCount == 1 || blocks == 1 || !shared) {
        for (int b = 0; b < blocks; ++b) fn(b, 0);
        return;
    }
    // More blocks than a ticket can count go in runs of the most it can.
    if (uint64_t(blocks) > kBlockMask) {
        for (int from = 0; from < blocks; from += int(kBlockMask)) {
            const int count = std::min(int(kBlockMask), blocks - from);
            run(count, [&](int block, int worker) { fn(from + block, worker); }, shared);
        }
        return;
    }
    std::lock_guard lock(m_callers);
    m_job = &fn;
    m_done.store(0, std::memory_order_relaxed);
    const uint32_t generation = m_generation.load(std::memory_order_relaxed) + 1;
    m_ticket.store(((generation & kGenerationMask) << kGenerationShift) | (uint64_t(blocks) << kBlockBits),
                   std::memory_order_release);
    m_generation.store(generation, std::memory_order_release);
    m_generation.notify_all();
    work(generation, 0);
    // The blocks left are being worked on; a worker the system has set aside gets the processor
    // sooner when this thread steps back.
    for (int spins = 0; m_done.load(std::memory_order_acquire) < blocks; ++spins) {
        if (spins < 256)
            relax();
        else
            std::this_thread::yield();
    }
}
