// The file on disk that a fuzz target writes each input into: one for the whole run,
// unlinked as soon as it is open so that nothing is left behind.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "toolbox/files.h"

// The scratch file's reference number, holding exactly the given bytes.
inline int16_t scratchFileWith(const uint8_t* bytes, size_t size) {
    static int16_t ref = [] {
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string name =
                (std::filesystem::temp_directory_path() / ("galley_fuzz_" + std::to_string(random()))).string();
            int16_t r = 0;
            if (FileCreateExclusive(name.c_str(), &r) != noErr) continue;
            std::filesystem::remove(name);
            return r;
        }
        abort();
    }();
    int32_t n = static_cast<int32_t>(size);
    if (FileSetLength(ref, 0) != noErr || FileSetPosition(ref, 1, 0) != noErr ||
        (n > 0 && FileWrite(ref, &n, bytes) != noErr))
        abort();
    return ref;
}
