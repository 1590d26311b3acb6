// The bases of the item palette's panes: ItemPropertyPane, a layout (dialog 501) whose
// four pane holders show sub-panes side by side and which passes refreshes, commits,
// focus and document changes on to them; ItemPropertySubPane, the base of the sub-panes;
// and EmptySubPane (dialog 900), shown by a holder with nothing to show. Window thread
// only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "panes/focus_modes.h"
#include "toolbox/ui/dialog_manager.h"

class ItemObject;

constexpr int16_t kLayoutDialogId = 501, kEmptySubPaneDialogId = 900;
constexpr int16_t kFirstPaneHolder = 1, kLastPaneHolder = 4;
// Events the panes share: a value entered (3) and activation (4) of the front pane, and
// the request that every pane of the palette show the current item again (26).
enum : uint32_t { kPaneEventValueEntered = 3, kPaneEventActivated = 4, kPaneEventRefreshAll = 26 };
// Gives the current pane's field the keyboard with its whole text selected, when the field
// is shown and enabled.
void focusPaneField(int16_t item);

// A pane is asked for the hook on which modules hear of its events: it answers the hook number.
constexpr uint32_t kEventModuleHook = 0x80000003;

// Shows an item enabled, or hides it, in the current pane.
void showPaneItem(int16_t item, bool shown);
// A numeric field's value as typed: a field still showing the text the pane gave it is no
// change (that text may round the item's value), and a blank, unparsable or out-of-range
// text is none either; both read as the blank value 0x80000000. shownText is null for a
// field the pane gave no text. With beyondLimits a number outside the field's limits is
// taken as typed, for the caller to refuse with its own alert.
Fixed typedFieldValue(int16_t item, const std::string* shownText, bool beyondLimits = false);

// A number as a field shows it: at most four decimals, no trailing zeros.
std::string fieldNumberText(double v);
// Percentage fields (1.0 = 100 %): the value of the text, with or without its "%" (blank
// or unparsable: 0x80000000), and the text shown for a value (blank for 0x80000000).
Fixed percentFieldValue(int16_t item);
void showPercentField(int16_t item, Fixed value);

// The value-edit hits of a pane's percentage or width field: an arrow pressed (2) opens an
// undo action of kind 8 that its release (3) closes after applying, a live change (5)
// applies, a change ended with value 1 (6) applies in an action of its own. Answers 1 for
// those, 0 for other hits.
int32_t valueEditHit(int32_t detail, intptr_t value, bool& arrowUndoOpen, const std::function<void()>& apply);
// A typed value applied as one undo action of kind 8.
void applyValueInOwnAction(const std::function<void()>& apply);
// Each selected item that is no group: the current group's members depth first, else the
// current item.
void forEachSelectedItem(const std::function<void(ItemObject*)>& f);

class ItemPropertySubPane : public DialogPane {
public:
    explicit ItemPropertySubPane(int16_t dialogId) : DialogPane(dialogId) {}
    int32_t handleEvent(DialogEvent& event) override;
    // Shows the values for the refresh code (panes/item_pane.h); force 0 lets a pane keep
    // what it shows while the user edits it.
    virtual void refresh(int16_t code, int16_t force) {}
    virtual void commit() {}
    virtual void focus(int16_t mode) {}
    virtual void documentChanged(int32_t bits) {}

    ItemObject* shownItem = nullptr;
    uint8_t activeFlag = 0;
};

class EmptySubPane final : public ItemPropertySubPane {
public:
    EmptySubPane() : ItemPropertySubPane(kEmptySubPaneDialogId) {}
    int32_t handleEvent(DialogEvent& event) override;
};

class ItemPropertyPane : public DialogPane {
public:
    ItemPropertyPane() : DialogPane(kLayoutDialogId) {}
    int32_t handleEvent(DialogEvent& event) override;
    virtual void refresh(int16_t code, int16_t refreshFlags);
    virtual void commit();
    virtual void focus(int16_t mode);
    virtual void documentChanged(int32_t bits);

    int32_t shownItemId = 0;
    uint8_t activeFlag = 0;
    uint8_t childFlag = 0;

private:
    // The sub-pane a holder shows, null for none.
    ItemPropertySubPane* shownSubPane(int16_t holder);
};
