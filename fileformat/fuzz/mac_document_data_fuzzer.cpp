// Fuzz target: the readers of big-endian document data (tagged chunk lists, template
// records, text tables, shapes) on arbitrary bytes. The first byte picks the format version
// and the byte order.
#include <cstdint>
#include <cstring>

#include "fileformat/byte_swap.h"
#include "fileformat/layout_swap.h"
#include "fileformat/mac_text_tables.h"
#include "fileformat/tagged_chunk.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"

namespace {

Handle copyOf(const uint8_t* data, size_t size) {
    Handle h = HandleNew(static_cast<int32_t>(size));
    if (h && size) memcpy(*h, data, size);
    return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 16) return 0;
    // The shipped templates, when GALLEY_RESOURCE_FILE names the compiled resources.
    static const bool resources = openApplicationResources() == noErr;
    (void)resources;
    static const int versions[] = {60, 65, 67, 68};
    int version = versions[data[0] & 3];
    ByteOrderWord order = data[0] & 4 ? kBigEndianOrder : kLittleEndianOrder;
    ++data;
    --size;

    Handle chunks = copyOf(data, size);
    normalizeTextChunks(version, order, &chunks);
    if (chunks) {
        swapTextChunks(version, chunks, 1);
        HandleDispose(chunks);
    }
    using Converter = void (*)(Handle);
    const Converter converters[] = {
        convertWordTable, swapShapeHandle, swapLongListHandle, swapNestedTable, swapWideWordTable,
        [](Handle h) { convertPairTable(h, 1); }, [](Handle h) { convertThreeNameRecords(h, 1); },
        [](Handle h) { convertNamePairRecords(64, h, 1); }, [](Handle h) { swapBlockWithWordHeader(68, h, 1); },
    };
    for (Converter convert : converters) {
        Handle h = copyOf(data, size);
        convert(h);
        HandleDispose(h);
    }
    for (int16_t id : {12, 90}) {
        Handle h = copyOf(data, size);
        clampHandleStringsByTemplate(h, id, 1);
        swapHandleByTemplateWidths(h, id, 1);
        HandleDispose(h);
    }
    // Templates are kept from their first use; give them back so that each run ends even.
    releaseSwapTemplates();
    return 0;
}
