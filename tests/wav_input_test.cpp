/*
 * Feeds WAV images built in memory through open_sound and checks whether each is taken or why it
 * is refused, where its samples lie and in what layout, and what sound_samples makes of them as
 * 16-bit mono at 22050 Hz. Most tests are tables: a struct pairs a named image with its expected
 * result, and one loop opens each image and compares. open_sound has to come first, since it fills
 * the SoundSource that sound_samples, halved_by_choice and decode work from. WavFormats::plain or
 * converted sets which formats are taken, and several tests open the same image both ways. The
 * source points into the image, so the image must stay alive until its samples are read.
 */
#include "wav/sound_input.h"
#include "wav/wav_write.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "test_signals.h"
#include "tone_fit.h"
#include "wav_fixture.h"

namespace {

// A row of an accept-or-refuse table, shared by the plain and the converting refusal tests. The
// loop picks the WavFormats, so the row itself doesn't say under which setting its reason holds.
// SoundRefusal::none means the image must be accepted.
struct ReadCase {
    const char* what;
    Bytes image;
    SoundRefusal reason;
};

// Puts a refusal into words so a failed comparison prints a reason and not a bare number. The
// switch has no default, which lets a compiler warn when an enumerator is added without a case
// here. Until it has one, a new value gives "?", and two such values would compare equal.
std::string reason_text(SoundRefusal reason) {
    switch (reason) {
        case SoundRefusal::none: return "(accepted)";
        case SoundRefusal::unrecognised: return "unrecognised";
        case SoundRefusal::unsupported_encoding: return "unsupported encoding";
        case SoundRefusal::unsupported_rate: return "unsupported rate";
    }
    return "?";
}

// Checks the decision under WavFormats::plain, from images too short for the 12-byte header,
// through wrong ids and formats, to accepted files. Where an image has two things wrong, the
// expected reason also fixes which one is reported.
TEST(ReadWav, DecidesAcceptOrSkipReason) {
    const Bytes pcm_data = samples16({1, 2, 3, 4});
    const Bytes good_fmt = chunk("fmt ", fmt_body(1, 2, 44100, 16));
    // Built by hand because the size field must promise 16 bytes while 2 follow. Those 2 hold
    // format tag 3, so a reader that took the stub for a format would refuse the good file it is
    // appended to.
    Bytes truncated_fmt = {'f', 'm', 't', ' '};
    append_u32(truncated_fmt, 16);
    append_u16(truncated_fmt, 3);  // only 2 of 16 body bytes present

    // The two 48000 Hz rows differ in the data chunk alone: without one the answer is
    // unsupported_encoding, with one unsupported_rate, so missing data is reported ahead of the
    // rate. "later fmt replaces earlier" is accepted because the last format counts, even with the
    // data standing between it and the float one.
    const ReadCase cases[] = {
        {"11 bytes", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V'}, SoundRefusal::unrecognised},
        {"empty file", Bytes{}, SoundRefusal::unrecognised},
        {"12 bytes, RIFF WAVE", riff({}), SoundRefusal::unsupported_encoding},
        {"19 bytes, RIFF WAVE",
         [] {
             // riff({}) is the bare 12-byte header, so growing it to 19 leaves 7 bytes, one short
             // of a chunk's 8-byte id and size. The walk has to stop there without reading an
             // eighth.
             Bytes b = riff({});
             b.resize(19, 'x');
             return b;
         }(),
         SoundRefusal::unsupported_encoding},
        {"form is not WAVE", riff({good_fmt, chunk("data", pcm_data)}, "AVI "), SoundRefusal::unrecognised},
        {"lower-case riff",
         [&] {
             // Apart from its first letter this is an acceptable file, 16-bit mono at 22050 Hz, so
             // the refusal can come from the case of the id alone.
             Bytes b = pcm_wav(1, 22050, 16, pcm_data);
             b[0] = 'r';
             return b;
         }(),
         SoundRefusal::unrecognised},
        {"float format", riff({chunk("fmt ", fmt_body(3, 1, 22050, 16)), chunk("data", pcm_data)}),
         SoundRefusal::unsupported_encoding},
        {"extensible format", riff({chunk("fmt ", fmt_body(0xFFFE, 2, 44100, 16)), chunk("data", pcm_data)}),
         SoundRefusal::unsupported_encoding},
        {"extensible 16-bit PCM", wav_of(extensible_fmt_body(1, 2, 44100, 16, 16), pcm_data),
         SoundRefusal::unsupported_encoding},
        // 15 bytes and the pad byte: read as 16, the body would say 16 bits.
        {"fmt under 16 bytes only",
         [&] {
             Bytes short_fmt = fmt_body(1, 1, 22050, 16);
             short_fmt.resize(15);
             return riff({chunk("fmt ", short_fmt), chunk("data", pcm_data)});
         }(),
         SoundRefusal::unsupported_encoding},
        {"upper-case FMT id", riff({chunk("FMT ", fmt_body(1, 1, 22050, 16)), chunk("data", pcm_data)}),
         SoundRefusal::unsupported_encoding},
        {"48000 Hz without data", riff({chunk("fmt ", fmt_body(1, 1, 48000, 16))}), SoundRefusal::unsupported_encoding},
        {"48000 Hz with data", pcm_wav(1, 48000, 16, pcm_data), SoundRefusal::unsupported_rate},
        {"32000 Hz, between the two", pcm_wav(1, 32000, 16, pcm_data), SoundRefusal::unsupported_rate},
        {"0 channels", pcm_wav(0, 22050, 16, pcm_data), SoundRefusal::unsupported_encoding},
        {"3 channels", pcm_wav(3, 22050, 16, pcm_data), SoundRefusal::unsupported_encoding},
        {"0 bits", pcm_wav(1, 22050, 0, pcm_data), SoundRefusal::unsupported_encoding},
        {"24 bits", pcm_wav(1, 22050, 24, pcm_data), SoundRefusal::unsupported_encoding},
        {"no data chunk", riff({good_fmt}), SoundRefusal::unsupported_encoding},
        {"16-bit stereo 44100", pcm_wav(2, 44100, 16, pcm_data), SoundRefusal::none},
        {"8-bit mono 22050", pcm_wav(1, 22050, 8, {1, 2, 3}), SoundRefusal::none},
        {"later fmt replaces earlier",
         riff({chunk("fmt ", fmt_body(3, 1, 22050, 32)), chunk("data", pcm_data), good_fmt}), SoundRefusal::none},
        {"fmt cut off by the end of the file is passed over",
         [&] {
             // The stub is added after riff() has built the image, so it comes last, behind a
             // complete format and data chunk that must both stay in force.
             Bytes b = riff({good_fmt, chunk("data", pcm_data)});
             b.insert(b.end(), truncated_fmt.begin(), truncated_fmt.end());
             return b;
         }(),
         SoundRefusal::none},
        {"chunk claiming 4 GiB ends the walk",
         riff({good_fmt, chunk("data", pcm_data), chunk("junk", {1, 2, 3, 4}, 0xFFFFFFFF)}), SoundRefusal::none},
    };
    for (const ReadCase& c : cases) {
        SoundSource sound;
        // EXPECT and not ASSERT, so one run reports each failing row and not just the first.
        EXPECT_EQ(reason_text(open_sound(c.image.data(), c.image.size(), WavFormats::plain, sound)),
                  reason_text(c.reason))
            << c.what;
    }
}

// Checks where an accepted file's samples start and how many bytes of them there are. The rows
// vary the order of chunks, the pad byte after odd bodies, and size fields that are too large,
// zero or 0xFFFFFFFF.
TEST(ReadWav, FindsTheRightDataChunk) {
    const Bytes fmt = chunk("fmt ", fmt_body(1, 1, 22050, 16));
    // Twelve bytes, 8 of header and 4 of body. Placed after a data size of 0, it probes whether
    // the following bytes are taken as another chunk or as unsized samples; as samples they count
    // as 12.
    const Bytes info_list = chunk("LIST", {'I', 'N', 'F', 'O'});
    struct DataCase {
        const char* what;
        Bytes image;
        // Offset of the first sample byte from the start of the image, past the data chunk's own
        // 8-byte header.
        size_t data_at;
        // Bytes really there, after the claim has been cut to the image: a claim of 1000 with 6
        // present gives 6. A pad byte isn't counted.
        uint32_t data_length;
        bool size_unset = false;  // read to the end of the image
    };
    // Offsets add up the 12-byte file header, 8 bytes per chunk header, and bodies rounded up to
    // even. The second data chunk starts at 12 + 24 + (8 + 2) + 8 = 54, and behind the odd LIST at
    // 12 + 24 + (8 + 3 + 1) + 8 = 56. After a data size of 0, the next bytes count as a chunk if
    // they have a printable id and a size that fits the image; otherwise they are samples up to
    // the end.
    const DataCase cases[] = {
        // 12 RIFF + 24 fmt + 8 header = 44
        {"claims more than the file holds", riff({fmt, chunk("data", {1, 2, 3, 4, 5, 6}, 1000)}), 44, 6},
        {"second data chunk wins", riff({fmt, chunk("data", {1, 2}), chunk("data", {9, 9, 9, 9})}), 54, 4},
        {"odd data, pad skipped, fmt after it", riff({chunk("data", {1, 2, 3}), fmt}), 20, 3},
        {"empty data", riff({fmt, chunk("data", {})}), 44, 0},
        // Sizes a writer left unset: the samples after the header run to the end.
        // Quiet samples read as a size that fits; their bytes are no id.
        {"size 0, quiet samples after it", riff({fmt, chunk("data", samples16({1, 2, 4, 0, 0, 0}), 0)}), 44, 12, true},
        {"size 0xFFFFFFFF", riff({fmt, chunk("data", samples16({1, 2, 3, 4, 5}), 0xFFFFFFFF)}), 44, 10, true},
        {"size 0, fewer bytes after it than a chunk header", riff({fmt, chunk("data", {1, 2, 3}, 0)}), 44, 3, true},
        {"size 0 before a LIST chunk", riff({fmt, chunk("data", {}), info_list}), 44, 0},
        {"size 0 before a chunk too big for the image: samples",
         riff({fmt, chunk("data", {}), chunk("LIST", {'I', 'N', 'F', 'O'}, 13)}), 44, 12, true},
        {"size 0 before a chunk that fits the image exactly",
         riff({fmt, chunk("data", {}), chunk("LIST", {'I', 'N', 'F', 'O'}, 4)}), 44, 0},
        {"size 0 before a non-printable id: samples", riff({fmt, chunk("data", {}), chunk("LIS\x7F", {1, 2, 3, 4})}),
         44, 12, true},
        // The rule's price: two loud samples and a near-silent pair read as a chunk header.
        {"size 0 before samples that read as a chunk",
         riff({fmt, chunk("data", samples16({0x4141, 0x4141, 4, 0, 0, 0}), 0)}), 44, 0},
        // The next header's size added to its offset passes 4 GiB: it can't fit, so samples.
        {"size 0 before a chunk whose end passes 4 GiB: samples",
         riff({fmt, chunk("data", {}), chunk("LIST", {'I', 'N', 'F', 'O'}, 0xFFFFFFF8)}), 44, 12, true},
        {"odd LIST, its pad byte skipped", riff({fmt, chunk("LIST", {'I', 'N', 'F'}), chunk("data", {5, 6})}), 56, 2},
        {"odd fmt, its pad byte skipped",
         riff({chunk("fmt ",
                     [] {
                         // Seventeen body bytes and one pad byte put the samples at 12 + 8 + 17 +
                         // 1 + 8 = 46. Without skipping the pad, the next id would be read one
                         // byte early and the data chunk missed.
                         Bytes b = fmt_body(1, 1, 22050, 16);
                         b.push_back(0);
                         return b;
                     }()),
               chunk("data", {5, 6})}),
         46, 2},
        {"odd data at the very end, no pad byte", riff({fmt, chunk("data", {1, 2, 3}, 3)}), 44, 3},
        {"a fmt claiming 4 GiB is read, then the walk ends",
         riff({chunk("data", {1, 2}), chunk("fmt ", fmt_body(1, 1, 22050, 16), 0xFFFFFFFE)}), 20, 2},
        {"size 0, then a LIST and a data chunk of its own size",
         riff({fmt, chunk("data", {}), info_list, chunk("data", {7, 7})}), 64, 2},
    };
    for (const DataCase& c : cases) {
        SoundSource sound;
        // ASSERT here, because the fields checked below describe the file only once it has been
        // accepted.
        ASSERT_EQ(open_sound(c.image.data(), c.image.size(), WavFormats::plain, sound), SoundRefusal::none) << c.what;
        // The subtraction needs both pointers to lie in one buffer: sound.data points into the
        // image, not into a copy.
        EXPECT_EQ(sound.data - c.image.data(), static_cast<ptrdiff_t>(c.data_at)) << c.what;
        EXPECT_EQ(sound.header.data_bytes, c.data_length) << c.what;
        // True where the size was taken as unset, not where it was merely too large: the row
        // claiming 1000 bytes is cut to 6 and still expects false.
        EXPECT_EQ(sound.header.data_to_end, c.size_unset) << c.what;
        // In some rows the format comes after the data, so the rate also shows that the walk went
        // on past the samples to find it.
        EXPECT_EQ(sound.layout.rate, 22050u) << c.what;
    }
}

// RF64 and BW64: their ds64 chunk's 64-bit sizes stand in for 32-bit ones of
// 0xFFFFFFFF, each cut to the image like any other size; only --convert reads them.
TEST(ReadWav, Rf64AndBw64UnderConvertOnly) {
    const Bytes fmt = chunk("fmt ", fmt_body(1, 1, 22050, 16));
    // Four bytes of samples under the size field that sends the reader to ds64 for the real size.
    const Bytes data4 = chunk("data", {1, 2, 3, 4}, 0xFFFFFFFF);
    // ds64_chunk without a table makes a 28-byte body, so 20 bytes are too few for its fixed
    // fields. The row built on this expects 4 bytes running to the end; a length of 2 would show
    // that the short chunk had been used.
    Bytes short_ds64_body(20, 0);
    short_ds64_body[8] = 2;  // a data size of 2, were the chunk read
    // data_at and data_length are compared for accepted rows alone, and refused rows put 0 in
    // both.
    struct Rf64Case {
        const char* what;
        Bytes image;
        SoundRefusal reason;  // with --convert
        size_t data_at;
        uint32_t data_length;
        bool size_unset = false;
    };
    // With ds64 first and the format next, the samples start at 12 + 36 + 24 + 8 = 80. The 64-bit
    // data size applies only where the 32-bit field is 0xFFFFFFFF: a data chunk that says 4 stays
    // at 4 although ds64 says 1000. A ds64 data size of 0 counts as unset, just as a 32-bit 0
    // does.
    const Rf64Case cases[] = {
        // 12 RF64 + 36 ds64 + 8 header = 56; the walk goes on past the data to the "fmt ".
        {"RF64, data size from ds64", riff64("RF64", {ds64_chunk(6), chunk("data", {1, 2, 3, 4, 5, 6}, 0xFFFFFFFF), fmt}),
         SoundRefusal::none, 56, 6},
        {"BW64, data size from ds64", riff64("BW64", {ds64_chunk(6), chunk("data", {1, 2, 3, 4, 5, 6}, 0xFFFFFFFF), fmt}),
         SoundRefusal::none, 56, 6},
        {"a 32-bit data size is used as it is", riff64("RF64", {ds64_chunk(1000), chunk("data", {1, 2, 3, 4}), fmt}), SoundRefusal::none,
         56, 4},
        {"ds64 data size beyond the image is cut", riff64("RF64", {ds64_chunk(1000), fmt, data4}), SoundRefusal::none, 80, 4},
        // Were the offset to wrap, the walk would read the data again and find its 8000 Hz "fmt ".
        {"ds64 data size 2^64 - 1 is cut",
         riff64("RF64", {ds64_chunk(UINT64_MAX), fmt, chunk("data", chunk("fmt ", fmt_body(1, 1, 8000, 16)), 0xFFFFFFFF)}),
         SoundRefusal::none, 80, 24},
        {"ds64 data size 0, samples after it", riff64("RF64", {ds64_chunk(0), fmt, data4}), SoundRefusal::none, 80, 4, true},
        {"no ds64: 0xFFFFFFFF runs to the end", riff64("RF64", {fmt, data4}), SoundRefusal::none, 44, 4, true},
        {"ds64 too short is passed over", riff64("RF64", {chunk("ds64", short_ds64_body), fmt, data4}), SoundRefusal::none, 72, 4, true},
        // 12 + 48 ds64 + 14 JUNK + 24 fmt + 8 = 106
        {"the table sizes another chunk",
         riff64("RF64", {ds64_chunk(4, {{"JUNK", 6}}), chunk("JUNK", Bytes(6, 0), 0xFFFFFFFF), fmt, data4}), SoundRefusal::none, 106, 4},
        // 2^64 - 76 added to the JUNK body's offset of 144 wraps to 68, a
        // "fmt " at 8000 Hz inside the LIST chunk: the size must end the walk.
        {"a table size that wraps the offset ends the walk",
         riff64("RF64", {ds64_chunk(4, {{"JUNK", UINT64_MAX - 75}}),
                         chunk("LIST", [] {
                             Bytes b = chunk("fmt ", fmt_body(1, 1, 8000, 16));
                             // The LIST body starts at 12 + 48 + 8 = 68, the offset a wrapped sum
                             // would reach. This header follows the 8000 Hz format with a size too
                             // big for the image, and one that isn't the 0xFFFFFFFF marker, so a
                             // wrapped walk would end here with 8000 Hz in force. Without it, that
                             // walk would go on to the 22050 Hz format and the row would pass
                             // anyway.
                             const Bytes end = chunk("JUNK", {}, 0xFFFFFFF0);
                             b.insert(b.end(), end.begin(), end.end());
                             return b;
                         }()),
                         fmt, chunk("data", {1, 2, 3, 4}), chunk("JUNK", Bytes(8, 0), 0xFFFFFFFF)}),
         SoundRefusal::none, 132, 4},
        {"the table's 17th entry is not read",
         riff64("RF64", {ds64_chunk(4, [] {
                             // Sixteen LIST entries push the one for JUNK into seventeenth place.
                             // If it were read, the walk would step over the 6-byte JUNK and find
                             // the format and data. As it isn't, the size of 0xFFFFFFFF ends the
                             // walk before either, hence the refusal.
                             std::vector<std::pair<std::string, uint64_t>> table(16, {"LIST", 6});
                             table.push_back({"JUNK", 6});
                             return table;
                         }()),
                         chunk("JUNK", Bytes(6, 0), 0xFFFFFFFF), fmt, data4}),
         SoundRefusal::unsupported_encoding, 0, 0},
        {"a table claiming more entries than it holds",
         riff64("RF64", {ds64_chunk(4, {{"LIST", 6}}, 1000), chunk("JUNK", {}, 0xFFFFFFFF)}), SoundRefusal::unsupported_encoding, 0, 0},
        // Read past its end, the table's second entry would be the first JUNK's
        // header, sizing the second JUNK 4 bytes so the walk went on to the data.
        {"the table ends with its chunk, whatever its count",
         riff64("RF64", {ds64_chunk(4, {{"LIST", 6}}, 2), chunk("JUNK", Bytes(4, 0)), chunk("JUNK", Bytes(4, 0), 0xFFFFFFFF), fmt,
                         data4}),
         SoundRefusal::unsupported_encoding, 0, 0},
        {"a ds64 chunk in a RIFF file is passed over", riff({ds64_chunk(4), data4, fmt}), SoundRefusal::unsupported_encoding, 0, 0},
        {"RF64 that is not WAVE", [&] { Bytes b = riff64("RF64", {ds64_chunk(4), fmt, data4}); b[8] = 'X'; return b; }(),
         SoundRefusal::unrecognised, 0, 0},
    };
    for (const Rf64Case& c : cases) {
        SoundSource sound;
        ASSERT_EQ(reason_text(open_sound(c.image.data(), c.image.size(), WavFormats::converted, sound)),
                  reason_text(c.reason))
            << c.what;
        if (c.image[0] == 'R' && c.image[1] == 'F') {
            EXPECT_EQ(open_sound(c.image.data(), c.image.size(), WavFormats::plain, sound), SoundRefusal::unrecognised)
                << c.what;
        }
        if (c.reason != SoundRefusal::none) continue;
        // The plain attempt above used the same SoundSource, so the image is opened again with
        // conversion before its fields are checked.
        ASSERT_EQ(open_sound(c.image.data(), c.image.size(), WavFormats::converted, sound), SoundRefusal::none);
        // The RIFF row is a refused one and has been skipped by now, so the first letter is enough
        // to tell the two containers apart.
        EXPECT_EQ(sound.header.container, c.image[0] == 'B' ? "BW64 (64-bit sizes)" : "RF64 (64-bit sizes)") << c.what;
        EXPECT_EQ(sound.layout.rate, 22050u) << c.what;
        EXPECT_EQ(sound.data - c.image.data(), static_cast<ptrdiff_t>(c.data_at)) << c.what;
        EXPECT_EQ(sound.header.data_bytes, c.data_length) << c.what;
        EXPECT_EQ(sound.header.data_to_end, c.size_unset) << c.what;
    }
}

// One good header cut after every byte: a reason or the samples that are
// there, never a read past the end (each cut is an allocation of its own, so
// the sanitizers see any byte read beyond it).
TEST(ReadWav, HeadersCutShortAtEveryByte) {
    // A 40-byte format body for two channels of 24 bits, so a frame takes 6 bytes and the six
    // samples below make three frames, 18 bytes.
    const Bytes extensible = extensible_fmt_body(1, 2, 22050, 24, 24, 0x3);
    const Bytes samples = samples_of(3, {0x7FFFFF, -0x800000, 0x100, -0x80, 5, 6});
    struct CutCase {
        const char* what;
        Bytes image;
        size_t data_at;  // cut before it: no data chunk
    };
    // In the RIFF image the samples start at 12 + 48 + 8 = 68 and the file ends at 86. The RF64
    // image needs both parts of ds64, the table to step over JUNK and the data size for the
    // samples, so its cuts also pass through the table.
    const CutCase cases[] = {
        {"RIFF, extensible", riff({chunk("fmt ", extensible), chunk("data", samples)}), 68},
        // 12 + 48 ds64 + 10 JUNK + 48 fmt + 8
        {"RF64, sizes in ds64",
         riff64("RF64", {ds64_chunk(samples.size(), {{"JUNK", 2}}), chunk("JUNK", {0, 0}, 0xFFFFFFFF),
                         chunk("fmt ", extensible), chunk("data", samples, 0xFFFFFFFF)}),
         126},
    };
    for (const CutCase& c : cases) {
        // Size 0 is the empty file and the <= takes in the uncut image, so both ends are checked
        // too.
        for (size_t size = 0; size <= c.image.size(); ++size) {
            const Bytes cut(c.image.begin(), c.image.begin() + static_cast<ptrdiff_t>(size));
            // Below 12 bytes the kind of file can't be told. From there until the data chunk's
            // header is complete there is no data to give, which is reported as
            // unsupported_encoding even when the format has been read whole. At exactly data_at
            // the file is accepted with 0 bytes of data.
            const SoundRefusal expected = size < 12          ? SoundRefusal::unrecognised
                                          : size < c.data_at ? SoundRefusal::unsupported_encoding
                                                             : SoundRefusal::none;
            SoundSource sound;
            ASSERT_EQ(reason_text(open_sound(cut.data(), cut.size(), WavFormats::converted, sound)),
                      reason_text(expected))
                << c.what << ", cut to " << size;
            if (expected != SoundRefusal::none) continue;
            // The sizes in the image still claim 18 bytes, so the length has to follow the cut:
            // the RIFF image cut to 79 leaves 79 - 68 = 11.
            ASSERT_EQ(sound.header.data_bytes, std::min(size - c.data_at, samples.size()))
                << c.what << ", cut to " << size;
            // At 22050 Hz a frame gives one sample, and a frame cut in the middle gives none: 11
            // bytes make 11 / 6 = 1.
            EXPECT_EQ(sound_samples(sound).size(), sound.header.data_bytes / 6) << c.what << ", cut to " << size;
        }
    }
}

// The one call every program makes: what it decides, and whether a 44100 Hz
// file's halving is a choice.
TEST(SoundInput, TakesOrRefusesAndSaysWhereTheHalvingIsAChoice) {
    // Six stereo frames in 24 bytes. Rows that declare the same bytes 24-bit mono see eight frames
    // of other values, which does no harm because this table checks decisions, not samples.
    const Bytes stereo = samples16({-3, 0, 32767, 32767, -32768, -32768, 101, -7, 5, 6, 9, 9});
    struct InputCase {
        const char* what;
        Bytes image;
        WavFormats formats;
        SoundRefusal refusal;
        // Compared for accepted rows alone; refused ones hold false as a filler.
        bool halved_by_choice;
    };
    // The choice exists at 44100 Hz for 8-bit and full 16-bit PCM, also inside an extensible
    // header. At that same rate, 24-bit samples and 16-bit ones with 12 valid bits have none, and
    // neither do files at 22050 or 48000 Hz.
    const InputCase cases[] = {
        {"16-bit stereo at 44100 Hz", pcm_wav(2, 44100, 16, stereo), WavFormats::plain, SoundRefusal::none, true},
        {"8-bit mono at 44100 Hz", pcm_wav(1, 44100, 8, {0, 255, 7, 128}), WavFormats::plain, SoundRefusal::none, true},
        {"extensible 16-bit at 44100 Hz", wav_of(extensible_fmt_body(1, 2, 44100, 16, 16), stereo),
         WavFormats::converted, SoundRefusal::none, true},
        {"16-bit at 22050 Hz", pcm_wav(2, 22050, 16, stereo), WavFormats::plain, SoundRefusal::none, false},
        {"24-bit at 44100 Hz", wav_of(fmt_body(1, 1, 44100, 24), stereo), WavFormats::converted, SoundRefusal::none,
         false},
        {"12 valid bits of 16 at 44100 Hz", wav_of(extensible_fmt_body(1, 2, 44100, 16, 12), stereo),
         WavFormats::converted, SoundRefusal::none, false},
        {"16-bit at 48000 Hz", pcm_wav(2, 48000, 16, stereo), WavFormats::converted, SoundRefusal::none, false},
        {"not RIFF", Bytes(40, 'x'), WavFormats::converted, SoundRefusal::unrecognised, false},
        {"24-bit without --convert", wav_of(fmt_body(1, 1, 44100, 24), stereo), WavFormats::plain,
         SoundRefusal::unsupported_encoding, false},
        {"48000 Hz without --convert", pcm_wav(2, 48000, 16, stereo), WavFormats::plain, SoundRefusal::unsupported_rate,
         false},
    };
    for (const InputCase& c : cases) {
        SoundSource source;
        ASSERT_EQ(reason_text(open_sound(c.image.data(), c.image.size(), c.formats, source)), reason_text(c.refusal))
            << c.what;
        if (c.refusal != SoundRefusal::none) continue;
        EXPECT_EQ(halved_by_choice(source), c.halved_by_choice) << c.what;
    }
    // The two forms of a file halved by choice differ, so the halving asked for is the one made.
    SoundSource source;
    // The signal has to vary: on a constant, averaging pairs and filtering could give the same
    // samples and the comparison below would prove nothing.
    const Bytes tone = pcm_wav(1, 44100, 16, samples16(voice(2000, 7)));
    ASSERT_EQ(open_sound(tone.data(), tone.size(), WavFormats::plain, source), SoundRefusal::none);
    EXPECT_NE(sound_samples(source, Halving::pair_average), sound_samples(source, Halving::filtered));
}

// What the reader hands the stages: each file's layout, its frames counted,
// and any span of them decoded at 32 bits, so a window that starts mid-file
// reads its own frames.
TEST(SoundInput, TheReaderGivesTheLayoutAndDecodesAnySpanOfFrames) {
    // Decoded samples fill 32 bits from the top, so the ends of this range are also where floats
    // beyond full scale are clamped.
    constexpr int32_t MAX = std::numeric_limits<int32_t>::max();
    constexpr int32_t MIN = std::numeric_limits<int32_t>::min();
    struct DecodeCase {
        const char* what;
        Bytes image;
        // In order: channels, rate, bits of the container, valid bits and speaker mask. A header
        // without an extension has valid bits equal to the container's and a mask of 0.
        FrameLayout layout;
        SampleEncoding encoding;
        // Whole frames only: the 24-bit stereo row has 15 bytes of samples at 6 a frame, which
        // makes 2.
        size_t frames;
        // True in the 16-bit stereo and 8-bit mono rows, which the plain setting would take too.
        // False in the rows with another depth or encoding, fewer valid bits, or six channels.
        bool plain_samples;
        // The first frame, then how many: {1, 2} asks for the second and third frames.
        FrameSpan span;
        // The span's samples, interleaved by channel and scaled to 32 bits: a 16-bit -7 becomes -7
        // * 65536, a 24-bit -2 becomes -2 * 256 = -512.
        std::vector<int32_t> wide;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Where a span starts at frame 1, a decoder that ignored the start would return the wrong
    // values. With 12 valid bits, 0x1234 loses its low four and becomes 0x12300000, while -1
    // becomes -16, and -16 * 65536 is -(1 << 20). Unsigned bytes are first moved down by 128, so
    // 255 gives 127 << 24 and 128 gives 0.
    const DecodeCase cases[] = {
        {"16-bit stereo",
         pcm_wav(2, 22050, 16, samples16({-3, 0, 32767, -32768, 101, -7})),
         {2, 22050, 16, 16, 0},
         SampleEncoding::pcm,
         3,
         true,
         {1, 2},
         {32767 * 65536, MIN, 101 * 65536, -7 * 65536}},
        {"8-bit mono, unsigned",
         pcm_wav(1, 44100, 8, {0, 255, 128}),
         {1, 44100, 8, 8, 0},
         SampleEncoding::pcm,
         3,
         true,
         {1, 2},
         {127 << 24, 0}},
        {"24-bit stereo, an odd byte left over",
         wav_of(fmt_body(1, 2, 48000, 24), samples_of(3, {1, -1, 0x7FFFFF, -2, 9})),
         {2, 48000, 24, 24, 0},
         SampleEncoding::pcm,
         2,
         false,
         {1, 1},
         {0x7FFFFF00, -512}},
        {"12 valid bits of 16, front left and right",
         wav_of(extensible_fmt_body(1, 2, 22050, 16, 12, 0x3), samples16({0x1234, -1})),
         {2, 22050, 16, 12, 0x3},
         SampleEncoding::pcm,
         1,
         false,
         {0, 1},
         {0x12300000, -(1 << 20)}},
        {"32-bit mono",
         wav_of(fmt_body(1, 1, 96000, 32), samples_of(4, {MIN, 5, MAX})),
         {1, 96000, 32, 32, 0},
         SampleEncoding::pcm,
         3,
         false,
         {1, 2},
         {5, MAX}},
        {"float, clamped, NaN silent",
         wav_of(fmt_body(3, 1, 22050, 32), floats32({0.5f, 2.0f, -1.0f, nan})),
         {1, 22050, 32, 32, 0},
         SampleEncoding::ieee_float,
         4,
         false,
         {1, 3},
         {MAX, MIN, 0}},
        {"mu-law",
         wav_of(fmt_body(7, 1, 8000, 8), {0x00, 0xFF, 0x80}),
         {1, 8000, 8, 8, 0},
         SampleEncoding::mulaw,
         3,
         false,
         {1, 2},
         {0, 32124 * 65536}},
        {"A-law",
         wav_of(fmt_body(6, 1, 8000, 8), {0xD5, 0x55}),
         {1, 8000, 8, 8, 0},
         SampleEncoding::alaw,
         2,
         false,
         {0, 2},
         {8 * 65536, -8 * 65536}},
        {"5.1 by its mask",
         wav_of(extensible_fmt_body(1, 6, 22050, 16, 16, 0x3F), samples16({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})),
         {6, 22050, 16, 16, 0x3F},
         SampleEncoding::pcm,
         2,
         false,
         {1, 1},
         {7 << 16, 8 << 16, 9 << 16, 10 << 16, 11 << 16, 12 << 16}},
    };
    for (const DecodeCase& c : cases) {
        SoundSource source;
        ASSERT_EQ(open_sound(c.image.data(), c.image.size(), WavFormats::converted, source), SoundRefusal::none)
            << c.what;
        EXPECT_EQ(source.layout.channels, c.layout.channels) << c.what;
        EXPECT_EQ(source.layout.rate, c.layout.rate) << c.what;
        EXPECT_EQ(source.layout.bits, c.layout.bits) << c.what;
        EXPECT_EQ(source.layout.valid_bits, c.layout.valid_bits) << c.what;
        EXPECT_EQ(source.layout.speaker_mask, c.layout.speaker_mask) << c.what;
        EXPECT_EQ(source.encoding, c.encoding) << c.what;
        EXPECT_EQ(source.frames, c.frames) << c.what;
        EXPECT_EQ(source.plain_samples, c.plain_samples) << c.what;
        std::vector<int32_t> wide;
        // decode is reached through the source and handed that same source, which carries the data
        // and layout it needs. The comparison covers the length too, so exactly span count times
        // channels values must come back.
        source.decode(source, c.span, wide);
        EXPECT_EQ(wide, c.wide) << c.what;
    }
}

// The header values are kept apart and the loop builds the image from them. The data is given as
// bytes whatever the depth, which lets a row end in the middle of a frame.
struct MonoCase {
    const char* what;
    uint16_t channels;
    uint32_t rate;
    uint16_t bits;
    Bytes data;
    std::vector<int16_t> expected;
};

// Pins down the integer arithmetic for plain PCM: bytes are moved to signed and scaled by 256,
// channels are averaged, and at 44100 Hz pairs of frames are averaged after that. Each average
// rounds down on its own.
TEST(ToMono22050, ConvertsEveryAcceptedFormat) {
    // The two roundings show in the 44100 Hz stereo row: {-1, -2} averages to -2 and {3, 4} to 3,
    // and those two to 0, where one average over the four values would give 4 / 4 = 1. In 8-bit
    // stereo, the bytes 0 and 255 are -32768 and 32512, whose mean is -128.
    const MonoCase cases[] = {
        {"8-bit mono", 1, 22050, 8, {128, 0, 255}, {0, -32768, 32512}},
        {"16-bit stereo rounds toward minus infinity",
         2,
         22050,
         16,
         samples16({-3, 0, 32767, 32767, -32768, -32768}),
         {-2, 32767, -32768}},
        {"8-bit stereo", 2, 22050, 8, {0, 255}, {-128}},
        {"44100 mono drops the odd last frame", 1, 44100, 16, samples16({1, 2, 3, 4, 5}), {1, 3}},
        {"44100 mono single frame", 1, 44100, 16, samples16({7}), {}},
        {"44100 stereo averages frames then pairs", 2, 44100, 16, samples16({-1, -2, 3, 4}), {0}},
        {"44100 8-bit stereo", 2, 44100, 8, {0, 255, 255, 255}, {16192}},
        // Pairs summed beyond 16 bits, and odd sums rounded toward minus infinity.
        {"44100 mono pairs at the extremes",
         1,
         44100,
         16,
         samples16({-32768, -32768, 32767, 32767, -32768, 32767, -1, -2, 1, 2, -1, 0}),
         {-32768, 32767, -1, -2, 1, -1}},
        {"44100 stereo at the extremes",
         2,
         44100,
         16,
         samples16({32767, 32767, 32767, 32767, -32768, -32768, -32768, -32768}),
         {32767, -32768}},
        {"partial frame ignored", 2, 22050, 16, {1, 0, 3, 0, 9, 9, 9}, {2}},
        {"empty data", 1, 22050, 16, {}, {}},
        {"data shorter than a frame", 1, 22050, 16, {5}, {}},
    };
    for (const MonoCase& c : cases) {
        const Bytes image = pcm_wav(c.channels, c.rate, c.bits, c.data);
        SoundSource sound;
        ASSERT_EQ(open_sound(image.data(), image.size(), WavFormats::plain, sound), SoundRefusal::none) << c.what;
        // No Halving is passed, so the 44100 Hz rows rest on the default, and their expected
        // values are pair averages.
        const MonoSamples samples = sound_samples(sound);
        EXPECT_EQ(samples, c.expected) << c.what;
    }
}

// --convert: what each format becomes, sample by sample. Every row is read
// without --convert too, which skips it as it always did.
struct ConvertCase {
    const char* what;
    Bytes image;
    std::vector<int16_t> expected;
};

constexpr uint16_t EXT = 0xFFFE;

// Gives the 16-byte format body without an extension, so with the tag 0xFFFE it makes an
// extensible format that lacks the part describing its samples.
Bytes fmt_of(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
    return fmt_body(tag, channels, rate, bits);
}

// The samples are brought to 32 bits, mixed to one channel, taken to the output rate where it
// differs, and rounded and clamped to 16 bits. The expected values are exact, so moving or adding
// a rounding step anywhere on that path shows up here.
TEST(ConvertWav, EveryFormatGivesItsExactSamples) {
    // Doubles for the 64-bit rows; the 32-bit rows cast them to float, which keeps NaN and the
    // infinities as they are.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // One output step is 256 steps of 24 bits: 128 is a half and gives 1, -128 goes up to 0, and
    // -129 lies below the half and gives -1. Output lengths are cut down: 5 frames at 48000 Hz
    // make 5 * 22050 / 48000 = 2.29, so 2, and 10 at 8000 Hz make 27.56, so 27. With 16 valid bits
    // in 32, 0xFFFF is masked to 0, where unmasked it would round to 1.
    const ConvertCase cases[] = {
        // 24 bits: the top 16 kept, the rest rounded to the nearest, a half up.
        {"PCM 24-bit",
         wav_of(fmt_of(1, 1, 22050, 24), samples_of(3, {128, -128, 127, -129, 0x7FFFFF, -0x800000, 0x123456})),
         {1, 0, 0, -1, 32767, -32768, 0x1234}},
        {"PCM 32-bit",
         wav_of(fmt_of(1, 1, 22050, 32), samples_of(4, {0x18000, -0x18000, 0x7FFFFFFF, -0x80000000LL, 0x7FFF})),
         {2, -1, 32767, -32768, 0}},
        // Exactly a half goes up, the least below it down, on both sides of 0;
        // the top half-step rounds to 32768 and is clamped.
        {"PCM 32-bit halves and the top",
         wav_of(fmt_of(1, 1, 22050, 32),
                samples_of(4, {0x8000, -0x8000, -0x8001, 0x7FFF8000, 0x7FFF7FFF, -0x7FFF8000})),
         {1, 0, -1, 32767, 32767, -32767}},
        {"PCM 16-bit at 48000 Hz, full scale",
         wav_of(fmt_of(1, 1, 48000, 16), samples16({32767, 32767, 32767, 32767, 32767})),
         std::vector<int16_t>(2, 32767)},
        {"PCM 16-bit at 48000 Hz, negative full scale",
         wav_of(fmt_of(1, 1, 48000, 16), samples16({-32768, -32768, -32768, -32768, -32768})),
         std::vector<int16_t>(2, -32768)},
        // 8-bit samples are unsigned around 128, here on the wide path.
        {"PCM 8-bit at 48000 Hz, bottom", wav_of(fmt_of(1, 1, 48000, 8), Bytes(5, 0)), std::vector<int16_t>(2, -32768)},
        {"PCM 8-bit at 48000 Hz, top", wav_of(fmt_of(1, 1, 48000, 8), Bytes(5, 255)), std::vector<int16_t>(2, 32512)},
        {"PCM 8-bit at 48000 Hz, middle", wav_of(fmt_of(1, 1, 48000, 8), Bytes(5, 127)), std::vector<int16_t>(2, -256)},
        {"float 32-bit, clamped, NaN silent",
         wav_of(fmt_of(3, 1, 22050, 32),
                floats32({0.5f, 1.5f, -2.0f, -1.0f, static_cast<float>(nan), static_cast<float>(inf),
                          static_cast<float>(-inf), 1.0f / 65536, -1.0f / 65536})),
         {16384, 32767, -32768, -32768, 0, 32767, -32768, 1, 0}},
        // The largest floats below +-1: the top rounds past 32767 and is clamped,
        // and the double's rounds to 2^31 at the wide scale, clamped too. 32767.5 steps of 2^-31 round up at the wide
        // scale, to 32768, which then rounds up to one step of the output.
        {"float 32-bit next to full scale and at a wide half",
         wav_of(fmt_of(3, 1, 22050, 32), floats32({1.0f - 1.0f / 16777216, -1.0f + 1.0f / 16777216,
                                                   32767.5f / 2147483648.0f, -32768.5f / 2147483648.0f})),
         {32767, -32768, 1, 0}},
        {"float 64-bit next to full scale",
         wav_of(fmt_of(3, 1, 22050, 64), floats64({1.0 - 1.0 / 9007199254740992.0, -inf, inf})),
         {32767, -32768, 32767}},
        {"float 64-bit", wav_of(fmt_of(3, 1, 22050, 64), floats64({0.25, nan, 3e-5, -0.999999})), {8192, 0, 1, -32768}},
        {"A-law", wav_of(fmt_of(6, 1, 22050, 8), {0xD5, 0x55, 0xAA, 0x2A, 0xD4}), {8, -8, 32256, -32256, 24}},
        // Each segment's first step: segment 0 steps by 16 from 8, segment 1
        // starts at 264 unshifted, every later one doubles.
        {"A-law segment edges",
         wav_of(fmt_of(6, 1, 22050, 8), {0xDA, 0xC5, 0x45, 0xF5, 0xA5, 0xAB}),
         {248, 264, -264, 528, 16896, 31232}},
        {"mu-law", wav_of(fmt_of(7, 1, 22050, 8), {0xFF, 0x7F, 0x00, 0x80, 0xFE}), {0, 0, -32124, 32124, 8}},
        {"mu-law segment edges",
         wav_of(fmt_of(7, 1, 22050, 8), {0xF0, 0xEF, 0x6F, 0x8F, 0x0F}),
         {120, 132, -132, 16764, -16764}},
        // The mean of stereo, rounded down at 32 bits, then to the nearest: -0.50002 is -1.
        {"32-bit stereo, mean below minus a half",
         wav_of(fmt_of(1, 2, 22050, 32), samples_of(4, {-32768, -32769})),
         {-1}},
        {"24-bit stereo, a mean of a half rounds up",
         wav_of(fmt_of(1, 2, 22050, 24), samples_of(3, {256, 0, -256, 0})),
         {1, 0}},
        {"extensible PCM 24-bit",
         wav_of(extensible_fmt_body(1, 1, 22050, 24, 24), samples_of(3, {-256, 0x7FFF80})),
         {-1, 32767}},
        // The bits below the valid ones are not part of the sample.
        {"extensible 16 valid bits in 32",
         wav_of(extensible_fmt_body(1, 1, 22050, 32, 16), samples_of(4, {0xFFFF, 0x2FFFF})),
         {0, 2}},
        {"extensible 20 valid bits in 24",
         wav_of(extensible_fmt_body(1, 1, 22050, 24, 20), samples_of(3, {0x80F, 0x1800})),
         {8, 24}},
        {"extensible 12 valid bits in 16",
         wav_of(extensible_fmt_body(1, 1, 22050, 16, 12), samples_of(2, {0x7FFF, -1, -0x8000})),
         {32752, -16, -32768}},
        // One valid bit of an unsigned byte: its top bit alone, around 128.
        {"extensible 1 valid bit in 8",
         wav_of(extensible_fmt_body(1, 1, 22050, 8, 1), {0x00, 0x7F, 0x80, 0xFF}),
         {-32768, -32768, 0, 0}},
        {"extensible, no valid bits given",
         wav_of(extensible_fmt_body(1, 1, 22050, 24, 0), samples_of(3, {0x80})),
         {1}},
        {"extensible float 32-bit", wav_of(extensible_fmt_body(3, 2, 22050, 32, 32), floats32({0.5f, 0.25f})), {12288}},
        {"extensible float 64-bit", wav_of(extensible_fmt_body(3, 1, 22050, 64, 64), floats64({-0.5})), {-16384}},
        // Other rates, 44100 Hz among them: a constant stays that constant, frames * 22050 / rate of them.
        {"44100 Hz 24-bit, the odd frame dropped",
         wav_of(fmt_of(1, 1, 44100, 24), samples_of(3, std::vector<int64_t>(9, -384))), std::vector<int16_t>(4, -1)},
        {"48000 Hz", wav_of(fmt_of(1, 1, 48000, 16), samples16(std::vector<int16_t>(100, -1234))),
         std::vector<int16_t>(45, -1234)},
        {"8000 Hz mu-law", wav_of(fmt_of(7, 1, 8000, 8), Bytes(10, 0x80)), std::vector<int16_t>(27, 32124)},
        {"192000 Hz float, one frame", wav_of(fmt_of(3, 1, 192000, 32), floats32({0.5f})), {}},
        {"11025 Hz stereo", wav_of(fmt_of(1, 2, 11025, 8), Bytes(2 * 3, 255)), std::vector<int16_t>(6, 32512)},
        {"96000 Hz extensible, empty", wav_of(extensible_fmt_body(1, 2, 96000, 24, 24), {}), {}},
        {"partial frame ignored", wav_of(fmt_of(1, 2, 22050, 24), samples_of(3, {256, 256, 1})), {1}},
        {"RF64 24-bit, data size 0xFFFFFFFF from ds64",
         riff64("RF64", {ds64_chunk(9), chunk("fmt ", fmt_of(1, 1, 22050, 24)),
                         chunk("data", samples_of(3, {128, -128, 0x7FFFFF}), 0xFFFFFFFF)}),
         {1, 0, 32767}},
    };
    for (const ConvertCase& c : cases) {
        SoundSource sound;
        // Some rows are refused for their encoding and others for their rate, so this asks for a
        // refusal and not for one reason. It runs before the converting call, whose result is the
        // one that must be left in sound.
        EXPECT_NE(open_sound(c.image.data(), c.image.size(), WavFormats::plain, sound), SoundRefusal::none) << c.what;
        ASSERT_EQ(reason_text(open_sound(c.image.data(), c.image.size(), WavFormats::converted, sound)), "(accepted)")
            << c.what;
        EXPECT_EQ(sound_samples(sound), c.expected) << c.what;
    }
}

// Every rate but 22050 Hz, 44100 Hz filtered included, goes through one
// low-pass: a full-scale tone above 12.2 kHz leaves at most -70 dB, and a tone
// in the band lands on the instant it had, within a microsecond.
TEST(ConvertWav, EveryRateIsFilteredWithoutDelay) {
    struct RateCase {
        uint32_t rate;
        uint16_t bits;  // 16 at 44100 Hz: a file the plain run takes, halved by choice
    };
    // 44100 and 88200 Hz are whole multiples of the output rate, 2 and 4 times it; the other rates
    // need a fractional step. The depths vary too, so 16-bit and 24-bit samples both pass through
    // the filter.
    const RateCase cases[] = {{44100, 16}, {48000, 16}, {32000, 24}, {88200, 16}, {96000, 24}, {192000, 16}};
    constexpr size_t EDGE = 400;
    for (const RateCase& c : cases) {
        // Makes half a second of a sine, wraps it as a mono file and converts it. That is rate / 2
        // samples going in and 11025 coming out for each rate listed, so the measurements work on
        // equal lengths.
        const auto converted = [&](double hz, double amplitude) {
            std::vector<int64_t> tone(c.rate / 2);
            // The largest positive value of the depth, so an amplitude of 1.0 reaches full scale
            // and still fits the sample.
            const double scale = c.bits == 24 ? 8388607 : 32767;
            for (size_t i = 0; i < tone.size(); ++i) {
                tone[i] = std::lround(amplitude * scale * std::sin(2 * PI * hz * i / c.rate));
            }
            const Bytes image = wav_of(fmt_of(1, 1, c.rate, c.bits), samples_of(c.bits / 8, tone));
            SoundSource sound;
            // EXPECT is needed here: ASSERT leaves by a return without a value, which doesn't
            // compile in a lambda that returns samples.
            EXPECT_EQ(open_sound(image.data(), image.size(), WavFormats::converted, sound), SoundRefusal::none);
            // The filter is named because a 16-bit file at 44100 Hz would otherwise have its pairs
            // averaged, and that isn't what is measured here.
            return sound_samples(sound, Halving::filtered);
        };
        // These lie above 11025 Hz, half the output rate, so whatever the filter lets through
        // comes back as a false lower tone: 15000 Hz would appear at 22050 - 15000 = 7050 Hz.
        for (double hz : {12300.0, 15000.0, 20000.0}) {
            // A tone at or above half the input rate can't be stored in the file. At 32000 Hz,
            // 20000 Hz would already have turned into 12000 Hz before conversion, under the range
            // where the -70 dB limit holds.
            if (hz >= c.rate / 2.0) continue;
            EXPECT_LE(level_db(converted(hz, 1.0), 1.0, EDGE), -70) << c.rate << " Hz, a tone at " << hz;
        }
        const ToneFit fit = fit_tone(converted(3000, 0.5), 3000, EDGE);
        // Radians divided by 2 * PI * 3000 radians a second give seconds, and 1e6 makes them
        // microseconds. The limit of 1 is about 0.019 radians at this pitch.
        EXPECT_NEAR(fit.phase / (2 * PI * 3000) * 1e6, 0, 1.0) << c.rate << " Hz: microseconds off";
        // A tolerance of 0.001 on 0.5 is 0.2 percent, or about 0.017 dB of gain error in the band.
        EXPECT_NEAR(fit.amplitude, 0.5, 0.001) << c.rate;
    }
}

// The mix by speaker: the header's channel mask, or the usual layout for the
// count. Each row holds one frame of 16-bit levels and what it mixes to.
TEST(ConvertWav, MixesEachSpeakerByItsFoldDownWeight) {
    // Each bit names a speaker, and the channels follow in the order of their bits, lowest first:
    // with bits 0 to 5 set, the third channel is the centre.
    constexpr uint32_t FIVE_ONE = 0x3F;    // FL FR FC LFE BL BR
    // Bits 6 to 8 are skipped and 9 and 10 added, so the sides are the seventh and eighth
    // channels.
    constexpr uint32_t SEVEN_ONE = 0x63F;  // 5.1, then SL SR
    struct LayoutCase {
        const char* what;
        uint32_t mask;  // 0: no mask, the usual layout
        // One level per channel. Its length alone sets the channel count in the header, whatever
        // the mask says, which is how the rows with a mismatching mask are made.
        std::vector<int64_t> frame;
        int16_t expected;
        // The expected value stays in 16-bit steps at any width, so a 24-bit row writes the level
        // 10000 as 10000 * 256.
        int bytes = 2;  // of each sample
    };
    // Weights are summed without dividing by the channel count: quad gives 10000 * (0.7071 +
    // 0.7071 + 0.5 + 0.5) = 24142, and full-scale rows need the clamp. "stereo by its mask"
    // expects -1 from {-1, 0} because 16-bit stereo follows the plain arithmetic, which rounds
    // -0.5 down; the wide path would round that half up to 0.
    const LayoutCase cases[] = {
        {"5.1, dialogue in the centre keeps its level", FIVE_ONE, {0, 0, 10000, 0, 0, 0}, 10000},
        {"5.1 without a mask: the usual order", 0, {0, 0, 10000, 0, 0, 0}, 10000},
        {"5.1, front left at 0.7071", FIVE_ONE, {10000, 0, 0, 0, 0, 0}, 7071},
        {"5.1, front right at 0.7071, negative", FIVE_ONE, {0, -10000, 0, 0, 0, 0}, -7071},
        {"5.1, LFE left out", FIVE_ONE, {0, 0, 0, 32767, 0, 0}, 0},
        {"5.1, back left at a half", FIVE_ONE, {0, 0, 0, 0, 10000, 0}, 5000},
        {"7.1, side right at a half", SEVEN_ONE, {0, 0, 0, 0, 0, 0, 0, 10000}, 5000},
        {"7.1 without a mask: sides last", 0, {0, 0, 0, 0, 0, 0, 10000, 0}, 5000},
        {"stereo: the mean", 0, {10000, 0}, 5000},
        {"stereo by its mask: the mean", 0x3, {-1, 0}, -1},
        {"two channels, centre and LFE", 0x4 | 0x8, {10000, 10000}, 10000},
        // Only a mask of one known speaker per channel counts; any other, the usual layout for the count.
        {"a mask naming too few speakers: the usual layout", 0x3, {0, 0, 10000, 0, 0, 0}, 10000},
        {"three channels, a mask of two: the usual centre third", 0x3, {0, 0, 10000}, 10000},
        {"two channels, a mask of one: the mean", 0x4, {10000, 0}, 5000},
        {"two 24-bit channels, a mask of three: the mean, not the fronts at 0.7071", 0x7, {10000 * 256, 0}, 5000, 3},
        {"six channels, the 6.1 mask: the fifth is a back left, not the back centre",
         0x70F,
         {0, 0, 0, 0, 10000, 0},
         5000},
        {"three channels, exactly three speakers: the back centre third", 0x103, {0, 0, 10000}, 7071},
        {"mono, a mask of two: as it is", 0x3, {10000}, 10000},
        {"mono, a mask of one front left: as it is", 0x1, {-10000}, -10000},
        {"a mask with an unknown speaker: the usual layout", 0x80000007, {0, 0, 10000}, 10000},
        {"quad: fronts and backs", 0, {10000, 10000, 10000, 10000}, 24142},
        {"3 channels: fronts and centre", 0, {10000, 0, 0}, 7071},
        {"6.1 without a mask: back centre at 0.7071", 0, {0, 0, 0, 0, 10000, 0, 0}, 7071},
        {"fronts of centre at 0.7071: left of centre", 0x4 | 0x40 | 0x80, {0, 10000, 0}, 7071},
        {"fronts of centre at 0.7071: right of centre", 0x4 | 0x40 | 0x80, {0, 0, -10000}, -7071},
        {"above the listener at a half: top centre", 0x3 | 0x800, {0, 0, 10000}, 5000},
        {"above the listener at a half: top back right", 0x3 | 0x20000, {0, 0, 10000}, 5000},
        {"5.1 at full scale is clamped", FIVE_ONE, {32767, 32767, 32767, 32767, 32767, 32767}, 32767},
        {"5.1 at negative full scale is clamped", FIVE_ONE, {-32768, -32768, -32768, 0, -32768, -32768}, -32768},
        // Every channel at 32-bit full scale: the sum is over 4 times 2^31, kept
        // in 64 bits and clamped at the wide scale before the rounding.
        {"7.1 at 32-bit full scale", SEVEN_ONE, std::vector<int64_t>(8, 0x7FFFFFFF), 32767, 4},
        {"7.1 at 32-bit negative full scale", SEVEN_ONE, std::vector<int64_t>(8, -0x80000000LL), -32768, 4},
        {"stereo at 32-bit full scale", 0, {0x7FFFFFFF, 0x7FFFFFFF}, 32767, 4},
        {"stereo at 32-bit negative full scale", 0, {-0x80000000LL, -0x80000000LL}, -32768, 4},
        {"stereo at 32-bit opposite full scales", 0, {0x7FFFFFFF, -0x80000000LL}, 0, 4},
        // Rounded down at 32 bits, then to the nearest, a half up: 0.7071 is 1, -0.7071 is -1.
        {"5.1, one step at the front left", FIVE_ONE, {1, 0, 0, 0, 0, 0}, 1},
        {"5.1, minus one step at the front left", FIVE_ONE, {-1, 0, 0, 0, 0, 0}, -1},
        {"5.1, half a step at the back", FIVE_ONE, {0, 0, 0, 0, 1, 0}, 1},
        {"5.1, minus half a step at the back", FIVE_ONE, {0, 0, 0, 0, -1, 0}, 0},
    };
    for (const LayoutCase& c : cases) {
        const uint16_t channels = static_cast<uint16_t>(c.frame.size());
        std::vector<int64_t> frames;
        // At 22050 Hz frames pass one to one, so four equal frames must give four equal samples. A
        // mix that carried a sum over, or stepped by the wrong number of channels, would make them
        // differ.
        for (int i = 0; i < 4; ++i) frames.insert(frames.end(), c.frame.begin(), c.frame.end());
        const uint16_t bits = static_cast<uint16_t>(8 * c.bytes);
        // Without a mask the ordinary format is written, leaving the reader nothing but the
        // channel count to choose a layout by. A mask needs the extensible form, and giving it as
        // many valid bits as the container holds keeps the masking of low bits out of these
        // results.
        const Bytes image = c.mask == 0 ? wav_of(fmt_of(1, channels, 22050, bits), samples_of(c.bytes, frames))
                                        : wav_of(extensible_fmt_body(1, channels, 22050, bits, bits, c.mask),
                                                 samples_of(c.bytes, frames));
        SoundSource sound;
        ASSERT_EQ(open_sound(image.data(), image.size(), WavFormats::converted, sound), SoundRefusal::none) << c.what;
        EXPECT_EQ(sound_samples(sound), MonoSamples(4, c.expected)) << c.what;
    }
}

// Checks what is refused even with conversion: unknown encodings and depths, broken extensions,
// and channel counts or rates out of range. The accepted side of those limits is in the tests
// above, which take 8 channels, 8000 Hz and 192000 Hz.
TEST(ConvertWav, SkipsWhatItCantConvertWithTheReasonsOfOld) {
    const Bytes data = samples16({1, 2, 3, 4});
    Bytes short_extension = extensible_fmt_body(1, 1, 22050, 16, 16);
    // Of the 40 bytes the first 24 remain, so the valid bits and the mask are still there but the
    // 16-byte GUID that names the encoding is gone.
    short_extension.resize(24);
    Bytes unknown_guid = extensible_fmt_body(1, 1, 22050, 16, 16);
    // Flips one bit in the last byte of the GUID. The format number at its front still says PCM,
    // so accepting this file would mean the rest of the GUID wasn't compared.
    unknown_guid.back() ^= 1;
    // Fewer valid bits than the container holds are fine for integer PCM but refused for float,
    // and more than it holds are refused. In the last row the second format has the extensible tag
    // and no extension; accepting it would mean that the GUID of the first had been carried over.
    const ReadCase cases[] = {
        {"12 bits", wav_of(fmt_of(1, 1, 22050, 12), data), SoundRefusal::unsupported_encoding},
        {"9 channels", wav_of(fmt_of(1, 9, 22050, 16), data), SoundRefusal::unsupported_encoding},
        {"0 channels", wav_of(fmt_of(1, 0, 22050, 16), data), SoundRefusal::unsupported_encoding},
        {"float 16-bit", wav_of(fmt_of(3, 1, 22050, 16), data), SoundRefusal::unsupported_encoding},
        {"A-law 16-bit", wav_of(fmt_of(6, 1, 22050, 16), data), SoundRefusal::unsupported_encoding},
        {"ADPCM", wav_of(fmt_of(2, 1, 22050, 4), data), SoundRefusal::unsupported_encoding},
        {"extensible cut short", wav_of(short_extension, data), SoundRefusal::unsupported_encoding},
        {"extensible, unknown GUID", wav_of(unknown_guid, data), SoundRefusal::unsupported_encoding},
        {"extensible A-law", wav_of(extensible_fmt_body(6, 1, 22050, 8, 8), data), SoundRefusal::unsupported_encoding},
        {"extensible, more valid bits than the container", wav_of(extensible_fmt_body(1, 1, 22050, 16, 17), data),
         SoundRefusal::unsupported_encoding},
        {"extensible float, 24 valid of 32", wav_of(extensible_fmt_body(3, 1, 22050, 32, 24), data),
         SoundRefusal::unsupported_encoding},
        {"no data", riff({chunk("fmt ", fmt_of(1, 1, 48000, 24))}), SoundRefusal::unsupported_encoding},
        {"7999 Hz", wav_of(fmt_of(1, 1, 7999, 24), data), SoundRefusal::unsupported_rate},
        {"192001 Hz", wav_of(fmt_of(3, 1, 192001, 32), data), SoundRefusal::unsupported_rate},
        {"plain PCM at 0 Hz", pcm_wav(1, 0, 16, data), SoundRefusal::unsupported_rate},
        // A later "fmt " chunk replaces the extension of an earlier one.
        {"extension of an earlier fmt forgotten",
         riff({chunk("fmt ", extensible_fmt_body(1, 1, 22050, 24, 24)), chunk("fmt ", fmt_of(0xFFFE, 1, 22050, 24)),
               chunk("data", data)}),
         SoundRefusal::unsupported_encoding},
    };
    for (const ReadCase& c : cases) {
        SoundSource sound;
        EXPECT_EQ(reason_text(open_sound(c.image.data(), c.image.size(), WavFormats::converted, sound)),
                  reason_text(c.reason))
            << c.what;
    }
}

// An extensible header around 8- or 16-bit PCM, and any file the plain run
// takes, converts exactly as the plain file does, pair average and low-pass alike.
TEST(ConvertWav, FilesThePlainRunTakesConvertAsBefore) {
    // Five frames with odd sums and both ends of the range, so a difference in rounding or
    // clamping between the paths would show. The odd count also leaves the last frame without a
    // partner at 44100 Hz.
    const std::vector<int16_t> stereo = {-3, 0, 32767, 32767, -32768, -32768, 101, -7, 5, 6};
    for (uint32_t rate : {22050u, 44100u}) {
        // At 22050 Hz there is nothing to halve, so there the two settings run the same direct
        // path; the comparison of halvings happens at 44100 Hz.
        for (Halving halving : {Halving::pair_average, Halving::filtered}) {
            const Bytes plain = pcm_wav(2, rate, 16, samples16(stereo));
            const Bytes extensible = wav_of(extensible_fmt_body(1, 2, rate, 16, 16), samples16(stereo));
            const Bytes eight_bit = wav_of(extensible_fmt_body(1, 1, rate, 8, 8), {0, 255, 128, 7});
            // Each source keeps pointing into its own image, so none of those buffers may be
            // changed or reused before its samples have been read.
            SoundSource plain_info, converted_plain, extensible_info, eight_info, eight_plain_info;
            ASSERT_EQ(open_sound(plain.data(), plain.size(), WavFormats::plain, plain_info), SoundRefusal::none);
            ASSERT_EQ(open_sound(plain.data(), plain.size(), WavFormats::converted, converted_plain),
                      SoundRefusal::none);
            ASSERT_EQ(open_sound(extensible.data(), extensible.size(), WavFormats::converted, extensible_info),
                      SoundRefusal::none);
            // The reference comes from the plain run itself, so this test holds the paths to each
            // other. The values of the pair average are fixed by number in ToMono22050.
            const MonoSamples expected = sound_samples(plain_info, halving);
            EXPECT_EQ(sound_samples(converted_plain, halving), expected) << rate;
            EXPECT_EQ(sound_samples(extensible_info, halving), expected) << rate;
            // The same four bytes under an ordinary header, as the reference for the 8-bit
            // extensible file.
            const Bytes eight_plain = pcm_wav(1, rate, 8, {0, 255, 128, 7});
            ASSERT_EQ(open_sound(eight_bit.data(), eight_bit.size(), WavFormats::converted, eight_info),
                      SoundRefusal::none);
            ASSERT_EQ(open_sound(eight_plain.data(), eight_plain.size(), WavFormats::plain, eight_plain_info),
                      SoundRefusal::none);
            EXPECT_EQ(sound_samples(eight_info, halving), sound_samples(eight_plain_info, halving)) << rate;
        }
    }
}

// The low-pass of --best on wide samples: the same filter as on 16-bit ones,
// rounded once, so 16-bit samples widened give exactly what they give as 16 bits.
TEST(ConvertWav, TheLowPassOnWideSamplesMatchesTheNarrowOne) {
    // The same signal twice, as the 64-bit values samples_of takes and the 16-bit ones samples16
    // takes.
    std::vector<int64_t> wide;
    std::vector<int16_t> narrow;
    for (int16_t v : stress_signal("speech-like", 300)) {
        narrow.push_back(v);
        wide.push_back(v);
    }
    const Bytes as_24 = [&] {
        std::vector<int64_t> shifted;
        // Multiplying by 256 puts the sample in the top 16 of 24 bits with a zero byte below, so
        // -3 is stored as -768 and stands for the same level. The two files thus hold equal
        // signals, and the depth alone sends this one down the wide path.
        for (int64_t v : wide) shifted.push_back(v * 256);
        return wav_of(fmt_of(1, 1, 44100, 24), samples_of(3, shifted));
    }();
    const Bytes as_16 = pcm_wav(1, 44100, 16, samples16(narrow));
    SoundSource info24, info16;
    ASSERT_EQ(open_sound(as_24.data(), as_24.size(), WavFormats::converted, info24), SoundRefusal::none);
    ASSERT_EQ(open_sound(as_16.data(), as_16.size(), WavFormats::plain, info16), SoundRefusal::none);
    // The comparison has no tolerance: an extra rounding between the filter and the output on
    // either path could move a sample by one step and fail it.
    EXPECT_EQ(sound_samples(info24, Halving::filtered), sound_samples(info16, Halving::filtered));
}

}  // namespace
