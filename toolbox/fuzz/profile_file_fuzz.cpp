// Fuzz target: a private profile file of arbitrary bytes, asked for keys of sections that
// the seeds hold and for a missing one, into buffers of several sizes. Every answer is
// zero-terminated within its buffer and no longer than it says.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "toolbox/profile_strings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("galley_profile_fuzz_" + std::to_string(::getpid()))).string();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);
    struct Query { const char* section; const char* key; };
    const Query queries[] = {{"Galley", "Folder"}, {"galley", "FOLDER"}, {"Fonts", "Default"}, {"", ""}, {"None", "x"}};
    for (const Query& q : queries)
        for (size_t room : {size_t{1}, size_t{8}, size_t{256}}) {
            char out[256];
            std::memset(out, 0x55, sizeof out);
            const int32_t n = GetPrivateProfileStringA(q.section, q.key, "fallback", out, room, path.c_str());
            if (n < 0 || static_cast<size_t>(n) >= room || out[n] != 0) __builtin_trap();
        }
    std::filesystem::remove(path);
    return 0;
}
