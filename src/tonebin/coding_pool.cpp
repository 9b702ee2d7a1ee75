/*
 * Hands each submitted job to whichever thread is free, with one deque as both queue and result
 * list. `started` splits it: submit appends behind the split, work claims the job at it, and
 * take_oldest waits for the front alone, even if later jobs finish first. start_pool has to run
 * before the first submit, since workers read `coding` without the lock.
 */
#include "tonebin/coding_pool.h"

#include <new>
#include <system_error>
#include <utility>

namespace {

void work(CodingPool& pool) {
    std::unique_lock<std::mutex> lock(pool.mutex);
    for (;;) {
        pool.job_ready.wait(lock, [&pool] { return pool.stopping || pool.started < pool.jobs.size(); });
        if (pool.stopping) return;
        PooledJob& pooled = pool.jobs[pool.started++];
        // Coding runs unlocked, so other workers can claim jobs meanwhile. The reference holds, as
        // take_oldest pops a job only once it is done.
        lock.unlock();
        code_job(pooled.job, pool.coding);
        lock.lock();
        pooled.done = true;
        pool.job_done.notify_all();
    }
}

}  // namespace

CodingPool::~CodingPool() { stop_pool(*this); }

void stop_pool(CodingPool& pool) {
    {
        const std::lock_guard<std::mutex> lock(pool.mutex);
        // Set under the lock, so a worker between testing its condition and falling asleep can't
        // miss the wake-up.
        pool.stopping = true;
    }
    pool.job_ready.notify_all();
    for (std::thread& worker : pool.workers) worker.join();
    pool.workers.clear();
}

void start_pool(CodingPool& pool, unsigned threads, const SoundCoding& coding) {
    pool.coding = coding;
    pool.max_workers = threads < 2 ? 0 : threads;
}

void submit(CodingPool& pool, SoundJob job) {
    if (pool.workers.size() < pool.max_workers) {
        try {
            pool.workers.emplace_back(work, std::ref(pool));
        } catch (const std::system_error&) {
            // Fewer workers only make the run slower; its output is the same.
            pool.max_workers = static_cast<unsigned>(pool.workers.size());
        } catch (const std::bad_alloc&) {
            pool.max_workers = static_cast<unsigned>(pool.workers.size());
        }
    }
    if (pool.workers.empty()) {
        code_job(job, pool.coding);
        pool.jobs.push_back({std::move(job), true});
        // Counted as started to match its place in the deque.
        ++pool.started;
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(pool.mutex);
        pool.jobs.push_back({std::move(job), false});
    }
    pool.job_ready.notify_one();
}

size_t jobs_in_flight(CodingPool& pool) {
    const std::lock_guard<std::mutex> lock(pool.mutex);
    return pool.jobs.size();
}

SoundJob take_oldest(CodingPool& pool) {
    std::unique_lock<std::mutex> lock(pool.mutex);
    pool.job_done.wait(lock, [&pool] { return pool.jobs.front().done; });
    SoundJob job = std::move(pool.jobs.front().job);
    pool.jobs.pop_front();
    // Indices shift with the pop: with 3 jobs and 2 started, job 2 becomes job 1, and `started`
    // must follow.
    --pool.started;
    return job;
}
