#pragma once

#include "engines/lm/LmThreadCount.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The threads that share one product of a prompt batch (and, through LmSteps below, all the
// steps of a generated token). Runs follow each other closely, so workers spin briefly between
// them before they sleep, and blocks are claimed one by one, so the caller never waits for a
// worker that is slow to wake or busy elsewhere: it waits only for blocks already claimed, and
// sleeps when that takes longer than a short spin. A run may go on fewer threads than the pool
// has; the others sleep until a run wants them. Callers on different threads take turns.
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
    // waking anyone (`shared` false) runs on the caller's thread alone. `threads` > 0: only
    // workers [0, threads) take part.
    void run(int blocks, const std::function<void(int block, int worker)>& fn, bool shared = true, int threads = 0);

    // Work every thread of a run takes part in for as long as it sees fit, for runs that must not
    // wait for a thread the system set aside (LmSteps).
    class Crew {
    public:
        virtual void join(int worker) = 0;

    protected:
        ~Crew() = default;
    };
    // Workers [1, threads) each call crew.join(worker) once, when they get to it; returns at
    // once (the caller takes part as worker 0 if it wants). A worker may still be in join() after
    // the crew's work is done, and when the next run comes: the crew tells for itself whether a
    // join() is late.
    void launch(Crew& crew, int threads);
    // Returns once no worker is in a crew's join(); none goes in again before the next launch.
    void settle();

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
    // The crew of the latest launch and the generation it went out in.
    std::atomic<Crew*> m_crew{nullptr};
    std::atomic<uint32_t> m_crewGeneration{0};
    const std::function<void(int, int)>* m_job = nullptr;
    std::atomic<bool> m_stop{false};
    // Workers [0, m_active) take part in runs; the others wait for it to grow.
    std::atomic<int> m_active{0};
    alignas(64) std::atomic<uint64_t> m_ticket{0};
    alignas(64) std::atomic<int> m_done{0};
    alignas(64) std::atomic<int> m_inCrew{0};  // workers in a crew's join()
};

// Steps that every thread of a pool goes through together in one run, for work whose steps are
// too short to hand out one by one (a generated token: about a hundred products of a few to a
// hundred microseconds). Each step's chunks are split into one contiguous share per thread, the
// same from run to run: a thread takes its own share's chunks from the front and then the other
// shares' from the back. A thread the system sets aside in the middle of a chunk would still hold
// the step up until it is back, so a thread that has waited a while for a step's last chunks runs
// them itself: every chunk is computed into its thread's own room and kept by the first thread to
// finish it, and the step ends as soon as each chunk is kept once. A thread done with its own
// chunks asks for what its first chunks of the next step read, a piece at a time between the
// others' chunks and while it waits. The thread that sees a step's last chunk kept runs the
// step's tail (what the next step needs), and then every thread goes on to the next step. A
// thread that joins late skips the steps already done, and starts no chunk of a step whose tail
// has begun. The run ends with the last tail: a thread still in a chunk then (set aside by the
// system) finishes it later and drops it, but for the steps that must not outlive the run, which
// the run waits for. A step reads its inputs from one of inputRooms() rooms, which the tail before
// it (or the run's start) writes: never one a thread is still in a chunk of, so a chunk finished
// late reads what its step read, whatever steps and runs went on meanwhile. A run goes on as many
// threads as LmThreadCount finds fastest, from the times of the runs before it.
class LmSteps : private LmThreadPool::Crew {
public:
    class Work {
    public:
        // Computes chunk `chunk` of step `step` on thread `worker` (< the pool's thread count)
        // into that thread's own room, from the step's inputs in input room `inputs`. A chunk may
        // be computed on more than one thread, at the same time too; each computes the same
        // bytes. `alone`: the run goes on this thread only, so the chunk may go straight where
        // the tail reads it.
        virtual void chunk(int step, int chunk, int worker, bool alone, int inputs) = 0;
        // Moves what chunk() just computed on `worker` to where the tail and the later steps
        // read it. Runs once a chunk, on the first thread to finish it; not in a run alone.
        virtual void keep(int step, int chunk, int worker) = 0;
        // Writes what the first step reads into input room `inputs`, before any chunk.
        virtual void start(int inputs) = 0;
        // Runs once a step's chunks are all kept, before any chunk of the next step, and writes
        // what that step reads into input room `inputs` (-1 after the last step).
        virtual void tail(int step, int inputs) = 0;
        // The thread is done with its own chunks of the step before `step` and will most likely
        // go on with chunks [chunk, end) of `step`: asks for piece `piece` of what they read,
        // in the order they read it. Called for pieces 0, 1, 2 … while the thread has nothing
        // else to do, until it returns false. For a step that must not outlive its run, begun
        // only before the step's tail, and the run waits for it.
        virtual bool ahead(int step, int chunk, int end, int piece) = 0;
        // Whether a chunk of `step` may still be computing after the run has returned: only when
        // it reads nothing the caller may free or move before settle() (the work itself and the
        // chunk counts stay until then); ahead() for such a step may be called then too.
        virtual bool mayOutlive(int step) const = 0;

