// Fuzz target: the bytes of a string-pair file. A refused file appends nothing; the pairs
// of an accepted one are written again and read back as the same pairs.
#include <cstdint>
#include <cstdlib>

#include "text/composition/string_pair_file.h"
#include "text/stories/storage_checks.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    const StringPairFile file;
    StringPairList pairs;
    if (!readStringPairBytes(file, data, size, pairs)) {
        check(pairs.empty());
        return 0;
    }
    std::u16string markup;
    if (!stringPairMarkup(file, pairs, &markup)) return 0;
    const std::u16string whole = exchangeFilePrefix() + markup;
    StringPairList again;
    check(readStringPairBytes(file, whole.data(), whole.size() * sizeof(char16_t), again));
    check(again.size() == pairs.size());
    for (size_t i = 0; i < pairs.size(); ++i)
        check(again[i]->first == pairs[i]->first && again[i]->second == pairs[i]->second);
    return 0;
}
