// Fuzz target: a list of each record kind read from its stored stream form, as the
// program's default lists are loaded. The first byte chooses the kind; a read either
// gives a list of distinct ids or fails and leaves the list empty.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>

#include "resources/resource_tables.h"

namespace {

std::unique_ptr<ResourceList> makeList(uint8_t choice) {
    switch (choice % 5) {
    case 0: return std::make_unique<CharacterStyleList>();
    case 1: return std::make_unique<ParagraphStyleList>();
    case 2: return std::make_unique<HyphenationSetList>();
    case 3: return std::make_unique<DashStyleList>();
    default: return std::make_unique<ListDefinitionList>();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 16) return 0;
    Handle h = HandleNew(static_cast<int32_t>(size - 1));
    if (!h) return 0;
    if (size > 1) memcpy(*h, data + 1, size - 1);
    std::unique_ptr<ResourceList> list = makeList(data[0]);
    const int32_t result = readResourceListFromHandle(*list, h);
    if (result != 0 && list->count() != 0) abort();
    std::set<int32_t> ids;
    for (int32_t i = 0; i < list->count(); ++i)
        if (!ids.insert(list->resourceAtIndex(i)->id).second) abort();
    // What was read writes and reads again alike.
    Handle written = resourceListToHandle(*list);
    std::unique_ptr<ResourceList> again = makeList(data[0]);
    if (readResourceListFromHandle(*again, written) != 0 || again->count() != list->count()) abort();
    return 0;
}
