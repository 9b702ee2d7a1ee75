// A call asked about an option, built twice: as every build does, with ASKED
// the option's constant; and, for the test OptionLookup.ByABareNameDoesNotBuild
// alone, with ASKED the option's name as a string, which must not compile.
#include "command_line/command_line.h"

namespace {

constexpr OptionSpec JSON{"--json", "one JSON document instead of text"};

}  // namespace

bool json_asked(const ParsedArguments& call) { return call.has(ASKED) && call.given(ASKED) != nullptr; }
