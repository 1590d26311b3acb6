#include "toolbox/drop_data.h"

#include <cstring>

namespace {
int32_t textMode = 1;
}  // namespace

std::u16string droppedTextCharacters(const void* block, size_t size) {
    std::u16string out;
    if (!block || size < sizeof(char16_t)) return out;
    const size_t whole = size / sizeof(char16_t);
    const auto* bytes = static_cast<const unsigned char*>(block);
    out.reserve(whole);
    for (size_t i = 0; i < whole; ++i) {
        char16_t c;
        std::memcpy(&c, bytes + i * sizeof(char16_t), sizeof c);
        if (c == 0) break;
        out.push_back(c);
    }
    return out;
}

std::u16string droppedTextOfBlock(Handle block) {
    if (!block || !*block) return {};
    const int32_t size = HandleSize(block);
    if (size <= 0) return {};
    HandleLock(block);
    std::u16string out = droppedTextCharacters(*block, static_cast<size_t>(size));
    HandleUnlock(block);
    return out;
}

int32_t DropTextMode() { return textMode; }
void DropSetTextMode(int32_t mode) { textMode = mode; }
