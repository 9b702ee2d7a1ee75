// File calls of a test's own in place of the system's, for as long as the
// value lives; the programs and the platform layer all go through them.
#pragma once

#include "platform/file_ops.h"

struct FileOpsInUse {
    FileOps ops;

    explicit FileOpsInUse(const FileOps& calls) : ops(calls) { use_file_ops(&ops); }
    ~FileOpsInUse() { use_file_ops(nullptr); }
    FileOpsInUse(const FileOpsInUse&) = delete;
    FileOpsInUse& operator=(const FileOpsInUse&) = delete;
};
