// The pane of the item dialogs that shows placed items (colour/placed_item_links.h) and
// refreshes their link (message 937). Window thread only; a pane lives as long as its
// dialog.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "colour/placed_item_links.h"
#include "toolbox/ui/dialog_manager.h"
#include "toolbox/memory.h"
#include "toolbox/platform_types.h"
#include "toolbox/record_layout.h"

class ItemObject;
class ItemLock;
class IntMap;

// ---------------------------------------------------------------------------------------
// The placed-item pane of the item dialogs.

constexpr int16_t kPlacedItemTitleString = 1139;
constexpr int16_t kPlacedItemMenuString = 8834;
constexpr int32_t kPlacedItemHelpId = 397;
// Events of the pane beyond the dialog manager's own.
enum : uint32_t {
    kPaneEventHelp = 0x80000003,
    kPaneEventRefreshLink = 22,
    kPaneEventStateChanged = 1,
    kPaneEventResetUp = 0x20000001,
    kPaneEventFollowUp = 0x20000002,
    kPaneEventAcceptedLate = 0x08000002,
};
// Items of the pane.
enum : int16_t {
    kPlacedListItem = 7,
    kPlacedValueItem = 10,
    kPlacedNameItem = 12,
    kPlacedModeItem = 13,
    kPlacedGroupItem = 16,
    kPlacedPathItem = 5,
};

// The pane's state record: a leading word, flags (the low four the list flags), the list
// value and whether the link was refreshed.
#define PLACED_PANE_STATE_FIELDS(FIELD)  \
    FIELD(first, 0, int16_t, swap)       \
    FIELD(flags, 2, uint16_t, swap)      \
    FIELD(listValue, 4, int32_t, swap)   \
    FIELD(refreshed, 8, uint8_t, keep)   \
    FIELD(padding, 9, uint8_t[3], keep)
GALLEY_RECORD(PlacedPaneState, 12, PLACED_PANE_STATE_FIELDS)

// What the item dialogs' common pane base does for the pane: the list of item 7 and its
// registry, filling the items from the edited item, validation and the fixed texts.
class ItemPaneServices {
public:
    virtual ~ItemPaneServices() = default;
    // Set-up with event 0: fills items 7, 10 and 13 from the item; the four list flags and
    // the set-up value come back. 1 continues the set-up, another answer ends it.
    virtual int32_t fillFromItem(ItemObject* item, uint16_t& flags, int16_t& setUpValue) = 0;
    // The list routine for an item: the list flags for (code, data); for the state
    // refresh also the states S and S2 (left as they are when it sets none) and a new list
    // value.
    virtual uint16_t listFlags(int16_t item, uint32_t code, int32_t data) = 0;
    virtual void listStates(uint16_t flags, int32_t& listValue, ItemObject* item, int32_t& s, int32_t& s2) = 0;
    // The list update of item 7 after a choice; its answer is the event's result.
    virtual int32_t updateList(int16_t listItem, ItemObject* item) = 0;
    // The registry value of a list value (bit 0: the entry has a fixed name).
    virtual uint32_t registryValue(int32_t listValue) = 0;
    // The row of list 7 that shows the registry entry of a value, -1 for none.
    virtual int32_t registryRow(int32_t listValue) = 0;
    // Validates items 12, 5 and 10; the answer is the check's result.
    virtual int32_t validate(int16_t setUpValue, int32_t mode) = 0;
    virtual std::string fixedText() = 0;
    virtual std::string stateText() = 0;
    // Whether a change of item 16 applies to the edited item's group members.
    virtual bool groupChangeApplies(ItemObject* item) = 0;
    virtual void groupChanged(ItemObject* item) = 0;
    // Binds the lock that governs the edited item's edits to an item of the pane (the
    // group popup), with a value of the binding (-1: the pane's own).
    virtual void bindMemberList(int16_t item, const ItemLock* lock, int32_t value) = 0;
};

// Told whenever the pane's state record changes.
class PaneStateView {
public:
    virtual ~PaneStateView() = default;
    virtual void paneStateChanged(const PlacedPaneState& state) = 0;
};

class PlacedItemPane : public DialogPane {
public:
    // The edited item (a prototype item: the default of its current kind), a value of the
    // base and the title; services and view are kept, not owned; view may be null.
    PlacedItemPane(ItemObject* editedItem, int32_t baseValue, std::string title, ItemPaneServices& services,
                   PaneStateView* view);
    ~PlacedItemPane() override;

    int32_t handleEvent(DialogEvent& event) override;
    // The list value (item 7) and the numeric value of item 10.
    void readValues(int32_t& listValue, Fixed& number) const;

    const PlacedPaneState& state() const { return state_; }
    PlacedPaneState& state() { return state_; }
    int16_t setUpValue() const { return setUpValue_; }
    int32_t baseValue() const { return baseValue_; }
    // The base's count of edited items.
    int32_t count = 1;
    // Whether the lock that governs the edited item's edits held them at set-up (1).
    uint8_t memberByte = 0;

private:
    // The default item that the pane edits.
    ItemObject* item() const;
    int32_t setUp(uint32_t code, int32_t data);
    void refreshStates(uint16_t flags, IntMap& states);
    void refreshLink();
    void notifyView();

    ItemObject* editedItem_;
    int32_t baseValue_;
    std::string title_;
    ItemPaneServices& services_;
    PaneStateView* view_;
    PlacedPaneState state_{};
    Handle resourceContext_;
    HMENU popupMenu_ = 0;
    int16_t setUpValue_ = 0;
};
