// Fuzz target of library colour names: the input (cut at its first zero byte) is resolved
// as a colour name, also with the library prefix and each keyword put in front, and the
// resolved texts must fit their buffers.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "colour/fuzz/colour_fuzz_services.h"
#include "colour/library_colour_names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = startColourFuzzServices();
    if (!started) abort();
    if (size > 4096) return 0;
    const std::string input(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    const std::string prefix = libraryNameText(kLibraryPrefixText);
    const std::string names[] = {input, prefix + " " + input, prefix + " " + libraryNameText(kSixColourKeywordText) + " " + input,
                                 prefix + " " + libraryNameText(kSixColourKeepText) + " " + input,
                                 prefix + " " + libraryNameText(kFirstVariantKeywordText) + " " + input};
    for (const std::string& name : names) {
        char out[256], value[256];
        uint32_t model = 0;
        resolveLibraryColourName(name.c_str(), out, &model, value);
        if (strnlen(out, sizeof out) == sizeof out || strnlen(value, sizeof value) == sizeof value) abort();
    }
    clearLibraryNameCache();
    return 0;
}
