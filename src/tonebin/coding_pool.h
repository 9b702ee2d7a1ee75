// Converting and coding several sounds at once while the run reads the next
// files. Results come back strictly in the order the sounds went in, so the
// run adds, reports and stops exactly as it would one file at a time.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "tonebin/sound_coding.h"

// A job in the pool, and whether its coding is over.
struct PooledJob {
    SoundJob job;
    bool done = false;  // set under the pool's lock
};

struct CodingPool {
    SoundCoding coding;
    unsigned max_workers = 0;          // below 2: jobs are coded as they are submitted
    std::vector<std::thread> workers;  // started one per job, up to max_workers
    std::mutex mutex;
    std::condition_variable job_ready;  // a job to start, or stopping
    std::condition_variable job_done;
    std::deque<PooledJob> jobs;  // oldest first; deque keeps references to them valid
    size_t started = 0;          // jobs[0 .. started) are taken by a worker or done
    bool stopping = false;

    CodingPool() = default;
    CodingPool(const CodingPool&) = delete;
    CodingPool& operator=(const CodingPool&) = delete;
    ~CodingPool();
};

// Sets up the pool for up to `threads` workers, started as jobs come, so a
// few files never cost a large count's threads and their stacks. With 1, or
// when no thread can be started, the jobs are coded in the submitting thread.
void start_pool(CodingPool& pool, unsigned threads, const SoundCoding& coding);

// Ends the workers, after the job each is coding; the pool must not be used
// after. Run before the pack is written: the cleanup on signals blocks them
// only in the thread that writes, so no other thread may be there to take one.
void stop_pool(CodingPool& pool);

// Queues the job. Throws std::bad_alloc when the queue can't grow.
void submit(CodingPool& pool, SoundJob job);

// Jobs submitted and not yet taken back.
size_t jobs_in_flight(CodingPool& pool);

// Waits for the oldest job and takes it out of the pool. The pool must not be empty.
SoundJob take_oldest(CodingPool& pool);
