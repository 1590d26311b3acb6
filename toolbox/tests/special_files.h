// Test files that are no regular files: a FIFO at a path, for checks that the program
// refuses it without blocking.
#pragma once

#include <sys/stat.h>

#include <string>

inline bool makeFifo(const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; }
