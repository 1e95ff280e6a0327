#pragma once

// The job table and the threads that trace its tiles. Each slot's state is
// an atomic; its orderings carry the tile record to the worker and the
// worker's sums back to the queueing thread, and a compare-and-exchange
// gives each queued slot to exactly one worker.
//
// How the waits end is the pool's choice at creation. Polling, the default:
// no locks, events or condition variables; idle workers look for work every
// 10 ms and the queueing thread polls every 10 ms until every slot is free
// again. Signalled, for many workers, where a 10 ms look would leave a short
// pass waiting most of its time: a queued job wakes an idle worker and a
// worker that runs out of work wakes the waiting thread, each wait still
// ending after 10 ms at the latest. Only the waking differs; the slots are
// claimed and freed the same way in both.

#include <atomic>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "render/tile_job.h"

enum JobState : int32_t {
    JOB_FREE = 0,
    JOB_QUEUED = 1,
    JOB_TAKEN = 2,
};

struct JobSlot {
    const TileJob* job;  // not owned; left in place when the slot is freed
    std::atomic<int32_t> state;
};

struct WorkerPool;

// The body of every worker thread; the pool is its one argument.
using WorkerRoutine = int32_t (*)(WorkerPool* pool);

enum PoolWaits : int32_t {
    POOL_POLLS = 0,      // every wait a 10 ms sleep, looked at again after it
    POOL_SIGNALLED = 1,  // a wait ends at the change it waits for, or after 10 ms
};

inline constexpr int32_t POOL_POLL_MS =
    10;  // a polling wait, and the longest a signalled one lasts

struct WorkerPool {
    std::thread* threads;
    JobSlot* slots;
    std::atomic<bool> running;
    int32_t threadCount;
    int32_t slotCount;
    PoolWaits waits;
    // Signalled pools only. The counts only grow; a waiter remembers the
    // count it last saw, so a change between its look and its wait is not
    // missed. Both counts and both signals go with the one lock.
    std::mutex signalLock;
    std::condition_variable jobQueued;   // to idle workers
    std::condition_variable workerIdle;  // to the thread in WaitUntilIdle
    uint64_t queuedCount;
    uint64_t idleCount;

    // A new pool whose threads run routine at once and stay until Destroy.
    // Null when a thread cannot be started: the threads already started are
    // stopped again, since a pool short of its workers would leave a pass
    // waiting for ever.
    static WorkerPool* Create(WorkerRoutine routine, int32_t threadCount, int32_t slotCount,
                              PoolWaits waits = POOL_POLLS);

    // 0 when the job went into the lowest free slot, -1 when every slot is busy.
    int32_t Submit(const TileJob* job);
    // Slots queued or taken: 0 only once every tile handed out has been traced.
    int32_t BusyCount() const;
    // Claims the lowest queued slot for the calling worker, or null.
    JobSlot* TakeJob();
    // The worker's release of a slot it took, after the whole tile: whoever
    // then sees the slot free also sees everything the tile added.
    static void FreeSlot(JobSlot& slot) {
        assert(slot.state.load(std::memory_order_relaxed) == JOB_TAKEN);
        slot.state.store(JOB_FREE, std::memory_order_release);
    }
    // Stops and joins the threads and frees the table; the owner frees the pool.
    void Destroy();

    // Returns once no slot is busy, so every addition of the tiles handed out
    // is visible to the caller. The first look is taken without waiting.
    void WaitUntilIdle();

    // A worker's wait for work once the queue is empty. seen is what
    // JobsQueuedSoFar gave before the worker last looked at the queue: a job
    // queued since then ends the wait at once. Polling pools sleep 10 ms.
    uint64_t JobsQueuedSoFar();
    void WaitForJob(uint64_t seen);
    // A worker that has emptied the queue says so to WaitUntilIdle.
    void TellIdle();
};

// The worker loop: empty the queue tile by tile, then wait for more. The
// stop flag is looked at when the thread starts and after each wait, never
// between two tiles, so a tile once taken is always finished and its slot
// freed. traceTile(const TileJob&) does one tile; the slot is freed only
// after it has returned.
template <typename TraceTileFunction>
int32_t RunWorker(WorkerPool* pool, TraceTileFunction traceTile) {
    while (pool->running.load(std::memory_order_acquire)) {
        const uint64_t seen = pool->JobsQueuedSoFar();
        bool traced = false;
        while (JobSlot* slot = pool->TakeJob()) {
            traceTile(*slot->job);
            WorkerPool::FreeSlot(*slot);
            traced = true;
        }
        if (traced) pool->TellIdle();
        pool->WaitForJob(seen);
    }
    return 0;
}
