#include "output/output_handle.h"

#include "modules/hook_bus.h"
#include "output/glyph_collection.h"
#include "output/output_error.h"
#include "toolbox/object_refs.h"

OutputSettingsPart* OutputHandle::objectOf(const std::string& name) const {
    auto it = objects_.find(name);
    return it == objects_.end() ? nullptr : it->second;
}

void OutputHandle::attachObject(const std::string& name, OutputSettingsPart* object) {
    if (objects_.count(name)) throw OutputError(kOutputNotAccepted, kUnitOutputHandle, __LINE__, 0);
    objects_.emplace(name, object);
}

OutputSettingsPart* OutputHandle::detachObject(const std::string& name) {
    auto it = objects_.find(name);
    if (it == objects_.end()) return nullptr;
    OutputSettingsPart* object = it->second;
    objects_.erase(it);
    return object;
}

namespace {
int32_t tellKinds(int16_t hook, OutputHandle& handle, int32_t documentId) {
    const LentObjectRef ref(&handle);
    OutputHandleHookBlock block;
    block.handle = ref.ref();
    block.document = documentId;
    return callHookHandlers(kHookAllModules, hook, &block, 0, nullptr);
}
}  // namespace

std::unique_ptr<OutputHandle> makeOutputHandle(uint32_t code) {
    auto handle = std::make_unique<OutputHandle>(code);
    tellKinds(kOutputHandleMadeHook, *handle, 0);
    return handle;
}

void disposeOutputHandle(std::unique_ptr<OutputHandle> handle) {
    if (handle) tellKinds(kOutputHandleDisposedHook, *handle, 0);
}

int32_t outputHandleDocumentCall(OutputHandle& handle, int16_t hook, int32_t documentId) {
    return tellKinds(hook, handle, documentId);
}

void addGlyphRun(const GlyphRun& run, GlyphCollection& collection) {
    if (!run.glyphs) return;
    for (uint16_t i = 0; i < run.count; ++i)
        addGlyph({run.font, run.style}, run.glyphs[i], {run.encodingFirst, run.encodingSecond},
                 run.characters ? run.characters[i] : 0, true, collection);
}
