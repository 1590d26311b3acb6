// Fuzz target of importing a 'CLST' block of either byte order into a colour list: any
// bytes are refused (the list keeps its colours) or give colours that export again without
// fault. Needs the program's resource file (the colour models read their tables from it).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "colour/fuzz/colour_fuzz_services.h"
#include "resources/colour_list_exchange.h"
#include "resources/colour_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = startColourFuzzServices();
    if (!started) abort();
    if (size > (1 << 18)) return 0;
    Handle h = HandleNew(int32_t(size));
    if (!h) return 0;
    if (size) memcpy(*h, data, size);
    ColourResourceList list;
    addBuiltInColours(list);
    const int32_t before = list.count();
    const int32_t result = importColourList(list, h, true);
    if (result == 12 && list.count() != before) abort();
    if (result == 1) {
        Handle again = exportColourList(list);
        if (again) BlockStoreDispose(again);
    }
    HandleDispose(h);
    return 0;
}
