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
        if (worker >= m_active.load(std::memory_order_acquire)) continue;
        if (m_crewGeneration.load(std::memory_order_acquire) != seen) {
            work(seen, worker);
            continue;
        }
        // Counted in before the crew is read, so settle() either sees this worker or has
        // cleared the crew before it is read.
        m_inCrew.fetch_add(1, std::memory_order_seq_cst);
        if (Crew* crew = m_crew.load(std::memory_order_seq_cst); crew && m_crewGeneration.load(std::memory_order_seq_cst) == seen)
            crew->join(worker);
        m_inCrew.fetch_sub(1, std::memory_order_seq_cst);
    }
}

void LmThreadPool::launch(Crew& crew, int threads)
{
    const int active = threads > 0 ? std::min(threads, m_threadCount) : m_threadCount;
    std::lock_guard lock(m_callers);
    if (const int was = m_active.load(std::memory_order_relaxed); was != active) {
        m_active.store(active, std::memory_order_release);
        if (active > was) m_active.notify_all();
    }
    const uint32_t generation = m_generation.load(std::memory_order_relaxed) + 1;
    m_crew.store(&crew, std::memory_order_seq_cst);
    m_crewGeneration.store(generation, std::memory_order_seq_cst);
    m_generation.store(generation, std::memory_order_release);
    m_generation.notify_all();
}

