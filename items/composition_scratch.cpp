#include "items/composition_scratch.h"

#include <cstdint>

#include "resources/resource_tables.h"

namespace {

CompositionScratchList* scratchList = nullptr;
uint8_t scratchListBusy = 0;

}  // namespace

void releaseCompositionScratchList() {
    delete scratchList;
    scratchList = nullptr;
}

CompositionScratchList* compositionScratchList() {
    if (scratchList) return scratchList;
    if (scratchListBusy) return nullptr;
    scratchListBusy = 1;
    try {
        scratchList = new CompositionScratchList;
        addCleanupCallback(releaseCompositionScratchList);
    } catch (...) {
        releaseCompositionScratchList();
        scratchListBusy = 0;
        throw;
    }
    scratchListBusy = 0;
    return scratchList;
}

void* compositionScratchTop(const CompositionScratchList& list) { return list.empty() ? nullptr : list.back(); }

bool compositionScratchListBuilt() { return scratchList != nullptr; }
