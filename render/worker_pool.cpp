#include "render/worker_pool.h"

#include <cassert>
#include <system_error>

WorkerPool* WorkerPool::Create(WorkerRoutine routine, int32_t threadCount, int32_t slotCount,
                               PoolWaits waits) {
    WorkerPool* pool = new WorkerPool{};
    pool->threadCount = threadCount;
    pool->slotCount = slotCount;
    pool->waits = waits;
    pool->threads = new std::thread[threadCount];
    pool->slots = new JobSlot[slotCount];
    for (int32_t i = 0; i < slotCount; ++i) {
        pool->slots[i].job = nullptr;
        pool->slots[i].state.store(JOB_FREE, std::memory_order_relaxed);
    }
    // Running before the first thread exists, so no worker stops at once.
    pool->running.store(true, std::memory_order_release);
    for (int32_t i = 0; i < threadCount; ++i) {
        try {
            pool->threads[i] = std::thread(routine, pool);
        } catch (const std::system_error&) {
            pool->Destroy();
            delete pool;
            return nullptr;
        }
    }
    return pool;
}

int32_t WorkerPool::Submit(const TileJob* job) {
    for (int32_t i = 0; i < slotCount; ++i) {
        JobSlot& slot = slots[i];
        if (slot.state.load(std::memory_order_acquire) != JOB_FREE) continue;
        // The job first, then the release store: a worker that sees the slot
        // queued also sees its job.
        slot.job = job;
        slot.state.store(JOB_QUEUED, std::memory_order_release);
        if (waits == POOL_SIGNALLED) {
            {
                const std::lock_guard<std::mutex> lock(signalLock);
                ++queuedCount;
            }
            jobQueued.notify_one();
        }
        return 0;
    }
    return -1;
}

int32_t WorkerPool::BusyCount() const {
    int32_t busy = 0;
    for (int32_t i = 0; i < slotCount; ++i) {
        if (slots[i].state.load(std::memory_order_acquire) != JOB_FREE) ++busy;
    }
    return busy;
}

JobSlot* WorkerPool::TakeJob() {
    for (int32_t i = 0; i < slotCount; ++i) {
        JobSlot& slot = slots[i];
        const int32_t state = slot.state.load(std::memory_order_acquire);
        assert(state == JOB_FREE || state == JOB_QUEUED || state == JOB_TAKEN);
        if (state != JOB_QUEUED) continue;
        // The other worker may have claimed it since the load; then look on.
        int32_t expected = JOB_QUEUED;
        if (slot.state.compare_exchange_strong(expected, JOB_TAKEN, std::memory_order_acq_rel,
                                               std::memory_order_acquire)) {
            return &slot;
        }
    }
    return nullptr;
}

void WorkerPool::Destroy() {
    running.store(false, std::memory_order_release);
    if (waits == POOL_SIGNALLED) {
        // Taken and let go so that no worker is between its look at the flag
        // and its wait: each either sees the flag or gets the signal.
        { const std::lock_guard<std::mutex> lock(signalLock); }
        jobQueued.notify_all();
    }
    // A thread that never started is not joinable and is passed over.
    for (int32_t i = 0; i < threadCount; ++i) {
        if (threads[i].joinable()) threads[i].join();
    }
    delete[] slots;
    slots = nullptr;
    delete[] threads;
    threads = nullptr;
}

void WorkerPool::WaitUntilIdle() {
    if (waits == POOL_POLLS) {
        while (BusyCount() != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(POOL_POLL_MS));
        return;
    }
    for (;;) {
        uint64_t seen;
        {
            const std::lock_guard<std::mutex> lock(signalLock);
            seen = idleCount;
        }
        // A worker that frees the last slot after this look tells idle after
        // it, so the wait below does not sleep through it.
        if (BusyCount() == 0) return;
        std::unique_lock<std::mutex> lock(signalLock);
        workerIdle.wait_for(lock, std::chrono::milliseconds(POOL_POLL_MS),
                            [&] { return idleCount != seen; });
    }
}

uint64_t WorkerPool::JobsQueuedSoFar() {
    if (waits == POOL_POLLS) return 0;
    const std::lock_guard<std::mutex> lock(signalLock);
    return queuedCount;
}

void WorkerPool::WaitForJob(uint64_t seen) {
    if (waits == POOL_POLLS) {
        std::this_thread::sleep_for(std::chrono::milliseconds(POOL_POLL_MS));
        return;
    }
    std::unique_lock<std::mutex> lock(signalLock);
    jobQueued.wait_for(lock, std::chrono::milliseconds(POOL_POLL_MS), [&] {
        return queuedCount != seen || !running.load(std::memory_order_acquire);
    });
}

void WorkerPool::TellIdle() {
    if (waits == POOL_POLLS) return;
    {
        const std::lock_guard<std::mutex> lock(signalLock);
        ++idleCount;
    }
    workerIdle.notify_one();
}
