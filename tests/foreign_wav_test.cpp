// WAV files as other programs write them (tests/fixtures/foreign, made by
// make_fixtures.sh there): each must give, under the plain run and under
// --convert, the samples that follow by the documented rules from NAME.raw,
// its samples as the writing tool reads them back; or be skipped for its reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "common/input_words.h"
#include "temp_folder.h"
#include "test_paths.h"
#include "wav/fixed_point.h"
#include "wav/resample.h"
#include "wav/sound_input.h"

namespace {

// How NAME.raw holds the samples, little-endian and interleaved.
enum class Raw {
    u8,           // 8-bit unsigned
    s16,          // 16-bit
    s24,          // 24-bit in 3 bytes
    s24_in_s32,   // 24 valid bits at the top of 32
    f32,          // IEEE float, full scale 1
    mulaw_as_s16  // mu-law as the writing tool expands it to 16 bits
};

// Each sample at the wide scale (full scale 2^31).
std::vector<int32_t> wide_samples(const std::vector<uint8_t>& raw, Raw form) {
    std::vector<int32_t> out;
    const auto u32 = [&raw](size_t at) {
        return uint32_t{raw[at]} | uint32_t{raw[at + 1]} << 8 | uint32_t{raw[at + 2]} << 16 |
               uint32_t{raw[at + 3]} << 24;
    };
    switch (form) {
        case Raw::u8:
            for (uint8_t byte : raw) out.push_back((int32_t{byte} - 128) * (1 << 24));
            break;
        case Raw::s16:
        case Raw::mulaw_as_s16:
            for (size_t at = 0; at + 1 < raw.size(); at += 2) {
                out.push_back(static_cast<int16_t>(raw[at] | raw[at + 1] << 8) * (1 << 16));
            }
            break;
        case Raw::s24:
            for (size_t at = 0; at + 2 < raw.size(); at += 3) {
                out.push_back(static_cast<int32_t>(uint32_t{raw[at]} << 8 | uint32_t{raw[at + 1]} << 16 |
                                                   uint32_t{raw[at + 2]} << 24));
            }
            break;
        case Raw::s24_in_s32:
            for (size_t at = 0; at + 3 < raw.size(); at += 4) {
                out.push_back(static_cast<int32_t>(u32(at) & 0xFFFFFF00u));
            }
            break;
        case Raw::f32:
            for (size_t at = 0; at + 3 < raw.size(); at += 4) {
                const uint32_t bits = u32(at);
                float value;
                std::memcpy(&value, &bits, sizeof value);
                out.push_back(static_cast<int32_t>(std::floor(double{value} * 2147483648.0 + 0.5)));
            }
            break;
    }
    return out;
}

struct Foreign {
    const char* file;  // in tests/fixtures/foreign, beside its .raw
    Raw raw;
    uint32_t rate;
    // One weight per channel, in units of 2^-15, as the speakers fold down
    // to mono: one channel as it is, stereo as its mean.
    std::vector<int32_t> weights;
    const char* plain;      // the plain run's skip reason; "" where it packs the file
    const char* converted;  // the same under --convert
};

const std::vector<int32_t> MONO = {32768};
const std::vector<int32_t> STEREO = {16384, 16384};
// FL FR FC LFE BL BR: the fronts at 0.7071, the centre whole, the LFE left out, the backs at a half.
const std::vector<int32_t> FIVE_ONE = {23170, 23170, 32768, 0, 16384, 16384};

// What the plain run makes of 8- or 16-bit samples in one or two channels:
// stereo frames and then 44100 Hz pairs each averaged, rounded down.
MonoSamples plain_samples(const std::vector<int32_t>& wide, size_t channels, uint32_t rate) {
    MonoSamples mono;
    for (size_t at = 0; at + channels <= wide.size(); at += channels) {
        const int32_t first = wide[at] >> 16;
        mono.push_back(static_cast<int16_t>(channels == 1 ? first : (first + (wide[at + 1] >> 16)) >> 1));
    }
    if (rate == 22050) return mono;
    MonoSamples halved;
    for (size_t i = 0; i + 1 < mono.size(); i += 2) {
        halved.push_back(static_cast<int16_t>((mono[i] + mono[i + 1]) >> 1));
    }
    return halved;
}

// What --convert makes of any other: the channels mixed by their weights at
// the wide scale (rounded down, clamped), then 22050 Hz rounded to 16 bits,
// or any other rate through the resampler, which has tests of its own.
MonoSamples converted_samples(const std::vector<int32_t>& wide, const std::vector<int32_t>& weights, uint32_t rate) {
    std::vector<int32_t> mixed;
    for (size_t at = 0; at + weights.size() <= wide.size(); at += weights.size()) {
        int64_t sum = 0;
        for (size_t c = 0; c < weights.size(); ++c) sum += int64_t{weights[c]} * wide[at + c];
        mixed.push_back(static_cast<int32_t>(
            std::clamp<int64_t>(sum >> 15, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max())));
    }
    if (rate != 22050) return resample_to_22050(make_resample_filter(rate), mixed.data(), mixed.size());
    MonoSamples out;
    for (int32_t value : mixed) out.push_back(round_to_16(value, 16));
    return out;
}

// "" when they are the same, else where they first differ.
std::string difference(const MonoSamples& got, const MonoSamples& expected) {
    const size_t common = std::min(got.size(), expected.size());
    const size_t at =
        static_cast<size_t>(std::mismatch(got.begin(), got.begin() + common, expected.begin()).first - got.begin());
    if (at == common && got.size() == expected.size()) return "";
    return std::to_string(got.size()) + " samples where " + std::to_string(expected.size()) + " were due; sample " +
           std::to_string(at) +
           (at < common ? " is " + std::to_string(got[at]) + ", not " + std::to_string(expected[at]) : "");
}

TEST(ForeignWav, EachGivesItsSamplesOrIsSkippedForItsReason) {
    const Foreign fixtures[] = {
        // sox: the 44-byte header; 8 bits with an odd data chunk and its pad byte;
        // extensible with a mask and "fact" for 24 bits and for six channels.
        {"sox_s16_mono_22050", Raw::s16, 22050, MONO, "", ""},
        {"sox_u8_mono_11025", Raw::u8, 11025, MONO, "not 22050 or 44100 Hz", ""},
        {"sox_s24_stereo_48000", Raw::s24, 48000, STEREO, "not PCM", ""},
        {"sox_s16_5.1_44100", Raw::s16, 44100, FIVE_ONE, "not PCM", ""},
        // ffmpeg: LIST/INFO before the data, a JUNK chunk first, a broadcast
        // extension, RF64, float and mu-law with "fact", sizes left unset by a pipe.
        {"ffmpeg_s16_mono_22050_list", Raw::s16, 22050, MONO, "", ""},
        {"ffmpeg_s16_mono_22050_junk", Raw::s16, 22050, MONO, "", ""},
        {"ffmpeg_s16_stereo_44100_bext", Raw::s16, 44100, STEREO, "", ""},
        {"ffmpeg_s24_mono_48000_rf64", Raw::s24, 48000, MONO, "not a WAV", ""},
        {"ffmpeg_f32_mono_22050", Raw::f32, 22050, MONO, "not PCM", ""},
        {"ffmpeg_mulaw_mono_8000", Raw::mulaw_as_s16, 8000, MONO, "not PCM", ""},
        {"ffmpeg_s16_mono_22050_pipe", Raw::s16, 22050, MONO, "", ""},
        // espeak-ng to a file, and to a pipe, its data size far past the end.
        {"espeak_s16_mono_22050", Raw::s16, 22050, MONO, "", ""},
        {"espeak_s16_mono_22050_stdout", Raw::s16, 22050, MONO, "", ""},
        // Python's wave: stereo at 44100 Hz; 8 bits of an odd length without the pad byte.
        {"python_s16_stereo_44100", Raw::s16, 44100, STEREO, "", ""},
        {"python_u8_mono_22050", Raw::u8, 22050, MONO, "", ""},
        // As DAWs write them: bext, an odd iXML chunk and its pad before "fmt ",
        // cue, LIST/adtl and smpl after the data; 24 valid bits in 32 with "fact" and PEAK.
        {"daw_s16_mono_22050_cue_smpl", Raw::s16, 22050, MONO, "", ""},
        {"daw_s24in32_stereo_96000", Raw::s24_in_s32, 96000, STEREO, "not PCM", ""},
    };
    const std::string folder = std::string(TONEBIN_FOREIGN_FIXTURES) + "/";
    for (const Foreign& f : fixtures) {
        const std::vector<uint8_t> image = read_file(folder + f.file + ".wav");
        const std::vector<int32_t> wide = wide_samples(read_file(folder + f.file + ".raw"), f.raw);
        ASSERT_GT(wide.size(), 100u) << f.file;
        const size_t channels = f.weights.size();
        const bool plain_format = (f.raw == Raw::u8 || f.raw == Raw::s16) && channels <= 2;
        for (const WavFormats formats : {WavFormats::plain, WavFormats::converted}) {
            const bool converting = formats == WavFormats::converted;
            const char* what = converting ? " under --convert" : " in the plain run";
            SoundSource source;
            const SoundRefusal refusal = open_sound(image.data(), image.size(), formats, source);
            EXPECT_EQ(skip_reason_text(refusal), std::string(converting ? f.converted : f.plain)) << f.file << what;
            if (refusal != SoundRefusal::none) continue;
            const MonoSamples expected = plain_format && (!converting || f.rate == 22050)
                                             ? plain_samples(wide, channels, f.rate)
                                             : converted_samples(wide, f.weights, f.rate);
            const MonoSamples got = sound_samples(source, converting ? Halving::filtered : Halving::pair_average);
            EXPECT_EQ(difference(got, expected), "") << f.file << what;
        }
    }
}

}  // namespace
