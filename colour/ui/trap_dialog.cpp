/*
 * Fills a list with a colour's traps against other colours and writes popup choices straight into
 * the table's trap store. handleEvent drives it: set-up fills the list, a selection folds the
 * chosen rows into the popups, and a popup choice writes records, rebuilds the affected rows and
 * folds again. rows_ runs parallel to the list and keeps the record ids that the writes use, so a
 * row must be rebuilt after its records change. The accepted flag and the shown amounts travel
 * through the shared dialog state, which openTrapDialog reads after the modal run to keep the
 * edits or put the saved store back. setTrapSpecification changes the same store without the
 * dialog.
 */
#include "colour/ui/trap_dialog.h"

#include <cstring>
#include <memory>
#include <string>

#include "colour/ui/colour_dialog_routines.h"
#include "colour/ui/colour_dialog_state.h"
#include "colour/ui/colour_dialog_support.h"
#include "colour/colour_list.h"
#include "colour/ui/colour_popup_lists.h"
#include "colour/colour_table_queries.h"
#include "colour/colour_value_text.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "resources/ui/dialog_frames.h"
#include "resources/listener_registry.h"
#include "toolbox/interface_texts.h"
#include "toolbox/ui/popup_menus.h"
#include "toolbox/resources.h"

namespace {

constexpr int32_t kTrapTextBytes = 64;
constexpr uint32_t kStyledTextFlag = 0x1000000;
constexpr int16_t kErrorMissingColour = 8;
constexpr int16_t kErrorNotVariantColour = 10;

// The top bit alone marks a general variant, so 0x8000 to 0xFFFF all count as general and anything
// lower is a specific variant's colour id.
bool isGeneral(uint16_t variant) { return (variant & 0x8000) != 0; }
bool isAmount(int32_t v) { return v >= -kTrapAmountLimit && v <= kTrapAmountLimit; }

// Gives a copy of the whole record: a change takes effect only once it goes through
// storeSharedState, so callers read, change one field and store without holding the copy across
// other updates.
ColourListDialogState sharedState() { return colourListDialogState(); }
// Without a state handle the record is silently dropped.
void storeSharedState(const ColourListDialogState& s) {
    if (Handle h = colourListDialogStateHandle()) writeRecord(s, *h, false);
}

// The record with the id, or a default one (default value, dependent) when there is none.
TrapRecord recordOf(ColourTable* table, int32_t id) {
    // The zeroed word10 is what makes the default record dependent; word6 holds the value and
    // word10 the flags.
    TrapRecord r{};
    r.word6 = kTrapDefault;
    if (id) readTrapRecord(table, id, &r);
    return r;
}

// Id 0 gives 0, because the default record has no flags set.
int32_t independentBit(ColourTable* table, int32_t id) { return recordOf(table, id).word10 & kTrapIndependent; }

HMENU textCell(const std::string& text) {
    HMENU cell = MenuNew();
    MenuAppendItem(cell, text);
    return cell;
}

std::string trapText(ColourTable* table, int16_t objectColour, int16_t backgroundColour) {
    // The extra zeroed byte leaves room for a terminator after kTrapTextBytes bytes of text.
    char text[kTrapTextBytes + 1] = {};
    trapValueText(table, objectColour, backgroundColour, int16_t(kGeneralTrapVariant), kTrapTextBytes, text);
    return text;
}

std::string listEntry(int16_t list, int16_t entry) {
    // Zeroed first, so the result is an empty string if the load writes nothing.
    char text[256] = {};
    LoadIndexedCString(text, list, entry);
    return text;
}

// The popup entry that shows a value; -1 for none.
int32_t entryOfValue(int32_t v) {
    // The named values are matched before the amount range. 0 lies within that range, yet it shows
    // as knockout and not as a custom amount. kTrapNoRowSeen and kTrapRowsDiffer must stay outside
    // the amount range so that they end at -1, which leaves the popup without an entry.
    switch (v) {
    case kTrapDefault: return kTrapEntryDefault;
    case kTrapOverprint:
    case kTrapOverprintShown: return kTrapEntryOverprint;
    case kTrapKnockout:
    case 0: return kTrapEntryKnockout;
    case kTrapAutoAmount: return kTrapEntryAutoAmount;
    case kTrapAutoAmountReversed: return kTrapEntryAutoAmountReversed;
    default: return isAmount(v) ? kTrapEntryCustom : -1;
    }
}

// Folds one row's value into a running one that starts at "none yet".
void fold(int32_t& running, int32_t value, int32_t none, int32_t mixed) {
    // Rows of 5 and 5 leave 5; a following 7 turns the running value into mixed, and it stays
    // mixed because no row's value equals that marker. Both markers must therefore be values a row
    // can't have.
    if (running == none)
        running = value;
    else if (running != value)
        running = mixed;
}

// Both are negative so they can't collide with a row's flag bit, and a single test for below zero
// covers them when the popup is set.
constexpr int32_t kRelationNone = -2, kRelationMixed = -1;

// The rows are added without content; only their positions matter here, since the entry numbers
// are row indexes.
void definePopup(int16_t popup, int32_t entries) {
    DlgDefineItem(popup, DlgItemKind::popup);
    for (int32_t i = 0; i < entries; ++i) DlgListAddRow(popup, kDlgRowEnd, nullptr);
}

}  // namespace

