// The wide Windows API throughout; paths and names become UTF-8 at this edge
// only, so a name has the same bytes here as on any other system.
#include <windows.h>
// After windows.h, which these need.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <memory>
#include <new>

#include "common/text.h"
#include "platform/file_ops.h"

namespace {

constexpr int TEMPORARY_NAME_TRIES = 100;
// ReadFile and WriteFile take a 32-bit count.
constexpr size_t MAX_TRANSFER = size_t{1} << 30;
// Virus scanners and indexers open new files for a moment; a rename that meets
// one of them is tried again a few times before it counts as failed.
constexpr int RENAME_TRIES = 5;
constexpr DWORD FIRST_RENAME_PAUSE_MS = 20;
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// What a replaced file keeps; read-only is never among them, as such a file is refused.
constexpr DWORD KEPT_ATTRIBUTES =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// What an error code of GetLastError means, in this tool's terms; read right
// after the call that set it.
FileFailure failure_of_error(DWORD error) {
    const int64_t code = error;
    switch (error) {
        case ERROR_ACCESS_DENIED: return {FileFault::permission_denied, code};
        case ERROR_WRITE_PROTECT: return {FileFault::read_only_file_system, code};
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return {FileFault::no_space, code};
        case ERROR_FILE_TOO_LARGE: return {FileFault::too_large, code};
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME: return {FileFault::not_found, code};
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return {FileFault::exists, code};
        case ERROR_DIRECTORY: return {FileFault::not_a_directory, code};
        case ERROR_CANT_RESOLVE_FILENAME: return {FileFault::link_loop, code};
        case ERROR_FILENAME_EXCED_RANGE: return {FileFault::name_too_long, code};
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME: return {FileFault::invalid_name, code};
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_USER_MAPPED_FILE: return {FileFault::in_use, code};
        case ERROR_CRC:
        case ERROR_IO_DEVICE:
        case ERROR_READ_FAULT:
        case ERROR_WRITE_FAULT:
        case ERROR_GEN_FAILURE: return {FileFault::io_error, code};
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return {FileFault::out_of_memory, code};
        case ERROR_TOO_MANY_OPEN_FILES: return {FileFault::too_many_open_files, code};
        case ERROR_NOT_READY: return {FileFault::not_ready, code};
        default: return {FileFault::other, code};
    }
}

// The failure of the call that just failed.
FileFailure last_failure() { return failure_of_error(GetLastError()); }

// A path or name that isn't UTF-8, or that Windows can't make a full path of.
constexpr FileFailure NAME_REFUSED = {FileFault::invalid_name};

// UTF-16 to UTF-8. An unpaired surrogate keeps a three-byte form of its own,
// so even a name that is not valid UTF-16 comes back to the same wide name.
std::string to_utf8(const wchar_t* text, size_t length) {
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        uint32_t code = static_cast<uint16_t>(text[i]);
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < length) {
            const uint32_t low = static_cast<uint16_t>(text[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

std::string to_utf8(const std::wstring& text) { return to_utf8(text.data(), text.size()); }

// UTF-8 to UTF-16; nullopt for bytes that are not UTF-8. Paths may hold the
// three-byte surrogates that to_utf8 makes; names written anew may not.
std::optional<std::wstring> to_utf16(const std::string& text, bool surrogates_allowed) {
    std::wstring out;
    out.reserve(text.size());
    const size_t size = text.size();
    for (size_t i = 0; i < size;) {
        const uint8_t lead = static_cast<uint8_t>(text[i]);
        size_t length = 0;
        uint32_t code = 0;
        uint32_t least = 0;
        if (lead < 0x80) {
            length = 1;
            code = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
            least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
            least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
            least = 0x10000;
        } else {
            return std::nullopt;
        }
        if (length > size - i) return std::nullopt;
        for (size_t k = 1; k < length; ++k) {
            const uint8_t next = static_cast<uint8_t>(text[i + k]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            code = (code << 6) | (next & 0x3F);
        }
        if (code < least || code > 0x10FFFF) return std::nullopt;
        if (code >= 0xD800 && code <= 0xDFFF && !surrogates_allowed) return std::nullopt;
        if (code >= 0x10000) {
            out += static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10));
            out += static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            out += static_cast<wchar_t>(code);
        }
        i += length;
    }
    return out;
}

bool starts_with(const std::wstring& text, const wchar_t* prefix) { return text.rfind(prefix, 0) == 0; }

// The full path in the \\?\ form, which reaches past 260 characters and is
// taken as it is: GetFullPathNameW has already resolved . and .., turned /
// into \ and dropped the trailing dots and spaces that Windows ignores.
// Device paths (\\.\NUL, as NUL becomes) stay as they are.
std::optional<std::wstring> wide_path(const std::string& path) {
    std::optional<std::wstring> wide = to_utf16(path, true);
    if (!wide || wide->empty()) return std::nullopt;
    if (starts_with(*wide, L"\\\\?\\") || starts_with(*wide, L"\\\\.\\")) return wide;
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFullPathNameW(wide->c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) return std::nullopt;
        if (length < full.size()) {
            full.resize(length);
            break;
        }
        full.resize(length);
    }
    if (starts_with(full, L"\\\\.\\") || starts_with(full, L"\\\\?\\")) return full;
    if (starts_with(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::wstring parent_folder(const std::wstring& path) {
    const size_t slash = path.rfind(L'\\');
    if (slash == std::wstring::npos) return path;
    std::wstring parent = path.substr(0, slash);
    // A drive's root folder is C:\, not C:, which names the drive's current folder.
    if (!parent.empty() && parent.back() == L':') parent += L'\\';
    return parent;
}

std::wstring join(const std::wstring& folder, const std::wstring& name) {
    return !folder.empty() && folder.back() == L'\\' ? folder + name : folder + L'\\' + name;
}

HANDLE handle_of(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

// A handle closed (with CloseHandle or FindClose) however the scope that
// holds it ends, running out of memory included.
using ClosedAtEnd = std::unique_ptr<void, BOOL(WINAPI*)(HANDLE)>;

FileHandle file_handle(HANDLE handle) { return reinterpret_cast<FileHandle>(handle); }

std::optional<FileId> id_of(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) return std::nullopt;
    return FileId{info.dwVolumeSerialNumber, (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// The temporary file that ending the process must remove. The lock is held
// while a temporary file is created and named, and while it is renamed and
// forgotten, so the console handler never sees one without the other.
SRWLOCK g_temporary_lock = SRWLOCK_INIT;
std::wstring g_temporary_path;

// The length of the line on standard error to wipe; 0 for none.
volatile LONG g_line_length = 0;

// Runs on a thread of its own when Ctrl-C, Ctrl-Break or closing the console
// ends the process. It keeps the lock, so the main thread can't rename the
// temporary file into place after it is gone; the process then ends as it
// would have without this handler.
BOOL WINAPI remove_temporary_on_exit(DWORD) {
    AcquireSRWLockExclusive(&g_temporary_lock);
    if (!g_temporary_path.empty()) DeleteFileW(g_temporary_path.c_str());
    // The progress line goes too, so the prompt doesn't land on it.
    if (const LONG length = g_line_length; length > 0) {
        const std::string wipe = "\r" + std::string(static_cast<size_t>(length), ' ') + "\r";
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), wipe.data(), static_cast<DWORD>(wipe.size()), &written, nullptr);
    }
    return FALSE;
}

// The temporary file and the line each hold the console handler while they are there.
int g_handler_holders = 0;

void hold_handler() {
    if (g_handler_holders++ == 0) SetConsoleCtrlHandler(remove_temporary_on_exit, TRUE);
}

void release_handler() {
    if (--g_handler_holders == 0) SetConsoleCtrlHandler(remove_temporary_on_exit, FALSE);
}

Transfer system_write(FileHandle file, const uint8_t* bytes, size_t count) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(count < MAX_TRANSFER ? count : MAX_TRANSFER);
    if (!WriteFile(handle_of(file), bytes, chunk, &written, nullptr)) return {0, last_failure()};
    return {written, {}};
}

FileFailure system_flush(FileHandle file) { return FlushFileBuffers(handle_of(file)) ? FileFailure{} : last_failure(); }

FileFailure system_close(FileHandle file) { return CloseHandle(handle_of(file)) ? FileFailure{} : last_failure(); }

// Without MOVEFILE_REPLACE_EXISTING the move fails on any name the file
// system counts as taken, whatever its case.
bool move_to(const std::wstring& from, const std::wstring& to, Placement placement) {
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (placement == Placement::replace ? MOVEFILE_REPLACE_EXISTING : 0);
    DWORD pause = FIRST_RENAME_PAUSE_MS;
    for (int attempt = 1;; ++attempt, pause *= 2) {
        if (MoveFileExW(from.c_str(), to.c_str(), flags)) return true;
        const DWORD error = GetLastError();
        if (attempt == RENAME_TRIES || (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED)) return false;
        Sleep(pause);
        SetLastError(error);
    }
}

PlaceOutcome system_place(const WriteTarget& target, const std::string& temporary, Placement placement) {
    const std::optional<std::wstring> folder = to_utf16(target.folder, true);
    const std::optional<std::wstring> name = to_utf16(target.name, true);
    const std::optional<std::wstring> from = to_utf16(temporary, true);
    if (!folder || !name || !from) return {PlaceResult::failed, NAME_REFUSED};
    // Made before the lock is taken: nothing may throw while it is held.
    const std::wstring moved_from = join(*folder, *from);
    const std::wstring moved_to = join(*folder, *name);
    // Held throughout, so the console handler either removes the temporary
    // file first (and this waits for the process to end) or finds it gone.
    AcquireSRWLockExclusive(&g_temporary_lock);
    const bool moved = move_to(moved_from, moved_to, placement);
    const DWORD error = GetLastError();
    ReleaseSRWLockExclusive(&g_temporary_lock);
    if (moved) return {PlaceResult::placed, {}};
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return {PlaceResult::exists, {}};
    return {PlaceResult::failed, failure_of_error(error)};
}

// The path of the file an open handle leads to, links resolved, in the \\?\ form.
std::optional<std::wstring> final_path(HANDLE handle) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) return std::nullopt;
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(length);
    }
}

FileFailure make_folders(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        return attributes & FILE_ATTRIBUTE_DIRECTORY ? FileFailure{} : FileFailure{FileFault::not_a_directory};
    }
    const std::wstring parent = parent_folder(path);
    if (parent.size() >= path.size()) return last_failure();  // a drive or share that isn't there
    if (const FileFailure above = make_folders(parent); failed(above)) return above;
    if (CreateDirectoryW(path.c_str(), nullptr)) return {};
    const DWORD error = GetLastError();
    return error == ERROR_ALREADY_EXISTS ? FileFailure{} : failure_of_error(error);
}

// Opens a folder for writing into, refusing a reparse point (a link or a
// junction) in its place. Held without delete sharing, it can be neither
// renamed nor removed, nor anything above it renamed, until it is closed.
// INVALID_HANDLE_VALUE, with `failure` set, when it can't.
HANDLE open_folder_below(const std::wstring& path, FileFailure& failure) {
    const HANDLE folder =
        CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (folder == INVALID_HANDLE_VALUE) {
        failure = last_failure();
        return folder;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(folder, &info)) {
        failure = last_failure();
    } else if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        failure = {FileFault::is_a_link};
    } else if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        failure = {FileFault::not_a_directory};
    } else {
        return folder;
    }
    CloseHandle(folder);
    return INVALID_HANDLE_VALUE;
}

