/*
 * Turns the outcome of reading and checking a pack into a yes or no for a command, with the reason
 * already printed on a no. The loading functions build on each other: one reports an unreadable
 * file or a file of another kind, the next also refuses damage.
 */
#include "tonepak/loaded_pack.h"

#include "command_line/command_line.h"
#include "common/input_words.h"
#include "common/text.h"

std::string failure_message(const char* failed_to, const std::string& path, const FileFailure& failure) {
    if (failure.fault == FileFault::out_of_memory) return out_of_memory_message(path);
    return std::string(failed_to) + " " + printable_name(path) + ": " + failure_words(failure);
}

void print_failure(const char* failed_to, const std::string& path, const FileFailure& failure) {
    print_error("%s", failure_message(failed_to, path, failure).c_str());
}

bool read_pack_or_say_why(const std::string& path, LoadedPack& pack) {
    if (const FileFailure read = read_and_check_pack(path, pack); failed(read)) {
        print_failure("can't read", path, read);
        return false;
    }
    // Still true afterwards: the file was read, and callers look at is_pack themselves.
    if (!pack.check.is_pack) print_error("%s", not_a_pack_message(path).c_str());
    return true;
}

bool read_pack_to_use(const std::string& path, LoadedPack& pack, DamagedPack damaged) {
    if (!read_pack_or_say_why(path, pack)) return false;
    const PackCheck& check = pack.check;
    // No message here, as read_pack_or_say_why has printed it.
    if (!check.is_pack) return false;
    if (damaged == DamagedPack::taken) return true;
    if (!check.problems.empty()) {
        print_error(
            "%s is damaged: %s (tonepak check lists every problem; tonepak extract --salvage takes every sound "
            "that is whole)",
            printable_name(path).c_str(), check.problems.front().c_str());
        return false;
    }
    return true;
}
