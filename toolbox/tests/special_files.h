// Test files that are no regular files: a FIFO at a path, for checks that the program
// refuses it without blocking; and a file's modification time set by a test.
#pragma once

#include <sys/stat.h>
#include <sys/time.h>

#include <cstdint>
#include <string>

inline bool makeFifo(const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; }

// Sets both times of the file at path to the seconds since 1970.
inline bool setFileTimes(const std::string& path, int64_t seconds) {
    struct timeval times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    return utimes(path.c_str(), times) == 0;
}