TrapDialog::TrapDialog(ColourTable* table, int16_t currentColour)
    : DialogPane(kTrapDialog), table_(table), current_(currentColour) {}

// A current colour that is not in the list, or a table without a list, counts as unlocked.
bool TrapDialog::colourLocked() const {
    ColourListExchange* list = colourListOf(table_);
    ColourResource* entry = list ? list->colourById(current_) : nullptr;
    return entry && !registryPermits(entry->registry(), kRegistryModeChange);
}

int32_t TrapDialog::handleEvent(DialogEvent& event) {
    followKeptFrame(event, dialog(), kTrapDialog);
    switch (event.code) {
    case kDlgEventDefineItems:
        DlgDefineItem(1, DlgItemKind::button);
        DlgDefineItem(2, DlgItemKind::button);
        DlgDefineItem(kTrapListItem, DlgItemKind::list);
        // Several rows may be selected at once, which is why showTrapSelection folds values and
        // the apply methods loop over the selection.
        DlgListSetMultiple(kTrapListItem, true);
        DlgListSetColumnCount(kTrapListItem, 4);
        for (int16_t group : {kTrapGroupItem, kReverseTrapGroupItem, kRelationshipGroupItem})
            DlgDefineItem(group, DlgItemKind::label);
        // Entries run from 0 to kTrapEntryCustom (5), so six rows are needed.
        definePopup(kTrapPopup, kTrapEntryCustom + 1);
        definePopup(kReverseTrapPopup, kTrapEntryCustom + 1);
        definePopup(kRelationshipPopup, 2);
        return 1;
    case kDlgEventTitle: return 1;
    case kDlgEventBeforeSetUp: {
        ColourListDialogState s = sharedState();
        // Cleared before the dialog is set up, so that only the OK event can leave it at 1; any
        // other way out makes openTrapDialog restore the store.
        s.accepted = 0;
        storeSharedState(s);
        return 1;
    }
    case kDlgEventSetUp: {
        // Must precede showTrapSelection, which reads the rows_ built here.
        fillTrapList(kTrapListItem);
        std::string prompt = listEntry(kTrapTextsList, kTrapPromptEntry);
        ColourListExchange* list = colourListOf(table_);
        ColourResource* entry = list ? list->colourById(current_) : nullptr;
        std::string name = entry ? entry->name() : std::string();
        // The name is cut to 64 bytes before it goes into the prompt.
        if (name.size() > size_t(kTrapTextBytes)) name.resize(size_t(kTrapTextBytes));
        // Only the first ^1 is replaced, and a prompt without the marker is kept as it is.
        if (const size_t at = prompt.find("^1"); at != std::string::npos) prompt.replace(at, 2, name);
        prompt_ = prompt;
        showTrapSelection(-1);
        // Comes after showTrapSelection because that call sets the state of the same three groups
        // and would overwrite this one.
        if (sharedState().readOnly) {
            DlgSetItemState(1, kItemDisabled);
            for (int16_t group : {kTrapGroupItem, kRelationshipGroupItem, kReverseTrapGroupItem})
                DlgSetItemState(group, kItemDisabled);
        }
        return 1;
    }
    case kDlgEventOk: {
        ColourListDialogState s = sharedState();
        s.accepted = 1;
        storeSharedState(s);
        return 1;
    }
    case 1:
    case kDlgEventItemHit: {
        if (event.item == kTrapListItem) {
            // For a locked colour the hit is answered as handled, but neither the popups nor the
            // relationship change.
            if (colourLocked()) return 1;
            if (event.detail == kHitRowChosen) showTrapSelection(-1);
            if (event.detail == kHitRowDoubleClick) toggleRelationship(int32_t(event.value));
            return 1;
        }
        // Event code 1 is served for the list only; the popups react to an item hit that chose a
        // row.
        if (event.code != kDlgEventItemHit || event.detail != kHitRowChosen) return 0;
        // A hit may carry the number of the popup or of its group; both lead to the same choice.
        if (event.item == kTrapPopup || event.item == kTrapGroupItem) applyTrapChoice(kTrapGroupItem);
        else if (event.item == kReverseTrapPopup || event.item == kReverseTrapGroupItem)
            applyTrapChoice(kReverseTrapGroupItem);
        else if (event.item == kRelationshipPopup || event.item == kRelationshipGroupItem)
            applyRelationshipChoice();
        else
            return 0;
        return 1;
    }
    default: return 0;
    }
}

