// The PCM WAV writer of tonepak extract.
#include <gtest/gtest.h>

#include "wav/wav_write.h"
#include "wav_fixture.h"

namespace {

// The header of what tonepak extracts, field by field as the fixture builds it.
TEST(PcmWavFile, WritesTheStandardHeaderAndTheSamples) {
    EXPECT_EQ(pcm16_wav_file(1, 22050, {5}), pcm_wav(1, 22050, 16, samples16({5})));
    EXPECT_EQ(pcm16_wav_file(2, 44100, {1, -2, 300, -32768}), pcm_wav(2, 44100, 16, samples16({1, -2, 300, -32768})));
    EXPECT_EQ(pcm16_wav_file(1, 22050, {}), pcm_wav(1, 22050, 16, {}));
}

}  // namespace
