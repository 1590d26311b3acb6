/*
 * Shows and edits the output names and format of the current item: handleEvent receives the
 * dialog's events, and set-up, refresh and a new format choice each collect item states in
 * states_, which a StateScope writes to the dialog when it ends. Edited texts go through
 * applyOutputNameItems, which reports in changed; they are stored at once for a row chosen in the
 * popup and otherwise when commit runs. The pane item has to be set before commonSteps, which
 * reads it for the lock and the group test.
 */
#include "panes/item_export_pane.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "items/current_item.h"
#include "items/item_kinds.h"
#include "items/item_object.h"
#include "items/item_structure.h"
#include "items/module_formats.h"
#include "items/output_names.h"
#include "panes/item_pane.h"

namespace {

// The format list's rows in the dialog: a heading, then the two built-in choices.
const char* const kFixedRowTexts[kFixedFormatRows] = {"Format", "As its picture", "Program default"};
// Item hits of the text fields that take their texts: an arrow, a row chosen in the
// popup, editing ended; and the popup's redraw request.
enum : int32_t { kHitTextArrow = 2, kHitTextRowChosen = 21, kHitTextEditingEnded = 41, kHitRedrawRequest = 38 };
constexpr int32_t kOptionArgument = 1;
constexpr int32_t kRefreshCommandValue = 0x20000001;
constexpr uint8_t kSelectionGroupFlag = 1;
// Tested in the flags that registryEntryByKey returns for a format key; choosePaneFormat also puts
// it in their place when the list is disabled.
constexpr uint16_t kNoDescriptionFlag = 1;

// The item states of a set-up or refresh, applied when the step ends however it ends.
class StateScope {
public:
    // Items 1 to 6, 8 and 9 start enabled, so code inside the scope records only the exceptions.
    // The array belongs to the pane and outlives the scope, so what an earlier scope left in it is
    // overwritten here.
    explicit StateScope(int32_t (&states)[kExportOptionHolder + 1]) : states_(states) {
        for (int16_t i = kExportNameLabel; i <= kExportShared; ++i) states_[i] = kItemEnabled;
        states_[kExportFormatList] = kItemEnabled;
        states_[kExportOptionHolder] = kItemEnabled;
    }
    // Runs on early returns too, so a failed set-up still leaves the items in a defined state. A
    // hidden item is only hidden; the others are set and shown, which brings back an item that an
    // earlier pass hid.
    ~StateScope() {
        for (int16_t i = kExportNameLabel; i <= kExportOptionHolder; ++i) {
            // The constructor gives number 7 no state, so its slot must not be applied.
            if (i == 7) continue;
            if (states_[i] != kItemHidden) DlgSetItemState(i, states_[i]);
            DlgShowItem(i, states_[i] != kItemHidden);
        }
    }
    StateScope(const StateScope&) = delete;
    StateScope& operator=(const StateScope&) = delete;

private:
    int32_t (&states_)[kExportOptionHolder + 1];
};

// Deletes from the last row up: with three rows the order is 2, 1, 0, so no deletion shifts a row
// that is still to go. An empty list starts at -1 and the loop does not run.
void clearRows(int16_t list) {
    for (int32_t row = DlgListRowCount(list) - 1; row >= 0; --row) DlgListDeleteRow(list, row);
}

}  // namespace

// Either pointer may be null, and second is zeroed even when state is null. A null item gives 1,
// as does a group without kSelectionGroupFlag.
void itemExportState(const ItemObject* item, int16_t* state, int16_t* second) {
    if (second) *second = 0;
    if (!state) return;
    const bool carries = item && (item->kind == kItemTextBox || item->kind == kItemPictureBox || hasLineShape(item) ||
                                  (item->kind == kItemGroup && (item->groupFlags & kSelectionGroupFlag)));
    *state = carries ? 0 : 1;
}

ItemExportPane::ItemExportPane() : ItemPropertySubPane(kItemExportPaneDialogId), OutputNamePane(currentItem()) {
    alertDialogId = kItemExportPaneDialogId;
}

