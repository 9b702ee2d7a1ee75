// tonebin as a program: what it does with its arguments.
#pragma once

#include <string>
#include <vector>

// Help, the version, a usage error or the run, for the arguments as
// start_process gives them (program name excluded). Returns the exit status.
int run_tonebin(const std::vector<std::string>& args);
