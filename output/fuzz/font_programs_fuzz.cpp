// Fuzz target: arbitrary bytes read as a CFF font program's name and as a Type 1 font file
// made into job text. A name lies within the bytes; the text a job takes is 7-bit, without
// document structure comments, and ends its encrypted part before "cleartomark"; cut to
// some glyphs it is never longer.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "output/font_programs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    const std::vector<uint8_t> bytes(data, data + size);
    if (cffFontName(bytes).size() > size) std::abort();
    std::string text;
    if (type1FontText(bytes, &text)) {
        for (const char c : text)
            if (uint8_t(c) > 0x7E || (uint8_t(c) < 0x20 && c != '\n' && c != '\r' && c != '\t' && c != '\f')) std::abort();
        if (text.find("cleartomark") == std::string::npos) std::abort();
        const std::set<std::string> glyphs = {"A", ".notdef"};
        std::string cut;
        if (!type1FontText(bytes, &cut, &glyphs) || cut.size() > text.size()) std::abort();
    }
    return 0;
}
