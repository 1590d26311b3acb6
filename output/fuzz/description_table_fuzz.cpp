// Fuzz target: arbitrary bytes read as the printer description table file; every record
// kept names a file directly in the description folder, and the table written again reads
// back as the same table.
#include <cstdlib>
#include <string>

#include "output/ppd/printer_description_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    static const bool folder = [] {
        setDescriptionFolderPath("/galley/descriptions");
        return true;
    }();
    (void)folder;
    PrinterDescriptionTable table;
    decodeDescriptionTable(data, size, table);
    for (const auto& r : table.records) {
        if (!isDescriptionFilePath(r->descriptionPath)) std::abort();
    }
    const std::vector<uint8_t> bytes = encodeDescriptionTable(table);
    PrinterDescriptionTable back;
    if (decodeDescriptionTable(bytes.data(), bytes.size(), back) != 0) std::abort();
    if (encodeDescriptionTable(back) != bytes) std::abort();
    return 0;
}
