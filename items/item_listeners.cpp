/*
 * Keeps the listener sets of an item's events and calls them with each change. Muting works by
 * moving a set out of the item's map into the mute and merging it back at the end, so notifying
 * needs no test for mutes. A shared multimap from item to mute lets unregistering and item
 * destruction reach the sets held outside the item.
 */
#include "items/item_listeners.h"

#include "items/item_object.h"
#include "items/item_structure.h"

ListenerSet& listenersForEvent(ItemListenerMap& map, uint32_t event) { return map[event]; }

void addItemListener(ItemObject& item, uint32_t event, ItemListener* listener) {
    listenersForEvent(item.listeners, event).insert(listener);
}

void removeItemListener(ItemObject& item, uint32_t event, ItemListener* listener) {
    // A muted listener that unregisters does not come back when its mute ends.
    ItemListenerMute::forgetListener(&item, event, listener);
    auto found = item.listeners.find(event);
    if (found == item.listeners.end()) return;
    found->second.erase(listener);
    if (found->second.empty()) item.listeners.erase(found);
}

void clearItemListenerMap(ItemListenerMap& map) { ItemListenerMap().swap(map); }

void notifyItemListeners(uint32_t event, ItemObject* item, ItemChangeGroup* group, const void* value) {
    auto found = item->listeners.find(event);
    if (found == item->listeners.end()) return;
    // The walk needs a copy because a callback may register or unregister listeners, which could
    // erase the element or the whole map entry being iterated.
    const ListenerSet copy = found->second;
    for (ItemListener* listener : copy) {
        // A listener that an earlier one removed (and perhaps freed) is skipped.
        auto live = item->listeners.find(event);
        // Only the pointer's value is compared, so a freed listener is not dereferenced here. One
        // muted by an earlier callback is skipped too, since its entry is gone.
        if (live == item->listeners.end() || !live->second.count(listener)) continue;
        listener->itemFieldChanged(group, item, value);
    }
}

namespace {
// The mutes that keep listeners, by item: an item's end or a listener's unregistering
// reaches the mutes that hold them.
std::multimap<const ItemObject*, ItemListenerMute*>& activeMutes() {
    // Allocated once and never destroyed, so a mute that ends during program exit still finds the
    // map.
    static auto* mutes = new std::multimap<const ItemObject*, ItemListenerMute*>;
    return *mutes;
}
}  // namespace

ItemListenerMute::ItemListenerMute(ItemObject* item, uint32_t event) : item_(item), event_(event) {
    if (!item) return;
    auto found = item->listeners.find(event);
    if (found == item->listeners.end()) return;
    kept_ = std::move(found->second);
    // With the entry gone, a listener registered during the mute starts a fresh set and is called
    // as usual.
    item->listeners.erase(found);
    active_ = true;
    activeMutes().emplace(item, this);
}

ItemListenerMute::~ItemListenerMute() {
    if (!active_) return;
    stopKeeping();
    // Merging keeps one copy of a listener that was registered again while muted.
    listenersForEvent(item_->listeners, event_).merge(kept_);
}

void ItemListenerMute::stopKeeping() {
    auto [from, to] = activeMutes().equal_range(item_);
    for (auto at = from; at != to; ++at)
        if (at->second == this) {
            activeMutes().erase(at);
            break;
        }
    active_ = false;
}

void ItemListenerMute::forgetItem(const ItemObject* item) {
    auto& mutes = activeMutes();
    // The search restarts after each erase, because one item may have several mutes, one per event
    // for instance.
    for (auto at = mutes.find(item); at != mutes.end() && at->first == item; at = mutes.find(item)) {
        ItemListenerMute* mute = at->second;
        mutes.erase(at);
        // An inactive mute returns early from its destructor and so does not touch the dead item.
        mute->active_ = false;
        mute->kept_.clear();
    }
}

void ItemListenerMute::forgetListener(const ItemObject* item, uint32_t event, ItemListener* listener) {
    auto [from, to] = activeMutes().equal_range(item);
    for (auto at = from; at != to; ++at)
        if (at->second->event_ == event) at->second->kept_.erase(listener);
}

ListenerSuspension::ListenerSuspension(ItemObject* item, uint32_t event) {
    // The chain of groups is read once, here; moving the item later does not change whose
    // listeners come back. Each mute is allocated separately because activeMutes holds its
    // address.
    for (ItemObject* at = item; at; at = parentOfItem(at)) mutes_.push_back(std::make_unique<ItemListenerMute>(at, event));
}