// Whether Windows takes the name, with any extension, for a device.
bool is_device_name(const std::string& name) {
    std::string stem = upper_ascii(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
        if (stem == device) return true;
    }
    if (stem.rfind("COM", 0) != 0 && stem.rfind("LPT", 0) != 0) return false;
    const std::string number = stem.substr(3);
    // The superscript digits 1, 2 and 3 count too.
    return (number.size() == 1 && number[0] >= '1' && number[0] <= '9') || number == "\xC2\xB9" ||
           number == "\xC2\xB2" || number == "\xC2\xB3";
}

FileFailure system_create_temporary(const WriteTarget& target, std::string& temporary, FileHandle& file_made) {
    static const wchar_t LETTERS[] = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static uint64_t counter = 0;
    file_made = NO_FILE;
    const std::optional<std::wstring> folder = to_utf16(target.folder, true);
    const std::optional<std::wstring> prefix = to_utf16(temporary_prefix(), false);
    if (!folder || !prefix) return NAME_REFUSED;
    FileFailure failure;
    for (int attempt = 0; attempt < TEMPORARY_NAME_TRIES; ++attempt) {
        LARGE_INTEGER now{};
        QueryPerformanceCounter(&now);
        uint64_t bits = static_cast<uint64_t>(now.QuadPart) ^ (static_cast<uint64_t>(GetCurrentProcessId()) << 40) ^
                        (++counter * 0x9E3779B97F4A7C15ull);
        std::wstring name = *prefix;
        for (int i = 0; i < 6; ++i, bits /= 62) name += LETTERS[bits % 62];
        // Both names made before the file is, so nothing can fail between its making and its naming.
        std::wstring candidate = join(*folder, name);
        std::string named = to_utf8(name);
        hold_handler();
        // Named under the lock, so the console handler never sees a file without its name.
        AcquireSRWLockExclusive(&g_temporary_lock);
        const HANDLE file = CreateFileW(candidate.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        const DWORD error = GetLastError();
        if (file != INVALID_HANDLE_VALUE) g_temporary_path.swap(candidate);
        ReleaseSRWLockExclusive(&g_temporary_lock);
        if (file != INVALID_HANDLE_VALUE) {
            temporary.swap(named);
            FILE_BASIC_INFO basic{};
            basic.FileAttributes = target.attributes;
            if (!target.keeps_attributes || target.attributes == 0 ||
                SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic)) {
                file_made = file_handle(file);
                return {};
            }
            failure = last_failure();
            CloseHandle(file);
            finish_temporary(target, temporary, false);
            return failure;
        }
        release_handler();
        failure = failure_of_error(error);
        if (failure.fault != FileFault::exists) break;
    }
    return failure;
}

}  // namespace

