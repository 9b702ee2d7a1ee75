#include "wav/resample.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>
#include <numeric>

#include "wav/fixed_point.h"

namespace {

// Band edges: flat to 9.9 kHz, at least 70 dB down from 12.2 kHz, so nothing
// above 12.2 kHz folds below 9.85 kHz. Below 22050 Hz the band ends at 45% of
// the input rate and images of it start at 55%.
constexpr double PASS_HZ = 9900;
constexpr double STOP_HZ = 12200;
constexpr double PASS_SHARE_BELOW = 0.45;
// Kaiser window design for this attenuation; coefficient rounding costs a few dB of it.
constexpr double ATTENUATION_DB = 80;
// Rates whose phases would need more rows than this interpolate between rows.
constexpr uint32_t MAX_PHASES = 1024;
constexpr int WEIGHT_BITS = 12;
// Filters kept made: a run meets a handful of rates; a fuzzer, thousands.
constexpr size_t SHARED_FILTERS = 8;
constexpr double PI = 3.14159265358979323846;

// sin(pi u) for u >= 0, by a Taylor series on [0, pi/2].
double sin_pi(double u) {
    const double whole = std::floor(u);
    double fraction = u - whole;  // exact
    if (fraction > 0.5) fraction = 1 - fraction;
    const double y = PI * fraction;
    double term = y;
    double sum = y;
    for (int k = 1; k <= 12; ++k) {
        term *= -y * y / ((2.0 * k) * (2.0 * k + 1));
        sum += term;
    }
    return std::fmod(whole, 2.0) == 0 ? sum : -sum;
}

// The modified Bessel function I0 by its power series.
double bessel_i0(double x) {
    const double quarter_square = x * x / 4;
    double term = 1;
    double sum = 1;
    for (int k = 1; k < 200 && term > sum * 1e-18; ++k) {
        term *= quarter_square / (static_cast<double>(k) * k);
        sum += term;
    }
    return sum;
}

// The samples keep 25 of their 32 bits (8 more than the output's 16), split
// in a signed high part of 13 bits and a low part of 12: products of 16-bit
// values summed in 32 bits, which compilers vectorise, and which can't
// overflow since the coefficients' magnitudes sum to less than 2^19.
constexpr int SAMPLE_DROP_BITS = 7;
constexpr int LOW_BITS = 12;
constexpr double MAGNITUDE_LIMIT = 1 << 19;
constexpr size_t TAP_MULTIPLE = 8;  // zero taps up to a whole number of vectors

// Sum over k of c[k] * (s[k] >> SAMPLE_DROP_BITS).
inline int64_t dot(const int16_t* c, const int16_t* high, const int16_t* low, size_t taps) {
    int32_t high_sum = 0;
    int32_t low_sum = 0;
    for (size_t k = 0; k < taps; ++k) {
        high_sum += int32_t{c[k]} * high[k];
        low_sum += int32_t{c[k]} * low[k];
    }
    return int64_t{high_sum} * (1 << LOW_BITS) + low_sum;
}

size_t pad_of(const ResampleFilter& filter) { return filter.taps / 2 + 1; }

// The next window: padded inputs [start, end), frame i at i + pad, and the
// real frames among them (the padding repeats the edge ones).
struct Window {
    size_t start;
    size_t end;
    FrameSpan frames;
};

Window window_of(const Resampling& r) {
    const ResampleFilter& filter = *r.filter;
    const size_t pad = pad_of(filter);
    const size_t padded = r.frames + 2 * pad;
    const size_t start = r.at;
    const size_t end = std::min(padded, r.at + r.window_outputs * (filter.step / filter.period + 1) + filter.taps);
    const size_t first = std::clamp(start, pad, pad + r.frames - 1) - pad;
    const size_t last = std::clamp(end - 1, pad, pad + r.frames - 1) - pad;
    return Window{start, end, FrameSpan{first, last - first + 1}};
}

}  // namespace

