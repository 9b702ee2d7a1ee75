#include "tonebin/coding_pool.h"

#include <new>
#include <system_error>
#include <utility>

namespace {

// The reused pack's coded bytes for the entry, when they decode to exactly these samples.
std::optional<CodedSound> reuse_entry(const std::vector<uint8_t>& pack, const PackEntry& entry,
                                      const MonoSamples& samples) {
    if (entry.samples != samples.size()) return std::nullopt;
    MonoSamples decoded;
    if (decode_entry(pack.data(), pack.size(), entry, decoded) != DecodeResult::decoded || decoded != samples) {
        return std::nullopt;
    }
    CodedSound sound;
    sound.bytes.assign(pack.begin() + entry.offset, pack.begin() + entry.offset + entry.size);
    sound.samples = entry.samples;
    return sound;
}

void code_sound_of_job(SoundJob& job, const SoundCoding& coding) {
    const MonoSamples samples = to_mono_22050(job.info, coding.halving);
    // The search aims at the low-passed signal; the plain run's own codes for
    // the pair average are one more candidate, so --best never ends up farther
    // from that signal than the plain pack.
    MonoSamples averaged;
    const bool halved_for_search =
        coding.coder == ImaCoder::search && coding.halving == Halving::half_band && job.info.sample_rate == 44100;
    if (halved_for_search) averaged = to_mono_22050(job.info, Halving::pair_average);
    job.image = std::vector<uint8_t>();
    if (coding.reused_pack != nullptr && job.reused_entry != nullptr) {
        job.coded = reuse_entry(*coding.reused_pack, *job.reused_entry, samples);
        if (job.coded) return;
    }
    job.coded = code_sound(samples, coding.coder, halved_for_search ? &averaged : nullptr);
}

}  // namespace

void code_job(SoundJob& job, const SoundCoding& coding) {
    if (job.skip_reason != nullptr) return;
    // Workers can't let an exception out: running out of memory leaves the job
    // without coded data, which the run reports in walk order.
    try {
        code_sound_of_job(job, coding);
    } catch (const std::bad_alloc&) {
        job.coded.reset();
    }
    job.image = std::vector<uint8_t>();
}

namespace {

void work(CodingPool& pool) {
    std::unique_lock<std::mutex> lock(pool.mutex);
    for (;;) {
        pool.job_ready.wait(lock, [&pool] { return pool.stopping || pool.started < pool.jobs.size(); });
        if (pool.stopping) return;
        SoundJob& job = pool.jobs[pool.started++];
        lock.unlock();
        code_job(job, pool.coding);
        lock.lock();
        job.done = true;
        pool.job_done.notify_all();
    }
}

}  // namespace

CodingPool::~CodingPool() { stop_pool(*this); }

void stop_pool(CodingPool& pool) {
    {
        const std::lock_guard<std::mutex> lock(pool.mutex);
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
        job.done = true;
        pool.jobs.push_back(std::move(job));
        ++pool.started;
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(pool.mutex);
        pool.jobs.push_back(std::move(job));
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
    SoundJob job = std::move(pool.jobs.front());
    pool.jobs.pop_front();
    --pool.started;
    return job;
}
