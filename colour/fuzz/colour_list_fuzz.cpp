// Fuzz target of reading a 'CLST' colour list block in either byte order: any bytes are
// refused or give a list that passes its own check, whose chains are walked to their ends
// and whose every colour is found by its id. Needs the program's resource file (the colour
// models read their tables from it).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "colour/fuzz/colour_fuzz_services.h"
#include "colour/colour_list.h"
#include "colour/colour_list_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = startColourFuzzServices();
    if (!started) abort();
    if (size > (1 << 18)) return 0;
    Handle h = HandleNew(int32_t(size));
    if (!h) return 0;
    if (size) memcpy(*h, data, size);
    if (readColourList(h)) {
        if (checkColourList(h, 0) & 0xFFFF) abort();
        ColourListHeader header;
        if (!loadListHeader(h, header)) abort();
        int32_t walked = 0;
        for (int16_t id = firstListColour(h, kWalkAny); !(id & 0x8000); id = nextListColour(h, kWalkAny, id)) {
            if (++walked > header.colourCount || !findColourRecord(h, id, nullptr)) abort();
            char value[256];
            uint32_t model = 0;
            getColourListValue(h, id, kValueAutomatic, &model, value);
        }
        if (walked != header.colourCount) abort();
    }
    HandleDispose(h);
    return 0;
}
