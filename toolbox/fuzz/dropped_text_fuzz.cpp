// Fuzz target of text blocks dropped from other programs: the input is the block. The
// characters taken are the block's whole characters before the first NUL, never more.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "toolbox/drop_data.h"
#include "toolbox/memory.h"

namespace {
void check(bool ok) {
    if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    Handle block = HandleNew(static_cast<int32_t>(size));
    if (!block) return 0;
    if (size > 0) std::memcpy(*block, data, size);
    const std::u16string text = droppedTextOfBlock(block);
    HandleDispose(block);
    check(text.size() <= size / 2);
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c;
        std::memcpy(&c, data + i * 2, 2);
        check(c != 0 && c == text[i]);
    }
    // The text stops only at a NUL or at the block's last whole character.
    if (text.size() < size / 2) {
        char16_t c;
        std::memcpy(&c, data + text.size() * 2, 2);
        check(c == 0);
    }
    return 0;
}
