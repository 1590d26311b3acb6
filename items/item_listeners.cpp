#include "items/item_listeners.h"

#include "items/item_object.h"
#include "items/item_structure.h"

ListenerSet& listenersForEvent(ItemListenerMap& map, uint32_t event) { return map[event]; }

void addItemListener(ItemObject& item, uint32_t event, ItemListener* listener) {
    listenersForEvent(item.listeners, event).insert(listener);
}

void removeItemListener(ItemObject& item, uint32_t event, ItemListener* listener) {
    auto found = item.listeners.find(event);
    if (found == item.listeners.end()) return;
    found->second.erase(listener);
    if (found->second.empty()) item.listeners.erase(found);
}

void clearItemListenerMap(ItemListenerMap& map) { ItemListenerMap().swap(map); }

void notifyItemListeners(uint32_t event, ItemObject* item, ItemChangeGroup* group, const void* value) {
    auto found = item->listeners.find(event);
    if (found == item->listeners.end()) return;
    const ListenerSet copy = found->second;
    for (ItemListener* listener : copy) {
        // A listener that an earlier one removed (and perhaps freed) is skipped.
        auto live = item->listeners.find(event);
        if (live == item->listeners.end() || !live->second.count(listener)) continue;
        listener->itemFieldChanged(group, item, value);
    }
}

ItemListenerMute::ItemListenerMute(ItemObject* item, uint32_t event) : item_(item), event_(event) {
    if (!item) return;
    auto found = item->listeners.find(event);
    if (found == item->listeners.end()) return;
    kept_ = std::move(found->second);
    item->listeners.erase(found);
    active_ = true;
}

ItemListenerMute::~ItemListenerMute() {
    if (active_) listenersForEvent(item_->listeners, event_).merge(kept_);
}

ListenerSuspension::ListenerSuspension(ItemObject* item, uint32_t event) {
    for (ItemObject* at = item; at; at = parentOfItem(at)) mutes_.push_back(std::make_unique<ItemListenerMute>(at, event));
}
