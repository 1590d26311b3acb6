/*
 * Fills the gap behind stored data so that it ends on a whole cipher block; the handle must
 * already hold paddedSize bytes, since nothing here grows it.
 */
#include "fileformat/cipher_padding.h"

#include <cstring>

namespace {
// Any bytes serve; they are enciphered with the data and dropped on reading.
constexpr uint8_t kFiller[32] = {0x47, 0x61, 0x6C, 0x6C, 0x65, 0x79, 0x20, 0x70, 0x61, 0x64, 0x64,
                                 0x69, 0x6E, 0x67, 0x20, 0x62, 0x79, 0x74, 0x65, 0x73, 0x2E, 0x2E,
                                 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E};
}  // namespace

OSErr fillCipherPadding(Handle handle, int32_t size, int32_t paddedSize) {
    if (!handle || size < 0 || paddedSize < size) return paramErr;
    if (HandleSize(handle) < paddedSize) {
        MemoryErrorRaise(paramErr);
        return paramErr;
    }
    // Size 45 starts at filler byte 45 % 24 = 21, and padding to 48 copies bytes 21 to 23.
    int32_t start = size % static_cast<int32_t>(sizeof kFiller - 8);
    std::memcpy(*handle + size, kFiller + start, static_cast<size_t>(paddedSize - size));
    return noErr;
}
