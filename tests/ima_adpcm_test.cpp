/*
 * Checks a block-based 4-bit sound coder against known bytes, known sizes and its own decoder.
 * Samples go through encode_ima_blocks into a buffer sized beforehand with ima_coded_size; given a
 * fourth argument, the coder also writes out the value it predicts for each sample, which decoding
 * has to reproduce. A block is a 4-byte header (first sample, low byte first, then the step index
 * and a 0) followed by up to 1024 codes, two to a byte. The step index runs on from block to
 * block, while the predictor restarts on each header's sample.
 */
#include "ima/ima_adpcm.h"
#include "test_signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes encode(const std::vector<int16_t>& samples) {
    // The 16 spare bytes are a guard zone: a coder that writes too far changes an 0xEE.
    Bytes out(ima_coded_size(samples.size()) + 16, 0xEE);
    const size_t written = encode_ima_blocks(samples.data(), samples.size(), out.data());
    EXPECT_EQ(written, ima_coded_size(samples.size()));
    // Nothing past the reported size is touched.
    for (size_t i = written; i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << "byte " << i;
    out.resize(written);
    return out;
}

// The 4-bit code of sample i (i >= 1) of a single-block sound.
int code_at(const Bytes& block, size_t i) {
    // Sample 0 lives in the header, so sample 1 is the low half of byte 4, sample 2 its high half
    // and sample 3 the low half of byte 5. From sample 1025 on this would read the next block's
    // header.
    const uint8_t byte = block[4 + (i - 1) / 2];
    return (i % 2 == 1) ? (byte & 0x0F) : (byte >> 4);
}

TEST(ImaAdpcm, CodesShortSoundsToKnownBytes) {
    struct Case {
        std::vector<int16_t> samples;
        Bytes bytes;
    };
    // Index 0 means a step of 7. In {10, 20, 30} the first rise of 10 is taken as 7 + 3, code 6,
    // which lifts the index to 6, step 13; the second is approached as 6 + 3, code 3. Low nibble
    // first, that packs to 0x36.
    const Case cases[] = {
        {{}, {}},
        {{-2}, {0xFE, 0xFF, 0x00, 0x00}},
        {{5, 5}, {0x05, 0x00, 0x00, 0x00, 0x00}},
        {{10, 20, 30}, {0x0A, 0x00, 0x00, 0x00, 0x36}},
        {{100, -300}, {0x64, 0x00, 0x00, 0x00, 0x0F}},
        {{0, 500, -500}, {0x00, 0x00, 0x00, 0x00, 0xF7}},
        {{32767, -32768, 32767, -32768}, {0xFF, 0x7F, 0x00, 0x00, 0x2F, 0x0F}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encode(c.samples), c.bytes) << "first sample " << (c.samples.empty() ? 0 : c.samples[0]);
    }
}

TEST(ImaAdpcm, CodedSizeFollowsTheBlockLayout) {
    // A full block holds 1025 samples in 4 + 512 bytes, so sample 1026 costs a whole new header:
    // 516 + 4 = 520. 22050 samples fill 21 blocks and leave 525: 21 * 516 + 4 + 262 = 11102.
    const std::pair<uint64_t, uint64_t> cases[] = {
        {0, 0}, {1, 4}, {2, 5}, {3, 5}, {4, 6}, {1025, 516}, {1026, 520}, {1027, 521}, {2050, 1032}, {22050, 11102},
    };
    for (const auto& [n, size] : cases) EXPECT_EQ(ima_coded_size(n), size) << n << " samples";
}

TEST(ImaAdpcm, ConstantSignalCodesZeroAndKeepsStepIndexZero) {
    // 3000 samples make two full blocks and a short third, so carried-over state is checked too.
    // -1234 is 0xFB2E.
    const std::vector<int16_t> samples(3000, -1234);
    const Bytes coded = encode(samples);
    for (size_t block = 0; block < coded.size(); block += IMA_FULL_BLOCK_BYTES) {
        EXPECT_EQ(coded[block], 0x2E);
        EXPECT_EQ(coded[block + 1], 0xFB);
        EXPECT_EQ(coded[block + 2], 0);
        EXPECT_EQ(coded[block + 3], 0);
        const size_t end = std::min(coded.size(), block + IMA_FULL_BLOCK_BYTES);
        // Code 0 still adds step >> 3, but 7 >> 3 is 0, so the predictor doesn't drift.
        for (size_t i = block + 4; i < end; ++i) ASSERT_EQ(coded[i], 0) << "byte " << i;
    }
}

