#pragma once

// The job table and the threads that trace its tiles. There are no locks,
// events or condition variables: the queueing thread marks slots queued, idle
// workers look for them every 10 ms, and the queueing thread polls until every
// slot is free again. Each slot's state is an atomic; its orderings carry the
// tile record to the worker and the worker's sums back to the queueing thread.

#include <atomic>
#include <cassert>
#include <chrono>
#include <cstdint>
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

struct WorkerPool {
    std::thread* threads;
    JobSlot* slots;
    std::atomic<bool> running;
    int32_t threadCount;
    int32_t slotCount;

    // A new pool whose threads run routine at once and stay until Destroy.
    // Null when a thread cannot be started: the threads already started are
    // stopped again, since a pool short of its workers would leave a pass
    // waiting for ever.
    static WorkerPool* Create(WorkerRoutine routine, int32_t threadCount, int32_t slotCount);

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
};

inline constexpr int32_t WORKER_SLEEP_MS = 10;  // an idle worker looks for work this often

// The worker loop: empty the queue tile by tile, then sleep. The stop flag is
// looked at when the thread starts and after each sleep, never between two
// tiles, so a tile once taken is always finished and its slot freed.
// traceTile(const TileJob&) does one tile; the slot is freed only after it
// has returned.
template <typename TraceTileFunction>
int32_t RunWorker(WorkerPool* pool, TraceTileFunction traceTile) {
    while (pool->running.load(std::memory_order_acquire)) {
        while (JobSlot* slot = pool->TakeJob()) {
            traceTile(*slot->job);
            WorkerPool::FreeSlot(*slot);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(WORKER_SLEEP_MS));
    }
    return 0;
}
