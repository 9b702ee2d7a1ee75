/*
 * Turns the account of a finished run into one JSON object for a program to read. The enum values
 * become fixed words through small switch functions, and the rest is written in a single pass over
 * the account, which is only read. Text reaches the writer piece by piece, so the order of the
 * calls is the order of the members, and every open needs its close.
 */
#include "tonebin/run_account.h"

#include "common/json.h"
#include "common/text.h"

namespace {

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// RunEnd grows. The empty string is left for a value outside the enum.
const char* end_name(RunEnd end) {
    switch (end) {
        case RunEnd::packed: return "packed";
        case RunEnd::files_skipped: return "files_skipped";
        case RunEnd::no_folder: return "no_folder";
        case RunEnd::unreadable: return "unreadable";
        case RunEnd::too_large: return "too_large";
        case RunEnd::out_of_memory: return "out_of_memory";
        case RunEnd::name_too_long: return "name_too_long";
        case RunEnd::pack_too_big: return "pack_too_big";
        case RunEnd::unwritable: return "unwritable";
        case RunEnd::old_pack_refused: return "old_pack_refused";
    }
    return "";
}

// A skipped file carries a real refusal, so `none` has no word of its own and falls through to the
// empty string.
const char* reason_name(SoundRefusal refusal) {
    switch (refusal) {
        case SoundRefusal::unrecognised: return "not_wav";
        case SoundRefusal::unsupported_encoding: return "encoding";
        case SoundRefusal::unsupported_rate: return "rate";
        case SoundRefusal::none: break;
    }
    return "";
}

const char* encoding_name(SampleEncoding encoding) {
    switch (encoding) {
        case SampleEncoding::pcm: return "pcm";
        case SampleEncoding::ieee_float: return "float";
        case SampleEncoding::alaw: return "alaw";
        case SampleEncoding::mulaw: return "mulaw";
        case SampleEncoding::other: break;
    }
    return "other";
}

// Writes exactly one value on either path, null or an object, because the caller has already
// written the key it belongs to.
void put_format(JsonWriter& json, const SoundSource& source) {
    if (source.header.format_name.empty()) {
        json_put_null(json);
        return;
    }
    // The significant bits, not their containers', are what the sound has.
    json_open(json, JsonContainer::object);
    json_member(json, "encoding", encoding_name(source.encoding));
    json_member(json, "bits", uint32_t{source.layout.valid_bits});
    json_member(json, "rate", source.layout.rate);
    json_member(json, "channels", uint32_t{source.layout.channels});
    json_close(json);
}

}  // namespace

std::string account_json(const RunAccount& account) {
    JsonWriter json;
    json_open(json, JsonContainer::object);
    json_member(json, "end", end_name(account.end));
    json_member(json, "subject", printable_name(account.subject));
    // The braces widen size_t to the 64-bit type and would not compile if the conversion could
    // lose anything.
    json_member(json, "sounds", uint64_t{account.sounds});
    json_member(json, "pack_bytes", account.pack_bytes);
    json_key(json, "skipped");
    json_open(json, JsonContainer::array);
    for (const SkippedFile& file : account.skipped) {
        json_open(json, JsonContainer::object);
        json_member(json, "name", printable_name(file.entry_name));
        json_member(json, "reason", reason_name(file.refusal));
        json_member(json, "convert_takes", file.convert_takes);
        // Only what the header reading left behind is used here and in put_format, not the sample
        // data, which is gone with the image.
        json_member(json, "data_found", file.source.header.data_found);
        json_key(json, "format");
        put_format(json, file.source);
        json_close(json);
    }
    // Closes the "skipped" array, so the counts that follow are members of the outer object again.
    json_close(json);
    json_member(json, "silent", uint64_t{account.silent});
    json_member(json, "case_twin_names", uint64_t{account.case_twin_names});
    json_member(json, "reused", uint64_t{account.reused});
    json_member(json, "lost", uint64_t{account.lost});
    json_close(json);
    return json.text;
}