// Reuses the rows already in the list, adds those it lacks and deletes the surplus from the end.
// With five rows present and three needed, rows 4 and 3 go. The current colour and colours that
// are not trappable get no row, so a row index is not a colour's position in the table.
void TrapDialog::fillTrapList(int16_t list) {
    registerColourCellDrawer();
    int32_t row = 0;
    if (DlgListRowCount(list) == 0) DlgListAddRow(list, kDlgRowEnd, nullptr);
    setTrapListRow(list, row++, kTrapFirstRowColour);
    // An id with the top bit set ends the walk.
    for (int16_t id = firstColourId(table_, 0); !(id & 0x8000); id = nextColourId(table_, 0, id)) {
        if (id == current_ || !colourHasProperty(table_, id, kColourTrappable)) continue;
        if (row >= DlgListRowCount(list)) DlgListAddRow(list, kDlgRowEnd, nullptr);
        setTrapListRow(list, row++, id);
    }
    while (DlgListRowCount(list) > row) DlgListDeleteRow(list, DlgListRowCount(list) - 1);
    // Keeps rows_ exactly as long as the list, dropping the data of deleted rows.
    rows_.resize(size_t(row));
}

// Rebuilds one row from the table: its four cells, its row data and its rows_ entry. It looks the
// record ids up again, so calling it after a write is what brings new ids into rows_.
void TrapDialog::setTrapListRow(int16_t list, int32_t row, int16_t backgroundId) {
    const bool first = backgroundId == kTrapFirstRowColour;
    HMENU colour = 0;
    if (backgroundId & 0x8000) {
        const std::string name = listEntry(kTrapTextsList, kTrapFirstRowEntry);
        makeColourPopupCell(table_, backgroundId, 1, name.c_str(), &colour);
    } else {
        makeColourPopupCell(table_, backgroundId, 0, nullptr, &colour);
    }
    DlgListSetCell(list, row, kTrapColourColumn, colour);

    TrapListRow data;
    data.backgroundId = backgroundId;
    data.firstRow = first ? 1 : 0;
    data.trapRecord = findTrapRecord(table_, current_, backgroundId, int16_t(kGeneralTrapVariant));
    data.reverseRecord = first ? 0 : findTrapRecord(table_, backgroundId, current_, int16_t(kGeneralTrapVariant));
    // The record of the current colour on the background decides the flag; the reverse record is
    // asked only when that one is missing, and a pair with neither is dependent. showTrapSelection
    // follows the same order, so cell and popup agree.
    if (!first)
        data.independent = uint8_t(data.trapRecord     ? independentBit(table_, data.trapRecord)
                                   : data.reverseRecord ? independentBit(table_, data.reverseRecord)
                                                        : 0);

    DlgListSetCell(list, row, kTrapValueColumn, textCell(trapText(table_, current_, backgroundId)));
    HMENU relation = MenuNew();
    if (!first) {
        const int32_t item =
            MenuAppendStringId(relation, data.independent ? kTextTrapIndependent : kTextTrapDependent);
        MenuSetItemStyle(relation, item, kStyledTextFlag);
    }
    DlgListSetCell(list, row, kTrapRelationshipColumn, relation);
    DlgListSetCell(list, row, kReverseTrapColumn,
                   first ? MenuNew() : textCell(trapText(table_, backgroundId, current_)));
    DlgListSetRowData(list, row, backgroundId);
    // While the list is being filled, rows arrive one past the end of rows_, which grows to take
    // them.
    if (rows_.size() <= size_t(row)) rows_.resize(size_t(row) + 1);
    rows_[size_t(row)] = data;
}

