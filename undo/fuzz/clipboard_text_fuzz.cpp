// Fuzz target: another program's 16-bit clipboard text (the bytes in pairs, little-endian,
// an odd last byte left out) made into story text. The result never holds a NUL or a line
// feed, is never longer than the input, and keeps every other character before the first
// NUL in order.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "undo/scrap_paste.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string text(size / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i) text[i] = char16_t(data[2 * i] | (data[2 * i + 1] << 8));
    const std::u16string out = storyTextOfClipboardText(text.data(), text.size());
    if (out.size() > text.size()) std::abort();
    std::u16string kept;
    for (char16_t c : text) {
        if (c == 0) break;
        if (c != u'\r' && c != u'\n') kept.push_back(c);
    }
    std::u16string outKept;
    for (char16_t c : out) {
        if (c == 0 || c == u'\n') std::abort();
        if (c != u'\r') outKept.push_back(c);
    }
    if (kept != outKept) std::abort();
    return 0;
}
