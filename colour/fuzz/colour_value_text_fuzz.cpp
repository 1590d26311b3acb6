// Fuzz target of the colour value text readers: any text decodes or fails without reading
// past its end, and what decodes writes back to a text that decodes to the same values.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "colour/colour_value_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    int32_t count = data[0] % 8;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    int32_t offset = 0;
    uint16_t v16[8];
    int ok = decodeTextValues16(text.c_str(), &offset, count, v16);
    if (offset < 0 || size_t(offset) > text.size()) abort();
    if (ok) {
        char again[64];
        int32_t written = 0, read = 0;
        uint16_t back[8];
        encodeTextValues16(again, &written, count, v16);
        if (!decodeTextValues16(again, &read, count, back) || memcmp(back, v16, size_t(count) * 2) != 0) abort();
    }
    offset = 0;
    int32_t v32[8];
    decodeTextValues32(text.c_str(), &offset, count, v32);
    if (size_t(offset) > text.size()) abort();
    offset = 0;
    uint8_t v8[8];
    decodeTextValues8(text.c_str(), &offset, count, v8);
    if (size_t(offset) > text.size()) abort();
    return 0;
}
