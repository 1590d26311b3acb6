// The kinds of document file and their three names: the two-letter kind word of the
// file header, the three-letter file-name suffix and the Mac file type code.
#pragma once

#include <cstdint>

#include "toolbox/types.h"

// A kind word holds the two letters in their stored order (the first in the low byte).
using FileKindWord = uint16_t;
constexpr FileKindWord fileKindWord(const char (&s)[3]) {
    return static_cast<FileKindWord>(static_cast<uint8_t>(s[0]) | static_cast<uint8_t>(s[1]) << 8);
}
// A suffix code holds the three letters of the suffix and a NUL, in memory order.
constexpr uint32_t fileSuffixCode(const char (&s)[4]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) | static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16;
}

// Completes the variables from the first that holds a value: a kind word other than 0,
// else a suffix variable other than 0, else the type variable. The suffix and type
// variables may hold either a suffix code or a type code when they are looked up. True
// when the value is a known kind; false writes nothing.
bool mapFileKind(FileKindWord* kind, uint32_t* suffix, FourCharCode* type);
// The kind in words, for people ("project", "web template"); null for no known kind.
const char* fileKindName(FileKindWord kind);
