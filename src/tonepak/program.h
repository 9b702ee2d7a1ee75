// tonepak as a program: what it does with its arguments.
#pragma once

#include <string>
#include <vector>

// A command, help, the version or a usage error, for the arguments as
// start_process gives them (program name excluded). Returns the exit status.
int run_tonepak(const std::vector<std::string>& args);
