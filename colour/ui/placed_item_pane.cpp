/*
 * Runs a dialog pane that edits a placed item's list value, name, path and mode, turning dialog
 * events into calls on the ItemPaneServices object. The title event takes the resource context and
 * the before-set-up event makes the popup menu; set-up then fills the controls and works out which
 * are enabled, disabled or hidden. state_ carries the list value, its flags and the refreshed mark
 * between events, and OK hands it to the PaneStateView. Add-on modules can supply a new list value
 * through refreshLink, which depends on what setUp stored.
 */
#include "colour/ui/placed_item_pane.h"

#include "colour/ui/colour_dialog_support.h"
#include "items/item_object.h"
#include "items/item_structure.h"
#include "items/prototype_items.h"
#include "modules/hook_bus.h"
#include "resources/ui/dialog_state_maps.h"
#include "toolbox/api_error.h"
#include "toolbox/object_refs.h"
#include "toolbox/ui/popup_menus.h"
#include "toolbox/resources.h"

namespace {

// The list flags of the pane state's flag word, and the two that a new list value sets.
constexpr uint16_t kListFlagMask = 0x000F;
constexpr uint16_t kListValueChosen = 0x0003;
constexpr uint16_t kListValueDerived = 0x000C;

// Sets the low two flag bits and clears the next two, leaving the rest: 0x001C becomes 0x0013.
void markListValueChosen(PlacedPaneState& state) {
    state.flags = uint16_t((state.flags | kListValueChosen) & ~kListValueDerived);
}

constexpr uint32_t kRegistryFixedName = 0x1;
constexpr int16_t kHiddenItems[] = {15, 14};

}  // namespace

// ---------------------------------------------------------------------------------------
// The pane.

PlacedItemPane::PlacedItemPane(ItemObject* editedItem, int32_t baseValue, std::string title,
                               ItemPaneServices& services, PaneStateView* view)
    : DialogPane(0), editedItem_(editedItem), baseValue_(baseValue), title_(std::move(title)), services_(services),
      view_(view) {}

// Covers a pane destroyed without a close event; close empties both members, so nothing is
// released twice.
PlacedItemPane::~PlacedItemPane() {
    if (popupMenu_) MenuDispose(popupMenu_);
    if (resourceContext_) ResourceContextRelease(resourceContext_);
}

ItemObject* PlacedItemPane::item() const { return resolvePrototypeItem(editedItem_); }

// The Dlg calls work on the current dialog, so this pane's dialog is made current for the reads
// and the earlier one is put back. number is zeroed first, so a read that stores nothing leaves 0.
void PlacedItemPane::readValues(int32_t& listValue, Fixed& number) const {
    DialogRecord* previous = DlgSetCurrent(dialog());
    listValue = DlgGetItemInt(kPlacedListItem);
    number = 0;
    DlgGetItemFixed(kPlacedValueItem, &number);
    DlgRestoreCurrent(previous);
}

void PlacedItemPane::notifyView() {
    if (view_) view_->paneStateChanged(state_);
}

