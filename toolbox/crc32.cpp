#include "toolbox/crc32.h"

#include <zlib.h>

#include <algorithm>

uint32_t Crc32(const void* bytes, size_t size, uint32_t previous) {
    uLong crc = previous;
    const auto* at = static_cast<const Bytef*>(bytes);
    // zlib takes its lengths as 32-bit counts: a longer run goes in pieces.
    while (size > 0) {
        const uInt piece = uInt(std::min<size_t>(size, 1u << 30));
        crc = crc32(crc, at, piece);
        at += piece;
        size -= piece;
    }
    return uint32_t(crc);
}