void TrapDialog::showTrapSelection(int32_t row) {
    // -1 stands for the whole selection; any other number is looked at alone, selected or not.
    const std::vector<int32_t> walked = row == -1 ? DlgListSelectedRows(kTrapListItem) : std::vector<int32_t>{row};
    int32_t trap = kTrapNoRowSeen, reverse = kTrapNoRowSeen, relation = kRelationNone;
    bool other = false;
    for (int32_t r : walked) {
        if (r < 0 || size_t(r) >= rows_.size()) continue;
        const TrapListRow& data = rows_[size_t(r)];
        // The first row adds nothing to the folded values and does not enable the relationship or
        // reverse groups, but as part of walked it still enables the trap group.
        if (data.firstRow) continue;
        other = true;
        fold(trap, recordOf(table_, data.trapRecord).word6, kTrapNoRowSeen, kTrapRowsDiffer);
        fold(reverse, recordOf(table_, data.reverseRecord).word6, kTrapNoRowSeen, kTrapRowsDiffer);
        const int32_t bit = data.trapRecord     ? independentBit(table_, data.trapRecord)
                            : data.reverseRecord ? independentBit(table_, data.reverseRecord)
                                                 : 0;
        fold(relation, bit, kRelationNone, kRelationMixed);
        // Once all three are mixed no further row can change them, so the walk may stop.
        if (trap == kTrapRowsDiffer && reverse == kTrapRowsDiffer && relation == kRelationMixed) break;
    }
    const auto stateOf = [](bool on) { return on ? kItemEnabled : kItemDisabled; };
    DlgSetItemState(kTrapGroupItem, stateOf(!walked.empty()));
    DlgSetItemState(kRelationshipGroupItem, stateOf(other));
    DlgSetItemState(kReverseTrapGroupItem, stateOf(other));
    DlgListSelectRow(kTrapPopup, entryOfValue(trap));
    DlgListSelectRow(kReverseTrapPopup, entryOfValue(reverse));
    ColourListDialogState s = sharedState();
    // applyTrapChoice offers this amount as the starting value when the custom entry is picked.
    // Mixed rows or an empty selection store kTrapNoAmount, and the question then starts at 0.
    s.trapAmount = isAmount(trap) ? trap : kTrapNoAmount;
    s.reverseTrapAmount = isAmount(reverse) ? reverse : kTrapNoAmount;
    storeSharedState(s);
    // The folded flag bit is used directly as the entry number, so it has to agree with
    // applyRelationshipChoice, where entry 1 means independent.
    DlgListSelectRow(kRelationshipPopup, relation < 0 ? -1 : relation);
}

// Replaces the whole record, flags included, when an id is given, and adds a new one for id 0. The
// variant is always the general one, matching the lookups in setTrapListRow.
void TrapDialog::writeDirection(int16_t objectColour, int16_t backgroundColour, int32_t id, int32_t value,
                                int32_t flags) {
    const TrapSpecification requested = makeTrapRecord(objectColour, backgroundColour, kGeneralTrapVariant, value, flags);
    if (id)
        writeTrapRecord(table_, id, &requested);
    else
        addTrapRecord(table_, &requested);
}

