#include "tonebin/options.h"

#include <algorithm>
#include <thread>

std::optional<UsageError> read_options(const std::vector<std::string>& args, RunOptions& options) {
    const std::vector<KnownOption> known_options = {
        {"--best"},
        {"--convert"},
        {"--strict"},
        {"--reuse", OptionValue::text, "the old pack's path"},
        {"--jobs", OptionValue::number, "a number of jobs", 1, MAX_JOBS},
    };
    const ParsedArguments parsed = parse_arguments(args, known_options, {2, 2}, {2, "the two paths"});
    if (parsed.error) return parsed.error;
    options.usa_folder = parsed.operands[0];
    options.pack_path = parsed.operands[1];
    if (find_option(parsed, "--best")) {
        options.coding.halving = Halving::filtered;
        options.coding.coder = ImaCoder::search;
    }
    if (find_option(parsed, "--convert")) {
        options.coding.halving = Halving::filtered;
        options.formats = WavFormats::converted;
    }
    options.strict = find_option(parsed, "--strict") != nullptr;
    if (const GivenOption* reuse = find_option(parsed, "--reuse")) options.reused_pack_path = reuse->text;
    // Every core: the search is bound by coding, and the plain run too gains
    // from coding beside the reading, on many small files and on a few large ones.
    options.jobs = std::clamp(std::thread::hardware_concurrency(), 1u, MAX_JOBS);
    if (const GivenOption* jobs = find_option(parsed, "--jobs")) options.jobs = jobs->number;
    return std::nullopt;
}
