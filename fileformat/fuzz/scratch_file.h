// The file on disk that a fuzz target writes each input into: one for the whole run,
// unlinked as soon as it is open so that nothing is left behind.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "toolbox/files.h"

// The scratch file's reference number, holding exactly the given bytes.
inline int16_t scratchFileWith(const uint8_t* bytes, size_t size) {
    static int16_t ref = [] {
        char name[] = "/tmp/galley_fuzz_XXXXXX";
        close(mkstemp(name));
        int16_t r = 0;
        if (FileOpenPath(name, false, &r) != noErr) abort();
        unlink(name);
        return r;
    }();
    int32_t n = static_cast<int32_t>(size);
    if (FileSetLength(ref, 0) != noErr || FileSetPosition(ref, 1, 0) != noErr ||
        (n > 0 && FileWrite(ref, &n, bytes) != noErr))
        abort();
    return ref;
}