    protected:
        ~Work() = default;
    };

    LmSteps() = default;
    ~LmSteps();
    // The input rooms a work needs for runs on a pool of `threads` threads: a thread set aside
    // in a chunk holds one, and all but the one writing the next inputs can be.
    static int inputRooms(int threads) { return std::max(1, threads); }
    LmSteps(const LmSteps&) = delete;
    LmSteps& operator=(const LmSteps&) = delete;

    // Steps [0, steps) in order, step i in chunks[i] ≥ 1 chunks; returns when the last tail
    // has run. One run at a time.
    void run(const std::shared_ptr<LmThreadPool>& pool, const int* chunks, int steps, Work& work);
    // Returns once no thread is in a chunk of a run that has returned.
    void settle();

    // The threads the runs go on now: the best count measured so far.
    int threads() const { return m_count ? m_count->best() : 0; }

private:
    // What a thread of a run reads once when it joins.
    struct Run {
        uint64_t tag;  // m_run while the run goes on
        uint32_t serial;
        int threads;
        const int* chunks;
        int steps;
        Work* work;
    };
    // A share: its claims (serial << 48 | end << 24 | next) and the chunks its thread kept, of
    // this step.
    struct alignas(64) Share {
        std::atomic<uint64_t> claims{0};
        std::atomic<uint32_t> kept{0};
    };
    // A step's state: the run's serial << 2 | open, in its tail or ready.
    struct alignas(64) Ready {
        std::atomic<uint32_t> state{0};
    };
    // The chunk each worker is in, on a line of its own: 0 when none, else its step's input
    // room + 1 (0 while it asks ahead of a step), times two, + 1 when it must not outlive its run.
    struct alignas(64) Inside {
        std::atomic<uint32_t> chunk{0};
    };

    void join(int worker) override;
    bool live(const Run& run) const { return m_run.load(std::memory_order_seq_cst) == run.tag; }
    Share* shares(const Run& run, int step) { return &m_shares[size_t(step) * size_t(run.threads)]; }
    void go(const Run& run, int own);
    // Computes the chunk and keeps it when no other thread has; counts it in share `own`.
    void runChunk(const Run& run, int step, int chunk, int own);
    // Whether every chunk of the step is kept.
    bool complete(const Run& run, int step);
    // Runs the step's tail when its chunks are all kept and no other thread has begun it.
    void tryTail(const Run& run, int step);
    // Runs every chunk of the step no thread has kept yet.
    void redo(const Run& run, int step, int own);
    // An input room no thread is in a chunk of; the asking thread is in none. One thread at a
    // time: the run's start and the tails follow each other.
    int freeRoom();

    std::weak_ptr<LmThreadPool> m_pool;
    std::unique_ptr<Share[]> m_shares;
    std::unique_ptr<Ready[]> m_ready;
    // Per chunk of every step: 2 × the run's serial, + 1 once kept.
    std::unique_ptr<std::atomic<uint32_t>[]> m_kept;
    std::unique_ptr<std::atomic<uint32_t>[]> m_firstKept;  // per step: its chunks' place in m_kept
    std::unique_ptr<std::atomic<int>[]> m_rooms;           // per step: the input room it reads
    std::unique_ptr<Inside[]> m_inside;                    // per worker
    std::unique_ptr<bool[]> m_held;                        // per input room, for freeRoom()
    size_t m_shareCapacity = 0, m_stepCapacity = 0, m_keptCapacity = 0, m_workers = 0;
    // The run going on: serial << 32 | threads << 1 | 1, and the serial << 32 once it ended.
    std::atomic<uint64_t> m_run{0};
    std::atomic<const int*> m_chunks{nullptr};
    std::atomic<int> m_steps{0};
    std::atomic<Work*> m_work{nullptr};
    uint32_t m_serial = 0;
    std::unique_ptr<LmThreadCount> m_count;
};
