// Fuzz target of the import of older trap chains: the input is split into legacy colour
// records and trap entries; every walk stays within both handles and ends.
#include <cstdint>
#include <cstring>

#include "colour/fuzz/colour_fuzz_services.h"
#include "colour/trap_records.h"
#include "resources/colour_list_exchange.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = startColourFuzzServices();
    if (!ready || size < 2 || size > (1 << 16)) return 0;
    const size_t split = std::min<size_t>(size - 2, (size_t(data[0]) << 8 | data[1]));
    ColourTable* table = newScratchColourTable();
    if (!table || !addBuiltInColours(*table->ownedList)) {
        deleteColourTableHolder(&table);
        return 0;
    }
    Handle records = HandleNew(int32_t(split)), entries = HandleNew(int32_t(size - 2 - split));
    if (split) memcpy(*records, data + 2, split);
    if (size - 2 - split) memcpy(*entries, data + 2 + split, size - 2 - split);
    importLegacyTraps(table, records, entries);
    HandleDispose(records);
    HandleDispose(entries);
    deleteColourTableHolder(&table);
    return 0;
}
