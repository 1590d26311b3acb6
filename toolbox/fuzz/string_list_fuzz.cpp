// Fuzz target of the string lists ('STR#' resources) that interface texts come from: the
// input is one list. Every index, before, in and past the list, gives a text of at most
// 255 characters that lies in the input, or the empty text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "toolbox/fuzz/scratch_resources.h"
#include "toolbox/resources.h"

namespace {
constexpr int16_t kListId = 1000;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    ScratchResources resources({{kStringListType, kListId, 0, "", std::vector<uint8_t>(data, data + size)}});
    if (!resources.isOpen()) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const int32_t count = size >= 2 ? (data[0] | data[1] << 8) : 0;
    const int32_t last = count < 300 ? count + 1 : 300;
    for (int32_t index = -1; index <= last; ++index) {
        char text[256];
        std::memset(text, 'x', sizeof text);
        LoadIndexedCString(text, kListId, static_cast<int16_t>(index));
        const size_t length = strnlen(text, sizeof text);
        if (length == sizeof text) abort();
        if (length > 0 && input.find(std::string_view(text, length)) == std::string_view::npos) abort();
        String again;
        LoadIndexedString(again, kListId, static_cast<int16_t>(index));
    }
    return 0;
}
