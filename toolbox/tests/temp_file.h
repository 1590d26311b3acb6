// Test files of their own: made empty and closed from a mkstemp pattern
// ("/tmp/galley_name_XXXXXX", whose X's are filled in), and removed again.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

inline void makeTempFile(char* pattern) {
    const int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0) << pattern;
    close(fd);
}

inline void removeTempFile(const std::string& path) { unlink(path.c_str()); }

// A path in the test folder for NAME that no other process running the same tests uses.
inline std::string tempPath(const std::string& name) {
    return ::testing::TempDir() + std::to_string(getpid()) + "_" + name;
}