int32_t PlacedItemPane::handleEvent(DialogEvent& event) {
    switch (event.code) {
    case kDlgEventTitle:
        // A repeated title event keeps the context already held.
        if (!resourceContext_) ResourceContextGet(0, 0, &resourceContext_);
        event.value = kPlacedItemTitleString;
        event.result = 1;
        return 0;
    case kDlgEventBeforeSetUp:
        if (!popupMenu_) {
            popupMenu_ = MenuNew();
            MenuAppendStringId(popupMenu_, kPlacedItemMenuString);
        }
        // Without a view to receive the state the event is answered with 2 and a nonzero return.
        // The menu just made is still owned and goes at close or in the destructor.
        if (!view_) {
            event.result = 2;
            return 1;
        }
        event.result = 1;
        return 0;
    case kDlgEventDefineItems:
        for (int16_t label : {4, 6, 9, 11, 15}) DlgDefineItem(label, DlgItemKind::label);
        DlgDefineItem(17, DlgItemKind::button);
        DlgDefineItem(kPlacedGroupItem, DlgItemKind::popup);
        defineDialogControl(kPlacedListItem, 6, 0x80000000);
        DlgDefineItem(8, DlgItemKind::checkBox);
        DlgDefineItem(kPlacedNameItem, DlgItemKind::text);
        DlgDefineItem(kPlacedPathItem, DlgItemKind::text);
        DlgDefineItem(kPlacedModeItem, DlgItemKind::popup);
        DlgDefineNumericItem(kPlacedValueItem, kFixedMin, kFixedMax, 1000);
        DlgDefineItem(14, DlgItemKind::label);
        event.result = 1;
        return 0;
    case kPaneEventHelp: event.value = kPlacedItemHelpId; return 0;
    case kDlgEventSetUp:
    case kPaneEventResetUp:
    case kPaneEventFollowUp:
        event.result = setUp(event.code, int32_t(event.detail));
        // setUp must run first, because refreshLink tests the setUpValue_ it stores. The other two
        // set-up events leave the link for a later refresh event or OK.
        if (event.code == kPaneEventResetUp) refreshLink();
        return 0;
    case kPaneEventStateChanged:
        if (event.item == kPlacedListItem && event.detail == kHitRowChosen) {
            event.result = services_.updateList(kPlacedListItem, item());
            markListValueChosen(state_);
        }
        return 0;
    case kDlgEventItemHit:
        if (event.item == kPlacedListItem && event.detail == kHitRowChosen) {
            const int32_t old = state_.listValue;
            event.result = services_.updateList(kPlacedListItem, item());
            // Stays 0 when no row is selected, and the registry is then asked about value 0.
            int64_t chosen = 0;
            const auto rows = DlgListSelectedRows(kPlacedListItem);
            if (!rows.empty()) DlgListGetRowData(kPlacedListItem, rows.front(), &chosen);
            // A value with a fixed name shows the fixed text. Going from such a value to an
            // ordinary one brings back the state's text; between two ordinary values the name
            // field is left alone.
            if (services_.registryValue(int32_t(chosen)) & kRegistryFixedName)
                DlgSetItemText(kPlacedNameItem, services_.fixedText());
            else if (services_.registryValue(old) & kRegistryFixedName)
                DlgSetItemText(kPlacedNameItem, services_.stateText());
        } else if (event.item == kPlacedGroupItem && event.detail == kHitClick) {
            const bool applies = services_.groupChangeApplies(editedItem_);
            if (applies) {
                // The reset is delivered through the dialog before groupChanged is called, so the
                // services hear of the change last.
                DialogEvent again;
                again.code = kPaneEventResetUp;
                if (dialog()) dialog()->deliver(again, this);
                services_.groupChanged(editedItem_);
            }
            event.result = applies ? 1 : 0;
        } else {
            event.result = 0;
        }
        return 0;
    case kPaneEventRefreshLink:
        refreshLink();
        event.result = 1;
        return 0;
    case kDlgEventOk:
        // A link not yet refreshed gets its last chance here, ahead of notifyView, so the view
        // receives the new list value. A mark left over from an item that is no longer placed is
        // dropped.
        if (setUpValue_ == 0) {
            if (!state_.refreshed)
                refreshLink();
            else if (!isPlacedItem(item()))
                state_.refreshed = 0;
        }
        notifyView();
        event.result = 1;
        return 0;
    case kPaneEventAcceptedLate:
        // Unlike OK, this clears a stale mark but asks no module.
        if (state_.refreshed && !isPlacedItem(item())) state_.refreshed = 0;
        event.result = 1;
        return 0;
    case kDlgEventCheckOk: {
        event.result = services_.validate(setUpValue_, 0);
        return 0;
    }
    case kDlgEventClose:
        if (resourceContext_) ResourceContextRelease(resourceContext_);
        // Emptied so that the destructor skips it and a later title event takes a new context; the
        // menu below is zeroed for the same reason.
        resourceContext_ = Handle();
        if (popupMenu_) MenuDispose(popupMenu_);
        popupMenu_ = 0;
        return 0;
    default: event.result = 0; return 0;
    }
}

