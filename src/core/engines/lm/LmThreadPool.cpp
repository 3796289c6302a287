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
// A thread waits at least this long, and this many times its chunks' time, for the chunks other
// threads are in before it runs them itself.
constexpr auto kRedoAfter = std::chrono::microseconds(10);
constexpr int kRedoChunks = 4;

// A step's state.
constexpr uint32_t kOpen = 0, kInTail = 1, kReady = 2;

}  // namespace

LmThreadPool::LmThreadPool(int threads)
{
    m_threadCount = threads > 0 ? threads : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    m_active.store(m_threadCount);
    for (int i = 1; i < m_threadCount; ++i) m_threads.emplace_back([this, i] { workerLoop(i); });
}

LmThreadPool::~LmThreadPool()
{
    m_stop.store(true);
    m_active.store(m_threadCount);
    m_active.notify_all();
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
        if (uint64_t(m_done.fetch_add(1, std::memory_order_acq_rel)) + 1 == blocks) m_done.notify_one();
        ticket = m_ticket.load(std::memory_order_acquire);
    }
}

void LmThreadPool::workerLoop(int worker)
{
    uint32_t seen = 0;
    for (;;) {
        // Left out of the runs: sleeps until they want this worker again.
        for (int active; (active = m_active.load(std::memory_order_acquire)) <= worker && !m_stop.load();)
            m_active.wait(active, std::memory_order_acquire);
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
        if (worker < m_active.load(std::memory_order_acquire)) work(seen, worker);
    }
}

void LmThreadPool::run(int blocks, const std::function<void(int, int)>& fn, bool shared, int threads)
{
    if (blocks <= 0) return;
    const int active = threads > 0 ? std::min(threads, m_threadCount) : m_threadCount;
    if (active == 1 || blocks == 1 || !shared) {
        for (int b = 0; b < blocks; ++b) fn(b, 0);
        return;
    }
    // More blocks than a ticket can count go in runs of the most it can.
    if (uint64_t(blocks) > kBlockMask) {
        for (int from = 0; from < blocks; from += int(kBlockMask)) {
            const int count = std::min(int(kBlockMask), blocks - from);
            run(count, [&](int block, int worker) { fn(from + block, worker); }, shared, threads);
        }
        return;
    }
    std::lock_guard lock(m_callers);
    // Set before the run starts, so a worker that sees the run sees whether it takes part.
    if (const int was = m_active.load(std::memory_order_relaxed); was != active) {
        m_active.store(active, std::memory_order_release);
        if (active > was) m_active.notify_all();
    }
    m_job = &fn;
    m_done.store(0, std::memory_order_relaxed);
    const uint32_t generation = m_generation.load(std::memory_order_relaxed) + 1;
    m_ticket.store(((generation & kGenerationMask) << kGenerationShift) | (uint64_t(blocks) << kBlockBits),
                   std::memory_order_release);
    m_generation.store(generation, std::memory_order_release);
    m_generation.notify_all();
    work(generation, 0);
    // The blocks left are being worked on. They take microseconds: spin. A wait much longer means
    // a worker was set aside by the system; sleeping frees this processor for it.
    const auto until = std::chrono::steady_clock::now() + kSpin;
    for (int spins = 0;; ++spins) {
        const int done = m_done.load(std::memory_order_acquire);
        if (done >= blocks) break;
        if (spins % 64 == 63 && std::chrono::steady_clock::now() > until)
            m_done.wait(done, std::memory_order_acquire);
        else
            relax();
    }
}

namespace {

// The front chunk of a share, or -1 when none is left.
int takeFront(std::atomic<uint64_t>& share)
{
    // Only the share's own thread takes from the front, once after the share runs out, so the
    // front never passes the end by more than one.
    const uint64_t old = share.fetch_add(1, std::memory_order_acq_rel);
    const uint32_t next = uint32_t(old), end = uint32_t(old >> 32);
    return next < end ? int(next) : -1;
}

// The back chunk of a share, or -1 when none is left.
int takeBack(std::atomic<uint64_t>& share)
{
    uint64_t old = share.load(std::memory_order_acquire);
    for (;;) {
        const uint32_t next = uint32_t(old), end = uint32_t(old >> 32);
        if (next >= end) return -1;
        if (share.compare_exchange_weak(old, old - (uint64_t(1) << 32), std::memory_order_acq_rel)) return int(end - 1);
    }
}

}  // namespace

