// tonepak info: what a WAV file's header says, and what tonebin does with it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_process.h"
#include "temp_folder.h"
#include "test_paths.h"
#include "wav_fixture.h"

namespace {

// tonepak info tells people why tonebin skipped a file.
TEST(TonepakInfo, StatesTheFormatAndWhatTonebinDoes) {
    // One row of the table: the bytes of a whole file and everything info must print for them. The
    // output is compared exactly, so a change to a word, a line break or the order of the lines in
    // info means changing each row it touches.
    struct Case {
        // Labels a failed check. Every row is written to the same file name, so the path can't
        // tell which one failed.
        const char* what;
        Bytes image;
        std::string out;
    };
    // An extensible body is 40 bytes: 16 of plain format, 2 for the extension's length, 2 of valid
    // bits, 4 of speaker mask and 16 of subformat. Cut to 20, it still holds the valid bits but
    // neither mask nor subformat. The row expects "0 valid" and "unknown", so a short extension
    // counts as not read at all, not as read in part.
    Bytes cut_extension = extensible_fmt_body(1, 2, 48000, 24, 24);
    cut_extension.resize(20);
    // A mask is used only if it has one known speaker bit for each channel. 0x60F sets bits 0 to
    // 3, 9 and 10, six speakers for six channels, and 0x103 sets bits 0, 1 and 8, giving FL FR BC.
    // 0x7 has three bits for two channels, and 0x80000000 has the right count for mono but names
    // no known speaker, so both fall back to the usual layout. The last two lines of each row are
    // the verdicts without and with --convert.
    const Case cases[] = {
        {"plain", pcm_wav(2, 44100, 16, samples16({1, 2, 3, 4})),
         "format: PCM (tag 0x0001), 2 channels, 44100 Hz, 16 bits\nlayout: FL FR (the usual for the count)\n"
         "data: 8 bytes\ntonebin: packed\n"
         "tonebin --convert: packed\n"},
        {"extensible", wav_of(extensible_fmt_body(1, 6, 48000, 32, 24, 0x60F), Bytes(48, 0)),
         "format: extensible of PCM (tag 0xFFFE), 6 channels, 48000 Hz, 32 bits (24 valid)\n"
         "layout: FL FR FC LFE SL SR (from the header)\ndata: 48 bytes\n"
         "tonebin: skipped: not PCM (--convert takes it)\ntonebin --convert: packed\n"},
        // A mask that doesn't name a known speaker for each channel is passed over, and info says so.
        {"two channels, a mask of three", wav_of(extensible_fmt_body(1, 2, 48000, 24, 24, 0x7), Bytes(12, 0)),
         "format: extensible of PCM (tag 0xFFFE), 2 channels, 48000 Hz, 24 bits (24 valid)\n"
         "layout: FL FR (the usual for the count; the header's mask 0x7 doesn't fit 2 channels)\ndata: 12 bytes\n"
         "tonebin: skipped: not PCM (--convert takes it)\ntonebin --convert: packed\n"},
        {"six channels, a mask of one", wav_of(extensible_fmt_body(1, 6, 48000, 16, 16, 0x4), Bytes(12, 0)),
         "format: extensible of PCM (tag 0xFFFE), 6 channels, 48000 Hz, 16 bits (16 valid)\n"
         "layout: FL FR FC LFE BL BR (the usual for the count; the header's mask 0x4 doesn't fit 6 channels)\ndata: 12 bytes\n"
         "tonebin: skipped: not PCM (--convert takes it)\ntonebin --convert: packed\n"},
        {"mono, a mask with an unknown speaker",
         wav_of(extensible_fmt_body(1, 1, 22050, 16, 16, 0x80000000), Bytes(2, 0)),
         "format: extensible of PCM (tag 0xFFFE), 1 channel, 22050 Hz, 16 bits (16 valid)\n"
         "layout: FC (the usual for the count; the header's mask 0x80000000 doesn't fit 1 channel)\ndata: 2 bytes\n"
         "tonebin: skipped: not PCM (--convert takes it)\ntonebin --convert: packed\n"},
        {"three channels, exactly three speakers", wav_of(extensible_fmt_body(1, 3, 22050, 16, 16, 0x103), Bytes(6, 0)),
         "format: extensible of PCM (tag 0xFFFE), 3 channels, 22050 Hz, 16 bits (16 valid)\n"
         "layout: FL FR BC (from the header)\ndata: 6 bytes\n"
         "tonebin: skipped: not PCM (--convert takes it)\ntonebin --convert: packed\n"},
        {"float at 7000 Hz", wav_of(fmt_body(3, 1, 7000, 32), Bytes(8, 0)),
         "format: IEEE float (tag 0x0003), 1 channel, 7000 Hz, 32 bits\nlayout: FC (the usual for the count)\n"
         "data: 8 bytes\n"
         "tonebin: skipped: not PCM\ntonebin --convert: skipped: not 22050 or 44100 Hz\n"},
        {"extension cut short", wav_of(cut_extension, Bytes(6, 0)),
         "format: extensible of unknown (tag 0xFFFE), 2 channels, 48000 Hz, 24 bits (0 valid)\n"
         "layout: FL FR (the usual for the count)\ndata: 6 bytes\n"
         "tonebin: skipped: not PCM\ntonebin --convert: skipped: not PCM\n"},
        {"no data", riff({chunk("fmt ", fmt_body(1, 1, 22050, 8))}),
         "format: PCM (tag 0x0001), 1 channel, 22050 Hz, 8 bits\nlayout: FC (the usual for the count)\n"
         "data: none found\n"
         "tonebin: skipped: not PCM\ntonebin --convert: skipped: not PCM\n"},
        {"nine channels", wav_of(fmt_body(1, 9, 22050, 16), Bytes(18, 0)),
         "format: PCM (tag 0x0001), 9 channels, 22050 Hz, 16 bits\nlayout: none\ndata: 18 bytes\n"
         "tonebin: skipped: not PCM\ntonebin --convert: skipped: not PCM\n"},
        {"empty",
         {},
         "format: none found\ndata: none found\ntonebin: skipped: not a WAV\ntonebin --convert: skipped: not a WAV\n"},
        {"plain PCM at 48000 Hz", pcm_wav(1, 48000, 16, Bytes(4, 0)),
         "format: PCM (tag 0x0001), 1 channel, 48000 Hz, 16 bits\nlayout: FC (the usual for the count)\n"
         "data: 4 bytes\ntonebin: skipped: not 22050 or 44100 Hz (--convert takes it)\ntonebin --convert: packed\n"},
        // The header cut inside its "fmt " chunk: what was read is told, and no data.
        {"cut inside fmt",
         [] {
             Bytes b = pcm_wav(1, 22050, 16, Bytes(4, 0));
             // 30 bytes keep the 12 of the RIFF header, the 8 of the chunk header and 10 of the 16
             // in the format body. The format is then reported as none found, yet the verdict is
             // "not PCM", where the empty file gets "not a WAV".
             b.resize(30);
             return b;
         }(),
         "format: none found\ndata: none found\ntonebin: skipped: not PCM\ntonebin --convert: skipped: not PCM\n"},
        {"RF64",
         riff64("RF64",
                {ds64_chunk(6), chunk("fmt ", fmt_body(1, 1, 48000, 16)), chunk("data", Bytes(6, 0), 0xFFFFFFFF)}),
         "container: RF64 (64-bit sizes)\nformat: PCM (tag 0x0001), 1 channel, 48000 Hz, 16 bits\n"
         "layout: FC (the usual for the count)\ndata: 6 bytes\n"
         "tonebin: skipped: not a WAV (--convert takes it)\ntonebin --convert: packed\n"},
        {"data size left at 0", riff({chunk("fmt ", fmt_body(1, 1, 22050, 16)), chunk("data", Bytes(6, 0), 0)}),
         "format: PCM (tag 0x0001), 1 channel, 22050 Hz, 16 bits\nlayout: FC (the usual for the count)\n"
         "data: 6 bytes (its size left unset: read to the end of the file)\ntonebin: packed\ntonebin --convert: packed\n"},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        // Each row replaces the file of the row before. The empty row still needs a file of no
        // bytes here, since a file that isn't there is a failure, tested after the loop.
        write_file(folder / "x.wav", c.image);
        const ProcessResult result = run_process({TONEPAK_PATH, "info", folder / "x.wav"});
        // A sound that tonebin would skip is still a successful answer from info: status 0, the
        // verdict on standard output and nothing on standard error.
        EXPECT_EQ(result.status, 0) << c.what;
        EXPECT_EQ(result.out, c.out) << c.what;
        EXPECT_EQ(result.err, "") << c.what;
    }
    // No row writes this name, so the open itself fails. That gives status 1 and a message with
    // the path as it was passed.
    const ProcessResult missing = run_process({TONEPAK_PATH, "info", folder / "missing.wav"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "tonepak: can't read " + (folder / "missing.wav") + ": no such file or directory\n");
}

}  // namespace