void LmThreadPool::settle()
{
    m_crew.store(nullptr, std::memory_order_seq_cst);
    // A worker still in a join() is one the system set aside: it needs this processor more than
    // a spin does.
    while (m_inCrew.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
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

constexpr int kClaimBits = 24;
constexpr uint64_t kClaimMask = (uint64_t(1) << kClaimBits) - 1;

uint64_t claimTag(uint32_t serial) { return uint64_t(serial & 0xFFFF) << (2 * kClaimBits); }

// The front chunk of a share, or -1 when none is left or the share is of another run.
int takeFront(std::atomic<uint64_t>& share, uint64_t tag)
{
    uint64_t old = share.load(std::memory_order_acquire);
    for (;;) {
        const uint64_t next = old & kClaimMask, end = (old >> kClaimBits) & kClaimMask;
        if ((old & ~(kClaimMask | kClaimMask << kClaimBits)) != tag || next >= end) return -1;
        if (share.compare_exchange_weak(old, old + 1, std::memory_order_acq_rel)) return int(next);
    }
}

// The back chunk of a share, or -1 when none is left or the share is of another run.
int takeBack(std::atomic<uint64_t>& share, uint64_t tag)
{
    uint64_t old = share.load(std::memory_order_acquire);
    for (;;) {
        const uint64_t next = old & kClaimMask, end = (old >> kClaimBits) & kClaimMask;
        if ((old & ~(kClaimMask | kClaimMask << kClaimBits)) != tag || next >= end) return -1;
        if (share.compare_exchange_weak(old, old - (uint64_t(1) << kClaimBits), std::memory_order_acq_rel)) return int(end - 1);
    }
}

}  // namespace

LmSteps::~LmSteps() { settle(); }

void LmSteps::settle()
{
    if (const auto pool = m_pool.lock()) pool->settle();
}

void LmSteps::run(const std::shared_ptr<LmThreadPool>& pool, const int* chunks, int steps, Work& work)
{
    const int most = pool->threadCount();
    if (!m_count || m_count->most() != most) m_count = std::make_unique<LmThreadCount>(most);
    const int threads = m_count->threads();
    size_t allChunks = 0;
    for (int s = 0; s < steps; ++s) allChunks += size_t(chunks[s]);
    // Threads late from an earlier run may still read what is here: it grows only once they
    // are gone.
    if (m_pool.lock() != pool || m_shareCapacity < size_t(steps) * size_t(most) || m_stepCapacity < size_t(steps) ||
        m_keptCapacity < allChunks || m_workers < size_t(most)) {
        settle();
        m_pool = pool;
        if (m_shareCapacity < size_t(steps) * size_t(most)) {
            m_shareCapacity = size_t(steps) * size_t(most);
            m_shares = std::make_unique<Share[]>(m_shareCapacity);
        }
        if (m_stepCapacity < size_t(steps)) {
            m_stepCapacity = size_t(steps);
            m_ready = std::make_unique<Ready[]>(m_stepCapacity);
            m_firstKept = std::make_unique<std::atomic<uint32_t>[]>(m_stepCapacity);
            m_rooms = std::make_unique<std::atomic<int>[]>(m_stepCapacity);
        }
        if (m_keptCapacity < allChunks) {
            m_keptCapacity = allChunks;
            m_kept = std::make_unique<std::atomic<uint32_t>[]>(m_keptCapacity);
        }
        if (m_workers < size_t(most)) {
            m_workers = size_t(most);
            m_inside = std::make_unique<Inside[]>(m_workers);
            m_held = std::make_unique<bool[]>(m_workers);
        }
    }
    // Numbers that come round again only after 2^16 runs: a thread is never set aside that long.
    const uint32_t serial = ++m_serial;
    const uint64_t tag = uint64_t(serial) << 32 | uint64_t(threads) << 1 | 1;
    const Run run{tag, serial, threads, chunks, steps, &work};
    size_t first = 0;
    for (int s = 0; s < steps; ++s) {
        m_firstKept[size_t(s)].store(uint32_t(first), std::memory_order_relaxed);
        for (int c = 0; c < chunks[s]; ++c) m_kept[first + size_t(c)].store(2 * serial, std::memory_order_relaxed);
        first += size_t(chunks[s]);
        m_ready[size_t(s)].state.store(serial << 2 | kOpen, std::memory_order_relaxed);
        for (int t = 0; t < threads; ++t) {
            const uint64_t begin = uint64_t(chunks[s]) * uint64_t(t) / uint64_t(threads);
            const uint64_t end = uint64_t(chunks[s]) * uint64_t(t + 1) / uint64_t(threads);
            shares(run, s)[t].claims.store(claimTag(serial) | end << kClaimBits | begin, std::memory_order_relaxed);
            shares(run, s)[t].kept.store(0, std::memory_order_relaxed);
        }
    }
    m_chunks.store(chunks, std::memory_order_relaxed);
    m_steps.store(steps, std::memory_order_relaxed);
    m_work.store(&work, std::memory_order_relaxed);
    const int room = freeRoom();
    m_rooms[0].store(room, std::memory_order_release);
    work.start(room);
    m_run.store(tag, std::memory_order_seq_cst);

    const auto start = std::chrono::steady_clock::now();
    if (threads > 1) pool->launch(*this, threads);
    go(run, 0);
    // Ended: a thread late from here on finds every step done and starts no chunk; the ones
    // still in a chunk that must not outlive the run are waited for.
    m_run.store(uint64_t(serial) << 32, std::memory_order_seq_cst);
    for (int w = 0; w < threads; ++w)
        while (m_inside[size_t(w)].chunk.load(std::memory_order_seq_cst) & 1) std::this_thread::yield();
    m_count->took(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

void LmSteps::join(int worker)
{
    // Read like a seqlock: the run's tag, what it names, and the tag again.
    const uint64_t tag = m_run.load(std::memory_order_seq_cst);
    if ((tag & 1) == 0) return;
    const Run run{tag, uint32_t(tag >> 32), int((tag >> 1) & 0x7FFF), m_chunks.load(std::memory_order_relaxed),
                  m_steps.load(std::memory_order_relaxed), m_work.load(std::memory_order_relaxed)};
    std::atomic_thread_fence(std::memory_order_acquire);
    if (m_run.load(std::memory_order_relaxed) != tag || worker >= run.threads) return;
    go(run, worker);
}

void LmSteps::runChunk(const Run& run, int step, int chunk, int own)
{
    // Acquired: a room written in a later run is read only after this run's step was done.
    const int room = m_rooms[size_t(step)].load(std::memory_order_acquire);
    std::atomic<uint32_t>& inside = m_inside[size_t(own)].chunk;
    // In the room before the step is looked at: the thread that chooses where later inputs go
    // either sees this thread in it, or began the step's tail before, and then the chunk (kept
    // by others already) is not started.
    inside.store(uint32_t(room + 1) << 1 | (run.work->mayOutlive(step) ? 0 : 1), std::memory_order_seq_cst);
    if (m_ready[size_t(step)].state.load(std::memory_order_seq_cst) != (run.serial << 2 | kOpen)) {
        inside.store(0, std::memory_order_release);
        return;
    }
    const bool alone = run.threads == 1;
    run.work->chunk(step, chunk, own, alone, room);
    inside.store(0, std::memory_order_release);
    const size_t index = size_t(m_firstKept[size_t(step)].load(std::memory_order_relaxed)) + size_t(chunk);
    if (index >= m_keptCapacity) return;  // a late thread, whose run's chunks lay otherwise
    uint32_t open = 2 * run.serial;
    if (!m_kept[index].compare_exchange_strong(open, open + 1, std::memory_order_acq_rel)) return;
    if (!alone) run.work->keep(step, chunk, own);
    // Each thread counts in its own share's line, so counting costs no line another thread writes.
    shares(run, step)[own].kept.fetch_add(1, std::memory_order_seq_cst);
}

bool LmSteps::complete(const Run& run, int step)
{
    int kept = 0;
    for (int t = 0; t < run.threads; ++t) kept += int(shares(run, step)[t].kept.load(std::memory_order_seq_cst));
    return kept == run.chunks[step];
}

void LmSteps::tryTail(const Run& run, int step)
{
    std::atomic<uint32_t>& state = m_ready[size_t(step)].state;
    uint32_t open = run.serial << 2 | kOpen;
    if (state.load(std::memory_order_acquire) != open || !complete(run, step)) return;
    // A thread late from an earlier run reads counts of this one laid out otherwise, but its
    // state never matches.
    if (!state.compare_exchange_strong(open, run.serial << 2 | kInTail, std::memory_order_seq_cst)) return;
    const int room = step + 1 < run.steps ? freeRoom() : -1;
    if (room >= 0) m_rooms[size_t(step) + 1].store(room, std::memory_order_release);
    run.work->tail(step, room);
    state.store(run.serial << 2 | kReady, std::memory_order_release);
    state.notify_all();
}

int LmSteps::freeRoom()
{
    // Each thread's room read once: a thread in none of them when it was read is either done
    // with it, or goes in only to find its step's tail begun, and drops the chunk. The rest are
    // at most one fewer than the rooms. The lowest free one, so that with no thread set aside
    // every step reads the same room, warm in the caches.
    std::fill_n(m_held.get(), m_workers, false);
    for (size_t w = 0; w < m_workers; ++w)
        if (const uint32_t in = m_inside[w].chunk.load(std::memory_order_seq_cst) >> 1; in != 0 && in <= m_workers)
            m_held[in - 1] = true;
    return int(std::find(m_held.get(), m_held.get() + m_workers, false) - m_held.get());
}

void LmSteps::redo(const Run& run, int step, int own)
{
    // Each thread starts at its own share, so threads that redo at once mostly take different
    // chunks.
    const int chunks = run.chunks[step];
    const int first = int(int64_t(chunks) * own / run.threads);
    const size_t kept = m_firstKept[size_t(step)].load(std::memory_order_relaxed);
    for (int i = 0; i < chunks; ++i) {
        if (m_ready[size_t(step)].state.load(std::memory_order_acquire) != (run.serial << 2 | kOpen) || !live(run)) return;
        const int c = (first + i) % chunks;
        if (kept + size_t(c) < m_keptCapacity && m_kept[kept + size_t(c)].load(std::memory_order_acquire) == 2 * run.serial)
            runChunk(run, step, c, own);
    }
}

void LmSteps::go(const Run& run, int own)
{
    const uint64_t tag = claimTag(run.serial);
    const uint32_t ready = run.serial << 2 | kReady;
    Work& work = *run.work;
    for (int s = 0; s < run.steps; ++s) {
        std::atomic<uint32_t>& state = m_ready[size_t(s)].state;
        if (state.load(std::memory_order_acquire) == ready) continue;
        if (!live(run)) return;
        const auto begun = std::chrono::steady_clock::now();
        Share* share = shares(run, s);
        int ran = 0;
        for (int c; (c = takeFront(share[own].claims, tag)) >= 0; ++ran) runChunk(run, s, c, own);
        // The next step's own chunks, asked for a piece at a time from here on.
        int piece = 0;
        uint32_t next = 0, end = 0;
        if (s + 1 < run.steps) {
            const uint64_t mine = shares(run, s + 1)[own].claims.load(std::memory_order_relaxed);
            next = uint32_t(mine & kClaimMask);
            end = uint32_t((mine >> kClaimBits) & kClaimMask);
        }
        // What a step that must not outlive the run reads (the caller's, such as a cache it may
        // grow) is asked for only from inside the run, as its chunks are: the run's end waits.
        const bool guarded = s + 1 < run.steps && !work.mayOutlive(s + 1);
        std::atomic<uint32_t>& inside = m_inside[size_t(own)].chunk;
        auto ask = [&] {
            if (next >= end) return;
            if (guarded) {
                inside.store(1, std::memory_order_seq_cst);
                if (m_ready[size_t(s) + 1].state.load(std::memory_order_seq_cst) != (run.serial << 2 | kOpen)) {
                    inside.store(0, std::memory_order_release);
                    end = next;
                    return;
                }
            }
            if (!work.ahead(s + 1, int(next), int(end), piece++)) end = next;
            if (guarded) inside.store(0, std::memory_order_release);
        };
        for (int k = 1; k < run.threads; ++k) {
            std::atomic<uint64_t>& other = share[(own + k) % run.threads].claims;
            for (int c; (c = takeBack(other, tag)) >= 0; ++ran) {
                runChunk(run, s, c, own);
                ask();
            }
        }
        tryTail(run, s);
        // A step's last chunks take microseconds: spin. A wait of several chunks' time means the
        // thread in one was set aside by the system: the chunks no one has kept yet are run
        // here. A wait much longer means the thread in the tail was set aside; sleeping frees
        // this processor for it.
        const auto waiting = std::chrono::steady_clock::now();
        const auto perChunk = ran > 0 ? (waiting - begun) / ran : std::chrono::steady_clock::duration::zero();
        const auto redoAfter = std::max<std::chrono::steady_clock::duration>(kRedoAfter, kRedoChunks * perChunk);
        auto redoAt = waiting + redoAfter;
        for (int spins = 0; state.load(std::memory_order_acquire) != ready; ++spins) {
            ask();
            relax();
            if (spins % 64 != 63) continue;
            if (!live(run)) return;
            tryTail(run, s);
            const auto now = std::chrono::steady_clock::now();
            if (now >= redoAt) {
                redo(run, s, own);
                tryTail(run, s);
                redoAt = std::chrono::steady_clock::now() + redoAfter;
            }
            // The caller never sleeps: woken on a processor another process holds, it would
            // hold the run's end up for as long as the system lets that process go on.
            if (own != 0 && now > waiting + kSpin) {
                for (uint32_t was; (was = state.load(std::memory_order_acquire)) != ready;) {
                    if (was >> 2 != (run.serial & 0x3FFFFFFF)) return;  // a later run's
                    state.wait(was, std::memory_order_acquire);
                }
                break;
            }
        }
    }
}
