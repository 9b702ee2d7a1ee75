#include "command_line/command_line.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace {

const char* program_name_shown = "";

// A help's rows: each tag at the margin, its text in a column of its own, at
// least a gap after the tag.
constexpr size_t HELP_MARGIN = 2;
constexpr size_t HELP_TEXT_COLUMN = 19;
constexpr size_t HELP_GAP = 2;

bool is_help(const std::string& arg) { return arg == "--help" || arg == "-h"; }

// True for "--" as well, so the parsing loop has to test for that before it looks up a name. A
// negative number such as "-5" also counts as an option here.
bool is_option(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

const OptionSpec* find_known_option(const std::vector<OptionSpec>& known_options, const std::string& name) {
    for (const OptionSpec& known : known_options) {
        if (name == known.name) return &known;
    }
    return nullptr;
}

// A number of 1 to MAX_NUMBER_DIGITS decimal digits within the option's range.
std::optional<uint32_t> read_number(const std::string& text, const OptionSpec& known) {
    if (text.empty() || text.size() > MAX_NUMBER_DIGITS) return std::nullopt;
    uint32_t number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + static_cast<uint32_t>(c - '0');
    }
    if (number < known.min || number > known.max) return std::nullopt;
    return number;
}

// "--jobs needs a number of jobs".
std::string value_missing(const OptionSpec& known) { return std::string(known.name) + " needs " + known.value_name; }

// "--jobs takes a number from 1 to 256, not 0".
std::string bad_number(const OptionSpec& known, const std::string& value) {
    return std::string(known.name) + " takes a number from " + std::to_string(known.min) + " to " +
           std::to_string(known.max) + ", not " + printable_name(value);
}

// The option at args[at] and its value, if it takes one; `at` moves past both.
// Options end at `option_end`, where the trailing operands begin.
std::optional<UsageError> read_option(const std::vector<std::string>& args, size_t& at, size_t option_end,
                                      const std::vector<OptionSpec>& known_options, const TrailingOperands& trailing,
                                      std::map<std::string, GivenOption>& given) {
    const std::string& arg = args[at++];
    // --name=value: the value within the same argument.
    const size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
    const bool value_attached = equals != std::string::npos;
    const std::string name = arg.substr(0, equals);
    const OptionSpec* known = find_known_option(known_options, name);
    if (known == nullptr) {
        if (is_help(name) || name == "--version") {
            return UsageError{name + (value_attached ? " takes no value" : " goes alone")};
        }
        return UsageError{"unknown option " + printable_name(arg)};
    }
    if (given.count(name) != 0) return UsageError{name + " given twice"};
    if (known->value == OptionValue::none) {
        if (value_attached) return UsageError{name + " takes no value"};
        given[name];
        return std::nullopt;
    }
    std::string value;
    if (value_attached) {
        value = arg.substr(equals + 1);
        if (value.empty()) return UsageError{value_missing(*known) + " after the ="};
    } else {
        // The value is the next argument as it is, even when it starts with a
        // dash, but never one of the trailing operands: `--reuse USA OUT`
        // lacks the pack, and so, by that rule, does `--reuse OLD.PAK OUT`.
        if (at == option_end && at < args.size()) {
            // Say which arguments were taken as those operands: with one of
            // them forgotten, the option's value is among them.
            std::string taken;
            for (size_t i = at; i < args.size(); ++i) taken += (i > at ? " and " : "") + printable_name(args[i]);
            return UsageError{value_missing(*known) + " before " + trailing.name + " (here " + taken + ")"};
        }
        if (at == option_end) return UsageError{value_missing(*known)};
        value = args[at++];
        if (value.empty()) return UsageError{value_missing(*known)};
    }
    GivenOption& option = given[name];
    if (known->value == OptionValue::text) {
        option.text = value;
        return std::nullopt;
    }
    const std::optional<uint32_t> number = read_number(value, *known);
    if (!number) return UsageError{bad_number(*known, value)};
    option.number = *number;
    return std::nullopt;
}

// Whether an argument names one of the options, with or without a value.
bool names_an_option(const std::string& arg, const std::vector<OptionSpec>& known_options) {
    if (!is_option(arg)) return false;
    const std::string name = arg.substr(0, arg.find('='));
    return find_known_option(known_options, name) != nullptr || is_help(name) || name == "--version";
}

}  // namespace

