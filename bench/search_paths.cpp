// The search alone on each path this build has, wall time per sample, median
// of three, on 5 s of three of the tests' signals. Built natively by the bench
// preset, and for Node by hand (docs/benchmarks.md), to set the WebAssembly
// SIMD path beside AVX2.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "ima/ima_adpcm.h"
#include "ima/ima_search.h"
#include "test_signals.h"

int main() {
    for (const char* kind : {"speech-like", "noise", "square"}) {
        const std::vector<int16_t> samples = stress_signal(kind, 110250);
        std::vector<uint8_t> coded(ima_coded_size(samples.size()));
        for (SearchPath path : {SearchPath::portable, SearchPath::vector}) {
            std::vector<double> micros;
            for (int round = 0; round < 3; ++round) {
                const auto start = std::chrono::steady_clock::now();
                search_ima_blocks(samples.data(), samples.size(), coded.data(), IMA_SEARCH_SURVIVORS, path);
                const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
                micros.push_back(took.count() / static_cast<double>(samples.size()));
            }
            std::sort(micros.begin(), micros.end());
            std::printf("%-12s %-8s %.3f us per sample\n", kind, path == SearchPath::portable ? "portable" : "vector",
                        micros[1]);
        }
    }
}