// Works out the value once, before the loop, so a custom amount is asked for a single time and
// then applied to every selected row.
void TrapDialog::applyTrapChoice(int16_t group) {
    const bool reverseGroup = group == kReverseTrapGroupItem;
    int32_t value = 0;
    switch (DlgGetItemValue(reverseGroup ? kReverseTrapPopup : kTrapPopup)) {
    case kTrapEntryDefault: value = kTrapDefault; break;
    case kTrapEntryOverprint: value = kTrapOverprint; break;
    case kTrapEntryKnockout: value = kTrapKnockout; break;
    case kTrapEntryAutoAmount: value = kTrapAutoAmount; break;
    case kTrapEntryAutoAmountReversed: value = kTrapAutoAmountReversed; break;
    case kTrapEntryCustom: {
        const ColourListDialogState s = sharedState();
        const int32_t shown = reverseGroup ? s.reverseTrapAmount : s.trapAmount;
        value = askTrapAmount(shown == kTrapNoAmount ? 0 : shown);
        // Leaves before the first write, so cancelling the question changes no record.
        if (value == kTrapAmountCancelled) return;
        break;
    }
    // No entry chosen: nothing to apply.
    default: return;
    }
    for (int32_t r : DlgListSelectedRows(kTrapListItem)) {
        if (r < 0 || size_t(r) >= rows_.size()) continue;
        const TrapListRow data = rows_[size_t(r)];
        // The first row has no reverse direction.
        if (reverseGroup && data.firstRow) continue;
        const int32_t flags = data.independent ? kTrapIndependent : 0;
        const int16_t bg = data.backgroundId;
        if (!reverseGroup) {
            writeDirection(current_, bg, data.trapRecord, value, flags);
            // A dependent pair is kept in step: choosing a custom 30 writes 30 for this direction
            // and negateTrapAmount(30) for the other. An independent pair gets only the chosen
            // direction, and the first row has no other direction to write.
            if (!data.independent && !data.firstRow)
                writeDirection(bg, current_, data.reverseRecord, negateTrapAmount(value), flags);
        } else {
            writeDirection(bg, current_, data.reverseRecord, value, flags);
            if (!data.independent) writeDirection(current_, bg, data.trapRecord, negateTrapAmount(value), flags);
        }
        // Picks up the ids of records just added. With the old id 0 still in rows_, the next
        // choice for this row would add another record instead of changing this one.
        setTrapListRow(kTrapListItem, r, bg);
    }
    showTrapSelection(-1);
}

// Sets or clears the flag on both directions of a pair and leaves existing values alone: making a
// pair dependent does not align its two amounts, which happens at the next trap choice.
void TrapDialog::setRowIndependent(bool independent, int32_t row) {
    if (row < 0 || size_t(row) >= rows_.size() || rows_[size_t(row)].firstRow) return;
    const TrapListRow data = rows_[size_t(row)];
    const auto settle = [&](int32_t id, int16_t objectColour, int16_t backgroundColour) {
        if (id) {
            TrapRecord r = recordOf(table_, id);
            // Returns from the lambda only, so the other direction is still settled.
            if (bool(r.word10 & kTrapIndependent) == independent) return;
            r.word10 = independent ? (r.word10 | kTrapIndependent) : (r.word10 & ~kTrapIndependent);
            writeTrapRecord(table_, id, &r);
        } else if (independent) {
            // The flag lives in a record, so a direction without one gets a record with the
            // default value just to carry it. Going dependent needs none, as a missing record
            // already reads as dependent.
            writeDirection(objectColour, backgroundColour, 0, kTrapDefault, kTrapIndependent);
        }
    };
    settle(data.trapRecord, current_, data.backgroundId);
    settle(data.reverseRecord, data.backgroundId, current_);
    setTrapListRow(kTrapListItem, row, data.backgroundId);
}