void LmSteps::run(LmThreadPool& pool, const int* chunks, int steps, Work& work)
{
    if (!m_count || m_count->most() != pool.threadCount()) m_count = std::make_unique<LmThreadCount>(pool.threadCount());
    m_threads = m_count->threads();
    const size_t shareCount = size_t(steps) * size_t(m_threads);
    if (m_shareCapacity < shareCount) {
        m_shares = std::make_unique<Share[]>(shareCount);
        m_shareCapacity = shareCount;
    }
    if (m_stepCapacity < size_t(steps)) {
        m_ready = std::make_unique<Ready[]>(size_t(steps));
        m_stepCapacity = size_t(steps);
    }
    m_firstKept.resize(size_t(steps));
    size_t allChunks = 0;
    for (int s = 0; s < steps; ++s) {
        m_firstKept[size_t(s)] = allChunks;
        allChunks += size_t(chunks[s]);
    }
    if (m_keptCapacity < allChunks) {
        m_kept = std::make_unique<std::atomic<uint32_t>[]>(allChunks);
        m_keptCapacity = allChunks;
    }
    // A chunk is kept in this run when it holds this run's number, so nothing needs clearing
    // between runs, but when the numbers come round again.
    if (++m_serial == 0) {
        for (size_t i = 0; i < m_keptCapacity; ++i) m_kept[i].store(0, std::memory_order_relaxed);
        m_serial = 1;
    }
    for (int s = 0; s < steps; ++s) {
        ready(s).state.store(kOpen, std::memory_order_relaxed);
        for (int t = 0; t < m_threads; ++t) {
            const uint64_t first = uint64_t(chunks[s]) * uint64_t(t) / uint64_t(m_threads);
            const uint64_t end = uint64_t(chunks[s]) * uint64_t(t + 1) / uint64_t(m_threads);
            shares(s)[t].claims.store(end << 32 | first, std::memory_order_relaxed);
            shares(s)[t].kept.store(0, std::memory_order_relaxed);
        }
    }
    // One block per share; a thread that takes a second block after the steps are done finds
    // nothing left in it.
    const auto start = std::chrono::steady_clock::now();
    pool.run(m_threads, [&](int share, int worker) { go(share, worker, chunks, steps, work); }, true, m_threads);
    m_count->took(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

void LmSteps::runChunk(int step, int chunk, int own, int worker, Work& work)
{
    work.chunk(step, chunk, worker);
    std::atomic<uint32_t>& kept = m_kept[m_firstKept[size_t(step)] + size_t(chunk)];
    uint32_t was = kept.load(std::memory_order_relaxed);
    if (was == m_serial || !kept.compare_exchange_strong(was, m_serial, std::memory_order_acq_rel)) return;
    work.keep(step, chunk, worker);
    // Each thread counts in its own share's line, so counting costs no line another thread writes.
    shares(step)[own].kept.fetch_add(1, std::memory_order_seq_cst);
}

bool LmSteps::complete(int step, int chunks)
{
    int kept = 0;
    for (int t = 0; t < m_threads; ++t) kept += int(shares(step)[t].kept.load(std::memory_order_seq_cst));
    return kept == chunks;
}

void LmSteps::tryTail(int step, int chunks, Work& work)
{
    std::atomic<uint32_t>& state = ready(step).state;
    if (state.load(std::memory_order_acquire) != kOpen || !complete(step, chunks)) return;
    uint32_t open = kOpen;
    if (!state.compare_exchange_strong(open, kInTail, std::memory_order_acq_rel)) return;
    work.tail(step);
    state.store(kReady, std::memory_order_release);
    state.notify_all();
}

void LmSteps::redo(int step, int chunks, int own, int worker, Work& work)
{
    // Each thread starts at its own share, so threads that redo at once mostly take different
    // chunks.
    const int first = int(int64_t(chunks) * own / m_threads);
    for (int i = 0; i < chunks; ++i) {
        if (ready(step).state.load(std::memory_order_acquire) != kOpen) return;
        const int c = (first + i) % chunks;
        if (m_kept[m_firstKept[size_t(step)] + size_t(c)].load(std::memory_order_acquire) != m_serial)
            runChunk(step, c, own, worker, work);
    }
}

void LmSteps::go(int own, int worker, const int* chunks, int steps, Work& work)
{
    for (int s = 0; s < steps; ++s) {
        if (ready(s).state.load(std::memory_order_acquire) == kReady) continue;
        const auto begun = std::chrono::steady_clock::now();
        Share* share = shares(s);
        int ran = 0;
        for (int c; (c = takeFront(share[own].claims)) >= 0; ++ran) runChunk(s, c, own, worker, work);
        // The next step's own chunks, asked for a piece at a time from here on.
        int piece = 0;
        uint32_t next = 0, end = 0;
        if (s + 1 < steps) {
            const uint64_t mine = shares(s + 1)[own].claims.load(std::memory_order_relaxed);
            next = uint32_t(mine);
            end = uint32_t(mine >> 32);
        }
        auto ask = [&] {
            if (next < end && !work.ahead(s + 1, int(next), int(end), piece++)) end = next;
        };
        for (int k = 1; k < m_threads; ++k) {
            std::atomic<uint64_t>& other = share[(own + k) % m_threads].claims;
            for (int c; (c = takeBack(other)) >= 0; ++ran) {
                runChunk(s, c, own, worker, work);
                ask();
            }
        }
        tryTail(s, chunks[s], work);
        // A step's last chunks take microseconds: spin. A wait of several chunks' time means the
        // thread in one was set aside by the system: the chunks no one has kept yet are run
        // here. A wait much longer means the thread in the tail was set aside; sleeping frees
        // this processor for it.
        const auto waiting = std::chrono::steady_clock::now();
        const auto perChunk = ran > 0 ? (waiting - begun) / ran : std::chrono::steady_clock::duration::zero();
        const auto redoAfter = std::max<std::chrono::steady_clock::duration>(kRedoAfter, kRedoChunks * perChunk);
        auto redoAt = waiting + redoAfter;
        for (int spins = 0; ready(s).state.load(std::memory_order_acquire) != kReady; ++spins) {
            ask();
            relax();
            if (spins % 64 != 63) continue;
            tryTail(s, chunks[s], work);
            const auto now = std::chrono::steady_clock::now();
            if (now >= redoAt) {
                redo(s, chunks[s], own, worker, work);
                tryTail(s, chunks[s], work);
                redoAt = std::chrono::steady_clock::now() + redoAfter;
            }
            if (now > waiting + kSpin) {
                for (uint32_t state; (state = ready(s).state.load(std::memory_order_acquire)) != kReady;)
                    ready(s).state.wait(state, std::memory_order_acquire);
                break;
            }
        }
    }
}
