// Four-character codes as big-endian numbers, the first character in the high byte: how
// picture records hold their file types, modules register their formats and TIFF's
// Compression tag holds its codes (fourCC in toolbox/types.h is the in-memory form).
#pragma once

#include <cstdint>

constexpr uint32_t bigEndianCode(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint32_t(uint8_t(s[3]));
}