int32_t ItemExportPane::handleEvent(DialogEvent& event) {
    // The base pane sees the other events first, and a nonzero answer from it ends the handling.
    // The title event is kept from it so that describe answers for this pane; close skips it too
    // and ends in the default answer 0.
    if (event.code != kDlgEventTitle && event.code != kDlgEventClose && ItemPropertySubPane::handleEvent(event)) return 1;
    switch (event.code) {
    case kDlgEventTitle:
        return describe(event);
    case kDlgEventBeforeSetUp:
        std::fill(std::begin(builtInQuery), std::end(builtInQuery), uint8_t(0));
        return 1;
    case kDlgEventDefineItems:
        for (int16_t label : {kExportNameLabel, kExportDescriptionLabel, kExportSharedLabel})
            DlgDefineItem(label, DlgItemKind::label);
        DlgDefineItem(kExportName, DlgItemKind::text);
        DlgDefineItem(kExportDescription, DlgItemKind::text);
        DlgDefineTextChoiceItem(kExportShared);
        DlgDefineItem(kExportFormatList, DlgItemKind::list);
        DlgDefineItem(kExportOptionHolder, DlgItemKind::paneArea);
        return 1;
    case kDlgEventSetUp:
        return setUp();
    case kDlgEventItemHit:
        return itemHit(event.item, event.detail);
    default:
        return 0;
    }
}

// Returns 1, or the nonzero code of setUpOutputNamePane; in that case the text limits and
// commonSteps are skipped.
int32_t ItemExportPane::setUp() {
    StateScope states(states_);
    setPaneItem(currentItem());
    clearRows(kExportFormatList);
    for (const char* text : kFixedRowTexts) {
        int32_t at = -1;
        if (DlgListAddRow(kExportFormatList, -3, &at)) DlgListSetRowText(kExportFormatList, at, text);
    }
    int16_t exportState = 0, second = 0;
    itemExportState(paneItem(), &exportState, &second);
    int32_t mode = 0;
    // exportState goes in by address, so commonSteps works with whatever value this call leaves
    // there.
    if (const int32_t failed =
            setUpOutputNamePane(kExportFormatList, kExportShared, kExportOptionHolder, kOptionArgument, &exportState, &mode))
        return failed;
    DlgSetTextLimit(kExportDescription, int16_t(kOutputDescriptionLimit));
    DlgSetTextLimit(kExportName, int16_t(kOutputFileNameLimit));
    DlgSetTextLimit(kExportShared, int16_t(kOutputFolderLimit));
    commonSteps(exportState);
    return 1;
}

// Only the low byte of force counts: 0x0100 is ignored just like 0, while 1 goes through.
void ItemExportPane::refresh(int16_t code, int16_t force) {
    if (code != kRefreshCurrentItem || !(force & 0xFF)) return;
    StateScope states(states_);
    ItemObject* item = currentItem();
    shownItem = item;
    setPaneItem(item);
    int16_t exportState = 0, second = 0;
    itemExportState(item, &exportState, &second);
    // An item without a record empties the texts and the list here. A later refresh for an item
    // with a record then finds no rows and refills them from the registry; rows that are already
    // there are kept for rebuildFormatList.
    if (exportState == 1) {
        for (int16_t text : {kExportDescription, kExportName, kExportShared}) DlgSetItemText(text, "");
        clearRows(kExportFormatList);
    } else if (DlgListRowCount(kExportFormatList) == 0) {
        for (ModuleFormatEntry& entry : moduleFormatRegistry()) {
            int32_t at = -1;
            if (!DlgListAddRow(kExportFormatList, -3, &at)) break;
            // strnlen stops at the array's size, so a name that fills displayName without a
            // terminating zero is taken whole and not read past.
            DlgListSetRowText(kExportFormatList, at, std::string(entry.displayName, strnlen(entry.displayName, sizeof entry.displayName)));
            entry.listRow = at;
        }
        // The refill adds registry rows only, none of the fixed ones from setUp, so the count has
        // to be zero to agree with the listRow values just stored.
        builtInRows = 0;
    }
    int32_t mode = 0;
    // Texts applied and waiting for the commit survive a refresh of the same items; those
    // of items no longer shown are dropped, and nothing is left to store.
    if (updateOutputNamePane(kExportOptionHolder, kRefreshCommandValue, exportState, &mode, true, changed != 0))
        changed = 0;
    rebuildFormatList(kExportFormatList, kExportOptionHolder, kOptionArgument, false);
    commonSteps(exportState);
    if (item) {
        clearRows(kExportShared);
        fillUsedFolderNames(folderListStale(), kExportShared);
    }
}

// Needs an open StateScope, because choosePaneFormat only records states. The list starts as
// disabled and the holder as hidden, and both can be changed through the pointers passed on.
void ItemExportPane::commonSteps(int16_t exportState) {
    locked = paneItem() && paneItem()->editLock.locked() ? 1 : 0;
    uint32_t key = recordModule();
    int32_t listState = kItemDisabled, holderState = kItemHidden;
    const int32_t mode = recordChoice();
    choosePaneFormat(mode, &key, true, paneItem(), exportState, kExportFormatList, kExportOptionHolder, &listState,
                     &holderState);
    // choosePaneFormat gets key by address, so the record takes the key as it stands after that
    // call, not as it was read above.
    setRecordChoice(mode, key);
    showOutputNames(kExportDescription, kExportName, kExportShared, exportState);
}

