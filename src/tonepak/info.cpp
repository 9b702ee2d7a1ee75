#include <cstdio>
#include <string>
#include <vector>

#include "command_line/command_line.h"
#include "common/input_words.h"
#include "common/text.h"
#include "platform/platform.h"
#include "tonepak/commands.h"
#include "tonepak/loaded_pack.h"
#include "walk/sound_walk.h"
#include "wav/fold_down.h"
#include "wav/sound_input.h"

namespace {

// Which speaker each channel feeds, as --convert mixes them.
std::string layout_text(const FrameLayout& frames) {
    const SpeakerLayout layout = speaker_layout(frames);
    if (layout.mask == 0) return "none";
    std::string text;
    for (int speaker = 0; speaker < SPEAKER_COUNT; ++speaker) {
        if (layout.mask & (uint32_t{1} << speaker)) {
            text += std::string(text.empty() ? "" : " ") + SPEAKER_NAMES[speaker];
        }
    }
    if (layout.from_header) return text + " (from the header)";
    // A mask that doesn't name one known speaker per channel is passed over: say so, or it reads as ignored by mistake.
    if (frames.speaker_mask != 0) {
        return text + format_text(" (the usual for the count; the header's mask 0x%X doesn't fit %s)",
                                  frames.speaker_mask, count_of(frames.channels, "channel", "channels").c_str());
    }
    return text + " (the usual for the count)";
}

// What a run does with the file, in the words of tonebin's skip message:
// "packed" or "skipped: REASON".
std::string verdict(const std::vector<uint8_t>& image, WavFormats formats) {
    SoundSource source;
    const SoundRefusal refusal = open_sound(image.data(), image.size(), formats, source);
    // info_command compares this text with "packed" to choose its remedy, so the word must stay
    // the same in both places.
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
    const SoundHeader& header = source.header;
    const FrameLayout& layout = source.layout;
    if (!header.container.empty()) std::printf("container: %s\n", header.container.c_str());
    if (!header.format_name.empty()) {
        std::printf("format: %s, %s, %u Hz, %u bits", header.format_name.c_str(),
                    count_of(layout.channels, "channel", "channels").c_str(), layout.rate, layout.bits);
        if (header.states_valid_bits) std::printf(" (%u valid)", header.stated_valid_bits);
        std::printf("\n");
        std::printf("layout: %s\n", layout_text(layout).c_str());
    } else {
        std::printf("format: none found\n");
    }
    if (header.data_found) {
        std::printf("data: %u bytes%s\n", header.data_bytes,
                    header.data_to_end ? " (its size left unset: read to the end of the file)" : "");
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
