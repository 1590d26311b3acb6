// A scope that brackets one change of an item made by the interface (a drag, a nudge, a
// deletion, a copy): begin answers whether the change may go ahead, end closes it, and the
// scope closes itself when it goes. Window thread only.
#pragma once

#include <cstdint>

class ItemObject;

// The operations a scope is opened for.
enum : int16_t { kItemActionDelete = 3, kItemActionMove = 5, kItemActionDuplicate = 6, kItemActionCopy = 9 };

class ItemActionScope {
public:
    ItemActionScope() = default;
    ~ItemActionScope() { end(); }
    ItemActionScope(const ItemActionScope&) = delete;
    ItemActionScope& operator=(const ItemActionScope&) = delete;

    // False, and nothing opened, without an item, for an item whose document is read-only
    // or closed, or for a move or deletion of an item whose lock of that kind is held.
    bool begin(ItemObject** item, int16_t operation, int16_t context);
    void end();
    bool isOpen() const { return open_; }
    int16_t operation() const { return operation_; }

private:
    bool open_ = false;
    int16_t operation_ = 0;
};
