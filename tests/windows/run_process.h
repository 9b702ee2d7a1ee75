// Runs a program in a child process and collects what it printed and how it ended.
#pragma once

#include "windows_api.h"

#include <cstdio>
#include <string>
#include <vector>

#include "temp_folder.h"

// Runs a program with its output and error streams sent to files in a temporary folder, waits for
// it, and returns its exit status and text. run_process joins the quoted arguments into one
// command line, opens the stream handles with inheritable_file, and reads the files only after the
// child has ended and the handles are closed. If the child can't start, status stays -1 and err
// holds the Windows error number.
struct ProcessResult {
    int status = -1;  // exit status, or -1 when the child could not be started
    std::string out;
    std::string err;
};

// One argument quoted as CommandLineToArgvW and the C runtime read it back.
inline std::wstring quoted_argument(const std::wstring& arg) {
    // An empty argument needs its pair of quotes, or it would vanish from the child's argument
    // list.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // A run of n backslashes becomes 2n+1 before a quote and stays n before anything else, so
        // one backslash and a quote come out as three and the quote.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    // The closing quote follows, so a trailing run is doubled; left single, it would escape that
    // quote.
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

inline HANDLE inheritable_file(const std::string& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(fs_path(path).wstring().c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

inline ProcessResult run_process(const std::vector<std::string>& args) {
    TempFolder capture;
    const std::string out_path = capture / "out";
    const std::string err_path = capture / "err";
    std::wstring command;
    for (const std::string& arg : args) {
        if (!command.empty()) command += L' ';
        command += quoted_argument(fs_path(arg).wstring());
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inheritable_file("NUL", GENERIC_READ, OPEN_EXISTING);
    startup.hStdOutput = inheritable_file(out_path, GENERIC_WRITE, CREATE_ALWAYS);
    startup.hStdError = inheritable_file(err_path, GENERIC_WRITE, CREATE_ALWAYS);
    PROCESS_INFORMATION child{};
    ProcessResult result;
    bool created =
        CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child);
    // On a loaded machine Wine now and then fails to start a child (its
    // loader or server) with this error before the program runs at all. That
    // failure alone is tried once more, saying so.
    if (!created && GetLastError() == ERROR_INTERNAL_ERROR) {
        std::fprintf(stderr, "run_process: Wine failed to start %s (CreateProcessW error %lu); trying once more\n",
                     args.front().c_str(), static_cast<unsigned long>(ERROR_INTERNAL_ERROR));
        created =
            CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child);
    }
    if (created) {
        WaitForSingleObject(child.hProcess, INFINITE);
        DWORD code = 0;
        if (GetExitCodeProcess(child.hProcess, &code)) result.status = static_cast<int>(code);
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
    } else {
        result.err = "CreateProcessW failed with error " + std::to_string(GetLastError());
        for (const HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) CloseHandle(handle);
        return result;
    }
    for (const HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) CloseHandle(handle);
    const std::vector<uint8_t> out = read_file(out_path);
    const std::vector<uint8_t> err = read_file(err_path);
    result.out.assign(out.begin(), out.end());
    result.err.assign(err.begin(), err.end());
    return result;
}
