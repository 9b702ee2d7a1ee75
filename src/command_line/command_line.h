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
    const char* name;     // as the first word of --version and of every error line
    const char* version;
    const char* usage;    // on standard error after a usage error
    const char* help;     // on standard output for --help or -h
    int usage_status;     // the exit status of a usage error
};

enum class OptionValue { none, text, number };

// Every number an option takes has at most this many digits, so it fits 32 bits.
inline constexpr size_t MAX_NUMBER_DIGITS = 9;
inline constexpr uint32_t MAX_OPTION_NUMBER = 999999999;

// An option a program takes, and what its value must be.
struct KnownOption {
    const char* name;  // "--jobs"
    OptionValue value = OptionValue::none;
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

struct ParsedArguments {
    std::map<std::string, GivenOption> options;  // by name, only those given
    std::vector<std::string> operands;
    std::optional<UsageError> error;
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

// Reads options from the front of `args` up to `--` or the first argument that
// is no option ("-" alone is an operand); the rest are operands, and so are the
// trailing operands (with fewer arguments than those, each is read as what it
// looks like). An option that takes a value takes the next argument, or what
// follows its `=`. Refuses an unknown option, a repeated one, a value given to
// an option that takes none, a missing or bad value, a count of operands
// outside `count`, and an empty operand.
ParsedArguments parse_arguments(const std::vector<std::string>& args, const std::vector<KnownOption>& known_options,
                                OperandCount count, TrailingOperands trailing = {});

// The option of that name as given; nullptr when it was not.
const GivenOption* find_option(const ParsedArguments& parsed, const char* name);

// Answers --help or -h (the help on standard output) and --version given as
// the only argument, with status 0; nullopt for any other command line.
std::optional<int> answer_help_or_version(const ProgramText& program, const std::vector<std::string>& args);

// Prints the problem as an error line, if there is one, then the usage line
// on standard error; returns the program's usage status.
int report_usage_error(const ProgramText& program, const UsageError& error);

// Names the program in every error line; main sets it before anything is printed.
void set_program_name(const char* name);

// One line on standard error: the program's name, ": ", then the text.
void print_error(const char* pattern, ...) CHECKED_PRINTF(1, 2);
