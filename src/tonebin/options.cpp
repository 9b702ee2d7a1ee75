#include "tonebin/options.h"

#include <algorithm>
#include <thread>

bool read_options(const std::vector<std::string>& args, RunOptions& options) {
    if (args.size() < 2) return false;
    options.usa_folder = args[args.size() - 2];
    options.pack_path = args[args.size() - 1];
    options.jobs = 0;
    const size_t option_count = args.size() - 2;
    for (size_t i = 0; i < option_count; ++i) {
        const std::string& option = args[i];
        if (option == "--best") {
            options.coding.halving = Halving::filtered;
            options.coding.coder = ImaCoder::search;
        } else if (option == "--convert") {
            options.coding.halving = Halving::filtered;
            options.formats = WavFormats::converted;
        } else if (option == "--strict") {
            options.strict = true;
        } else if (option == "--reuse" && i + 1 < option_count) {
            options.reused_pack_path = args[++i];
        } else if (option == "--jobs" && i + 1 < option_count) {
            const std::string& count = args[++i];
            if (count.empty() || count.size() > 3 || count.find_first_not_of("0123456789") != std::string::npos) {
                return false;
            }
            options.jobs = static_cast<unsigned>(std::stoul(count));
            if (options.jobs < 1 || options.jobs > MAX_JOBS) return false;
        } else {
            return false;
        }
    }
    // Every core: the search is bound by coding, and the plain run too gains
    // from coding beside the reading, on many small files and on a few large ones.
    if (options.jobs == 0) options.jobs = std::clamp(std::thread::hardware_concurrency(), 1u, MAX_JOBS);
    return true;
}
