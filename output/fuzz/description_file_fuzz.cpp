// Fuzz target: arbitrary bytes read as a description file; a description that reads is
// written again and reads back block for block as the same bytes, and its printer data is a
// sound store.
#include <cstdlib>

#include "output/fuzz/ppd_fuzz_file.h"
#include "output/ppd/description_printer_data.h"
#include "output/ppd/printer_description.h"
#include "toolbox/block_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 18)) return 0;
    const int16_t ref = openFuzzInput("description_file_fuzz", data, size);
    if (!ref) return 0;
    PrinterDescription d;
    const int32_t read = readDescriptionFile(&d, ref);
    FileClose(ref);
    if (read != 0) {
        // A file refused is refused whole.
        if (d.header || d.device || d.screen || d.separation || d.paper) std::abort();
        return 0;
    }
    for (uint16_t type = kHeaderBlockType; type <= kPaperBlockType; ++type) {
        const std::vector<uint8_t> block = encodeDescriptionBlock(&d, type);
        if (block.empty()) continue;
        PrinterDescription back;
        if (decodeDescriptionBlock(&back, block.data(), block.size()) != 0) std::abort();
        if (encodeDescriptionBlock(&back, type) != block) std::abort();
    }
    // A description with every block gives a store; one without some gives none.
    const bool whole = d.header && d.device && d.screen && d.separation && d.paper;
    Handle store = buildPrinterDataStore(&d);
    if (bool(store) != whole || (store && !BlockStoreValid(store))) std::abort();
    BlockStoreDispose(store);
    return 0;
}