void TrapDialog::applyRelationshipChoice() {
    const bool independent = DlgGetItemValue(kRelationshipPopup) == 1;
    // Sets every selected row to the same state, whatever each had before; the first row is
    // skipped inside setRowIndependent.
    for (int32_t r : DlgListSelectedRows(kTrapListItem)) setRowIndependent(independent, r);
    showTrapSelection(-1);
}

void TrapDialog::toggleRelationship(int32_t row) {
    if (row < 0 || size_t(row) >= rows_.size()) return;
    const TrapListRow& data = rows_[size_t(row)];
    // Only the forward record is asked: with none, or with one lacking the flag, the pair becomes
    // independent. The first row also gives true here, but setRowIndependent ignores it.
    const bool independent = data.firstRow || !data.trapRecord || !independentBit(table_, data.trapRecord);
    setRowIndependent(independent, row);
    showTrapSelection(row);
}

int32_t openTrapDialog() {
    // The state record carries the OK result back, so the dialog does not open without it.
    if (!colourListDialogStateHandle()) return 1;
    const std::vector<int32_t> selected = DlgListSelectedRows(kColoursList);
    if (selected.empty()) return 1;
    // With several colours selected, only the first is edited.
    const int16_t colour = listRowColourId(kColoursList, selected.front());
    // A row whose id has the top bit set names no colour that could have traps.
    if (colour & 0x8000) return 1;
    ColourTable* table = coloursDialogTable();
    ColourListDialogState s = sharedState();
    s.currentColourId = colour;
    storeSharedState(s);

    TrapStore* store = trapStoreOf(table);
    TrapStore saved;
    // The dialog writes to the live store at once, so the copy has to be taken before it runs.
    if (store) saved.assignTrapStore(*store);
    TrapDialog dialog(table, colour);
    DlgRunModal(&dialog);
    if (sharedState().accepted)
        DlgSetItemState(1, kItemEnabled);
    else if (store)
        store->assignTrapStore(saved);
    return 1;
}

// Checks the request, finds the pair's record, then removes, overwrites or adds. The error word is
// cleared first, so a value left by an earlier call can't be taken for this one's.
int32_t setTrapSpecification(ColourTable* table, const TrapSpecification* requested) {
    colourErrorWord() = 0;
    if (!table) table = currentColourTable();
    ColourListExchange* list = colourListOf(table);
    TrapStore* store = trapStoreOf(table);
    // A null request, a table without a colour list and one without a trap store report the same
    // error as an unknown colour.
    if (!requested || !list || !store || !list->colourById(requested->objectColour) ||
        !list->colourById(requested->backgroundColour)) {
        colourErrorWord() = kErrorMissingColour;
        return 0;
    }
    const bool general = isGeneral(requested->variant);
    if (!general && !colourHasProperty(table, int16_t(requested->variant), kColourTrapVariant)) {
        colourErrorWord() = kErrorNotVariantColour;
        return 0;
    }
    // The pair's record of the requested variant (any general record for a general
    // request), and for a general request also the pair's first record of any variant.
    int32_t exact = 0, anyVariant = 0;
    // The first match in the store's order wins. Take a pair with record 4 for a specific variant
    // and record 9 for a general one: a general request ends with anyVariant 4 and exact 9, a
    // request for the specific variant with exact 4.
    for (const auto& [id, r] : *store) {
        if (r.objectColour != requested->objectColour || r.backgroundColour != requested->backgroundColour) continue;
        if (!anyVariant) anyVariant = id;
        if (!exact && (general ? isGeneral(r.variant) : r.variant == requested->variant)) exact = id;
    }
    // A dependent default says the same as having no record, as recordOf shows, so it is never
    // stored. An independent default is stored, because its flag would otherwise be lost.
    if (requested->word6 == kTrapDefault && !(requested->word10 & kTrapIndependent)) {
        if (exact) {
            removeTrapRecord(table, &exact);
            return exact;
        }
        // A general request keeps the pair's records of specific variants.
        return general ? anyVariant : 0;
    }
    // An existing record keeps its id, and a failed write answers 0.
    if (exact) return writeTrapRecord(table, exact, requested) ? exact : 0;
    return store->addTrapRecordWithNewId(*requested);
}
