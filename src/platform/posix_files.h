// The two steps of the safe write in which a real POSIX system and the
// browser's file system differ; the POSIX layer serves both otherwise.
#pragma once

#include <string>

#include "platform/file_ops.h"

// What an errno value means, in this tool's terms; read right after the call that set it.
FileFailure failure_of_errno(int error);

// Gives the temporary file the mode and owner the finished file should have.
FileFailure set_permissions(int fd, const WriteTarget& target);

// Puts the temporary file in place only where the name is free.
PlaceOutcome place_if_free(int folder, const std::string& temporary, const std::string& name);
