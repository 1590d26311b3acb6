// Fuzz target: arbitrary bytes read as a PPD file by the printer list's reader, into
// printer data whose store is sound and whose records read back.
#include <cstdlib>
#include <string>
#include <vector>

#include "output/fuzz/ppd_reader_fuzz_file.h"
#include "output/ppd/ppd_reader.h"
#include "output/printer_data.h"
#include "toolbox/block_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 18) || !writePpdReaderFuzzInput(data, size)) return 0;
    static Handle keywords = nullptr;
    const std::vector<std::string> folders{ppdReaderFuzzFolder()};
    Handle store = nullptr;
    int32_t version = 0;
    int16_t error = 0;
    std::string name;
    const int16_t code = buildPrinterDataFromPpd(&keywords, &folders, 1, "main.ppd", &store, &version, &error, &name);
    if (code != error || (code != 0 && (store || !name.empty()))) std::abort();
    if (store) {
        if (!BlockStoreValid(store) || BlockStoreType(store) != kPrinterDataType) std::abort();
        for (int32_t which = kPrinterRecordA; which <= kPrinterOptionChain; ++which) {
            for (uint16_t index = 0; index < 4; ++index) blockStoreChainRecord(store, printerSelector(which, index));
        }
        BlockStoreDispose(store);
    }
    if (ppdParseState) std::abort();
    return 0;
}
