#include "output/sheet_item_list.h"

#include <algorithm>
#include <cstring>

#include "items/item_chains.h"
#include "items/item_object.h"
#include "modules/hook_bus.h"
#include "output/device_sheet_output.h"

namespace {

void noteKeyItem(std::set<const ItemObject*>& into, const ItemObject* item) {
    if (!item || !into.insert(item).second) return;
    for (const ItemObject* member : item->members) noteKeyItem(into, member);
}

// The sub-item Handle of an entry, when it is one (a module's value may name nothing).
Handle subItemHandle(uint32_t ref) {
    const Handle h = Handle::fromRef(ref);
    return ref != 0 && HandleIsValid(h) ? h : Handle();
}

}  // namespace

SheetItemList::SheetItemList(const SpreadRecord* key) : key_(key) {
    if (!key_) return;
    for (const ItemObject* item = key_->firstItem; item; item = item->next) noteKeyItem(keyItems_, item);
}

SheetItemList::~SheetItemList() {
    // A handler's failure cannot leave a destructor: the list is released whatever it says.
    if (handle_) {
        try {
            raise(kHookSheetItemsReleased);
        } catch (...) {
        }
    }
    if (!handle_ || !HandleIsValid(handle_)) return;
    // Each sub-item Handle once: a module may have put one in two entries.
    std::vector<Handle> subs;
    const int32_t count = HandleSize(handle_) / int32_t(sizeof(SheetItemEntry));
    for (int32_t i = 0; i < count; ++i) {
        SheetItemEntry entry;
        std::memcpy(&entry, *handle_ + size_t(i) * sizeof entry, sizeof entry);
        const Handle sub = subItemHandle(entry.subItems);
        if (sub && sub != handle_ && std::find(subs.begin(), subs.end(), sub) == subs.end()) subs.push_back(sub);
    }
    for (const Handle sub : subs) HandleDispose(sub);
    HandleDispose(handle_);
}

void SheetItemList::addPageItems(const FixedRect& pageRect) {
    for (ItemObject* item : sheetItemsWithin(key_, pageRect)) items_.insert(item);
}

void SheetItemList::build(const ItemObject* firstRange, const ItemObject* lastRange) {
    if (!key_ || handle_) return;
    std::vector<const ItemObject*> walked;
    const ItemObject* item = key_->firstItem;
    if (firstRange) {
        while (item && item != firstRange) item = item->next;
    }
    for (; item; item = item->next) {
        if (items_.count(item)) walked.push_back(item);
        if (lastRange && item == lastRange) break;
    }
    if (walked.empty()) return;
    handle_ = HandleNewClear(int32_t(walked.size() * sizeof(SheetItemEntry)));
    if (!handle_) return;
    // In the reverse of the walk's order: the frontmost item first.
    size_t at = 0;
    for (auto it = walked.rbegin(); it != walked.rend(); ++it, ++at) {
        SheetItemEntry entry;
        entry.item = ObjectRefOf(*it);
        std::memcpy(*handle_ + at * sizeof entry, &entry, sizeof entry);
    }
    raise(kHookSheetItemsBuilt);
}

void SheetItemList::raise(int16_t hook) {
    if (countHookHandlers(hook) <= 0) return;
    const LentObjectRef key(key_);
    SheetItemListBlock block;
    block.key = key.ref();
    block.items = handle_.ref();
    callHookHandlers(kHookAllModules, hook, &block, 0, nullptr);
    // Only the built list's handlers may give it another Handle.
    if (hook == kHookSheetItemsBuilt) {
        const Handle given = Handle::fromRef(block.items);
        handle_ = block.items != 0 && HandleIsValid(given) ? given : Handle();
    }
}

std::vector<SheetDrawnItem> SheetItemList::entriesMeeting(const FixedRect& rect) const {
    std::vector<SheetDrawnItem> drawn;
    if (!handle_ || !HandleIsValid(handle_)) return drawn;
    // Whole entries only: a Handle of odd size has its last bytes ignored.
    const int32_t count = HandleSize(handle_) / int32_t(sizeof(SheetItemEntry));
    for (int32_t i = count - 1; i >= 0; --i) {
        SheetItemEntry entry;
        std::memcpy(&entry, *handle_ + size_t(i) * sizeof entry, sizeof entry);
        // A reference is compared with the key's items before it is used as one.
        const auto* item = static_cast<const ItemObject*>(ObjectFromRef(entry.item));
        if (!item || !items_.count(item)) continue;
        auto* mutableItem = const_cast<ItemObject*>(item);
        if (!itemMeetsRect(mutableItem, rect)) continue;
        SheetDrawnItem out{mutableItem, {}};
        if (const Handle sub = subItemHandle(entry.subItems)) {
            const int32_t subs = HandleSize(sub) / int32_t(sizeof(ObjectRef));
            for (int32_t s = 0; s < subs; ++s) {
                ObjectRef ref;
                std::memcpy(&ref, *sub + size_t(s) * sizeof ref, sizeof ref);
                const auto* member = static_cast<const ItemObject*>(ObjectFromRef(ref));
                if (member && member != item && keyItems_.count(member))
                    out.subItems.push_back(const_cast<ItemObject*>(member));
            }
        }
        drawn.push_back(std::move(out));
    }
    return drawn;
}