namespace {

// The Kaiser-windowed sinc a rate's filter samples.
struct FilterShape {
    double cutoff;      // twice the cut-off over the rate
    double beta;        // the window's shape
    double half_width;  // in input samples
};

FilterShape shape_for(uint32_t rate) {
    const double hz = rate;
    const double pass = std::min(PASS_HZ, PASS_SHARE_BELOW * hz);
    const double stop = std::min(STOP_HZ, hz - pass);
    const double transition = 2 * PI * (stop - pass) / hz;
    return FilterShape{(pass + stop) / hz, 0.1102 * (ATTENUATION_DB - 8.7),
                       (ATTENUATION_DB - 7.95) / (2.285 * transition) / 2};
}

// The ideal coefficients, phases + 1 rows of taps, each row summing to one.
struct IdealRows {
    std::vector<double> values;
    double widest_sum = 0;  // the largest sum of a row's magnitudes
    double largest = 0;     // the largest magnitude of all
};

// Offsets from the output instant are num / phases input samples: integers,
// so rows r and phases - r are exact mirrors of each other.
IdealRows ideal_rows(const ResampleFilter& filter, const FilterShape& shape) {
    const size_t rows = filter.phases + 1;
    const int64_t half_taps = static_cast<int64_t>(filter.taps / 2);
    const double window_scale = bessel_i0(shape.beta);
    IdealRows ideal;
    ideal.values.resize(rows * filter.taps);
    for (size_t r = 0; r < rows; ++r) {
        double* row = &ideal.values[r * filter.taps];
        double sum = 0;
        for (size_t k = 0; k < filter.taps; ++k) {
            const int64_t num = (static_cast<int64_t>(k) - half_taps + 1) * filter.phases - static_cast<int64_t>(r);
            const double x = static_cast<double>(num < 0 ? -num : num) / filter.phases;
            const double ratio = x / shape.half_width;
            double value = 0;
            if (ratio < 1) {
                const double u = shape.cutoff * x;
                const double sinc = u == 0 ? 1 : sin_pi(u) / (PI * u);
                value = sinc * bessel_i0(shape.beta * std::sqrt(1 - ratio * ratio)) / window_scale;
            }
            row[k] = value;
            sum += value;
        }
        double magnitude = 0;
        for (size_t k = 0; k < filter.taps; ++k) {
            row[k] /= sum;
            magnitude += std::fabs(row[k]);
            ideal.largest = std::max(ideal.largest, std::fabs(row[k]));
        }
        ideal.widest_sum = std::max(ideal.widest_sum, magnitude);
    }
    return ideal;
}

// The finest scale at which a coefficient fits 16 bits and a row's
// magnitudes stay below the limit, with room for rounding.
int finest_shift(const IdealRows& ideal, size_t taps) {
    int shift = 20;
    while (std::ldexp(ideal.widest_sum, shift) + static_cast<double>(taps) >= MAGNITUDE_LIMIT ||
           std::ldexp(ideal.largest, shift) + 1 >= 32767) {
        --shift;
    }
    return shift;
}

// Rounds each row to integers at the filter's shift; each row sums to
// exactly one, so a constant stays exactly constant.
void quantise_rows(const IdealRows& ideal, ResampleFilter& filter) {
    const size_t rows = filter.phases + 1;
    const int32_t unity = int32_t{1} << filter.shift;
    filter.coefficients.resize(rows * filter.taps);
    for (size_t r = 0; r < rows; ++r) {
        const double* row = &ideal.values[r * filter.taps];
        int16_t* out = &filter.coefficients[r * filter.taps];
        int32_t sum = 0;
        size_t peak = 0;
        for (size_t k = 0; k < filter.taps; ++k) {
            out[k] = static_cast<int16_t>(std::floor(std::ldexp(row[k], filter.shift) + 0.5));
            sum += out[k];
            if (out[k] > out[peak]) peak = k;
        }
        out[peak] = static_cast<int16_t>(out[peak] + unity - sum);
    }
}

}  // namespace

ResampleFilter make_resample_filter(uint32_t rate) {
    ResampleFilter filter;
    filter.rate = rate;
    const uint32_t common = std::gcd(rate, OUTPUT_RATE);
    filter.step = rate / common;
    filter.period = OUTPUT_RATE / common;
    filter.phases = std::min(filter.period, MAX_PHASES);
    const FilterShape shape = shape_for(rate);
    const size_t reach = static_cast<size_t>(std::ceil(shape.half_width));
    filter.taps = (2 * reach + TAP_MULTIPLE - 1) / TAP_MULTIPLE * TAP_MULTIPLE;
    const IdealRows ideal = ideal_rows(filter, shape);
    filter.shift = finest_shift(ideal, filter.taps);
    quantise_rows(ideal, filter);
    return filter;
}

