/*
 * Turns the command line into RunOptions and describes the same options twice more, as help text
 * and as JSON for the page. TONEBIN_OPTIONS feeds all three, so a new row is parsed, listed and
 * described without further work. Its effect on a run is separate: read_options has to look the
 * option up and set the matching field.
 */
#include "tonebin/options.h"

#include <algorithm>
#include <thread>

#include "common/json.h"

namespace {

constexpr OptionSpec CONVERT{"--convert",
                             "also take 24- and 32-bit PCM, 32- and 64-bit float,\n"
                             "A-law, mu-law and extensible headers, 1 to 8 channels\n"
                             "(mixed by speaker), any rate from 8000 to 192000 Hz;\n"
                             "44100 Hz low-passed instead of averaged in pairs"};
constexpr OptionSpec STRICT{"--strict",
                            "report every skipped file, then stop with status 1\n"
                            "and write no pack"};
constexpr OptionSpec BEST{"--best",
                          "better sound in the same format, slower (44100 Hz\n"
                          "low-passed too)"};
constexpr OptionSpec REUSE{"--reuse",
                           "keep OLD.PAK's codes of every sound that didn't change:\n"
                           "its entry has the sound's length and decodes to it\n"
                           "exactly, or closer than the plain coder's codes would;\n"
                           "after the summary, name the sounds coded afresh and\n"
                           "OLD.PAK's entries the new pack lost",
                           OptionValue::text, "OLD.PAK", "the old pack's path"};
// The help words state the range and the last two values set it, so they have to change together.
constexpr OptionSpec JOBS{"--jobs",
                          "code up to N sounds at once (1 to 256; default: the cores)",
                          OptionValue::number,
                          "N",
                          "a number of jobs",
                          1,
                          MAX_JOBS};

// How the page offers an option: its words on the form, a hint beside them,
// and whether it is ticked as the page opens. No words: not offered.
struct PageOffer {
    // Empty rather than null by default, because page_options_json reads the first character to
    // tell whether there is a label.
    const char* label = "";
    const char* hint = "";
    bool ticked = false;
};

struct TonebinOption {
    OptionSpec option;
    PageOffer page;
};

// In the order of --help. Convert is ticked on the page, for files as sound
// editors export them; the command line's default stays as it is.
const TonebinOption TONEBIN_OPTIONS[] = {
    {CONVERT,
     {"Convert other formats", "24-bit, float, 48 kHz and other rates, more channels: as sound editors export them",
      true}},
    {STRICT, {"Stop if any file is skipped"}},
    {BEST, {"Best sound, slower"}},
    {REUSE, {"Keep the codes of an old pack"}},
    {JOBS, {}},  // the page decides how many workers code
};

const char* const HELP_HEAD = "tonebin [OPTIONS] <game's USA folder> <out SOUND.PAK>\n";
const char* const ABOUT =
    "Packs every WAV file directly inside the folder's SOUND and VOICE folders\n"
    "into one sound pack: mono, 22050 Hz, IMA ADPCM. Without options it takes\n"
    "PCM of 8 or 16 bits, mono or stereo, at 22050 or 44100 Hz, and skips\n"
    "every other .wav file with a message.\n";
const char* const CLOSING =
    "A value follows its option as the next argument or after =\n"
    "(--jobs 2 or --jobs=2).\n"
    "The exit status is 0 when the pack was written, 1 otherwise.\n"
    "tonepak info FILE.wav tells why a file was skipped.\n";

const char* value_kind(OptionValue value) {
    switch (value) {
        case OptionValue::none: return "none";
        case OptionValue::text: return "text";
        case OptionValue::number: return "number";
    }
    // Reached only by a value outside the enumeration. With no default case above, a compiler can
    // still warn when a new kind is left out.
    return "none";
}

}  // namespace

// Returns nothing on success. On a usage error it returns before touching `options`; otherwise,
// fields whose option wasn't given, apart from `strict` and `jobs`, keep what the caller had in
// them.
std::optional<UsageError> read_options(const std::vector<std::string>& args, RunOptions& options) {
    std::vector<OptionSpec> known_options;
    for (const TonebinOption& known : TONEBIN_OPTIONS) known_options.push_back(known.option);
    const ParsedArguments parsed = parse_arguments(args, known_options, {2, 2}, {2, "the two paths"});
    if (parsed.error) return parsed.error;
    // Indexing without a check relies on parse_arguments having refused any count of operands but
    // two.
    options.usa_folder = parsed.operands[0];
    options.pack_path = parsed.operands[1];
    // --best and --convert both choose the filtered halving, so they combine in either order:
    // together they give filtered, search and converted, while --convert alone leaves the coder as
    // it was.
    if (parsed.has(BEST)) {
        options.coding.halving = Halving::filtered;
        options.coding.coder = ImaCoder::search;
    }
    if (parsed.has(CONVERT)) {
        options.coding.halving = Halving::filtered;
        options.formats = WavFormats::converted;
    }
    options.strict = parsed.has(STRICT);
    if (const GivenOption* reuse = parsed.given(REUSE)) options.reused_pack_path = reuse->text;
    // Every core: the search is bound by coding, and the plain run too gains
    // from coding beside the reading, on many small files and on a few large ones.
    options.jobs = std::clamp(std::thread::hardware_concurrency(), 1u, MAX_JOBS);
    // An explicit number replaces the core count, and isn't clamped here because its bounds stand
    // in JOBS. On 8 cores, --jobs 2 takes `jobs` from 8 to 2. Without the option, a core count of
    // 0, which the library gives when it can't tell, has already become 1.
    if (const GivenOption* jobs = parsed.given(JOBS)) options.jobs = jobs->number;
    return std::nullopt;
}

std::string tonebin_help() {
    std::vector<HelpRow> rows;
    for (const TonebinOption& known : TONEBIN_OPTIONS) rows.push_back(option_row(known.option));
    // The first part is made a std::string because two plain character pointers can't be added.
    // HELP_HEAD and ABOUT end their own lines, so each added newline leaves a blank one.
    return std::string(HELP_HEAD) + "\n" + ABOUT + "\n" +
           options_help("Options (before the two paths):", rows, "what follows is the two paths") + "\n" + CLOSING;
}

std::string page_options_json() {
    JsonWriter json;
    json_open(json, JsonContainer::array, JsonLines::before_each);
    for (const TonebinOption& known : TONEBIN_OPTIONS) {
        const OptionSpec& option = known.option;
        json_open(json, JsonContainer::object);
        json_member(json, "name", option.name);
        json_member(json, "value", value_kind(option.value));
        json_member(json, "value_word", option.value_word);
        std::string help = option.help;
        // Line breaks in the help suit a terminal. They stand between words with no space beside
        // them, so swapping each for one space joins the lines cleanly.
        std::replace(help.begin(), help.end(), '\n', ' ');
        json_member(json, "help", help);
        // The key is written for every option and needs exactly one value after it, so both
        // branches supply one: --jobs gets null, --strict an object with its label, an empty hint
        // and false.
        json_key(json, "page");
        if (*known.page.label == '\0') {
            json_put_null(json);
        } else {
            json_open(json, JsonContainer::object);
            json_member(json, "label", known.page.label);
            json_member(json, "hint", known.page.hint);
            json_member(json, "ticked", known.page.ticked);
            json_close(json);
        }
        json_close(json);
    }
    json_close(json);
    return json.text;
}
