#include "resources/resource_edit_batch.h"

#include <new>

#include "modules/hook_bus.h"

namespace {
int32_t gDepth = 0;
ResourceEditBatch* gBatch = nullptr;
}  // namespace

void ResourceEditBatch::raise(int16_t hook) const {
    ResourceEditHookBlock block;
    block.projectId = projectId;
    block.editCode = editCode;
    block.result = hook == kHookResourceEditBegins ? 0 : result;
    callHookHandlers(kHookAllModules, hook, &block, 0, nullptr);
}

void beginResourceEdit(int32_t projectId, int32_t editCode) {
    if (gDepth == 0 && !gBatch) {
        // Without memory for the batch the depth still counts, and neither hook is raised.
        gBatch = new (std::nothrow) ResourceEditBatch(projectId, editCode);
        if (gBatch) gBatch->raise(kHookResourceEditBegins);
    }
    ++gDepth;
}

void endResourceEdit(uint8_t result) {
    // A stray end would take the depth below 0 and make the next begin nest into nothing.
    if (gDepth <= 0) return;
    if (--gDepth != 0) return;
    ResourceEditBatch* batch = gBatch;
    gBatch = nullptr;
    if (!batch) return;
    batch->result = result;
    batch->raise(kHookResourceEditEnds);
    delete batch;
}

int32_t resourceEditDepth() { return gDepth; }
ResourceEditBatch* currentResourceEdit() { return gBatch; }