void finish_temporary(const WriteTarget&, const std::string&, bool placed) {
    AcquireSRWLockExclusive(&g_temporary_lock);
    if (!placed && !g_temporary_path.empty()) DeleteFileW(g_temporary_path.c_str());
    g_temporary_path.clear();
    ReleaseSRWLockExclusive(&g_temporary_lock);
    release_handler();
}

std::vector<std::string> start_process(int, char**, const char* prefix) {
    set_temporary_prefix(prefix);
    // Bytes in and out exactly as written: no \n becomes \r\n, no ^Z ends input.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // A drive without a disk is a path that can't be read, not a dialog box.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    // argv holds the arguments in the ANSI code page; the wide command line holds them whole.
    std::vector<std::string> args;
    int count = 0;
    wchar_t** wide_args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide_args == nullptr) return args;
    for (int i = 1; i < count; ++i) args.push_back(to_utf8(wide_args[i], wcslen(wide_args[i])));
    LocalFree(wide_args);
    return args;
}

void hold_own_window() {
    // Only this process is attached to the console: nobody else will show what it printed.
    DWORD processes[2];
    if (GetConsoleProcessList(processes, 2) != 1) return;
    std::fputs("press Enter to close this window\n", stderr);
    std::getchar();
}

std::optional<FileId> find_file_id(const std::string& path) {
    const std::optional<std::wstring> wide = wide_path(path);
    if (!wide) return std::nullopt;
    const HANDLE file = CreateFileW(wide->c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    const std::optional<FileId> id = id_of(file);
    CloseHandle(file);
    return id;
}

std::optional<FileId> standard_output_id() {
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (output == nullptr || output == INVALID_HANDLE_VALUE) return std::nullopt;
    return id_of(output);
}

void set_line_to_wipe(size_t length) {
    const bool shown = g_line_length > 0;
    if (length > 0 && !shown) hold_handler();
    InterlockedExchange(&g_line_length, static_cast<LONG>(length));
    if (length == 0 && shown) release_handler();
}

bool standard_error_is_terminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

PathKind path_kind(const std::string& path) {
    const std::optional<std::wstring> wide = wide_path(path);
    if (!wide) return PathKind::missing;
    const DWORD attributes = GetFileAttributesW(wide->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME
                   ? PathKind::missing
                   : PathKind::unknown;
    }
    return attributes & FILE_ATTRIBUTE_DIRECTORY ? PathKind::folder : PathKind::other;
}

namespace {

ListedFolder system_list_folder(const std::string& path, std::vector<std::string>& names) {
    const std::optional<std::wstring> folder = wide_path(path);
    if (!folder) return {FolderListing::missing, NAME_REFUSED};
    WIN32_FIND_DATAW found{};
    const HANDLE find = FindFirstFileExW(join(*folder, L"*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                         nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // Only a folder can't be listed; anything else is no folder at all.
        switch (path_kind(path)) {
            case PathKind::folder: break;
            case PathKind::other: return {FolderListing::missing, {FileFault::not_a_directory}};
            default: return {FolderListing::missing, failure_of_error(error)};
        }
        // A drive's root folder has no . and .., so an empty one finds nothing at all.
        if (error == ERROR_FILE_NOT_FOUND) return {FolderListing::listed, {}};
        return {FolderListing::unreadable, failure_of_error(error)};
    }
    const ClosedAtEnd closed_at_end(find, FindClose);
    do {
        names.push_back(to_utf8(found.cFileName, wcslen(found.cFileName)));
    } while (FindNextFileW(find, &found));
    const DWORD error = GetLastError();
    if (error == ERROR_NO_MORE_FILES) return {FolderListing::listed, {}};
    return {FolderListing::unreadable, failure_of_error(error)};
}

// The file behind `file`, checked to be what read_whole_file reads: a file on
// a disk, no folder, of at most `max_bytes`.
FileFailure check_disk_file(HANDLE file, uint64_t max_bytes, BY_HANDLE_FILE_INFORMATION& info, uint64_t& size) {
    if (GetFileType(file) != FILE_TYPE_DISK) return {FileFault::not_a_regular_file};
    if (!GetFileInformationByHandle(file, &info)) return last_failure();
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return {FileFault::is_a_directory};
    size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (size > max_bytes) return {FileFault::too_large};
    return {};
}

FileFailure system_read_whole_file(const std::string& path, uint64_t max_bytes, std::vector<uint8_t>& image,
                                   FileId* id) {
    const std::optional<std::wstring> wide = wide_path(path);
    if (!wide) return NAME_REFUSED;
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder can't be opened at all.
    const HANDLE file =
        CreateFileW(wide->c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const FileFailure failure = last_failure();
        // A folder answers that access is denied.
        if (failure.fault == FileFault::permission_denied && path_kind(path) == PathKind::folder) {
            return {FileFault::is_a_directory, failure.code};
        }
        return failure;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    uint64_t file_size = 0;
    FileFailure failure = check_disk_file(file, max_bytes, info, file_size);
    if (!failed(failure)) {
        if (id != nullptr) {
            *id = {info.dwVolumeSerialNumber, (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
        }
        try {
            image.resize(static_cast<size_t>(file_size));
        } catch (const std::bad_alloc&) {
            failure = {FileFault::out_of_memory};
        }
    }
    size_t done = 0;
    while (!failed(failure) && done < image.size()) {
        const size_t remaining = image.size() - done;
        DWORD got = 0;
        if (!ReadFile(file, image.data() + done,
                      static_cast<DWORD>(remaining < MAX_TRANSFER ? remaining : MAX_TRANSFER), &got, nullptr)) {
            failure = last_failure();
        } else if (got == 0) {
            failure = {FileFault::shrank};  // nothing read before the end
        }
        done += got;
    }
    CloseHandle(file);
    return failure;
}

ReplacementStart system_find_target(const std::string& path, WriteTarget& target, FileFailure& failure) {
    const std::optional<std::wstring> wide = wide_path(path);
    if (!wide) {
        failure = NAME_REFUSED;
        return ReplacementStart::failed;
    }
    std::wstring target_path = *wide;
    DWORD kept_attributes = 0;
    // Opened without access to its contents, an existing file is found even
    // while another program holds it; links are followed to their target.
    const HANDLE existing = CreateFileW(wide->c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (existing != INVALID_HANDLE_VALUE) {
        const ClosedAtEnd closed_at_end(existing, CloseHandle);
        const DWORD type = GetFileType(existing);
        BY_HANDLE_FILE_INFORMATION info{};
        std::optional<std::wstring> resolved;
        if (type == FILE_TYPE_DISK) {
            if (!GetFileInformationByHandle(existing, &info)) {
                failure = last_failure();
            } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                failure = {FileFault::is_a_directory};
            } else if (!(resolved = final_path(existing))) {
                failure = last_failure();
            }
        }
        if (type != FILE_TYPE_DISK) return ReplacementStart::not_a_file;
        if (!resolved) return ReplacementStart::failed;
        target_path = *resolved;
        kept_attributes = info.dwFileAttributes & KEPT_ATTRIBUTES;
    }
    target.folder = to_utf8(parent_folder(target_path));
    target.name = to_utf8(target_path.substr(target_path.rfind(L'\\') + 1));
    target.keeps_attributes = kept_attributes != 0;
    target.attributes = kept_attributes;
    return ReplacementStart::started;
}

}  // namespace

bool is_read_only(const WriteTarget& target) {
    const std::optional<std::wstring> folder = to_utf16(target.folder, true);
    const std::optional<std::wstring> name = to_utf16(target.name, true);
    if (!folder || !name) return false;
    const DWORD attributes = GetFileAttributesW(join(*folder, *name).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
           !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::optional<FileId> target_file_id(const WriteTarget& target) {
    const std::optional<std::wstring> folder = to_utf16(target.folder, true);
    const std::optional<std::wstring> name = to_utf16(target.name, true);
    if (!folder || !name) return std::nullopt;
    const HANDLE file = CreateFileW(join(*folder, *name).c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    const std::optional<FileId> id = id_of(file);
    CloseHandle(file);
    return id;
}

void release_target(WriteTarget&) {}

// Devices and pipes (NUL, CON, \\.\pipe\...) can't be replaced by a rename;
// they get the bytes as they are.
FileFailure write_directly(const std::string& path, const ByteSpan* parts, size_t part_count) {
    const std::optional<std::wstring> wide = wide_path(path);
    if (!wide) return NAME_REFUSED;
    const HANDLE file = CreateFileW(wide->c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return last_failure();
    const FileFailure written = write_all(file_handle(file), parts, part_count);
    const FileFailure closed = file_ops().close(file_handle(file));
    return failed(written) ? written : closed;
}

namespace {

FileFailure system_seek(FileHandle file, uint64_t offset) {
    if (offset > static_cast<uint64_t>(INT64_MAX)) return {FileFault::too_large};
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(handle_of(file), position, nullptr, FILE_BEGIN) ? FileFailure{} : last_failure();
}

Transfer system_read(FileHandle file, uint8_t* bytes, size_t count) {
    DWORD got = 0;
    const DWORD chunk = static_cast<DWORD>(count < MAX_TRANSFER ? count : MAX_TRANSFER);
    if (!ReadFile(handle_of(file), bytes, chunk, &got, nullptr)) return {0, last_failure()};
    return {got, {}};
}

FileFailure system_set_length(FileHandle file, uint64_t length) {
    if (const FileFailure sought = system_seek(file, length); failed(sought)) return sought;
    return SetEndOfFile(handle_of(file)) ? FileFailure{} : last_failure();
}

}  // namespace

PlaceOutcome write_new_file(const std::string& path, const ByteSpan* parts, size_t part_count) {
    const std::optional<std::wstring> wide = wide_path(path);
    if (!wide) return {PlaceResult::failed, NAME_REFUSED};
    WriteTarget target;
    target.folder = to_utf8(parent_folder(*wide));
    target.name = to_utf8(wide->substr(wide->rfind(L'\\') + 1));
    return write_through_temporary(target, parts, part_count, Placement::keep, {});
}

namespace {

FileFailure system_make_folder_below(const std::string& root, const std::string& folder) {
    const std::optional<std::wstring> wide_root = wide_path(root);
    const std::optional<std::wstring> wide_folder = to_utf16(folder, false);
    if (!wide_root || !wide_folder) return NAME_REFUSED;
    if (const FileFailure made = make_folders(*wide_root); failed(made)) return made;
    const std::wstring path = join(*wide_root, *wide_folder);
    if (!CreateDirectoryW(path.c_str(), nullptr)) {
        const DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS) return failure_of_error(error);
    }
    FileFailure failure;
    const HANDLE opened = open_folder_below(path, failure);
    if (opened != INVALID_HANDLE_VALUE) CloseHandle(opened);
    return failure;
}

}  // namespace

PlaceOutcome write_file_below(const std::string& root, const std::string& folder, const std::string& file,
                              const ByteSpan& contents, Placement placement, const std::vector<FileId>& inputs) {
    const std::optional<std::wstring> wide_root = wide_path(root);
    const std::optional<std::wstring> wide_folder = to_utf16(folder, false);
    if (!wide_root || !wide_folder || !to_utf16(file, false)) return {PlaceResult::failed, NAME_REFUSED};
    const std::wstring folder_path = join(*wide_root, *wide_folder);
    // Held open while the file is written, so the folder can't be swapped for a link meanwhile.
    FileFailure opened;
    const HANDLE opened_folder = open_folder_below(folder_path, opened);
    if (opened_folder == INVALID_HANDLE_VALUE) return {PlaceResult::failed, opened};
    const ClosedAtEnd closed_at_end(opened_folder, CloseHandle);
    WriteTarget target;
    target.folder = to_utf8(folder_path);
    target.name = file;
    // A file being replaced hands its attributes on; a link or junction in its place has none to give.
    const DWORD existing = GetFileAttributesW(join(folder_path, *to_utf16(file, false)).c_str());
    if (placement == Placement::replace && existing != INVALID_FILE_ATTRIBUTES &&
        !(existing & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
        target.attributes = existing & KEPT_ATTRIBUTES;
        target.keeps_attributes = target.attributes != 0;
    }
    // A link or junction of that name is replaced by the move, not followed.
    return write_through_temporary(target, &contents, 1, placement, inputs);
}

std::string with_entry_separators(std::string typed) {
    for (char& c : typed) {
        if (c == '\\') c = '/';
    }
    return typed;
}

bool can_hold_file_name(const std::string& name) {
    if (name.empty() || !to_utf16(name, false)) return false;
    for (const char c : name) {
        if (static_cast<uint8_t>(c) < 32) return false;
        for (const char refused : {'<', '>', ':', '"', '/', '\\', '|', '?', '*'}) {
            if (c == refused) return false;
        }
    }
    // Windows drops a trailing dot or space, so the file would get another name
    // (and . and .. are not names at all).
    if (name.back() == '.' || name.back() == ' ') return false;
    return !is_device_name(name);
}

const FileOps SYSTEM_FILE_OPS = {
    system_find_target, system_create_temporary, system_write,       system_seek,
    system_read,        system_set_length,       system_flush,       system_close,
    system_place,       system_read_whole_file,  system_list_folder, system_make_folder_below};
