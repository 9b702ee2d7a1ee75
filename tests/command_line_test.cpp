// The command line both programs share: the parser's own cases, then each
// convention run end to end in each program, and each program's help,
// version and wrong calls.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "command_line/command_line.h"
#include "game_folder.h"
#include "run_process.h"
#include "tonepak_run.h"

namespace {

// Checks how arguments become options, operands or an error, first by calling the parser and then
// by running tonebin and tonepak as processes. The parser test feeds a table of calls to
// parse_arguments with the four made-up options below. The program tests compare exit status,
// standard error and standard output with what each call should give, and many then list the
// folder to show that refused calls left nothing behind. The programs differ in one rule: a usage
// error ends tonebin with status 1 and tonepak with status 2.
constexpr OptionSpec FLAG{"--flag", "a flag"};
constexpr OptionSpec PATH{"--path", "a path", OptionValue::text, "P", "a path"};
// Both bounds are allowed values: the table accepts 1 and 256 and refuses 0 and 257.
constexpr OptionSpec COUNT{"--count", "a count", OptionValue::number, "N", "a count", 1, 256};
// With no bounds given, the range is 0 to 999999999, as the refusals of 1000000000 and 4294967297
// show.
constexpr OptionSpec ANY{"--any", "any number", OptionValue::number, "N", "a number"};
const std::vector<OptionSpec> KNOWN_OPTIONS = {FLAG, PATH, COUNT, ANY};

// The options given, as "--name" or "--name=value", in name order.
std::string given_options(const ParsedArguments& parsed) {
    std::string given;
    // This order is the sorted order of the names, not the order on the command line, so a row's
    // expected string lists --any first even when the call gives it last.
    for (const OptionSpec& option : {ANY, COUNT, FLAG, PATH}) {
        const GivenOption* value = parsed.given(option);
        // The two ways of asking must agree for every known option, in each row that parses.
        EXPECT_EQ(parsed.has(option), value != nullptr) << option.name;
        if (value == nullptr) continue;
        if (!given.empty()) given += ' ';
        given += option.name;
        // A text value is shown as it was given, while a number is printed from its parsed value,
        // so 0002 comes out as 2.
        if (option.value == OptionValue::text) given += "=" + value->text;
        if (option.value == OptionValue::number) given += "=" + std::to_string(value->number);
    }
    return given;
}

TEST(CommandLine, ParsesOptionsUpToTheOperands) {
    // Each row is one call to the parser. Some are there for a particular slip: 4294967297 is 2^32
    // + 1 and would pass as 1 if the value wrapped at 32 bits, and / and : are the characters just
    // before 0 and just after 9 in ASCII. Rows with control bytes expect them written out, as
    // \x1B, so that a message can't drive the terminal.
    const struct {
        std::vector<std::string> args;
        // The least and the most operands allowed: {2, 3} accepts three. The count is checked
        // before empty operands, so an empty argument among three, where two are wanted, gives
        // only the usage.
        OperandCount count;
        // When this is 2, the last two arguments are operands before any option is read. In
        // --count 2 b, the 2 and b are therefore the paths and --count is left without a value,
        // while --count=2 a b parses because the value is part of the option's own argument. When
        // it is 0, options are read from the left up to the first operand or --.
        size_t trailing;                     // operands at the end, "the paths"
        // An empty string differs from nullopt: the call is refused, but there is nothing to say
        // beyond the usage, as with a wrong number of operands.
        std::optional<std::string> problem;  // nullopt when the line is usable
        std::vector<std::string> operands;
        // In the form given_options returns. This and the operands are compared only in rows
        // without a problem, so rows that expect an error leave both empty.
        std::string options;
    } cases[] = {
        {{}, {0, 0}, 0, std::nullopt, {}, ""},
        {{"--flag", "a"}, {1, 1}, 0, std::nullopt, {"a"}, "--flag"},
        {{"--count", "256", "--flag", "--path", "p", "a"},
         {1, 1},
         0,
         std::nullopt,
         {"a"},
         "--count=256 --flag --path=p"},
        {{"--count", "1", "a"}, {1, 1}, 0, std::nullopt, {"a"}, "--count=1"},
        {{"--count", "0002", "a"}, {1, 1}, 0, std::nullopt, {"a"}, "--count=2"},
        {{"--any", "0", "a"}, {1, 1}, 0, std::nullopt, {"a"}, "--any=0"},
        {{"--any", "999999999", "a"}, {1, 1}, 0, std::nullopt, {"a"}, "--any=999999999"},
        // Options come before the operands only; "-" is an operand; "--" ends the options.
        // An option after an operand is a slip, with or without a value; after -- an operand.
        {{"a", "--flag"}, {2, 2}, 0, "--flag goes before the paths", {}, ""},
        {{"a", "--count=2"}, {2, 2}, 0, "--count goes before the paths", {}, ""},
        {{"--", "a", "--flag"}, {2, 2}, 0, std::nullopt, {"a", "--flag"}, ""},
        {{"a", "--other"}, {2, 2}, 0, std::nullopt, {"a", "--other"}, ""},
        {{"-", "a"}, {2, 2}, 0, std::nullopt, {"-", "a"}, ""},
        {{"--", "--flag"}, {1, 1}, 0, std::nullopt, {"--flag"}, ""},
        {{"--flag", "--", "--", "-x"}, {2, 2}, 0, std::nullopt, {"--", "-x"}, "--flag"},
        // A value is the next argument as it is, or what follows the first = of the option's own.
        {{"--path", "--flag", "a"}, {1, 1}, 0, std::nullopt, {"a"}, "--path=--flag"},
        {{"--path", "--", "a"}, {1, 1}, 0, std::nullopt, {"a"}, "--path=--"},
        {{"--path", "x=y", "a"}, {1, 1}, 0, std::nullopt, {"a"}, "--path=x=y"},
        {{"--path=p", "--count=2", "--any=0", "a"}, {1, 1}, 0, std::nullopt, {"a"}, "--any=0 --count=2 --path=p"},
        {{"--path=x=y", "a"}, {1, 1}, 0, std::nullopt, {"a"}, "--path=x=y"},
        {{"--path=-", "a"}, {1, 1}, 0, std::nullopt, {"a"}, "--path=-"},
        {{"--path==", "a"}, {1, 1}, 0, std::nullopt, {"a"}, "--path=="},
        // Unknown, repeated, misplaced.
        {{"--bset", "a"}, {1, 1}, 0, "unknown option --bset", {}, ""},
        {{"-x", "a"}, {1, 1}, 0, "unknown option -x", {}, ""},
        {{"--Flag", "a"}, {1, 1}, 0, "unknown option --Flag", {}, ""},
        {{"--bset=1", "a"}, {1, 1}, 0, "unknown option --bset=1", {}, ""},
        {{"-x=1", "a"}, {1, 1}, 0, "unknown option -x=1", {}, ""},
        {{"--=x", "a"}, {1, 1}, 0, "unknown option --=x", {}, ""},
        {{"--flag=1", "a"}, {1, 1}, 0, "--flag takes no value", {}, ""},
        {{"--flag=", "a"}, {1, 1}, 0, "--flag takes no value", {}, ""},
        {{"--help=1", "a"}, {1, 1}, 0, "--help takes no value", {}, ""},
        {{"--\x1B]0;x\a", "a"}, {1, 1}, 0, "unknown option --\\x1B]0;x\\x07", {}, ""},
        {{"--flag", "--flag", "a"}, {1, 1}, 0, "--flag given twice", {}, ""},
        {{"--path", "p", "--path", "p", "a"}, {1, 1}, 0, "--path given twice", {}, ""},
        {{"--count=2", "--count", "3", "a"}, {1, 1}, 0, "--count given twice", {}, ""},
        {{"--help", "a"}, {1, 1}, 0, "--help goes alone", {}, ""},
        {{"-h", "a"}, {1, 1}, 0, "-h goes alone", {}, ""},
        {{"--version", "a"}, {1, 1}, 0, "--version goes alone", {}, ""},
        // Values missing: each option names what it lacks.
        {{"--path"}, {0, 0}, 0, "--path needs a path", {}, ""},
        {{"--path", "", "a"}, {1, 1}, 0, "--path needs a path", {}, ""},
        {{"--path=", "a"}, {1, 1}, 0, "--path needs a path after the =", {}, ""},
        {{"--count"}, {0, 0}, 0, "--count needs a count", {}, ""},
        {{"--count", "", "a"}, {1, 1}, 0, "--count needs a count", {}, ""},
        {{"--count=", "a"}, {1, 1}, 0, "--count needs a count after the =", {}, ""},
        // Values out of bounds, shown as given.
        {{"--count", "0", "a"}, {1, 1}, 0, "--count takes a number from 1 to 256, not 0", {}, ""},
        {{"--count", "257", "a"}, {1, 1}, 0, "--count takes a number from 1 to 256, not 257", {}, ""},
        {{"--count=257", "a"}, {1, 1}, 0, "--count takes a number from 1 to 256, not 257", {}, ""},
        {{"--count", "+3", "a"}, {1, 1}, 0, "--count takes a number from 1 to 256, not +3", {}, ""},
        {{"--count", "3 ", "a"}, {1, 1}, 0, "--count takes a number from 1 to 256, not 3 ", {}, ""},
        {{"--count=3x", "a"}, {1, 1}, 0, "--count takes a number from 1 to 256, not 3x", {}, ""},
        {{"--count=\x1B[2J", "a"}, {1, 1}, 0, "--count takes a number from 1 to 256, not \\x1B[2J", {}, ""},
        {{"--any", "1000000000", "a"}, {1, 1}, 0, "--any takes a number from 0 to 999999999, not 1000000000", {}, ""},
        {{"--any", "4294967297", "a"}, {1, 1}, 0, "--any takes a number from 0 to 999999999, not 4294967297", {}, ""},
        {{"--any", "/", "a"}, {1, 1}, 0, "--any takes a number from 0 to 999999999, not /", {}, ""},
        {{"--any", ":", "a"}, {1, 1}, 0, "--any takes a number from 0 to 999999999, not :", {}, ""},
        // Operands: how many, none empty; a wrong count says nothing but the usage.
        {{"a"}, {2, 2}, 0, "", {}, ""},
        {{"a", "b", "c"}, {2, 2}, 0, "", {}, ""},
        {{"a", "b", "c"}, {2, 3}, 0, std::nullopt, {"a", "b", "c"}, ""},
        {{"", "b"}, {2, 2}, 0, "empty argument", {}, ""},
        {{"a", ""}, {2, 2}, 0, "empty argument", {}, ""},
        {{"", "a", "b"}, {2, 2}, 0, "", {}, ""},
        // The last arguments as operands, whatever they look like.
        {{"--bset", "-"}, {2, 2}, 2, std::nullopt, {"--bset", "-"}, ""},
        {{"--flag", "--x", "b"}, {2, 2}, 2, std::nullopt, {"--x", "b"}, "--flag"},
        {{"--", "a", "b"}, {2, 2}, 2, std::nullopt, {"a", "b"}, ""},
        {{"--path", "a", "b"}, {2, 2}, 2, "--path needs a path before the paths (here a and b)", {}, ""},
        {{"--count=2", "a", "b"}, {2, 2}, 2, std::nullopt, {"a", "b"}, "--count=2"},
        {{"--count", "2", "a", "b"}, {2, 2}, 2, std::nullopt, {"a", "b"}, "--count=2"},
        {{"--count", "2", "b"}, {2, 2}, 2, "--count needs a count before the paths (here 2 and b)", {}, ""},
        {{"--count=2", "b"}, {2, 2}, 2, std::nullopt, {"--count=2", "b"}, ""},
        {{"--flag", "extra", "a", "b"}, {2, 2}, 2, "", {}, ""},
        // Fewer arguments than the operands: the options among them still say what they lack.
        {{"--flag"}, {2, 2}, 2, "", {}, ""},
        {{"--path"}, {2, 2}, 2, "--path needs a path", {}, ""},
        {{"--count="}, {2, 2}, 2, "--count needs a count after the =", {}, ""},
        {{"--bset"}, {2, 2}, 2, "unknown option --bset", {}, ""},
        {{"a"}, {2, 2}, 2, "", {}, ""},
        {{"--flag", ""}, {2, 2}, 2, "empty argument", {}, ""},
    };
    for (const auto& c : cases) {
        std::string call;
        // The brackets make empty arguments and trailing spaces visible in a failure message.
        for (const std::string& arg : c.args) call += " [" + arg + "]";
        const ParsedArguments parsed = parse_arguments(c.args, KNOWN_OPTIONS, c.count, {c.trailing, "the paths"});
        // Stops the test when one side has an error and the other has none, because the next lines
        // read both the error and the expected problem.
        ASSERT_EQ(parsed.error.has_value(), c.problem.has_value()) << call;
        if (c.problem) {
            EXPECT_EQ(parsed.error->problem, *c.problem) << call;
            // A refused call has no operands or options to compare.
            continue;
        }
        EXPECT_EQ(parsed.operands, c.operands) << call;
        EXPECT_EQ(given_options(parsed), c.options) << call;
    }
}

// What each program answers: its status, standard error exactly, and the start of standard output.
struct Convention {
    // A label for failure messages only; the call itself is in the next member.
    const char* what;
    std::vector<std::string> call;  // the program first
    int status;
    // Compared in full, so a row whose call should be silent on standard error has an empty string
    // here.
    std::string err;
    // Only the start is compared, which lets a row name the first words of a long help or listing.
    // An empty string is stricter: nothing at all may be printed.
    std::string out_start;
};

// Runs the rows from first to last as separate processes. Rows of one table share a folder, so a
// later call finds the files an earlier one wrote. The checks don't stop at a failure, so one run
// reports each row that is wrong.
void expect_conventions(const std::vector<Convention>& conventions) {
    for (const Convention& c : conventions) {
        const ProcessResult result = run_process(c.call);
        EXPECT_EQ(result.status, c.status) << c.what;
        EXPECT_EQ(result.err, c.err) << c.what;
        EXPECT_EQ(result.out.substr(0, c.out_start.size()), c.out_start) << c.what;
        // The comparison above holds for any output when the expected start is empty, so silence
        // needs a check of its own.
        if (c.out_start.empty()) {
            EXPECT_EQ(result.out, "") << c.what;
        }
    }
}

// Runs tonebin on a game without sounds, so that a call with a usable command line succeeds
// quickly and prints the same summary each time. What varies between rows is how the arguments are
// read.
TEST(CommandLine, TonebinConventions) {
    Game game;
    // Follows the problem line whenever the command line itself is refused. Rows that end in "no
    // folder" leave it out, since there the arguments were accepted and the run failed afterwards.
    const std::string usage = TONEBIN_USAGE_TEXT;
    const std::string help = "tonebin [OPTIONS] <game's USA folder> <out SOUND.PAK>\n";
    const std::string packed = "0 sounds, 0.0 MB of WAV into 0.0 MB\n";
    const std::string bin = TONEBIN_PATH;
    // Order matters here: the first rows that pack write game.pack, and the --reuse rows then read
    // that file as the old pack. The last two arguments are the paths, so --jobs USA PACK reports
    // a missing value and names both paths instead of taking the folder as the number. With only
    // two arguments, even --jobs=2 or -h is the folder, and the run fails looking for SOUND inside
    // it.
    expect_conventions({
        {"-h", {bin, "-h"}, 0, "", help},
        {"--help", {bin, "--help"}, 0, "", help},
        {"-- ends the options", {bin, "--", game.usa, game.pack}, 0, "", packed},
        {"an option, then --", {bin, "--best", "--", game.usa, game.pack}, 0, "", packed},
        {"unknown option", {bin, "--bset", game.usa, game.pack}, 1, "tonebin: unknown option --bset\n" + usage, ""},
        {"unknown option alone", {bin, "--bset"}, 1, "tonebin: unknown option --bset\n" + usage, ""},
        // A value as the next argument or after =; never one of the two paths.
        {"--jobs=2", {bin, "--jobs=2", game.usa, game.pack}, 0, "", packed},
        {"--reuse=OLD.PAK",
         {bin, "--reuse=" + game.pack, game.usa, game.pack},
         0,
         "reused 0 of 0 sounds from " + game.pack + "\n",
         packed},
        {"--reuse OLD.PAK",
         {bin, "--reuse", game.pack, game.usa, game.pack},
         0,
         "reused 0 of 0 sounds from " + game.pack + "\n",
         packed},
        {"value missing before the paths",
         {bin, "--jobs", game.usa, game.pack},
         1,
         "tonebin: --jobs needs a number of jobs before the two paths (here " + game.usa + " and " + game.pack + ")\n" +
             usage,
         ""},
        {"the pack missing before the paths",
         {bin, "--reuse", game.usa, game.pack},
         1,
         "tonebin: --reuse needs the old pack's path before the two paths (here " + game.usa + " and " + game.pack +
             ")\n" + usage,
         ""},
        {"a path missing after the pack",
         {bin, "--reuse", game.pack, game.pack},
         1,
         "tonebin: --reuse needs the old pack's path before the two paths (here " + game.pack + " and " + game.pack +
             ")\n" + usage,
         ""},
        {"an option after the paths",
         {bin, game.usa, game.pack, "--jobs=2"},
         1,
         "tonebin: --jobs goes before the two paths\n" + usage,
         ""},
        {"value missing at the end", {bin, "--reuse"}, 1, "tonebin: --reuse needs the old pack's path\n" + usage, ""},
        {"value empty",
         {bin, "--reuse", "", game.usa, game.pack},
         1,
         "tonebin: --reuse needs the old pack's path\n" + usage,
         ""},
        {"value empty after =",
         {bin, "--reuse=", game.usa, game.pack},
         1,
         "tonebin: --reuse needs the old pack's path after the =\n" + usage,
         ""},
        {"count empty after =",
         {bin, "--jobs=", game.usa, game.pack},
         1,
         "tonebin: --jobs needs a number of jobs after the =\n" + usage,
         ""},
        {"count out of range",
         {bin, "--jobs=0", game.usa, game.pack},
         1,
         "tonebin: --jobs takes a number from 1 to 256, not 0\n" + usage,
         ""},
        {"a value to a flag",
         {bin, "--best=1", game.usa, game.pack},
         1,
         "tonebin: --best takes no value\n" + usage,
         ""},
        {"two arguments are the paths, --name=value too",
         {bin, "--jobs=2", game.pack},
         1,
         "no folder --jobs=2/SOUND\n",
         ""},
        {"repeated option",
         {bin, "--reuse", game.pack, "--reuse", game.pack, game.usa, game.pack},
         1,
         "tonebin: --reuse given twice\n" + usage,
         ""},
        {"repeated option, once with =",
         {bin, "--jobs=2", "--jobs", "3", game.usa, game.pack},
         1,
         "tonebin: --jobs given twice\n" + usage,
         ""},
        {"repeated flag",
         {bin, "--best", "--best", game.usa, game.pack},
         1,
         "tonebin: --best given twice\n" + usage,
         ""},
        {"empty folder path", {bin, "", game.pack}, 1, "tonebin: empty argument\n" + usage, ""},
        {"empty pack path", {bin, game.usa, ""}, 1, "tonebin: empty argument\n" + usage, ""},
        {"empty path after an option", {bin, "--best", "", game.pack}, 1, "tonebin: empty argument\n" + usage, ""},
        {"-h with paths", {bin, "-h", game.usa, game.pack}, 1, "tonebin: -h goes alone\n" + usage, ""},
        {"two arguments are the paths", {bin, "-h", game.pack}, 1, "no folder -h/SOUND\n", ""},
    });
    // The pack comes from the rows that succeed. Any other name would mean that a refused call had
    // written something, for instance to a path taken from a misread option.
    EXPECT_EQ(game.root.names(), (std::vector<std::string>{"SOUND.PAK", "USA"}));
}

// The same conventions in tonepak, where a command comes before the options. Each command knows
// only its own options, so --json is accepted by list and unknown to info. A refused command line
// gives status 2, and a file that can't be read gives 1.
TEST(CommandLine, TonepakConventions) {
    Game game;
    // One entry with a single sample is enough for list and report to have something to show.
    const std::string pack = make_pack(game.root, {{"SOUND/A.WAV", {1}}});
    const std::string out = game.root / "out.html";
    const std::string usage = "usage: tonepak list [--json] PACK\n";
    // Taken from the program itself: list without a pack has the wrong number of operands, which
    // prints the usage and no problem line before it.
    const std::string full_usage = run_process({TONEPAK_PATH, "list"}).err;
    // rfind with position 0 matches only at the start of the string. Without this check, an empty
    // or different text in full_usage could go unnoticed, because the rows below are compared with
    // it.
    ASSERT_EQ(full_usage.rfind(usage, 0), 0u);
    const std::string listed = "NAME";
    const std::string pak = TONEPAK_PATH;
    // In the --audio row without an equals sign, the pack's path is taken as the number, since the
    // value is whatever argument comes next. That is why the message shows the path rather than
    // saying the value is missing before the paths, as tonebin does. The --audio=0 row shows that
    // 0 is a usable count and is the row that writes out.html.
    expect_conventions({
        {"-h", {pak, "-h"}, 0, "", usage},
        {"--help", {pak, "--help"}, 0, "", usage},
        {"-- ends the options", {pak, "list", "--", pack}, 0, "", listed},
        {"an option, then --", {pak, "list", "--json", "--", pack}, 0, "", "{"},
        {"what follows -- is a path",
         {pak, "check", "--", "--json"},
         1,
         "tonepak: can't read --json: no such file or directory\n",
         ""},
        {"--audio=0", {pak, "report", "--audio=0", pack, game.usa, out}, 0, "", "wrote " + out},
        {"unknown option", {pak, "list", "--bset", pack}, 2, "tonepak: unknown option --bset\n" + full_usage, ""},
        {"another command's option",
         {pak, "info", "--json", pack},
         2,
         "tonepak: unknown option --json\n" + full_usage,
         ""},
        {"value missing",
         {pak, "report", "--audio"},
         2,
         "tonepak: --audio needs a number of entries\n" + full_usage,
         ""},
        {"value empty after =",
         {pak, "report", "--audio=", pack, out},
         2,
         "tonepak: --audio needs a number of entries after the =\n" + full_usage,
         ""},
        {"value not a number",
         {pak, "report", "--audio", pack, game.usa, out},
         2,
         "tonepak: --audio takes a number from 0 to 999999999, not " + pack + "\n" + full_usage,
         ""},
        {"a value to a flag",
         {pak, "list", "--json=yes", pack},
         2,
         "tonepak: --json takes no value\n" + full_usage,
         ""},
        {"repeated option",
         {pak, "extract", "--force", "--force", pack, game.root / "x"},
         2,
         "tonepak: --force given twice\n" + full_usage,
         ""},
        {"empty pack path", {pak, "list", ""}, 2, "tonepak: empty argument\n" + full_usage, ""},
        {"empty folder path", {pak, "compare", pack, ""}, 2, "tonepak: empty argument\n" + full_usage, ""},
        {"empty page path", {pak, "report", pack, game.usa, ""}, 2, "tonepak: empty argument\n" + full_usage, ""},
        {"empty entry name",
         {pak, "extract", pack, game.root / "x", ""},
         2,
         "tonepak: empty argument\n" + full_usage,
         ""},
        {"-h after a command", {pak, "list", "-h"}, 2, "tonepak: -h goes alone\n" + full_usage, ""},
        {"unknown command", {pak, "lsit", pack}, 2, "tonepak: unknown command lsit\n" + full_usage, ""},
    });
    // out.html is from the one report that succeeds. There is no folder x, so the refused extract
    // calls stopped before creating their destination.
    EXPECT_EQ(game.root.names(), (std::vector<std::string>{"SOUND.PAK", "USA", "out.html"}));
}

// Help and version go to standard output with status 0 and leave standard error empty, so they can
// be piped. The wrong calls that follow must not create a pack.
TEST(TonebinCommandLine, HelpAndVersionAndWrongArguments) {
    const ProcessResult help = run_process({TONEBIN_PATH, "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    // Options that take a value are looked up together with its placeholder, so the help has to
    // show both.
    for (const char* option : {"--convert", "--strict", "--best", "--reuse OLD.PAK", "--jobs N", "--version"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    const ProcessResult version = run_process({TONEBIN_PATH, "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("tonebin ") + TONEBIN_VERSION + "\n");
    EXPECT_EQ(version.err, "");
    Game game;
    // Each case pairs the arguments with the problem expected, which is empty when only the number
    // of paths is wrong. In the second case --convert is accepted, and the error is about --jobs,
    // whose value would otherwise be the game's folder. The last case shows that option names are
    // case-sensitive.
    const UsageErrorCase wrong[] = {
        {{"--convert"}, ""},
        {{"--convert", "--jobs", game.usa, game.pack},
         "tonebin: --jobs needs a number of jobs before the two paths (here " + game.usa + " and " + game.pack + ")\n"},
        {{"--help", game.usa, game.pack}, "tonebin: --help goes alone\n"},
        {{"--version", game.usa, game.pack}, "tonebin: --version goes alone\n"},
        {{"--Convert", game.usa, game.pack}, "tonebin: unknown option --Convert\n"}};
    for (const UsageErrorCase& call : wrong) expect_usage_error(call);
    // Only the game's folder is left, so none of the refused calls wrote a pack.
    EXPECT_EQ(game.root.names(), std::vector<std::string>{"USA"});
}

TEST(BestRun, OptionsComeFirstAndAnythingElseIsAUsageError) {
    Game game;
    const std::string pack = game.root / "SOUND.PAK";
    // Both texts are beginnings: this one is completed by the value as it was typed, the next by a
    // line end or by the two paths that were taken.
    const std::string jobs = "tonebin: --jobs takes a number from 1 to 256, not ";
    const std::string no_jobs = "tonebin: --jobs needs a number of jobs";
    // The value of --jobs must be digits only and within range, so 2x and a 4 with a space before
    // it are refused like 0 and 257. An empty value counts as missing rather than as a bad number.
    // A known option after the paths gets a message of its own, while a plain extra argument is
    // just a wrong count and gets the usage alone.
    const UsageErrorCase calls[] = {
        {{"--fast", game.usa, pack}, "tonebin: unknown option --fast\n"},
        {{"--jobs", "0", game.usa, pack}, jobs + "0\n"},
        {{"--jobs", "257", game.usa, pack}, jobs + "257\n"},
        {{"--jobs", "2x", game.usa, pack}, jobs + "2x\n"},
        {{"--jobs", "", game.usa, pack}, no_jobs + "\n"},
        {{"--jobs", game.usa, pack}, no_jobs + " before the two paths (here " + game.usa + " and " + pack + ")\n"},
        {{"--jobs", " 4", game.usa, pack}, jobs + " 4\n"},
        {{"--jobs", "1000000000", game.usa, pack}, jobs + "1000000000\n"},
        {{"--best"}, ""},
        {{game.usa, pack, "--best"}, "tonebin: --best goes before the two paths\n"},
        {{game.usa, pack, "--reuse", pack}, "tonebin: --reuse goes before the two paths\n"},
        {{"--best", game.usa, pack, "extra"}, ""},
        {{"--jobs"}, no_jobs + "\n"},
        // The output forgotten: what was taken as the two paths is said.
        {{"--jobs", "2", pack}, no_jobs + " before the two paths (here 2 and " + pack + ")\n"},
    };
    for (const UsageErrorCase& call : calls) expect_usage_error(call);
    EXPECT_EQ(game.root.names(), std::vector<std::string>{"USA"});
    // Two arguments are the two paths, whatever they look like, as they always were.
    const ProcessResult two = run_process({TONEBIN_PATH, "--best", pack});
    // The arguments themselves are accepted, --best being the folder and the pack's path the
    // output. It is the search for --best/SOUND that fails, so no usage is printed.
    EXPECT_EQ(two.status, 1);
    EXPECT_EQ(two.err, "no folder --best/SOUND\n");
    // 256 is the highest count allowed, and it has to work even when there is no sound to code.
    const ProcessResult result = run_process({TONEBIN_PATH, "--best", "--jobs", "256", game.usa, pack});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "0 sounds, 0.0 MB of WAV into 0.0 MB\n");
}

// Calls with none, one and three paths. No option is involved and the count alone is wrong, so
// standard error must be exactly the usage, without a problem line.
TEST(TonebinRun, WrongArgumentCountPrintsUsage) {
    Game game;
    const std::vector<std::vector<std::string>> calls = {
        {TONEBIN_PATH}, {TONEBIN_PATH, game.usa}, {TONEBIN_PATH, game.usa, game.pack, "extra"}};
    for (const auto& call : calls) {
        const ProcessResult result = run_process(call);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, TONEBIN_USAGE_TEXT);
        EXPECT_EQ(result.out, "");
    }
    // Two of the calls name the game's folder and one also names the pack, but none may get as far
    // as writing it.
    EXPECT_FALSE(std::filesystem::exists(game.pack));
}

// Covers the two ways a tonepak call fails: a wrong command line gives status 2 with the usage,
// and a file that is missing or no pack gives status 1 with a single line. Help and version are
// checked between them.
TEST(Tonepak, UsageAndUnreadablePacks) {
    TempFolder folder;
    // Options belong to their commands, once each, before the paths.
    const struct {
        // The arguments after the program's name. The report rows show its range: one or four
        // paths are too few or too many. An --audio value written as the next argument uses up one
        // argument, so --audio 3 alone leaves no path at all.
        std::vector<std::string> args;
        std::string problem;  // the line before the usage
    } wrong[] = {
        {{}, ""},
        {{"list"}, ""},
        {{"frob", "x"}, "tonepak: unknown command frob\n"},
        {{"extract", "x"}, ""},
        {{"list", "--json"}, ""},
        {{"list", "--force", "x"}, "tonepak: unknown option --force\n"},
        {{"extract", "--json", "x", "y"}, "tonepak: unknown option --json\n"},
        {{"check", "--json", "--json", "x"}, "tonepak: --json given twice\n"},
        {{"report", "x"}, ""},
        {{"report", "w", "x", "y", "z"}, ""},
        {{"report", "--audio", "x", "y", "z"}, "tonepak: --audio takes a number from 0 to 999999999, not x\n"},
        {{"report", "--audio", "-1", "x", "y", "z"}, "tonepak: --audio takes a number from 0 to 999999999, not -1\n"},
        {{"report", "--audio", "1000000000", "x", "y", "z"},
         "tonepak: --audio takes a number from 0 to 999999999, not 1000000000\n"},
        {{"report", "--audio=3", "x"}, ""},
        {{"report", "--audio=", "x", "y"}, "tonepak: --audio needs a number of entries after the =\n"},
        {{"report", "--force=1", "x", "y"}, "tonepak: --force takes no value\n"},
        {{"report", "--audio", "3"}, ""},
        {{"compare", "--json", "x"}, ""},
        {{"list", "-json", "x"}, "tonepak: unknown option -json\n"},
    };
    for (const auto& call : wrong) {
        const ProcessResult result = tonepak(call.args);
        // The first row has no arguments, and calling back() on an empty vector is undefined.
        const std::string shown = call.args.empty() ? "" : call.args.back();
        EXPECT_EQ(result.status, 2) << shown;
        // Standard error is split at the length of the expected problem: the first part must equal
        // it, and the usage must start right after. With an empty problem this check passes on its
        // own, and the next one then requires the usage at the very beginning, so an unexpected
        // problem line still fails.
        EXPECT_EQ(result.err.substr(0, call.problem.size()), call.problem) << shown;
        EXPECT_EQ(result.err.substr(call.problem.size()).rfind("usage: tonepak list [--json] PACK\n", 0), 0u) << shown;
        EXPECT_EQ(result.out, "") << shown;
    }
    const ProcessResult help = tonepak({"--help"});
    EXPECT_EQ(help.status, 0);
    // Asked for, the usage goes to standard output; after a wrong call the same text goes to
    // standard error.
    EXPECT_EQ(help.out.rfind("usage: tonepak list [--json] PACK\n", 0), 0u);
    EXPECT_EQ(help.err, "");
    const ProcessResult version = tonepak({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("tonepak ") + TONEBIN_VERSION + "\n");

    // A file that can't be read says why, and one that is no pack says so and
    // nothing more, whichever command is given it.
    std::filesystem::create_directory(folder / "folder.pak");
    // Shorter than the four-byte magic, so even the first comparison has too few bytes.
    write_file(folder / "short.pak", {'R', 'S', 'P'});
    write_file(folder / "header.pak", {'R', 'S', 'P', '1', 0, 0, 0, 0, 0, 0, 0, 0});  // the magic, then too short
    // The start of a WAV file, filled with zeros to the 44 bytes of a usual header. The 36 is the
    // RIFF size, which counts what follows the first 8 bytes. Unlike the two files above, this one
    // is wrong from its first bytes on.
    Bytes riff = {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E'};
    riff.resize(44, 0);
    write_file(folder / "riff.pak", riff);
    const std::string cant_read = "tonepak: can't read ";
    const struct {
        std::string file;
        // The path is known only once the temporary folder exists, so the table holds a mark for
        // it that the loop replaces.
        std::string err;  // with the path at %
    } files[] = {
        {"missing.pak", cant_read + "%: no such file or directory\n"},
        {"folder.pak", cant_read + "%: is a directory\n"},
        {"short.pak", "tonepak: % is not a sound pack\n"},
        {"header.pak", "tonepak: % is not a sound pack\n"},
        {"riff.pak", "tonepak: % is not a sound pack\n"},
    };
    for (const auto& f : files) {
        const std::string path = folder / f.file;
        std::string err = f.err;
        // Every row has exactly one mark, so find always gives a position and replacing the first
        // is enough.
        err.replace(err.find('%'), 1, path);
        // Each of the five files goes through each of the five commands that open a pack, and the
        // message must be the same from all of them. The extract and report calls name an output
        // inside the folder, so a command that created its output before checking the pack would
        // show in the listing at the end.
        for (const std::vector<std::string>& call :
             std::vector<std::vector<std::string>>{{"list", path},
                                                   {"check", path},
                                                   {"extract", path, folder / "out"},
                                                   {"compare", path, folder.path},
                                                   {"report", path, folder / "out.html"}}) {
            const ProcessResult result = tonepak(call);
            EXPECT_EQ(result.status, 1) << call[0] << " " << f.file;
            EXPECT_EQ(result.out, "") << call[0] << " " << f.file;
            EXPECT_EQ(result.err, err) << call[0] << " " << f.file;
        }
    }
    // The second of two packs too.
    const ProcessResult second = tonepak({"report", make_pack(folder, {}), folder / "riff.pak", folder / "out.html"});
    // The first pack is valid and has no entries, so the failure can come only from the second,
    // and the message must name that one.
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.err, "tonepak: " + (folder / "riff.pak") + " is not a sound pack\n");
    // Only the inputs remain: SOUND.PAK from make_pack and the four made above. Neither out nor
    // out.html is there, so a command that refuses a pack leaves no output, not even an empty one.
    EXPECT_EQ(folder.names(),
              (std::vector<std::string>{"SOUND.PAK", "folder.pak", "header.pak", "riff.pak", "short.pak"}));
}

}  // namespace
