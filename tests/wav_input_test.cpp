#include "wav/wav_input.h"
#include "wav/wav_write.h"

#include <gtest/gtest.h>

#include <cstring>

#include "wav_fixture.h"

namespace {

struct ReadCase {
    const char* what;
    Bytes image;
    const char* reason;  // nullptr: accepted
};

std::string reason_text(const char* reason) { return reason == nullptr ? "(accepted)" : reason; }

TEST(ReadWav, DecidesAcceptOrSkipReason) {
    const Bytes pcm_data = samples16({1, 2, 3, 4});
    const Bytes good_fmt = chunk("fmt ", fmt_body(1, 2, 44100, 16));
    Bytes truncated_fmt = {'f', 'm', 't', ' '};
    append_u32(truncated_fmt, 16);
    append_u16(truncated_fmt, 3);  // only 2 of 16 body bytes present

    const ReadCase cases[] = {
        {"11 bytes", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V'}, SKIP_NOT_WAV},
        {"empty file", Bytes{}, SKIP_NOT_WAV},
        {"12 bytes, RIFF WAVE", riff({}), SKIP_NOT_PCM},
        {"19 bytes, RIFF WAVE", [] { Bytes b = riff({}); b.resize(19, 'x'); return b; }(), SKIP_NOT_PCM},
        {"form is not WAVE", riff({good_fmt, chunk("data", pcm_data)}, "AVI "), SKIP_NOT_WAV},
        {"lower-case riff", [&] { Bytes b = pcm_wav(1, 22050, 16, pcm_data); b[0] = 'r'; return b; }(), SKIP_NOT_WAV},
        {"float format", riff({chunk("fmt ", fmt_body(3, 1, 22050, 16)), chunk("data", pcm_data)}), SKIP_NOT_PCM},
        {"extensible format", riff({chunk("fmt ", fmt_body(0xFFFE, 2, 44100, 16)), chunk("data", pcm_data)}),
         SKIP_NOT_PCM},
        // 15 bytes and the pad byte: read as 16, the body would say 16 bits.
        {"fmt under 16 bytes only",
         [&] {
             Bytes short_fmt = fmt_body(1, 1, 22050, 16);
             short_fmt.resize(15);
             return riff({chunk("fmt ", short_fmt), chunk("data", pcm_data)});
         }(),
         SKIP_NOT_PCM},
        {"upper-case FMT id", riff({chunk("FMT ", fmt_body(1, 1, 22050, 16)), chunk("data", pcm_data)}), SKIP_NOT_PCM},
        {"48000 Hz without data", riff({chunk("fmt ", fmt_body(1, 1, 48000, 16))}), SKIP_NOT_PCM},
        {"48000 Hz with data", pcm_wav(1, 48000, 16, pcm_data), SKIP_BAD_RATE},
        {"32000 Hz, between the two", pcm_wav(1, 32000, 16, pcm_data), SKIP_BAD_RATE},
        {"0 channels", pcm_wav(0, 22050, 16, pcm_data), SKIP_NOT_PCM},
        {"3 channels", pcm_wav(3, 22050, 16, pcm_data), SKIP_NOT_PCM},
        {"0 bits", pcm_wav(1, 22050, 0, pcm_data), SKIP_NOT_PCM},
        {"24 bits", pcm_wav(1, 22050, 24, pcm_data), SKIP_NOT_PCM},
        {"no data chunk", riff({good_fmt}), SKIP_NOT_PCM},
        {"16-bit stereo 44100", pcm_wav(2, 44100, 16, pcm_data), nullptr},
        {"8-bit mono 22050", pcm_wav(1, 22050, 8, {1, 2, 3}), nullptr},
        {"later fmt replaces earlier",
         riff({chunk("fmt ", fmt_body(3, 1, 22050, 32)), chunk("data", pcm_data), good_fmt}), nullptr},
        {"fmt cut off by the end of the file is passed over",
         [&] { Bytes b = riff({good_fmt, chunk("data", pcm_data)}); b.insert(b.end(), truncated_fmt.begin(), truncated_fmt.end()); return b; }(),
         nullptr},
        {"chunk claiming 4 GiB ends the walk",
         riff({good_fmt, chunk("data", pcm_data), chunk("junk", {1, 2, 3, 4}, 0xFFFFFFFF)}), nullptr},
    };
    for (const ReadCase& c : cases) {
        WavInfo info;
        EXPECT_EQ(reason_text(read_wav(c.image.data(), c.image.size(), info)), reason_text(c.reason)) << c.what;
    }
}

TEST(ReadWav, FindsTheRightDataChunk) {
    const Bytes fmt = chunk("fmt ", fmt_body(1, 1, 22050, 16));
    struct DataCase {
        const char* what;
        Bytes image;
        size_t data_at;
        uint32_t data_length;
    };
    const DataCase cases[] = {
        // 12 RIFF + 24 fmt + 8 header = 44
        {"claims more than the file holds", riff({fmt, chunk("data", {1, 2, 3, 4, 5, 6}, 1000)}), 44, 6},
        {"second data chunk wins", riff({fmt, chunk("data", {1, 2}), chunk("data", {9, 9, 9, 9})}), 54, 4},
        {"odd data, pad skipped, fmt after it", riff({chunk("data", {1, 2, 3}), fmt}), 20, 3},
        {"empty data", riff({fmt, chunk("data", {})}), 44, 0},
    };
    for (const DataCase& c : cases) {
        WavInfo info;
        ASSERT_EQ(read_wav(c.image.data(), c.image.size(), info), nullptr) << c.what;
        EXPECT_EQ(info.data - c.image.data(), static_cast<ptrdiff_t>(c.data_at)) << c.what;
        EXPECT_EQ(info.data_length, c.data_length) << c.what;
        EXPECT_EQ(info.sample_rate, 22050u) << c.what;
    }
}

struct MonoCase {
    const char* what;
    uint16_t channels;
    uint32_t rate;
    uint16_t bits;
    Bytes data;
    std::vector<int16_t> expected;
};

TEST(ToMono22050, ConvertsEveryAcceptedFormat) {
    const MonoCase cases[] = {
        {"8-bit mono", 1, 22050, 8, {128, 0, 255}, {0, -32768, 32512}},
        {"16-bit stereo rounds toward minus infinity", 2, 22050, 16,
         samples16({-3, 0, 32767, 32767, -32768, -32768}), {-2, 32767, -32768}},
        {"8-bit stereo", 2, 22050, 8, {0, 255}, {-128}},
        {"44100 mono drops the odd last frame", 1, 44100, 16, samples16({1, 2, 3, 4, 5}), {1, 3}},
        {"44100 mono single frame", 1, 44100, 16, samples16({7}), {}},
        {"44100 stereo averages frames then pairs", 2, 44100, 16, samples16({-1, -2, 3, 4}), {0}},
        {"44100 8-bit stereo", 2, 44100, 8, {0, 255, 255, 255}, {16192}},
        {"partial frame ignored", 2, 22050, 16, {1, 0, 3, 0, 9, 9, 9}, {2}},
        {"empty data", 1, 22050, 16, {}, {}},
        {"data shorter than a frame", 1, 22050, 16, {5}, {}},
    };
    for (const MonoCase& c : cases) {
        const Bytes image = pcm_wav(c.channels, c.rate, c.bits, c.data);
        WavInfo info;
        ASSERT_EQ(read_wav(image.data(), image.size(), info), nullptr) << c.what;
        const MonoSamples samples = to_mono_22050(info);
        EXPECT_EQ(samples, c.expected) << c.what;
    }
}

// The header of what tonepak extracts, field by field as the fixture builds it.
TEST(PcmWavFile, WritesTheStandardHeaderAndTheSamples) {
    EXPECT_EQ(pcm16_wav_file(1, 22050, {5}), pcm_wav(1, 22050, 16, samples16({5})));
    EXPECT_EQ(pcm16_wav_file(2, 44100, {1, -2, 300, -32768}), pcm_wav(2, 44100, 16, samples16({1, -2, 300, -32768})));
    EXPECT_EQ(pcm16_wav_file(1, 22050, {}), pcm_wav(1, 22050, 16, {}));
}

}  // namespace
