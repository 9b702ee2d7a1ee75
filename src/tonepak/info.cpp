#include <cstdio>
#include <string>
#include <vector>

#include "command_line/command_line.h"
#include "common/text.h"
#include "platform/platform.h"
#include "tonepak/commands.h"
#include "tonepak/loaded_pack.h"
#include "walk/skip_reason.h"
#include "walk/sound_walk.h"
#include "wav/sound_input.h"
#include "wav/wav_input.h"

namespace {

std::string format_name(uint16_t tag) {
    switch (tag) {
        case FORMAT_PCM: return "PCM";
        case FORMAT_FLOAT: return "IEEE float";
        case FORMAT_ALAW: return "A-law";
        case FORMAT_MULAW: return "mu-law";
        case FORMAT_EXTENSIBLE: return "extensible";
        default: return "unknown";
    }
}

// Which speaker each channel feeds, as --convert mixes them.
std::string layout_text(const WavInfo& info) {
    const SpeakerLayout layout = speaker_layout(info);
    if (layout.mask == 0) return "none";
    std::string text;
    for (int speaker = 0; speaker < SPEAKER_COUNT; ++speaker) {
        if (layout.mask & (uint32_t{1} << speaker)) text += std::string(text.empty() ? "" : " ") + SPEAKER_NAMES[speaker];
    }
    if (layout.from_header) return text + " (from the header)";
    // A mask that doesn't name one known speaker per channel is passed over: say so, or it reads as ignored by mistake.
    if (info.channel_mask != 0) {
        return text + format_text(" (the usual for the count; the header's mask 0x%X doesn't fit %s)", info.channel_mask,
                                  count_of(info.channels, "channel", "channels").c_str());
    }
    return text + " (the usual for the count)";
}

// What a run does with the file, in the words of tonebin's skip message:
// "packed" or "skipped: REASON".
std::string verdict(const std::vector<uint8_t>& image, WavFormats formats) {
    SoundSource source;
    const SoundRefusal refusal = open_sound(image.data(), image.size(), formats, source);
    return refusal == SoundRefusal::none ? "packed" : std::string("skipped: ") + skip_reason_text(refusal);
}

}  // namespace

int info_command(const ParsedArguments& call) {
    const std::string& path = call.operands[0];
    std::vector<uint8_t> image;
    if (const FileFailure read = read_whole_file(path, MAX_WAV_BYTES, image); failed(read)) {
        print_failure("can't read", path, read);
        return 1;
    }
    // What the header says, also of a file no run takes.
    SoundSource source;
    open_sound(image.data(), image.size(), WavFormats::converted, source);
    const WavInfo& info = source.wav;
    if (info.form != RiffForm::riff) {
        std::printf("container: %s (64-bit sizes)\n", info.form == RiffForm::rf64 ? "RF64" : "BW64");
    }
    if (info.format_tag != 0) {
        std::string name = format_name(info.format_tag);
        if (info.format_tag == FORMAT_EXTENSIBLE) name += " of " + format_name(info.sub_format);
        std::printf("format: %s (tag 0x%04X), %s, %u Hz, %u bits", name.c_str(), info.format_tag,
                    count_of(info.channels, "channel", "channels").c_str(), info.sample_rate, info.bits_per_sample);
        if (info.format_tag == FORMAT_EXTENSIBLE) std::printf(" (%u valid)", info.valid_bits);
        std::printf("\n");
        std::printf("layout: %s\n", layout_text(info).c_str());
    } else {
        std::printf("format: none found\n");
    }
    if (info.data != nullptr) {
        std::printf("data: %u bytes%s\n", info.data_length,
                    info.data_size_unset ? " (its size left unset: read to the end of the file)" : "");
    } else {
        std::printf("data: none found\n");
    }
    const std::string plain = verdict(image, WavFormats::plain);
    const std::string converted = verdict(image, WavFormats::converted);
    // A plain run's skip reason reads as final; say where the way out is.
    const char* remedy = plain != "packed" && converted == "packed" ? " (--convert takes it)" : "";
    std::printf("tonebin: %s%s\n", plain.c_str(), remedy);
    std::printf("tonebin --convert: %s\n", converted.c_str());
    return 0;
}
