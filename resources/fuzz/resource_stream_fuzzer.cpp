// Fuzz target: the stored forms the resource code reads (an id pool, the colour table
// part, a dash list, an output-style list, a paragraph-style list with its tab stops)
// over arbitrary bytes. The first byte chooses the reader; every read either succeeds
// with consistent contents or throws a clear error.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <stdexcept>

#include "fileformat/file_error.h"
#include "fileformat/handle_stream.h"
#include "resources/colour_store.h"
#include "resources/output_styles.h"
#include "resources/resource_list.h"

namespace {

template <class Pool>
void checkPool(const Pool& pool) {
    bool any = false;
    auto previous = pool.first();
    for (const auto& i : pool.intervals()) {
        if (i.first > i.last || i.first < pool.first() || i.last > pool.last() || (any && i.first <= previous)) abort();
        any = true;
        previous = i.last;
    }
}

void checkList(const ResourceList& list) {
    std::set<int32_t> ids;
    for (int32_t i = 0; i < list.count(); ++i) {
        const int32_t id = list.resourceAtIndex(i)->id;
        if (!ids.insert(id).second || list.idAllocator().pool.isFree(static_cast<uint32_t>(id))) abort();
    }
    checkPool(list.idAllocator().pool);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 16) return 0;
    Handle h = HandleNew(static_cast<int32_t>(size - 1));
    if (!h) return 0;
    if (size > 1) memcpy(*h, data + 1, size - 1);
    HandleStream s(h, true);
    try {
        switch (data[0] % 5) {
        case 0: {
            IdPool pool(0, 4000);
            pool.read(s);
            checkPool(pool);
            break;
        }
        case 1: {
            ColourResourceList colours;
            colours.exchange().readTablePart(s);
            checkPool(colours.store().inkSourceIdPool);
            checkPool(colours.store().colourTableCore.idPool);
            for (const auto& [id, record] : colours.store().colourTableCore.records)
                if (colours.store().colourTableCore.idPool.isFree(id)) abort();
            break;
        }
        case 2: {
            DashStyleList dashes;
            dashes.readFromStream(s);
            checkList(dashes);
            break;
        }
        case 3: {
            OutputStyleList styles;
            styles.readFromStream(s);
            checkList(styles);
            break;
        }
        case 4: {
            ParagraphStyleList paragraphs;
            paragraphs.readFromStream(s);
            checkList(paragraphs);
            break;
        }
        }
    } catch (const FileError&) {
    } catch (const std::runtime_error&) {
    }
    return 0;
}
