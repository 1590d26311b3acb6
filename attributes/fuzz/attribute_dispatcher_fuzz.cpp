// Fuzz target: a dispatcher of either group read from arbitrary bytes. Every read either
// succeeds, leaving sets that each have a count, a tag and a taken id, or throws a read
// error and leaves the dispatcher empty; a dispatcher that was read writes and reads back
// to the same sets.
#include <cstdint>
#include <cstring>

#include "attributes/attribute_registry.h"
#include "fileformat/file_error.h"
#include "fileformat/handle_stream.h"
#include "items/document_items.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 16) return 0;
    Handle bytes = HandleNew(static_cast<int32_t>(size - 1));
    if (!bytes) return 0;
    if (size > 1) std::memcpy(*bytes, data + 1, size - 1);
    HandleStream in(bytes, true);
    DocumentItems owner(nullptr, nullptr, 0);
    OwnerMemberKeyCodec codec(&owner);
    AttributeDispatcher dispatcher(attributeRegistry().attributePrototypes(data[0] & 1 ? SetFamily::textBox
                                                                                      : SetFamily::record));
    dispatcher.streamCodec = &codec;
    try {
        dispatcher.read(in);
    } catch (const FileErrorB&) {
        if (!dispatcher.handlerSets.empty() || !dispatcher.useCounts.empty()) __builtin_trap();
        return 0;
    }
    for (const auto& [id, set] : dispatcher.handlerSets)
        if (dispatcher.useCount(id) <= 0 || !dispatcher.tags.count(id) || dispatcher.handlerSetIds.isFree(id))
            __builtin_trap();
    HandleStream out(0, 64);
    dispatcher.write(out);
    HandleStream again(out.fitHandleToData(), true);
    AttributeDispatcher back(*dispatcher.prototypeSource);
    back.streamCodec = &codec;
    back.read(again);
    if (back.useCounts != dispatcher.useCounts || back.tags != dispatcher.tags ||
        back.attributeMaps.maps().size() != dispatcher.attributeMaps.maps().size())
        __builtin_trap();
    return 0;
}
