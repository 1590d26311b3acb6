// The program-wide keyed registry: values that other code keeps for a layout (by its
// DocumentId) or for a project (by its project id), taken out when the layout leaves its
// project or the project goes. Window thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>

class ItemObject;

class KeyedRegistry {
public:
    // Flag 1: the key is a DocumentId; 0: a project id.
    void add(int32_t key, int32_t flag, int32_t value) { entries_.insert({{flag, key}, value}); }
    void remove(int32_t key, int32_t flag) { entries_.erase({flag, key}); }
    size_t count(int32_t key, int32_t flag) const { return entries_.count({flag, key}); }

private:
    std::multimap<std::pair<int32_t, int32_t>, int32_t> entries_;
};

KeyedRegistry& documentKeyedRegistry();

// Loads an item's own data after opening (the item has data parts).
void loadItemData(ItemObject* item);
