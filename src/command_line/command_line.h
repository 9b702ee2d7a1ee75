// The command line as both programs read it: options before the operands,
// their values as the next argument or after `=` (`--jobs 2`, `--jobs=2`),
// `--` to end them, --help, -h and --version alone, and the usage error,
// whose status each program keeps as documented. Also the error line that
// starts with the program's name.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/text.h"

// What a program says about itself.
struct ProgramText {
    const char* name;  // as the first word of --version and of every error line
    const char* version;
    std::string usage;  // on standard error after a usage error
    std::string help;   // on standard output for --help or -h
    int usage_status;   // the exit status of a usage error
};

enum class OptionValue { none, text, number };

// Every number an option takes has at most this many digits, so it fits 32 bits.
inline constexpr size_t MAX_NUMBER_DIGITS = 9;
inline constexpr uint32_t MAX_OPTION_NUMBER = 999999999;

// An option a program takes: its name, its help and what its value must be.
// Each is a constant, and a call is asked about an option only by its
// constant, so an option nobody declared can't be asked about.
//   constexpr OptionSpec JOBS{"--jobs", "code up to N sounds at once",
//                             OptionValue::number, "N", "a number of jobs", 1, 256};
struct OptionSpec {
    const char* name;  // "--jobs"
    const char* help;  // its text in --help, its lines joined by '\n'
    OptionValue value = OptionValue::none;
    const char* value_word = "";  // the value in the usage and the help: "N", "OLD.PAK"
    const char* value_name = "";  // what the value is, named when it is missing: "the old pack's path"
    uint32_t min = 0;             // a number's range
    uint32_t max = MAX_OPTION_NUMBER;
};

// An option as given: its value, if it takes one.
struct GivenOption {
    std::string text;
    uint32_t number = 0;
};

// A usage error. `problem` is printed on a line before the usage line; it is
// empty for a wrong number of arguments, which the usage line shows itself.
struct UsageError {
    std::string problem;
};

// How many operands a command line takes.
struct OperandCount {
    size_t min;
    size_t max;
};

// Operands that always end a command line, whatever they look like.
struct TrailingOperands {
    size_t count = 0;
    const char* name = "";  // what they are, said to an option that meets them for its value: "the two paths"
};

// A command line as read: its operands, and the options given, which only
// their constants can ask for.
struct ParsedArguments {
    std::vector<std::string> operands;
    std::optional<UsageError> error;

    bool has(const OptionSpec& option) const { return given(option) != nullptr; }
    // The option's value as given; nullptr when it was not.
    const GivenOption* given(const OptionSpec& option) const {
        const auto found = options_given.find(option.name);
        return found == options_given.end() ? nullptr : &found->second;
    }

private:
    friend ParsedArguments parse_arguments(const std::vector<std::string>&, const std::vector<OptionSpec>&,
                                           OperandCount, TrailingOperands);
    std::map<std::string, GivenOption> options_given;  // by name, only those given
};

// How many operands a usage's words for them allow: "PACK [USA] OUT.html" 2
// or 3, a word in brackets being one that may be left out, and "[NAME ...]"
// any number.
OperandCount operand_count(const std::string& operands);

// Reads options from the front of `args` up to `--` or the first argument that
// is no option ("-" alone is an operand); the rest are operands, and so are the
// trailing operands (with fewer arguments than those, each is read as what it
// looks like). An option that takes a value takes the next argument, or what
// follows its `=`. Refuses an unknown option, a repeated one, a value given to
// an option that takes none, a missing or bad value, a count of operands
// outside `count`, and an empty operand.
ParsedArguments parse_arguments(const std::vector<std::string>& args, const std::vector<OptionSpec>& known_options,
                                OperandCount count, TrailingOperands trailing = {});

// "--jobs N", "--best": an option as the usage and the help show it.
std::string option_shown(const OptionSpec& option);

// A row of a help: what it is about ("--jobs N", "list PACK") and its text,
// the lines of which are joined by '\n'.
struct HelpRow {
    std::string tag;
    std::string text;
};

// The option's row; `before` leads its text ("list, check: ").
HelpRow option_row(const OptionSpec& option, const std::string& before = "");

// Each tag at the margin and its text in the column after, or on the next
// line in that column when the tag is too long for it; the text's further
// lines in that column too.
std::string help_rows(const std::vector<HelpRow>& rows);

// The options' part of a help: the heading, the option rows, then those of
// --, -h, --help and --version, which every program takes; `after_dashes`
// says what follows --.
std::string options_help(const char* heading, std::vector<HelpRow> rows, const char* after_dashes);

// Answers --help or -h (the help on standard output) and --version given as
// the only argument, with status 0; nullopt for any other command line.
std::optional<int> answer_help_or_version(const ProgramText& program, const std::vector<std::string>& args);

// Prints the problem as an error line, if there is one, then the usage line
// on standard error; returns the program's usage status.
int report_usage_error(const ProgramText& program, const UsageError& error);

// Names the program in every error line; each program's run (run_tonebin,
// run_tonepak) sets it before anything is printed.
void set_program_name(const char* name);

// One line on standard error: the program's name, ": ", then the text.
void print_error(const char* pattern, ...) CHECKED_PRINTF(1, 2);
