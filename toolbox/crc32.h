// CRC-32 (ISO 3309, the reflected polynomial 0xEDB88320 with all-ones initial value and
// final inversion) of a run of bytes, continued from an earlier value (0 to start).
#pragma once

#include <cstddef>
#include <cstdint>

uint32_t Crc32(const void* bytes, size_t size, uint32_t previous = 0);
