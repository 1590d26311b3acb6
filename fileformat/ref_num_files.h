// Files by host path and 16-bit reference number for the document file code and its
// tests: thin calls of the toolbox's files (toolbox/files.h), whose reference numbers they
// share.
#pragma once

#include <cstdint>
#include <string>

#include "toolbox/types.h"

// Result codes of the file services besides those in toolbox/types.h.
enum : OSErr {
    fnOpnErr = -38,   // the file is not open
    posErr = -40,     // a position before the start of the file
    tmfoErr = -42,    // too many files open
};

// Positioning modes: 0 at the current position, 1 from the start, 2 from the end,
// 3 from the current position.
enum : int16_t { fsAtMark = 0, fsFromStart = 1, fsFromLEOF = 2, fsFromMark = 3 };

// Opens (and with create, makes or truncates) a file; the reference number is > 0.
OSErr RefFileOpen(const char* path, bool create, int16_t* ref);
OSErr RefFileClose(int16_t ref);
OSErr RefFileSetPosition(int16_t ref, int16_t mode, int32_t offset);
OSErr RefFileGetPosition(int16_t ref, int32_t* position);
// Reads or writes count bytes at the position and moves it; count becomes what moved.
// A read that reaches the end gives -39.
OSErr RefFileRead(int16_t ref, int32_t* count, void* buffer);
OSErr RefFileWrite(int16_t ref, int32_t* count, const void* buffer);
OSErr RefFileGetSize(int16_t ref, int32_t* size);
OSErr RefFileSetSize(int16_t ref, int32_t size);
// The path the file was opened with; empty for a reference number not open.
std::string RefFilePath(int16_t ref);
