// What the chunks of a WAV file say: the record the WAV reader fills and
// the sound input hands on, for those that describe a file (tonepak info).
#pragma once

#include <cstdint>

inline constexpr uint16_t FORMAT_PCM = 1;
inline constexpr uint16_t FORMAT_FLOAT = 3;
inline constexpr uint16_t FORMAT_ALAW = 6;
inline constexpr uint16_t FORMAT_MULAW = 7;
inline constexpr uint16_t FORMAT_EXTENSIBLE = 0xFFFE;

// What the first four bytes call the file. RF64 and BW64 are RIFF with 64-bit
// sizes in a "ds64" chunk, written for long takes; only --convert reads them.
enum class RiffForm { riff, rf64, bw64 };

// `data` points into the caller's image, which must outlive it.
struct WavInfo {
    uint16_t format_tag = 0;
    uint16_t channels = 0;
    uint32_t sample_rate = 0;
    uint16_t bits_per_sample = 0;   // with FORMAT_EXTENSIBLE, the container size
    uint16_t valid_bits = 0;        // FORMAT_EXTENSIBLE: significant bits of each container
    uint16_t sub_format = 0;        // FORMAT_EXTENSIBLE: the sub-format GUID's format, 0 when unknown
    uint32_t channel_mask = 0;      // FORMAT_EXTENSIBLE: the speakers of the channels, in order; 0 for none
    const uint8_t* data = nullptr;  // body of the last "data" chunk; nullptr when there is none
    uint32_t data_length = 0;       // declared size, cut to what the image holds
    bool data_size_unset = false;   // size left unset (0 with samples after it, 0xFFFFFFFF): data to the end of the image
    RiffForm form = RiffForm::riff;
};
