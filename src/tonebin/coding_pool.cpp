#include "tonebin/coding_pool.h"

#include <new>
#include <system_error>
#include <utility>

#include "platform/page_hooks.h"

namespace {

// Codes as code_sound does. Where the page splits a run between workers, a
// sound another worker coded is taken from it, but only for exactly this
// input: the coder and every sample compared, never a name.
CodedSound code_sound_once(const MonoSamples& samples, ImaCoder coder, const MonoSamples* plain_source) {
    if (!results_are_shared()) return code_sound(samples, coder, plain_source);
    const uint8_t mode[2] = {static_cast<uint8_t>(coder), static_cast<uint8_t>(plain_source != nullptr)};
    const std::vector<InputPiece> input = {
        {mode, sizeof mode},
        {samples.data(), samples.size() * sizeof(int16_t)},
        {plain_source ? plain_source->data() : nullptr, plain_source ? plain_source->size() * sizeof(int16_t) : 0}};
    if (std::optional<std::vector<uint8_t>> shared = shared_result(input)) {
        CodedSound coded;
        coded.bytes = std::move(*shared);
        coded.samples = samples.size();
        return coded;
    }
    CodedSound coded = code_sound(samples, coder, plain_source);
    share_result(input, coded.bytes);
    return coded;
}

void code_sound_of_job(SoundJob& job, const SoundCoding& coding) {
    const MonoSamples samples = sound_samples(job.source, coding.halving);
    // A 44100 Hz file of the plain formats has two forms at 22050 Hz. The
    // search aims at the filtered one, the pair average's plain codes one
    // more candidate, so --best never ends up farther from it than the plain
    // pack; an old entry is judged against the filtered one, whatever this
    // run codes, so a --best pack's codes are kept by a plain run too.
    const bool two_forms = halved_by_choice(job.source);
    const bool filtered = coding.halving == Halving::filtered;
    const bool search = coding.coder == ImaCoder::search;
    const bool judged = coding.reused != nullptr && job.reused_entry != nullptr;
    MonoSamples pair_averaged;
    MonoSamples filtered_sound;
    if (two_forms && search && filtered) pair_averaged = sound_samples(job.source, Halving::pair_average);
    if (two_forms && judged && !filtered && job.reused_entry->samples == samples.size()) {
        filtered_sound = sound_samples(job.source, Halving::filtered);
    }
    job.image = std::vector<uint8_t>();
    if (judged) {
        std::optional<CodedSound> plain;
        const SoundToCode sound{samples, filtered_sound.empty() ? samples : filtered_sound};
        job.coded = keep_reused_entry(*coding.reused, *job.reused_entry, sound, plain);
        job.reused = job.coded.has_value();
        if (job.reused) return;
        if (plain && !search) job.coded = std::move(plain);
    }
    if (!job.coded) job.coded = code_sound_once(samples, coding.coder, pair_averaged.empty() ? nullptr : &pair_averaged);
    // Coded again to the codes it had (a plain pack's sound, untouched): kept all the same.
    if (judged) job.reused = codes_are_entrys(*coding.reused, *job.reused_entry, *job.coded);
}

}  // namespace

void code_job(SoundJob& job, const SoundCoding& coding) {
    if (job.refusal != SoundRefusal::none) return;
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
