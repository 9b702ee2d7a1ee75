#include "pack_file/pack_output.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace {

bool write_whole(const std::string& path, const std::vector<uint8_t>& head, const std::vector<uint8_t>& region,
                 const std::vector<FileId>& inputs) {
    const ByteSpan parts[] = {{head.data(), head.size()}, {region.data(), region.size()}};
    return !failed(replace_file(path, parts, 2, inputs));
}

// The temporary file of a streamed pack, and the room made for its table.
struct StreamedPack {
    Replacement file;
    uint32_t reserved_entries = 0;
};

// Appends the coded bytes and their fill to the temporary file; a failed
// write leaves the file failed, and finishing it fails.
void stream_sound(StreamedPack& pack, const CodedSound& sound, uint64_t start, uint64_t end, size_t entries) {
    static const uint8_t FILL[3] = {0, 0, 0};
    const ByteSpan parts[] = {{sound.bytes.data(), sound.bytes.size()},
                              {FILL, static_cast<size_t>(end - start - sound.bytes.size())}};
    // More entries than there is room for would overlap the data: the pack outgrew its table.
    if (entries > pack.reserved_entries && !failed(pack.file.failure)) pack.file.failure = {FileFault::too_large};
    write_at(pack.file, pack_data_offset(pack.reserved_entries) + start, parts, 2);
}

bool finish_streamed(StreamedPack& pack, const std::vector<uint8_t>& head, uint64_t region_size,
                     const std::vector<FileId>& inputs) {
    const uint64_t reserved_start = pack_data_offset(pack.reserved_entries);
    const uint64_t data_start = head.size();
    // Fewer entries than there was room for: the data close up behind the table.
    if (data_start < reserved_start) {
        move_down(pack.file, reserved_start, data_start, region_size);
        set_length(pack.file, data_start + region_size);
    }
    const ByteSpan part = {head.data(), head.size()};
    write_at(pack.file, 0, &part, 1);
    return !failed(finish_replacement(pack.file, inputs));
}

// Holds the region in memory and writes the whole pack to `path` at the end.
PackSink whole_pack_to(const std::string& path, const std::vector<FileId>& inputs) {
    PackSink sink = region_in_memory();
    sink.finish = [path, &inputs](const std::vector<uint8_t>& head, const std::vector<uint8_t>& region, uint64_t) {
        return write_whole(path, head, region, inputs);
    };
    return sink;
}

}  // namespace

std::optional<PackSink> streamed_pack_to(const std::string& path, uint64_t most_entries,
                                         const std::vector<FileId>& inputs, size_t move_piece_bytes) {
    const auto pack = std::make_shared<StreamedPack>();
    PackSink sink;
    sink.put_sound = [pack](std::vector<uint8_t>&, uint64_t start, const CodedSound& sound, uint64_t end,
                            size_t entries) { stream_sound(*pack, sound, start, end, entries); };
    sink.finish = [pack, &inputs](const std::vector<uint8_t>& head, const std::vector<uint8_t>&, uint64_t region_size) {
        return finish_streamed(*pack, head, region_size, inputs);
    };
    sink.abandon = [pack] { abandon_replacement(pack->file); };
    // Started last: from here on nothing allocates, so running out of memory
    // can't leave the temporary file behind before the caller holds the sink.
    // A replacement that failed to start keeps its failure, and finishing it fails.
    if (start_replacement(path, pack->file) == ReplacementStart::not_a_file) return std::nullopt;
    pack->file.move_piece_bytes = move_piece_bytes;
    pack->reserved_entries = static_cast<uint32_t>(std::min<uint64_t>(most_entries, UINT32_MAX));
    return std::optional<PackSink>(std::move(sink));
}

PackSink pack_sink_for(const std::string& path, uint64_t most_entries, const std::vector<FileId>& inputs) {
    std::optional<PackSink> streamed = streamed_pack_to(path, most_entries, inputs, Replacement().move_piece_bytes);
    return streamed ? std::move(*streamed) : whole_pack_to(path, inputs);
}

bool write_pack(const PackBuilder& builder, const std::string& path) {
    return write_whole(path, pack_head(builder), builder.region, {});
}