std::shared_ptr<const ResampleFilter> shared_resample_filter(uint32_t rate) {
    static std::mutex mutex;
    static std::deque<std::shared_ptr<const ResampleFilter>> made;  // the most recently used last
    const std::lock_guard<std::mutex> lock(mutex);
    const auto found =
        std::find_if(made.begin(), made.end(), [rate](const auto& filter) { return filter->rate == rate; });
    std::shared_ptr<const ResampleFilter> filter;
    if (found != made.end()) {
        filter = *found;
        made.erase(found);
    } else {
        // Made under the lock: workers at the same rate wait for one filter instead of each making it.
        filter = std::make_shared<const ResampleFilter>(make_resample_filter(rate));
        if (made.size() == SHARED_FILTERS) made.pop_front();
    }
    made.push_back(filter);
    return filter;
}

Resampling start_resampling(const ResampleFilter& filter, size_t frames, size_t window_outputs) {
    Resampling r;
    r.filter = &filter;
    r.window_outputs = window_outputs;
    r.frames = frames;
    r.count = static_cast<size_t>(uint64_t{frames} * OUTPUT_RATE / filter.rate);
    r.at = pad_of(filter) + 1 - filter.taps / 2;
    return r;
}

FrameSpan next_frames(const Resampling& r) {
    if (r.made == r.count) return {};
    return window_of(r).frames;
}

void resample_frames(Resampling& r, const int32_t* wide, MonoSamples& out) {
    const ResampleFilter& filter = *r.filter;
    const Window window = window_of(r);
    const size_t start = window.start;
    const size_t end = window.end;
    const size_t pad = pad_of(filter);
    const size_t first = window.frames.first;
    r.high.resize(end - start);
    r.low.resize(end - start);
    for (size_t j = start; j < end; ++j) {
        const int32_t s = wide[std::clamp(j, pad, pad + r.frames - 1) - pad - first];
        r.high[j - start] = static_cast<int16_t>(s >> (SAMPLE_DROP_BITS + LOW_BITS));
        r.low[j - start] = static_cast<int16_t>((s >> SAMPLE_DROP_BITS) & ((1 << LOW_BITS) - 1));
    }

    const size_t taps = filter.taps;
    const int shift = filter.shift + 16 - SAMPLE_DROP_BITS;
    const bool exact = filter.phases == filter.period;
    const uint32_t whole_step = filter.step / filter.period;
    const uint32_t part_step = filter.step % filter.period;
    const size_t last = std::min(r.count, r.made + r.window_outputs);
    for (; r.made < last; ++r.made) {
        const int16_t* high = &r.high[r.at - start];
        const int16_t* low = &r.low[r.at - start];
        if (exact) {
            out.push_back(round_to_16(dot(&filter.coefficients[r.phase * taps], high, low, taps), shift));
        } else {
            const uint64_t scaled = uint64_t{r.phase} * filter.phases;
            const size_t row = static_cast<size_t>(scaled / filter.period);
            const int64_t weight = static_cast<int64_t>(((scaled % filter.period) << WEIGHT_BITS) / filter.period);
            const int64_t before = dot(&filter.coefficients[row * taps], high, low, taps);
            const int64_t after = dot(&filter.coefficients[(row + 1) * taps], high, low, taps);
            out.push_back(
                round_to_16(before * ((int64_t{1} << WEIGHT_BITS) - weight) + after * weight, shift + WEIGHT_BITS));
        }
        r.at += whole_step;
        r.phase += part_step;
        if (r.phase >= filter.period) {
            r.phase -= filter.period;
            ++r.at;
        }
    }
}

MonoSamples resample_to_22050(const ResampleFilter& filter, const int32_t* in, size_t frames) {
    Resampling resampling = start_resampling(filter, frames);
    MonoSamples out;
    out.reserve(resampling.count);
    for (FrameSpan span = next_frames(resampling); span.count > 0; span = next_frames(resampling)) {
        resample_frames(resampling, in + span.first, out);
    }
    return out;
}