// The return value becomes event.result: 1 when done, or fillFromItem's answer when that is not 1,
// and then memberByte, state_ and setUpValue_ are not written. The first set-up reads the item;
// reset and follow-up take the flags from the services and the set-up value from the event's
// detail.
int32_t PlacedItemPane::setUp(uint32_t code, int32_t data) {
    DialogRecord* target = dialog();
    IntMap states(true, &target);
    // Broad defaults: refreshStates overwrites several of them, so it has to run after these
    // lines.
    insertIdRange(states, 4, 10, IntMap::kEnabled);
    insertIdRange(states, 11, 13, IntMap::kEnabled);
    states.valueRef(17) = IntMap::kEnabled;
    // The group popup follows the lock that governs the item's edits: a constrained
    // member's is its group's.
    ItemObject* edited = item();
    const ItemObject* holder = edited && isMemberOfConstrainedGroup(edited) ? parentOfItem(edited) : edited;
    const ItemLock* lock = holder ? &holder->editLock : nullptr;
    services_.bindMemberList(kPlacedGroupItem, lock, -1);
    uint16_t flags = 0;
    int16_t setUpValue = 0;
    if (code == kDlgEventSetUp) {
        for (int16_t hidden : kHiddenItems) states.valueRef(hidden) = kItemHidden;
        const int32_t filled = services_.fillFromItem(item(), flags, setUpValue);
        if (filled != 1) return filled;
        DlgSetTextLimit(kPlacedNameItem, 63);
        DlgSetTextLimit(kPlacedPathItem, 27);
        DlgSetTextLimit(kPlacedValueItem, 31);
    } else {
        flags = services_.listFlags(kPlacedModeItem, code, data);
        setUpValue = int16_t(data);
    }
    // A null item has no lock and counts as unlocked.
    memberByte = lock && lock->locked() ? 1 : 0;
    refreshStates(flags, states);
    // Replaces only the low four bits: 0x0035 with flags 0x0102 gives 0x0032.
    state_.flags = uint16_t((state_.flags & ~kListFlagMask) | (flags & kListFlagMask));
    services_.validate(setUpValue, 8);
    setUpValue_ = setUpValue;
    return 1;
}

// Starts from disabled for the main controls and hidden for the mode popup, and lets listStates
// decide otherwise. The list value goes through a local and is written back, so the tests below
// use what listStates left in it.
void PlacedItemPane::refreshStates(uint16_t flags, IntMap& states) {
    int32_t s = kItemDisabled, s2 = kItemHidden;
    int32_t listValue = state_.listValue;
    services_.listStates(flags, listValue, item(), s, s2);
    state_.listValue = listValue;
    for (int32_t id : {6, 7, 17, 9, 10}) states.valueRef(id) = s;
    states.valueRef(8) = kItemHidden;
    // Items 11 and 12 get only enabled or disabled, not s itself: a fixed name disables them even
    // when the other controls are enabled.
    const bool fixedName = s == kItemDisabled || (services_.registryValue(listValue) & kRegistryFixedName);
    for (int32_t id : {12, 11}) states.valueRef(id) = fixedName ? kItemDisabled : kItemEnabled;
    // A flagged group keeps its name and path; so does a member of a constrained group
    // edited together with others. The default group is read through the holder.
    const ItemObject* edited = editedItem_;
    if (edited && isPrototypeItem(prototypeItems(), edited)) edited = &prototypeItems().group;
    // For a member of a constrained group the second test needs more than one item: with a count
    // of 1 it does not lock, with 2 it does.
    const bool groupLocked = (edited && edited->kind == kItemGroup && (edited->groupFlags & 1)) ||
                             (editedItem_ && isInConstrainedGroup(editedItem_) && count > 1);
    for (int32_t id : {4, 5}) states.valueRef(id) = groupLocked ? kItemDisabled : s;
    states.valueRef(kPlacedModeItem) = s2;
}

// Asks the add-on modules for the placed item's list value, at most once until refreshed is
// cleared, and only for a set-up value of 0. With no handler registered it returns before setting
// refreshed, so a later event tries again.
void PlacedItemPane::refreshLink() {
    if (setUpValue_ != 0 || state_.refreshed) return;
    ItemObject* subject = item();
    if (!isPlacedItem(subject) || countHookHandlers(kMessageRefreshPlacedLink) <= 0) return;
    PlacedLinkRefreshBlock block;
    block.item = subject ? ObjectRefOf(subject) : 0;
    callHookHandlers(kHookAllModules, kMessageRefreshPlacedLink, &block, 0, nullptr);
    // The answer becomes the list value even when the registry has no row for it; in that case
    // only the selection in the list stays as it was.
    state_.listValue = block.answer;
    markListValueChosen(state_);
    state_.refreshed = 1;
    DialogRecord* previous = DlgSetCurrent(dialog());
    const int32_t row = services_.registryRow(block.answer);
    if (row >= 0) DlgListSelectRow(kPlacedListItem, row);
    DlgRestoreCurrent(previous);
}