// The inherited step runs first because the module key, list state and holder state read below are
// its results.
void ItemExportPane::choosePaneFormat(int32_t mode, uint32_t* moduleId, bool select, ItemObject* item,
                                      int16_t exportState, int16_t list, int16_t holder, int32_t* listState,
                                      int32_t* holderState) {
    OutputNamePane::choosePaneFormat(mode, moduleId, select, item, exportState, list, holder, listState, holderState);
    uint16_t flags = registryEntryByKey(*moduleId);
    // A disabled list takes the description with it: flags of 0 become 1 here, so the field and
    // its label are disabled even for a format that accepts a description.
    if (*listState == kItemDisabled) flags = kNoDescriptionFlag;
    states_[kExportFormatList] = *listState;
    states_[kExportDescription] = states_[kExportDescriptionLabel] = (flags & kNoDescriptionFlag) ? kItemDisabled : kItemEnabled;
    // A flagged group's members keep their own names; so do several items that a module
    // names, since one file name cannot serve them all in one folder.
    const bool group = item && item->kind == kItemGroup && (item->groupFlags & kSelectionGroupFlag);
    // With two items selected the name is disabled even while the list is enabled; the shared text
    // below has no such limit and follows the list alone.
    const bool nameFixed = group || selection().size() > 1;
    states_[kExportName] = states_[kExportNameLabel] = nameFixed ? kItemDisabled : *listState;
    states_[kExportShared] = states_[kExportSharedLabel] = *listState;
    states_[kExportOptionHolder] = *holderState;
}

void ItemExportPane::chosenRowAndFolder(int32_t* row, std::string* folder) {
    // The first selected row counts; with none selected the answer is -1.
    const std::vector<int32_t> rows = DlgListSelectedRows(kExportFormatList);
    *row = rows.empty() ? -1 : rows.front();
    *folder = DlgGetItemText(kExportShared);
}

// While itemHit applies texts busy is set, and a commit arriving then stores nothing and leaves
// changed alone.
void ItemExportPane::commit() {
    if (busy || !changed) return;
    storeExportRecord();
    changed = 0;
}

// Does not clear changed; commit and the popup branch of itemHit do that themselves after storing.
void ItemExportPane::storeExportRecord() { storeOutputNames(); }

int32_t ItemExportPane::itemHit(int16_t item, int32_t detail) {
    if (item == kExportShared && detail == kHitRedrawRequest) {
        // The items draw themselves from their values: a redraw has nothing to apply, and
        // the texts it would touch are not taken while it runs.
        return 1;
    }
    if ((item == kExportName || item == kExportDescription || item == kExportShared) &&
        (detail == kHitTextArrow || detail == kHitTextRowChosen || detail == kHitTextEditingEnded)) {
        // A hit that arrives while texts are being applied is answered without applying them
        // again, so this step cannot re-enter itself.
        if (busy) return 1;
        busy = 1;
        const int32_t result = applyOutputNameItems(kExportDescription, kExportName, kExportShared, 2, &changed);
        busy = 0;
        // A row chosen in the popup is stored at once. The arrow and the end of editing leave
        // changed as the call above set it, for commit to act on.
        if (detail == kHitTextRowChosen) {
            storeExportRecord();
            changed = 0;
        }
        return result;
    }
    if (item == kExportFormatList && detail == kHitRowChosen) {
        // Read before formatRowChosen, which can change the record's module. Going from flag 1 to
        // 0 brings the description back from the record, 0 to 0 leaves the field as it is, and a
        // change to 1 blanks the field.
        const uint16_t before = registryEntryByKey(recordModule());
        formatRowChosen(kExportFormatList, currentItem());
        const uint16_t after = registryEntryByKey(recordModule());
        if (after & kNoDescriptionFlag) {
            DlgSetItemText(kExportDescription, "");
        } else if (before & kNoDescriptionFlag) {
            OutputNames names;
            if (readOutputNames(record(), &names)) DlgSetItemText(kExportDescription, names.description);
        }
        {
            // The inner block ends the scope, and so applies the states, before the record is
            // stored. Unlike in commonSteps, select is false and a change to key is not written
            // back.
            StateScope states(states_);
            uint32_t key = recordModule();
            int32_t listState = kItemDisabled, holderState = kItemHidden;
            int16_t exportState = 0, second = 0;
            itemExportState(paneItem(), &exportState, &second);
            choosePaneFormat(recordChoice(), &key, false, paneItem(), exportState, kExportFormatList, kExportOptionHolder,
                             &listState, &holderState);
        }
        storeExportRecord();
        return 1;
    }
    return 0;
}
