// What every sound reader and its callers share: why a file is refused, which
// formats a run takes, how 44100 Hz becomes 22050 Hz, and the record of an
// opened file, SoundSource. Nothing here depends on any reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Why a file is not taken.
enum class SoundRefusal {
    none,                  // taken
    unrecognised,          // not a file of any format read here
    unsupported_encoding,  // a known format, its samples stored in a way not taken
    unsupported_rate,      // samples taken, their rate not
};

// Which files are taken.
enum class WavFormats {
    plain,      // PCM, 8 or 16 bits, 1 or 2 channels, 22050 or 44100 Hz
    converted,  // also (--convert): PCM of 8 to 32 bits, float, A-law, mu-law,
                // extensible; 1 to 8 channels; 8000 to 192000 Hz
};

// How a file of the plain run's formats at 44100 Hz becomes 22050 Hz. Every
// other file at a rate but 22050 Hz goes through the resampler (wav/resample.h).
enum class Halving {
    // The plain run's: each pair averaged; folds what lies above 11 kHz back
    // and lags half an input sample.
    pair_average,
    // The resampler's low-pass, as for every other rate: nothing folds back,
    // nothing is delayed.
    filtered,
};

// How a file stores its samples, as its header names it.
enum class SampleEncoding { other, pcm, ieee_float, alaw, mulaw };

// Frames [first, first + count) of a file.
struct FrameSpan {
    size_t first = 0;
    size_t count = 0;
};

// What each frame holds.
struct FrameLayout {
    uint16_t channels = 0;
    uint32_t rate = 0;          // frames per second
    uint16_t bits = 0;          // stored bits per sample
    uint16_t valid_bits = 0;    // the significant ones of those
    uint32_t speaker_mask = 0;  // the speakers the header names, bit by bit (wav/fold_down.h); 0 for none
};

// What a file says of itself, for those that describe it (tonepak info, the
// page's account of skipped files).
struct SoundHeader {
    std::string container;    // a container other than the format's usual, with what it means
    std::string format_name;  // the format as the header names it, its number included; empty when none was found
    bool states_valid_bits = false;  // the format has a field for them
    uint16_t stated_valid_bits = 0;  // that field; 0 when not given
    bool data_found = false;
    uint32_t data_bytes = 0;   // declared size, cut to what the image holds
    bool data_to_end = false;  // size left unset: the samples run to the end of the file
};

struct SoundSource;

// Decodes `span`'s frames into `wide`, channel by channel, at 32 bits (full
// scale 2^31, the bits below the valid ones cleared).
using FrameDecoder = void (*)(const SoundSource& source, FrameSpan span, std::vector<int32_t>& wide);

// A file as its reader found it: everything a run needs from an input of any
// format. A reader of a new format fills this record and nothing else (see
// wav/sound_input.cpp for where readers are chosen). Points into the
// caller's image, which must outlive it.
struct SoundSource {
    FrameLayout layout;
    SampleEncoding encoding = SampleEncoding::other;
    size_t frames = 0;  // whole frames in the data
    // 8 or 16 bits of PCM, every bit valid, 1 or 2 channels: the samples the
    // plain run converts at 16 bits, as it always has.
    bool plain_samples = false;
    FrameDecoder decode = nullptr;
    const uint8_t* data = nullptr;  // the stored samples, for `decode`; nullptr when there are none
    SoundHeader header;
};
