/*
 * Fills a buffer from getrandom, asking again after a short or interrupted read, and overwrites
 * the whole buffer with 0xFF when the source fails.
 */
#include "toolbox/random_source.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

OSErr RandomBytes(void* destination, size_t count) {
    auto* at = static_cast<uint8_t*>(destination);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = getrandom(at + done, count - done, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            std::memset(destination, 0xFF, count);
            return ioErr;
        }
        done += static_cast<size_t>(n);
    }
    return noErr;
}
