// Fuzz target: arbitrary bytes compiled as a PPD file; whatever the compiler kept is
// written as description blocks, which read back as the same description.
#include <cstdlib>

#include "output/fuzz/ppd_fuzz_file.h"
#include "output/ppd/ppd_compiler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 18)) return 0;
    const int16_t ref = openFuzzInput("ppd_compile_fuzz", data, size);
    if (!ref) return 0;
    PrinterDescription d;
    if (newPrinterDescription(&d) == 0) compilePpdFile(&d, ref);
    FileClose(ref);
    if (!d.header) return 0;
    for (uint16_t type = kHeaderBlockType; type <= kPaperBlockType; ++type) {
        const std::vector<uint8_t> block = encodeDescriptionBlock(&d, type);
        PrinterDescription back;
        if (decodeDescriptionBlock(&back, block.data(), block.size()) != 0) std::abort();
        if (encodeDescriptionBlock(&back, type) != block) std::abort();
    }
    return 0;
}
