#include "items/replacement_items.h"

#include <algorithm>
#include <cstring>

#include "fileformat/file_error.h"
#include "fileformat/handle_guard.h"
#include "fileformat/item_record_scrambler.h"
#include "items/item_geometry.h"
#include "items/item_kinds.h"
#include "items/item_object.h"
#include "items/item_record_forms.h"
#include "items/picture_content.h"
#include "modules/hook_bus.h"
#include "toolbox/object_refs.h"

namespace {

const char kSource[] = "replacement_items";
constexpr int32_t kWriteLine = 40;
constexpr size_t kOutlineWords = 5;

// Applied both when answers are collected and when an item is made, so a spread or a kind without
// a stored size gets through neither.
bool replacesInto(uint8_t kind) { return kind != kItemSpread && itemRecordStoredSize(kind, true) > 0; }

}  // namespace

ReplacementItems collectReplacementItems(int32_t documentId) {
    ReplacementItems out;
    if (countHookHandlers(kHookReplacementItems) == 0) return out;
    HandleGuard entries(HandleNew(0));
    if (!entries.h) throw FileError(memFullErr, kSource, kWriteLine);
    ReplacementItemsQuery query{};
    query.entries = entries.h.ref();
    query.documentId = documentId;
    callHookHandlers(kHookAllModules, kHookReplacementItems, &query, 0, nullptr);
    if (!HandleIsValid(entries.h)) {
        entries.h = nullptr;  // a module disposed of it: no answers
        return out;
    }
    // Only whole entries of the handle handed out count.
    const int32_t count = HandleSize(entries.h) / static_cast<int32_t>(sizeof(ReplacementItemEntry));
    for (int32_t i = 0; i < count; ++i) {
        const auto entry = readRecord<ReplacementItemEntry>(*entries.h + i * sizeof(ReplacementItemEntry), false);
        const auto* item = ObjectFromRefAs<ItemObject>(entry.item);
        // Tested before out[item] below, which would itself create an entry.
        if (!item || !replacesInto(entry.kind) || out.count(item)) continue;
        ReplacementItem& slot = out[item];
        slot.kind = entry.kind;
        const Handle values = Handle::fromRef(entry.values);
        if (entry.values && HandleIsValid(values)) {
            // Whole 32-bit values only: a handle of 10 bytes gives 2. They are copied because the
            // handle remains the module's.
            slot.values.resize(static_cast<size_t>(HandleSize(values)) / 4);
            if (!slot.values.empty()) std::memcpy(slot.values.data(), *values, slot.values.size() * 4);
        }
    }
    return out;
}

std::unique_ptr<ItemObject> makeReplacementItem(const ItemObject& item, const std::vector<int32_t>& values,
                                                uint8_t kind) {
    if (!replacesInto(kind)) return nullptr;
    std::unique_ptr<ItemObject> made(newItemOfKindOrNull(kind));
    if (!made) return nullptr;
    copyItemRecordFields(*made, item);
    made->itemId = item.itemId;
    // The file alone holds the replacement: it joins no document and no chain.
    made->documentId = -1;
    made->next = nullptr;
    // When the first outline word holds a shape handle, values[0] is skipped and values[1] to
    // values[4] go to the same places in the outline.
    const size_t first = ownsShapeHandleCode(made->shapeCode & kShapeCodeMask) ? 1 : 0;
    for (size_t i = first; i < std::min(values.size(), kOutlineWords); ++i) made->outline[i] = values[i];
    return made;
}

void releaseReplacementItems(ReplacementItems& replacements) {
    // Entries whose item was never asked for hold no replacement and need no disposal.
    for (auto& [item, entry] : replacements)
        if (entry.item) HandleDisposeClear(&entry.item->contentRefs[2]);
    replacements.clear();
}

ItemObject* replacementOf(ReplacementItems& replacements, const ItemObject& item) {
    auto found = replacements.find(&item);
    if (found == replacements.end()) return nullptr;
    ReplacementItem& entry = found->second;
    if (entry.item) return entry.item.get();
    entry.item = makeReplacementItem(item, entry.values, entry.kind);
    // Unstorable kinds were dropped on collection, so null is taken as lack of memory here.
    if (!entry.item) throw FileError(memFullErr, kSource, kWriteLine);
    ItemObject* made = entry.item.get();
    entry.leavesChain = item.kind == kItemTextBox && made->kind != kItemTextBox;
    if (made->kind == kItemPictureBox) setPictureContentFrom(made, 0);
    // Announced once per item, after the picture content is set, since later calls return the kept
    // replacement above.
    ItemReplacedNotice notice{};
    notice.item = ObjectRefOf(&item);
    notice.replacement = ObjectRefOf(made);
    callHookHandlers(kHookAllModules, kHookItemReplaced, &notice, 0, nullptr);
    return made;
}
