// Fuzz target of the OLE 1 stream reader: any bytes are read or refused, and what is read
// lies within them.
#include <cstdint>
#include <cstdlib>

#include "toolbox/ole1_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    Ole1Object object;
    if (!readOle1Object(data, size, object)) return 0;
    if (object.nativeData.size() + object.presentation.size() + object.className.size() > size) abort();
    return 0;
}
