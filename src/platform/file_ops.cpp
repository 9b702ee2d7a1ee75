// The file calls in use, and the functions of platform.h that are no more
// than one of them: a test that puts its own calls in place reaches every
// read, listing and write the programs make.
#include "platform/file_ops.h"

namespace {

const FileOps* g_file_ops = &SYSTEM_FILE_OPS;

}  // namespace

const FileOps& file_ops() { return *g_file_ops; }

void use_file_ops(const FileOps* ops) { g_file_ops = ops != nullptr ? ops : &SYSTEM_FILE_OPS; }

FileFailure read_whole_file(const std::string& path, uint64_t max_bytes, std::vector<uint8_t>& image, FileId* id) {
    return file_ops().read_whole_file(path, max_bytes, image, id);
}

ListedFolder list_folder(const std::string& path, std::vector<std::string>& names) {
    return file_ops().list_folder(path, names);
}

FileFailure make_folder_below(const std::string& root, const std::string& folder) {
    return file_ops().make_folder_below(root, folder);
}