TEST(ImaAdpcm, FullScaleJumpSaturatesIndexAndClampsPredictor) {
    for (const int16_t held : {int16_t{32767}, int16_t{-32768}}) {
        std::vector<int16_t> samples(40, held);
        // The opposite rail: -32768 for 32767 and the reverse. Plain negation of -32768 wouldn't
        // fit int16_t.
        samples[0] = static_cast<int16_t>(-1 - held);
        const int sign = held < 0 ? 8 : 0;
        std::vector<int16_t> track(samples.size());
        Bytes coded(ima_coded_size(samples.size()));
        encode_ima_blocks(samples.data(), samples.size(), coded.data(), track.data());
        // Eleven largest codes climb the index to 88, the twelfth overshoots and
        // is clamped to the held value.
        for (size_t i = 1; i <= 11; ++i) EXPECT_EQ(code_at(coded, i), sign | 7) << held << " code " << i;
        // About 11800 of the 65535 jump is left here. At step 32767 only the quarter step fits,
        // code 1, and with step >> 3 added it moves about 12300, past the rail.
        EXPECT_EQ(code_at(coded, 12), sign | 1) << held;
        EXPECT_EQ(track[12], held);
        // A difference of 0 codes as a positive move, so at the lower rail step >> 3 pushes the
        // predictor off -32768 and the checks below don't apply.
        if (held < 0) continue;
        // At the top, the held input codes as zero, whose step >> 3 the clamp takes away.
        for (size_t i = 13; i < samples.size(); ++i) {
            EXPECT_EQ(code_at(coded, i), 0) << "code " << i;
            EXPECT_EQ(track[i], held) << "sample " << i;
        }
    }
}

TEST(ImaAdpcm, StepIndexCarriesIntoTheNextBlock) {
    std::vector<int16_t> samples(1026);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = (i % 2 == 0) ? 32767 : -32768;
    const Bytes coded = encode(samples);
    ASSERT_EQ(coded.size(), 520u);
    // The second block is a lone header: its sample exactly, then the index the first block ended on.
    EXPECT_EQ(coded[516], 0x00);
    // Sample 1025 has an odd position, so it is -32768, 0x8000.
    EXPECT_EQ(coded[517], 0x80);
    EXPECT_EQ(coded[518], 88);
    EXPECT_EQ(coded[519], 0);
}

}  // namespace

namespace {

TEST(ImaAdpcm, DecodingReproducesTheCodersPredictorTrack) {
    for (const char* kind : STRESS_KINDS) {
        // The lengths cover a lone header, half a byte of codes, a full byte, a full block, a lone
        // header after one and after two full blocks, and a sound ending inside its last block.
        for (size_t n : {1, 2, 3, 1025, 1026, 2051, 22050}) {
            const std::vector<int16_t> samples = stress_signal(kind, n);
            std::vector<uint8_t> coded(ima_coded_size(n));
            std::vector<int16_t> track(n);
            ASSERT_EQ(encode_ima_blocks(samples.data(), n, coded.data(), track.data()), coded.size());
            std::vector<int16_t> decoded(n);
            ASSERT_TRUE(decode_ima_blocks(coded.data(), coded.size(), n, decoded.data())) << kind << " " << n;
            EXPECT_EQ(decoded, track) << kind << " " << n;
            // The track is the coded sound: each block starts on its input sample exactly.
            for (size_t start = 0; start < n; start += IMA_BLOCK_SAMPLES) EXPECT_EQ(decoded[start], samples[start]);
        }
    }
}

TEST(ImaAdpcm, DecoderRefusesWhatItCantDecodeInBounds) {
    const std::vector<int16_t> samples = sine_tone(1030, 440, 22050, 20000);
    std::vector<uint8_t> coded(ima_coded_size(samples.size()));
    encode_ima_blocks(samples.data(), samples.size(), coded.data());
    std::vector<int16_t> decoded(samples.size());
    EXPECT_FALSE(decode_ima_blocks(coded.data(), coded.size() - 1, samples.size(), decoded.data()));
    // 1030 samples take 516 + 4 + 2 = 522 bytes; 1032 would need 523, and decoded has room for
    // 1030 only.
    EXPECT_FALSE(decode_ima_blocks(coded.data(), coded.size(), samples.size() + 2, decoded.data()));
    // The second block's index byte. The step table ends at index 88, and size and count are right
    // again, so only this byte can cause the refusal.
    coded[516 + 2] = 89;
    EXPECT_FALSE(decode_ima_blocks(coded.data(), coded.size(), samples.size(), decoded.data()));
}

}  // namespace
