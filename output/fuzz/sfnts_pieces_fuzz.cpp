// Fuzz target: an sfnt of arbitrary bytes cut into the pieces of a Type 42 font's sfnts
// array, and its OS/2 embedding bits read. The pieces must follow each other without gaps,
// stay within the bytes and under the PostScript string limit.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "output/ps_job_fonts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    const std::vector<uint8_t> font(data, data + size);
    size_t next = 0;
    for (const auto& [start, length] : sfntsPieces(font)) {
        if (start != next || length == 0 || length > 65534 || start + length > font.size()) std::abort();
        next = start + length;
    }
    if (next != font.size()) std::abort();
    fontCanBeEmbedded(font);
    return 0;
}
