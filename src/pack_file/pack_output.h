// Where a pack being built goes: its file, put in place by the safe write.
// A pack written to a file is held in memory until the end, or streamed to a
// temporary file beside it as it grows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pack/pack_builder.h"
#include "platform/platform.h"

// Both sinks read `inputs` when the pack is finished, so it may grow while
// the pack does (the files read on the way) and must outlive the sink: the
// pack never takes the place of one of them.

// Writes the region to a temporary file beside `path` as it grows, after room
// for a table of `most_entries` entries; at the end the data close up behind
// the table, `move_piece_bytes` at a time. Nullopt for a device or a pipe at
// `path`, which can only be written whole. A temporary file that can't be made
// fails the pack when it is finished, as a write would.
std::optional<PackSink> streamed_pack_to(const std::string& path, uint64_t most_entries,
                                         const std::vector<FileId>& inputs, size_t move_piece_bytes);

// The sink for a pack written to `path`: streamed, but for a device or a
// pipe, where the region is held in memory and the whole pack written at the end.
PackSink pack_sink_for(const std::string& path, uint64_t most_entries, const std::vector<FileId>& inputs);

// Writes a pack held in memory to `path` without ever leaving a partial pack there.
bool write_pack(const PackBuilder& builder, const std::string& path);
