// tonepak compare on a small folder packed by the built tonebin.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "run_process.h"
#include "temp_folder.h"
#include "test_paths.h"
#include "test_signals.h"
#include "tonepak/compare.h"
#include "wav/sound_input.h"
#include "wav_fixture.h"

namespace {

// Callers pass the widths that compare prints: %9.2f fills the column under the nine-character SNR
// dB heading, and %.2f is for the median line. A format whose result needs more than 31 characters
// would be cut short.
std::string figure(const char* format, double snr) {
    char text[32];
    std::snprintf(text, sizeof text, format, snr);
    return text;
}

TEST(Compare, SnrIsSignalOverErrorPower) {
    EXPECT_EQ(snr_db({100, -100}, {100, -100}), std::numeric_limits<double>::infinity());
    EXPECT_EQ(snr_db({0, 0}, {0, 1}), -std::numeric_limits<double>::infinity());
    // Zero error is decided before zero signal: silence against silence counts as exact, and minus
    // infinity is left for a silent signal with some error.
    EXPECT_EQ(snr_db({0, 0}, {0, 0}), std::numeric_limits<double>::infinity());
    // The signal power is 100² + 100² = 20000 and the error power (100 - 90)² = 100, so the ratio
    // is 200, about 23.01 dB.
    EXPECT_DOUBLE_EQ(snr_db({100, -100}, {90, -100}), 10 * std::log10(20000.0 / 100));
    // Both differences are 65535, whose square is past the signed 32-bit range, so the sums need a
    // wider type. The ratio is close to a quarter, about -6.02 dB.
    EXPECT_DOUBLE_EQ(snr_db({-32768, 32767}, {32767, -32768}),
                     10 * std::log10((1073741824.0 + 1073676289.0) / (2 * 4294836225.0)));
}

TEST(Compare, ListsWorstFirstTheMedianAndWhatHasNoMatch) {
    TempFolder root;
    const std::string usa = root / "USA";
    std::filesystem::create_directories(usa + "/SOUND");
    std::filesystem::create_directories(usa + "/VOICE");
    std::vector<int16_t> tone(3000);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<int16_t>(9000 * std::sin(i / 3.0));
    std::vector<int16_t> buzz(4000);  // 44100 Hz stereo with content above 11 kHz
    for (size_t i = 0; i < buzz.size(); ++i) {
        buzz[i] = static_cast<int16_t>(6000 * std::sin(i / 5.0) + (i % 2 ? 3000 : -3000));
    }
    const Bytes tone_wav = pcm_wav(1, 22050, 16, samples16(tone));
    const Bytes buzz_wav = pcm_wav(2, 44100, 16, samples16(buzz));
    write_file(usa + "/SOUND/tone.wav", tone_wav);
    write_file(usa + "/SOUND/one.wav", pcm_wav(1, 22050, 16, samples16({1234})));
    write_file(usa + "/VOICE/buzz.wav", buzz_wav);
    // The plain run packs no 48000 Hz sound, and compare must stay silent about it: the expected
    // output below has no line for VOICE/ODD.WAV.
    write_file(usa + "/VOICE/odd.wav", pcm_wav(1, 48000, 16, {0, 0}));
    ASSERT_EQ(run_process({TONEBIN_PATH, usa, root / "SOUND.PAK"}).status, 0);
    // Folder and pack now differ both ways: ONE.WAV is an entry without a file, LATER.WAV a file
    // without an entry. Both changes have to come after the packing, and neither makes the status
    // 1.
    std::filesystem::remove(usa + "/SOUND/one.wav");
    write_file(usa + "/VOICE/later.wav", tone_wav);

    // The pack's sounds come from the pair average; compare holds them against the filtered signal.
    SoundSource sound;
    ASSERT_EQ(open_sound(buzz_wav.data(), buzz_wav.size(), WavFormats::plain, sound), SoundRefusal::none);
    const double buzz_snr = snr_db(sound_samples(sound, Halving::filtered), plain_decoded(sound_samples(sound)));
    const double tone_snr = snr_db(tone, plain_decoded(tone));
    // The expected text below has BUZZ first and uses its figure as the median, so the two figures
    // must stand in this order.
    ASSERT_LT(buzz_snr, tone_snr);
    const ProcessResult result = run_process({TONEPAK_PATH, "compare", root / "SOUND.PAK", usa});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    // With two sounds the median is the lower figure, not the mean of both.
    EXPECT_EQ(result.out, "   SNR dB  NAME\n" + figure("%9.2f", buzz_snr) + "  VOICE/BUZZ.WAV\n" +
                              figure("%9.2f", tone_snr) + "  SOUND/TONE.WAV\nmedian " + figure("%.2f", buzz_snr) +
                              " dB over 2 sounds\nno source: SOUND/ONE.WAV\nno entry: VOICE/LATER.WAV\n");

    // A --best pack of the same files measures no worse on any of them.
    ASSERT_EQ(run_process({TONEBIN_PATH, "--best", usa, root / "BEST.PAK"}).status, 0);
    const ProcessResult best = run_process({TONEPAK_PATH, "compare", root / "BEST.PAK", usa});
    // Rows run from worst to best, so the first one after the heading holds the lowest figure. If
    // that beats buzz_snr, the rest do too. stod skips the padding and stops at the name.
    const double best_buzz = std::stod(best.out.substr(best.out.find("\n") + 1));
    EXPECT_GT(best_buzz, buzz_snr);
}

TEST(Compare, EqualFiguresKeepWalkOrderAndProblemsSetTheStatus) {
    TempFolder root;
    const std::string usa = root / "USA";
    std::filesystem::create_directories(usa + "/SOUND");
    std::filesystem::create_directories(usa + "/VOICE");
    // One-sample sounds come back exact: 20 equal figures, more than a sort keeps in order by chance.
    std::string lines = "   SNR dB  NAME\n";
    // Two-digit numbers make the order of the names the same as the order of this loop, so lines
    // can be built as the files are written.
    for (int i = 10; i < 30; ++i) {
        write_file(usa + "/SOUND/s" + std::to_string(i) + ".wav",
                   pcm_wav(1, 22050, 16, samples16({static_cast<int16_t>(i)})));
        lines += "      inf  SOUND/S" + std::to_string(i) + ".WAV\n";
    }
    ASSERT_EQ(run_process({TONEBIN_PATH, usa, root / "SOUND.PAK"}).status, 0);
    const ProcessResult all = run_process({TONEPAK_PATH, "compare", root / "SOUND.PAK", usa});
    EXPECT_EQ(all.status, 0);
    EXPECT_EQ(all.out, lines + "median inf dB over 20 sounds\n");

    // Each problem alone makes the status 1, and the sounds that could be measured are still listed.
    std::string removed;
    // Only s10 and s11 keep their files. Missing sources leave the status at 0, as the test above
    // shows, so a 1 below comes from the problem itself.
    for (int i = 12; i < 30; ++i) {
        std::filesystem::remove(usa + "/SOUND/s" + std::to_string(i) + ".wav");
        removed += "no source: SOUND/S" + std::to_string(i) + ".WAV\n";
    }
    const std::string measured = "   SNR dB  NAME\n      inf  SOUND/S10.WAV\nmedian inf dB over 1 sound\n";
    struct Problem {
        // Each step starts from the folder the one before it left, so the order of the array
        // matters.
        std::function<void()> make;
        std::string err;
        std::string after;  // the lines after the figures
    };
    const Problem problems[] = {
        {[&] {
             // The pack still holds one sample for S11. A length mismatch gives no figure, and
             // since the file exists it isn't a missing source either.
             write_file(usa + "/SOUND/s11.wav", pcm_wav(1, 22050, 16, samples16({11, 11})));
         },
         "tonepak: SOUND/S11.WAV has 1 sample, its WAV file 2\n", removed},
        {[&] {
             std::filesystem::remove(usa + "/SOUND/s11.wav");
             std::filesystem::create_directory(usa + "/SOUND/s11.wav");
         },
         "tonepak: can't read " + usa + "/SOUND/s11.wav: is a directory\n", removed},
        {[&] {
             // This removes the directory made by the step before, so S11 now counts as having no
             // source. Removing VOICE works only because nothing was ever put in it.
             std::filesystem::remove(usa + "/SOUND/s11.wav");
             std::filesystem::remove(usa + "/VOICE");
         },
         "tonepak: can't read " + usa + "/VOICE: no such file or directory\n", "no source: SOUND/S11.WAV\n" + removed},
    };
    for (const Problem& problem : problems) {
        problem.make();
        const ProcessResult result = run_process({TONEPAK_PATH, "compare", root / "SOUND.PAK", usa});
        EXPECT_EQ(result.status, 1) << problem.err;
        EXPECT_EQ(result.err, problem.err);
        EXPECT_EQ(result.out, measured + problem.after) << problem.err;
    }
}

}  // namespace
