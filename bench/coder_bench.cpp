// Speed of the IMA ADPCM coder and of the conversion to mono 22050 Hz, as
// time per output sample ("per_sample", in seconds with an SI prefix: 5.2n is 5.2 ns).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "common/byte_order.h"
#include "ima/ima_adpcm.h"
#include "ima/ima_search.h"
#include "signals.h"
#include "wav/resample.h"
#include "wav/sound_input.h"
#include "wav/wav_write.h"

namespace {

constexpr size_t ONE_MINUTE = 60 * 22050;

void report_time_per_sample(benchmark::State& state, size_t samples) {
    state.counters["per_sample"] = benchmark::Counter(
        static_cast<double>(samples), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void encode(benchmark::State& state, const std::vector<int16_t>& samples) {
    std::vector<uint8_t> out(ima_coded_size(samples.size()));
    for (auto _ : state) {
        benchmark::DoNotOptimize(encode_ima_blocks(samples.data(), samples.size(), out.data()));
        benchmark::ClobberMemory();
    }
    report_time_per_sample(state, samples.size());
}

void BM_EncodeWhiteNoise(benchmark::State& state) { encode(state, white_noise(ONE_MINUTE)); }
void BM_EncodeSilence(benchmark::State& state) { encode(state, std::vector<int16_t>(ONE_MINUTE, 0)); }
void BM_EncodeSpeechLike(benchmark::State& state) { encode(state, speech_like(ONE_MINUTE)); }
BENCHMARK(BM_EncodeWhiteNoise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeSilence)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeSpeechLike)->Unit(benchmark::kMillisecond);

// The search coder with the plain fallback, as --best runs it; and the search
// alone over every step index. Ten seconds each: it is some 50 times slower.
constexpr size_t TEN_SECONDS = 10 * 22050;

void encode_best(benchmark::State& state, const std::vector<int16_t>& samples) {
    std::vector<uint8_t> out(ima_coded_size(samples.size()));
    for (auto _ : state) {
        benchmark::DoNotOptimize(encode_ima_blocks_best(samples.data(), samples.size(), out.data()));
        benchmark::ClobberMemory();
    }
    report_time_per_sample(state, samples.size());
}

void BM_BestWhiteNoise(benchmark::State& state) { encode_best(state, white_noise(TEN_SECONDS)); }
void BM_BestSpeechLike(benchmark::State& state) { encode_best(state, speech_like(TEN_SECONDS)); }
void BM_SearchAllIndicesSpeechLike(benchmark::State& state) {
    const std::vector<int16_t> samples = speech_like(TEN_SECONDS);
    std::vector<uint8_t> out(ima_coded_size(samples.size()));
    for (auto _ : state) {
        benchmark::DoNotOptimize(search_ima_blocks(samples.data(), samples.size(), out.data()));
    }
    report_time_per_sample(state, samples.size());
}
BENCHMARK(BM_BestWhiteNoise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BestSpeechLike)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchAllIndicesSpeechLike)->Unit(benchmark::kMillisecond);

// One minute of output from each accepted format: arguments are channels, rate, bits.
void BM_ToMono22050(benchmark::State& state) {
    const auto channels = static_cast<uint16_t>(state.range(0));
    const auto rate = static_cast<uint32_t>(state.range(1));
    const auto bits = static_cast<uint16_t>(state.range(2));
    const size_t frames = ONE_MINUTE * (rate / 22050);
    const std::vector<int16_t> noise = white_noise(frames * channels);
    std::vector<uint8_t> data(frames * channels * bits / 8);
    for (size_t i = 0; i < noise.size(); ++i) {
        if (bits == 8) {
            data[i] = static_cast<uint8_t>(noise[i] >> 8);
        } else {
            data[2 * i] = static_cast<uint8_t>(noise[i]);
            data[2 * i + 1] = static_cast<uint8_t>(noise[i] >> 8);
        }
    }
    // The 16-bit writer's header, set to `bits`.
    std::vector<uint8_t> image = pcm16_wav_file(channels, rate, {});
    write_u32le(image.data() + 28, rate * channels * bits / 8);
    write_u16le(image.data() + 32, static_cast<uint16_t>(channels * bits / 8));
    write_u16le(image.data() + 34, bits);
    write_u32le(image.data() + 40, static_cast<uint32_t>(data.size()));
    image.insert(image.end(), data.begin(), data.end());
    SoundSource source;
    if (open_sound(image.data(), image.size(), WavFormats::plain, source) != SoundRefusal::none) {
        state.SkipWithError("the file is not taken");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(sound_samples(source));
    report_time_per_sample(state, ONE_MINUTE);
}
BENCHMARK(BM_ToMono22050)
    ->ArgNames({"channels", "rate", "bits"})
    ->ArgsProduct({{1, 2}, {22050, 44100}, {8, 16}})
    ->Unit(benchmark::kMillisecond);

// The resampler alone, per output sample, from each rate (the argument): the
// filter is made once per file, outside the loop here, since a file's
// conversion pays for it once. 44101 Hz interpolates between two rows.
void BM_Resample(benchmark::State& state) {
    const auto rate = static_cast<uint32_t>(state.range(0));
    const size_t frames = static_cast<size_t>(uint64_t{ONE_MINUTE} * rate / OUTPUT_RATE);
    const std::vector<int16_t> noise = white_noise(frames);
    std::vector<int32_t> in(frames);
    for (size_t i = 0; i < frames; ++i) in[i] = noise[i] * 65536;
    const ResampleFilter filter = make_resample_filter(rate);
    size_t out = 0;
    for (auto _ : state) {
        const MonoSamples samples = resample_to_22050(filter, in.data(), frames);
        out = samples.size();
        benchmark::DoNotOptimize(samples.data());
    }
    report_time_per_sample(state, out);
}
BENCHMARK(BM_Resample)
    ->ArgName("rate")
    ->Arg(48000)
    ->Arg(96000)
    ->Arg(192000)
    ->Arg(44101)
    ->Arg(16000)
    ->Unit(benchmark::kMillisecond);

// Making the filter, once per file.
void BM_MakeResampleFilter(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(make_resample_filter(static_cast<uint32_t>(state.range(0))));
}
BENCHMARK(BM_MakeResampleFilter)
    ->ArgName("rate")
    ->Arg(48000)
    ->Arg(192000)
    ->Arg(44101)
    ->Arg(191999)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
