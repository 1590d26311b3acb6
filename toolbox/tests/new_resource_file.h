// Test helper: a new, empty resource file at a path, opened for reading and writing and
// made the current resource file; its reference number (0 or below when it failed).
#pragma once

#include <string>

#include "toolbox/files.h"
#include "toolbox/resources.h"

inline int16_t openNewResourceFile(const std::string& path) {
    FileSpec location;
    if (FileSpecFromPath(path.c_str(), &location) != noErr) return -1;
    ResourceCreateFileSpec(location);
    return ResourceOpenFileSpec(location, kFilePermissionReadWrite);
}
