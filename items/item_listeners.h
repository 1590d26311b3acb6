// The listeners of a page item's field changes, kept per event id in the item's own map;
// the map does not own them. A registrant unregisters before it or the item goes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

class ItemChangeGroup;
class ItemObject;

class ItemListener {
public:
    virtual ~ItemListener() = default;
    // The item still holds the old value; `value` points at the new one as the setter
    // was given it. The listener may add records to the group.
    virtual void itemFieldChanged(ItemChangeGroup* group, ItemObject* item, const void* value) = 0;
};

using ListenerSet = std::set<ItemListener*>;
using ItemListenerMap = std::map<uint32_t, ListenerSet>;

// Events besides the field ids 0 to 36.
constexpr uint32_t itemEventCollectChanges = 0xFFFF0000;
constexpr uint32_t itemEventCollectTextChanges = 0xFFFF0001;

// The set of the event, made empty when missing.
ListenerSet& listenersForEvent(ItemListenerMap& map, uint32_t event);
// Registers and unregisters; unregistering the last listener of an event removes the
// event's entry.
void addItemListener(ItemObject& item, uint32_t event, ItemListener* listener);
void removeItemListener(ItemObject& item, uint32_t event, ItemListener* listener);
void clearItemListenerMap(ItemListenerMap& map);

// Calls the listeners of the event in address order. Who is called is fixed when the
// call starts, except that a listener removed meanwhile is not called any more.
void notifyItemListeners(uint32_t event, ItemObject* item, ItemChangeGroup* group, const void* value);

// Takes the item's own listeners of one event away for the guard's life (nothing when it
// has none) and puts every one back at its end; listeners registered meanwhile stay. A
// listener unregistered meanwhile does not come back, and an item destroyed meanwhile ends
// its mutes, so a guard may outlive its item.
class ItemListenerMute {
public:
    ItemListenerMute(ItemObject* item, uint32_t event);
    ~ItemListenerMute();
    ItemListenerMute(const ItemListenerMute&) = delete;
    ItemListenerMute& operator=(const ItemListenerMute&) = delete;
    bool active() const { return active_; }

    // The item is going: its mutes keep nothing more and give nothing back.
    static void forgetItem(const ItemObject* item);
    // The listener is unregistered from the item's event: no mute of it gives it back.
    static void forgetListener(const ItemObject* item, uint32_t event, ItemListener* listener);

private:
    void stopKeeping();

    ItemObject* item_;
    uint32_t event_;
    ListenerSet kept_;
    bool active_ = false;
};

// Takes the listeners of one event away from an item and its enclosing groups for the
// scope's life and gives them back at its end; listeners registered meanwhile stay.
class ListenerSuspension {
public:
    ListenerSuspension(ItemObject* item, uint32_t event);

private:
    std::vector<std::unique_ptr<ItemListenerMute>> mutes_;
};
