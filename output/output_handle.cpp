/*
 * Keeps a handle's named settings objects and its output file, and announces its creation,
 * disposal and document calls through one shared hook helper. Handlers receive an object
 * reference, which outputHandleOf turns back into the handle. The map holds plain pointers that
 * are not deleted here, so detaching only forgets the object. The glyph functions at the end work
 * on a glyph collection and need no handle.
 */
#include "output/output_handle.h"

#include "modules/hook_bus.h"
#include "output/glyph_collection.h"
#include "output/output_error.h"
#include "output/output_passes.h"
#include "toolbox/api_error.h"
#include "toolbox/object_refs.h"

OutputSettingsPart* OutputHandle::objectOf(const std::string& name) const {
    auto it = objects_.find(name);
    return it == objects_.end() ? nullptr : it->second;
}

void OutputHandle::attachObject(const std::string& name, OutputSettingsPart* object) {
    // emplace would silently keep the old pointer for a name in use, so the clash has to be caught
    // first.
    if (objects_.count(name)) throw OutputError(kOutputNotAccepted, kUnitOutputHandle, __LINE__, 0);
    objects_.emplace(name, object);
}

OutputSettingsPart* OutputHandle::detachObject(const std::string& name) {
    auto it = objects_.find(name);
    if (it == objects_.end()) return nullptr;
    // Read before the erase, which invalidates the iterator.
    OutputSettingsPart* object = it->second;
    objects_.erase(it);
    return object;
}

namespace {
// Where the two file operations fail, for the error's position word.
constexpr int32_t kCopyFilePosition = 137, kSetFilePosition = 172;

// A copy of a file the file layer can resolve; else ApiError with its code at the position.
FileSpec checkedCopy(const FileSpec& file, const int32_t& position) {
    char path[kFilePathMax];
    if (const int32_t code = FileSpecToPath(file, path); code != noErr) throw ApiError(code, __FILE__, position, nullptr);
    return file;
}
}  // namespace

void OutputHandle::copyFile(std::optional<FileSpec>* out) const {
    if (!out) return;
    // Emptied before the check, so a throw leaves the caller with no stale file.
    out->reset();
    if (file) *out = checkedCopy(*file, kCopyFilePosition);
}

void OutputHandle::setFile(const FileSpec* given) {
    std::optional<FileSpec> copy;
    // The check works on a local, so the member changes only once nothing can throw ApiError; null
    // leaves the local empty and clears the file.
    if (given) copy = checkedCopy(*given, kSetFilePosition);
    file = std::move(copy);
}

namespace {
int32_t tellKinds(int16_t hook, OutputHandle& handle, int32_t documentId) {
    const LentObjectRef ref(&handle, kOutputHandleKind);
    OutputHandleHookBlock block;
    block.handle = ref.ref();
    block.document = documentId;
    return callHookHandlers(kHookAllModules, hook, &block, 0, nullptr);
}
}  // namespace

OutputHandle* outputHandleOf(uint32_t ref) {
    return static_cast<OutputHandle*>(ObjectFromRefOfKind(ref, kOutputHandleKind));
}

std::unique_ptr<OutputHandle> makeOutputHandle(uint32_t code) {
    auto handle = std::make_unique<OutputHandle>(code);
    tellKinds(kOutputHandleMadeHook, *handle, 0);
    return handle;
}

void disposeOutputHandle(std::unique_ptr<OutputHandle> handle) {
    // The parameter owns the handle until this function ends, so handlers still find it alive.
    if (handle) tellKinds(kOutputHandleDisposedHook, *handle, 0);
}

int32_t outputHandleDocumentCall(OutputHandle& handle, int16_t hook, int32_t documentId) {
    return tellKinds(hook, handle, documentId);
}

void addGlyphRun(const GlyphRun& run, GlyphCollection& collection) {
    if (!run.glyphs) return;
    // Without a characters array, each glyph is passed with character 0.
    for (uint16_t i = 0; i < run.count; ++i)
        addGlyph({run.font, run.style}, run.glyphs[i], {run.encodingFirst, run.encodingSecond},
                 run.characters ? run.characters[i] : 0, true, collection);
}

int32_t fontsOf(ItemObject* picture, std::vector<FontKey>& keys) {
    ApiCall call;
    if (!picture) return call.fail(kApiNoObject);
    MetafileGlyphCollector* collector = metafileGlyphCollector();
    if (!collector) return 0;
    GlyphCollection found;
    collector->collectGlyphs(picture, found);
    // Keys already in the vector stay, and the new ones are copied out before the entries are
    // freed.
    for (const auto& [order, entry] : found.entries()) keys.push_back(order.key);
    freeGlyphCollectionEntries(found);
    return 0;
}
