/*
 * Keeps the Colours dialog's session: the working colour table, the editor that tracks deletions,
 * and the list rows drawn from the table. beginColoursDialogSession takes the table over and sets
 * up the shared record; after that fillColourList reads the table through a filter, and
 * showColourInColoursDialog refills the list and refreshes the buttons after an edit. The usage
 * table is built when first needed and its reference lives in the shared record, so
 * endColoursDialogSession has to dispose of it before the record.
 */
#include "colour/ui/colours_dialog_state.h"

#include <algorithm>
#include <cstring>

#include "colour/colour_list.h"
#include "colour/ui/colour_popup_lists.h"
#include "colour/colour_replacement.h"
#include "colour/colour_table_queries.h"
#include "colour/colour_usage_of_documents.h"
#include "document/current_document.h"
#include "resources/colour_table_access.h"
#include "toolbox/ui/dialog_manager.h"
#include "toolbox/object_refs.h"

namespace {

std::unique_ptr<ColoursDialogSession> gSession;

constexpr uint32_t kSpotColour = 1;
constexpr uint32_t kProcessColour = 2;

bool has(ColourTable* table, int16_t id, uint32_t property) { return colourHasProperty(table, id, property) == 1; }

// An unknown filter admits nothing. A process colour must have the property and also be of kind 1,
// so a colour of kind 2 shows under the multi-ink filter instead. The two usage filters ask
// whether the usage entry is zero, whichever of its bits are set.
bool admits(ColourTable* table, int16_t id, int32_t filter, int16_t except) {
    switch (filter) {
    case kShowAllColours: return true;
    case kShowSpotColours: return has(table, id, kSpotColour);
    case kShowProcessColours: return has(table, id, kProcessColour) && colourKind(table, id) == 1;
    case kShowMultiInkColours: return colourKind(table, id) == 2;
    case kShowColoursInUse: return handleTableEntry(coloursDialogUsage(), id) != 0;
    case kShowColoursNotUsed: return handleTableEntry(coloursDialogUsage(), id) == 0;
    case kShowAllButOne: return id != except;
    default: return false;
    }
}

void writeUsage(ColourUsageTable usage) {
    Handle state = colourListDialogStateHandle();
    if (!state) return;
    // The whole record is read, one field changed and the record written back, so the other fields
    // keep their values.
    ColourListDialogState s = colourListDialogState();
    s.usageTable = usage.ref();
    writeRecord(s, *state, false);
}

void disposeUsage() {
    if (!colourListDialogStateHandle()) return;
    const uint32_t ref = colourListDialogState().usageTable;
    if (!ref) return;
    // The reference leaves the record before the handle goes, so the record does not name a
    // disposed handle.
    writeUsage(nullptr);
    HandleDispose(Handle::fromRef(ref));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The list editor.

namespace {
const int16_t kEditorControls[6] = {kColoursNewButton,    kColoursEditButton,   kColoursDuplicateButton,
                                    kColoursDeleteButton, kColoursAppendButton, kColoursSaveButton};
}

ColourListEditor::ColourListEditor(ColourTable* table)
    : ResourceListEditor(kColoursList, kEditorControls, kColoursDialogLimit), table_(table) {}


bool ColourListEditor::isReadOnly() { return false; }

int32_t ColourListEditor::count() { return countColours(table_, 0x10); }

bool ColourListEditor::rowLocked(int32_t row, uint8_t& cannotDelete) {
    bool notDeletable = false;
    const bool locked = colourRowLocked(row, notDeletable);
    cannotDelete = notDeletable ? 1 : 0;
    return locked;
}

void ColourListEditor::recordDeletion(int16_t colourId) {
    // A colour recorded twice is kept once.
    if (std::find(pending_.begin(), pending_.end(), colourId) == pending_.end()) pending_.push_back(colourId);
}

void ColourListEditor::dropPendingDeletions() { pending_.clear(); }

void ColourListEditor::commitDeletions(int16_t replacement) {
    // With nothing pending no set is made, so a replacement that replaces nothing leaves no trace.
    if (pending_.empty()) return;
    auto set = std::find_if(sets_.begin(), sets_.end(),
                            [&](const ColourReplacementSet& s) { return s.replacement == replacement; });
    // The set is added before the loop starts, because growing the vector inside it would
    // invalidate both set and earlier.
    if (set == sets_.end()) set = sets_.insert(sets_.end(), ColourReplacementSet{replacement, {}});
    // Say 20 was deleted in favour of 21, and now 21 goes in favour of 22: the set of 21 is
    // emptied, its 20 moves to the set of 22 and 21 joins it, leaving 22 as the replacement of 20
    // and 21. Otherwise 20 would still lead to a colour that is gone.
    for (int16_t id : pending_) {
        // A colour that an earlier deletion chose as the replacement now goes too: the
        // colours it replaced follow it to this replacement.
        for (ColourReplacementSet& earlier : sets_)
            if (&earlier != &*set && earlier.replacement == id) {
                set->deleted.insert(earlier.deleted.begin(), earlier.deleted.end());
                earlier.deleted.clear();
                earlier.replacement = replacement;
            }
        set->deleted.insert(id);
    }
    // Emptied sets are dropped after the loop, which walks the same vector.
    sets_.erase(std::remove_if(sets_.begin(), sets_.end(), [](const ColourReplacementSet& s) { return s.deleted.empty(); }),
                sets_.end());
    pending_.clear();
}

// Looks at the committed sets; a pending colour does not count until commitDeletions has run.
bool ColourListEditor::wasDeleted(int16_t colourId) const {
    for (const ColourReplacementSet& s : sets_)
        if (s.deleted.count(colourId)) return true;
    return false;
}

// ---------------------------------------------------------------------------------------
// The session.

ColoursDialogSession* coloursDialogSession() { return gSession.get(); }

ColoursDialogSession& beginColoursDialogSession(ColourTable* workingTable) {
    if (gSession) endColoursDialogSession();
    gSession = std::make_unique<ColoursDialogSession>();
    gSession->workingTable = workingTable;
    gSession->editor = std::make_unique<ColourListEditor>(workingTable);
    setUpColourListDialogState(workingTable);
    return *gSession;
}

void endColoursDialogSession() {
    // The usage table is found through the shared record, so it goes first. Both are released even
    // when there is no session object.
    disposeUsage();
    disposeColourListDialogState();
    if (!gSession) return;
    if (gSession->swatches) {
        releasePaletteReservation(gSession->swatches);
        disposePaletteReservation(gSession->swatches);
    }
    deleteColourTableHolder(&gSession->workingTable);
    gSession.reset();
}

ColourTable* coloursDialogWorkingTable() { return gSession ? gSession->workingTable : nullptr; }

ColourUsageTable coloursDialogUsage() {
    if (!colourListDialogStateHandle()) return nullptr;
    // A stored table is handed out again as it is, so its marks are those of the moment it was
    // built.
    if (const uint32_t ref = colourListDialogState().usageTable) return Handle::fromRef(ref);
    ColourUsageTable usage = projectColourUsage();
    // Without a document the default style sheets are what uses the colours.
    if (usage && !currentDocument()) markStyleColours(usage, nullptr);
    writeUsage(usage);
    return usage;
}

// ---------------------------------------------------------------------------------------
// The list.

void fillColourList(int16_t listItem, int16_t selectColourId, int32_t filter, uint32_t flags) {
    ColourTable* table = coloursDialogTable();
    if (filter == kShowColoursInUse || filter == kShowColoursNotUsed) coloursDialogUsage();
    registerColourCellDrawer();
    DlgListSelectRow(listItem, -1);
    std::vector<std::array<uint8_t, 20>> scratch;
    // Row data outlives the call just for the session's main list; any other list gets a scratch
    // vector.
    std::vector<std::array<uint8_t, 20>>& rowData =
        gSession && listItem == kColoursList ? gSession->rowData : scratch;
    rowData.resize(size_t(std::max(0, DlgListRowCount(listItem))));
    int32_t written = 0;
    for (int16_t id = firstColourId(table, 0); id != kNoColour; id = nextColourId(table, 0, id)) {
        if (!admits(table, id, filter, selectColourId)) continue;
        // Row 23 gets slot 3, the same as rows 3 and 13.
        const auto slot = int16_t(written % kColourRowSlots);
        if (written < DlgListRowCount(listItem)) {
            HMENU cell = DlgListGetCell(listItem, written, 0);
            const bool made = cell == 0;
            // A cell is stored when its row data changed, or when the row had no cell yet.
            if (setColourDialogRow(table, id, 0, slot, rowData[size_t(written)].data(), &cell) || made) {
                DlgListSetCell(listItem, written, 0, cell);
                DlgListSetRowData(listItem, written, id);
            }
        } else {
            int32_t row = 0;
            if (!DlgListAddRow(listItem, kDlgRowEnd, &row)) break;
            std::array<uint8_t, 20> data{};
            // The data starts with kNoColour because 0 is itself a colour id and a zeroed block
            // would pass for that colour's row.
            const int16_t unset = kNoColour;
            std::memcpy(data.data(), &unset, sizeof unset);
            HMENU cell = 0;
            setColourDialogRow(table, id, 0, slot, data.data(), &cell);
            DlgListSetCell(listItem, row, 0, cell);
            DlgListSetRowData(listItem, row, id);
            rowData.push_back(data);
        }
        if (id == selectColourId && filter != kShowAllButOne) DlgListSetRowSelected(listItem, written, true);
        ++written;
    }
    // Surplus rows go from the end, so the numbers of those still to be deleted do not shift.
    for (int32_t row = DlgListRowCount(listItem) - 1; row >= written; --row) DlgListDeleteRow(listItem, row);
    rowData.resize(size_t(written));
    (void)flags;  // the headless list has no scroll position to keep
}

int16_t firstSelectedColour() {
    const std::vector<int32_t> rows = DlgListSelectedRows(kColoursList);
    return rows.empty() ? kNoColour : listRowColourId(kColoursList, rows.front());
}

void enableColoursDialogSave() { DlgSetItemState(kColoursSaveButton, kItemEnabled); }

void showColourInColoursDialog(int16_t colourId) {
    // Without a session the list falls back to showing every colour.
    fillColourList(kColoursList, colourId, gSession ? gSession->filter : kShowAllColours, 0);
    updateColourButtons(kColoursList);
    enableColoursDialogSave();
    updateColoursDialogControls();
}

void updateColoursDialogControls() {
    if (!gSession || !gSession->editor) return;
    gSession->editor->updateControlStates();
    // The colours' own rights have the last word on Edit and Duplicate.
    updateColourEditorControls();
}
