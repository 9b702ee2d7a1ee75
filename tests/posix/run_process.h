// Runs a program, or a function, in a child process and collects what it printed and how it ended.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "temp_folder.h"

struct ProcessResult {
    int status = -1;  // exit status, or -1 when the child did not exit normally
    std::string out;
    std::string err;
};

struct ChildLimits {
    rlim_t file_size = RLIM_INFINITY;      // RLIMIT_FSIZE, with SIGXFSZ at its default as a shell leaves it
    rlim_t address_space = RLIM_INFINITY;  // RLIMIT_AS
    bool unprivileged = false;             // run as nobody when started as root, so permissions apply
    int ignored_signal = 0;                // ignored in the child, as a shell does for a background job
};

// Runs `body` in a child process with its standard output and error going to
// the given files; what it returns is the child's exit status.
inline pid_t start_child(const std::function<int()>& body, const std::string& out_path, const std::string& err_path,
                         const ChildLimits& limits = {}) {
    std::fflush(nullptr);  // or the child would print the parent's buffered output again
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        if (limits.ignored_signal != 0) signal(limits.ignored_signal, SIG_IGN);
        if (limits.file_size != RLIM_INFINITY) {
            signal(SIGXFSZ, SIG_DFL);
            const rlimit limit{limits.file_size, limits.file_size};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (limits.address_space != RLIM_INFINITY) {
            const rlimit limit{limits.address_space, limits.address_space};
            setrlimit(RLIMIT_AS, &limit);
        }
        if (limits.unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
        const int status = body();
        std::fflush(nullptr);
        _exit(status);
    }
    return child;
}

// Starts a program with its standard output and error going to the given files.
inline pid_t start_child(const std::vector<std::string>& args, const std::string& out_path, const std::string& err_path,
                         const ChildLimits& limits = {}) {
    const auto exec = [&args] {
        std::vector<char*> argv;
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        return 127;
    };
    return start_child(exec, out_path, err_path, limits);
}

// Runs a program, or a function in a child of the test, and collects what it printed.
template <typename What>
ProcessResult run_child(const What& what, const ChildLimits& limits = {}) {
    TempFolder capture;
    const std::string out_path = capture / "out";
    const std::string err_path = capture / "err";
    const pid_t child = start_child(what, out_path, err_path, limits);
    ProcessResult result;
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) result.status = WEXITSTATUS(status);
    const std::vector<uint8_t> out = read_file(out_path);
    const std::vector<uint8_t> err = read_file(err_path);
    result.out.assign(out.begin(), out.end());
    result.err.assign(err.begin(), err.end());
    return result;
}

inline ProcessResult run_process(const std::vector<std::string>& args, const ChildLimits& limits = {}) {
    return run_child(args, limits);
}

inline ProcessResult run_function(const std::function<int()>& body, const ChildLimits& limits = {}) {
    return run_child(body, limits);
}
