// The coding pool in the test's own process, so ThreadSanitizer sees every
// thread: jobs come back in the order they went in, each coded as it would be
// in line, whatever the number of workers and however the queue is drained.
#include "tonebin/coding_pool.h"
#include "wav/sound_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_signals.h"
#include "wav_fixture.h"

namespace {

// A job for file i: a sound of varying length and rate, or a skipped file.
SoundJob make_job(size_t i) {
    SoundJob job;
    job.entry_name = "SOUND/" + std::to_string(i) + ".WAV";
    if (i % 5 == 3) {
        job.refusal = SoundRefusal::unsupported_encoding;
        return job;
    }
    job.image =
        pcm_wav(1, i % 2 == 0 ? 22050 : 44100, 16, samples16(voice(300 + 211 * (i % 7), static_cast<uint32_t>(i))));
    EXPECT_EQ(open_sound(job.image.data(), job.image.size(), WavFormats::plain, job.source), SoundRefusal::none);
    return job;
}

TEST(CodingPool, JobsComeBackInOrderCodedAsInLine) {
    constexpr size_t JOBS = 40;
    for (const SoundCoding coding : {SoundCoding{}, SoundCoding{Halving::filtered, ImaCoder::search}}) {
        std::vector<SoundJob> expected;
        for (size_t i = 0; i < JOBS; ++i) {
            expected.push_back(make_job(i));
            code_job(expected.back(), coding);
        }
        for (const unsigned workers : {1u, 2u, 4u}) {
            for (const size_t keep : {size_t{0}, size_t{3}, JOBS}) {  // how far the queue runs ahead
                CodingPool pool;
                start_pool(pool, workers, coding);
                std::vector<SoundJob> taken;
                for (size_t i = 0; i < JOBS; ++i) {
                    submit(pool, make_job(i));
                    while (jobs_in_flight(pool) > keep) taken.push_back(take_oldest(pool));
                }
                while (jobs_in_flight(pool) > 0) taken.push_back(take_oldest(pool));
                stop_pool(pool);
                ASSERT_EQ(taken.size(), JOBS);
                for (size_t i = 0; i < JOBS; ++i) {
                    const std::string where = std::to_string(workers) + " workers, keep " + std::to_string(keep) +
                                              ", job " + std::to_string(i);
                    EXPECT_EQ(taken[i].entry_name, expected[i].entry_name) << where;
                    EXPECT_EQ(taken[i].refusal, expected[i].refusal) << where;
                    EXPECT_EQ(taken[i].coded.has_value(), expected[i].coded.has_value()) << where;
                    if (taken[i].coded) {
                        EXPECT_EQ(taken[i].coded->bytes, expected[i].coded->bytes) << where;
                    }
                    EXPECT_TRUE(taken[i].image.empty()) << where;  // released once coded
                }
            }
        }
    }
}

// --jobs N codes up to N sounds at once: a worker is started for each job
// submitted until there are N of them, none beyond the jobs there are, and
// with 1 the jobs are coded as they come, in the submitting thread.
TEST(CodingPool, StartsAWorkerPerJobUpToItsCount) {
    const struct {
        unsigned threads;
        size_t jobs;
        size_t workers;
    } cases[] = {{1, 6, 0}, {2, 6, 2}, {4, 6, 4}, {4, 2, 2}};
    for (const auto& c : cases) {
        CodingPool pool;
        start_pool(pool, c.threads, SoundCoding{});
        for (size_t i = 0; i < c.jobs; ++i) submit(pool, make_job(i));
        EXPECT_EQ(pool.workers.size(), c.workers) << c.threads << " threads, " << c.jobs << " jobs";
        while (jobs_in_flight(pool) > 0) take_oldest(pool);
        stop_pool(pool);
    }
}

}  // namespace