ParsedArguments parse_arguments(const std::vector<std::string>& args, const std::vector<OptionSpec>& known_options,
                                OperandCount count, TrailingOperands trailing) {
    ParsedArguments parsed;
    // Too few arguments for the operands at the end: the count is wrong
    // whatever they are, and an option among them says first what it lacks.
    const size_t option_end = args.size() >= trailing.count ? args.size() - trailing.count : args.size();
    size_t at = 0;
    bool options_ended = false;  // by `--`
    while (at < option_end && is_option(args[at])) {
        if (args[at] == "--") {
            ++at;
            options_ended = true;
            break;
        }
        parsed.error = read_option(args, at, option_end, known_options, trailing, parsed.options_given);
        if (parsed.error) return parsed;
    }
    parsed.operands.assign(args.begin() + static_cast<std::ptrdiff_t>(at), args.end());
    const std::vector<std::string>& operands = parsed.operands;
    const bool count_wrong = operands.size() < count.min || operands.size() > count.max;
    // An option after the operands is a slip, not a path (`list PACK --json`).
    // Operands that are taken whatever they look like are read so only in a
    // call of the wrong length.
    const size_t looked_at =
        count_wrong ? operands.size() : operands.size() - std::min(trailing.count, operands.size());
    for (size_t i = 0; i < looked_at && !options_ended; ++i) {
        if (names_an_option(operands[i], known_options)) {
            const std::string name = operands[i].substr(0, operands[i].find('='));
            parsed.error = UsageError{name + " goes before " + (trailing.count > 0 ? trailing.name : "the paths")};
            return parsed;
        }
    }
    if (count_wrong) {
        parsed.error = UsageError{};
        return parsed;
    }
    for (const std::string& operand : parsed.operands) {
        // An unset variable in a script: never a folder or file meant.
        if (operand.empty()) parsed.error = UsageError{"empty argument"};
    }
    return parsed;
}

OperandCount operand_count(const std::string& operands) {
    OperandCount count{0, 0};
    bool optional = false;  // within brackets
    // The words between spaces, in turn.
    size_t end = 0;
    for (size_t start; (start = operands.find_first_not_of(' ', end)) != std::string::npos;) {
        end = std::min(operands.find(' ', start), operands.size());
        const std::string word = operands.substr(start, end - start);
        if (word.front() == '[') optional = true;
        if (word == "..." || word == "...]") {
            count.max = SIZE_MAX;
        } else {
            if (!optional) ++count.min;
            if (count.max != SIZE_MAX) ++count.max;
        }
        if (word.back() == ']') optional = false;
    }
    return count;
}

std::string option_shown(const OptionSpec& option) {
    return option.value == OptionValue::none ? option.name : std::string(option.name) + " " + option.value_word;
}

HelpRow option_row(const OptionSpec& option, const std::string& before) {
    return {option_shown(option), before + option.help};
}

std::string help_rows(const std::vector<HelpRow>& rows) {
    const std::string column(HELP_TEXT_COLUMN, ' ');
    std::string text;
    for (const HelpRow& row : rows) {
        const std::string tag = std::string(HELP_MARGIN, ' ') + row.tag;
        text += tag + (tag.size() + HELP_GAP > HELP_TEXT_COLUMN ? "\n" + column
                                                                : std::string(HELP_TEXT_COLUMN - tag.size(), ' '));
        for (const char c : row.text) text += c == '\n' ? "\n" + column : std::string(1, c);
        text += '\n';
    }
    return text;
}

std::string options_help(const char* heading, std::vector<HelpRow> rows, const char* after_dashes) {
    rows.push_back({"--", std::string("ends the options: ") + after_dashes});
    rows.push_back({"-h, --help", "this text, alone"});
    rows.push_back({"--version", "the version, alone"});
    return std::string(heading) + "\n" + help_rows(rows);
}

std::optional<int> answer_help_or_version(const ProgramText& program, const std::vector<std::string>& args) {
    if (args.size() != 1) return std::nullopt;
    if (is_help(args[0])) {
        std::fputs(program.help.c_str(), stdout);
        return 0;
    }
    if (args[0] == "--version") {
        std::printf("%s %s\n", program.name, program.version);
        return 0;
    }
    return std::nullopt;
}

int report_usage_error(const ProgramText& program, const UsageError& error) {
    if (!error.problem.empty()) print_error("%s", error.problem.c_str());
    std::fputs(program.usage.c_str(), stderr);
    return program.usage_status;
}

// Only the pointer is kept, so the string must outlive every later error line.
void set_program_name(const char* name) { program_name_shown = name; }

void print_error(const char* pattern, ...) {
    std::string line = std::string(program_name_shown) + ": ";
    va_list args;
    va_start(args, pattern);
    va_list measure;
    // Measuring uses up an argument list, so it works on a copy and leaves `args` for the real
    // formatting.
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, pattern, measure);
    va_end(measure);
    const size_t start = line.size();
    // The extra byte takes the terminating zero: after "p: ", a text of 3 characters makes 7
    // bytes, and the last becomes the newline. If formatting fails, the name and newline still go
    // out.
    line.resize(start + static_cast<size_t>(length > 0 ? length : 0) + 1);
    if (length > 0) std::vsnprintf(&line[start], line.size() - start, pattern, args);
    va_end(args);
    line.back() = '\n';  // in place of the terminating zero
    // One write: stderr is unbuffered, and a line in pieces could interleave with another process's.
    std::fwrite(line.data(), 1, line.size(), stderr);
}
