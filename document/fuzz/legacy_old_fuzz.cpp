// Fuzz target of the legacy reader over the memory-document road: versions below 64.
#include "document/fuzz/legacy_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return legacy_fuzz::run(data, size, 47, 63, false);
}
