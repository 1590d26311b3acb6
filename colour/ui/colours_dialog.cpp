/*
 * Runs the colours dialog on a working copy of the current colour table, so that nothing reaches
 * the real table until the dialog closes. coloursDialogEvent sends each dialog event to its step:
 * initialise makes the copy and the session, defineItems and setUp build the window, and itemHit
 * starts the edits. The edits share the session's working table, filter and list editor, the last
 * of which gathers deletions and their replacements. save merely sets an accepted flag in the
 * shared state; close reads that flag and lets commit merge the copy back before the session ends.
 */
#include "colour/ui/colours_dialog.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "colour/colour_appender.h"
#include "colour/ui/colour_dialog_support.h"
#include "colour/ui/colour_edit_dialog.h"
#include "colour/colour_list.h"
#include "colour/colour_lookup.h"
#include "colour/ui/colour_popup_lists.h"
#include "colour/colour_replacement.h"
#include "colour/colour_table.h"
#include "colour/colour_table_queries.h"
#include "colour/colour_value_text.h"
#include "colour/multi_ink_colours.h"
#include "colour/working_colour_tables.h"
#include "colour/ui/trap_dialog.h"
#include "document/current_document.h"
#include "document/document_operations.h"
#include "document/document_record.h"
#include "document/project_object.h"
#include "document/startup_stage.h"
#include "modules/hook_bus.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "resources/default_lists.h"
#include "resources/ui/dialog_frames.h"
#include "resources/resource_edit_batch.h"
#include "resources/resource_records.h"
#include "resources/resource_record_entries.h"
#include "resources/ui/append_resources_dialog.h"
#include "toolbox/interface_requests.h"
#include "toolbox/alerts.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/interface_texts.h"
#include "toolbox/object_refs.h"
#include "pictures/boxes/picture_box_changes.h"
#include "toolbox/record_layout.h"
#include "toolbox/resources.h"
#include "undo/undo_stack.h"

namespace {

// An opener left empty here makes itemHit use the dialog's own function for that button instead.
ColourEditOpeners gOpeners;
ColourAppendSource gAppendSource;
// Read by setUp when the window is filled. Values below 1 select row 0, and a row at or past the
// end of the list selects nothing: 5 in a list of five rows leaves it without a selection.
int32_t gFirstRow = 0;

// Goes whole to setUpColourListItem; defineItems also tests bit 0, which is set here and lets
// several rows be selected.
constexpr uint32_t kListFlags = 0xD0000005;
constexpr int32_t kQuestionKind = 513;
constexpr int32_t kWarningIcon = 48;
constexpr int32_t kQuestionHelp = 72;
constexpr int16_t kAnswerOk = 1;
constexpr uint32_t kRefreshAll = 31;
constexpr uint32_t kRefreshAppended = 63;
constexpr uint32_t kAppendAddedSomething = 1u << 9;
// Texts 1 to 6 of kShowPopupTexts become the popup's rows, so a new filter row needs both a text
// and a higher count here.
constexpr int32_t kShowPopupRows = 6;

// The offsets leave no gaps: 8 bytes, then 2 for the id, 6 for the answer, and the message from 16
// up to 272, the size declared for the record below. A changed field must keep that sum.
#define DELETE_QUESTION_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], keep)   \
    FIELD(colourId, 8, int16_t, keep)       \
    FIELD(answer, 10, uint8_t[6], keep)     \
    FIELD(message, 16, char[256], keep)

// Packed in the same way: 8 bytes, 4 for the request at 8, then 8 of padding up to the declared
// 20.
#define SAVED_HOOK_BLOCK_FIELDS(FIELD)    \
    FIELD(reserved, 0, uint32_t[2], keep) \
    FIELD(request, 8, int32_t, keep)      \
    FIELD(padding, 12, uint8_t[8], keep)

}  // namespace

GALLEY_RECORD(DeleteColourQuestionBlock, 272, DELETE_QUESTION_BLOCK_FIELDS)
GALLEY_RECORD(ColoursSavedHookBlock, 20, SAVED_HOOK_BLOCK_FIELDS)

namespace {

// Null without a current dialog, and also when its main pane is of another type, which is why the
// steps taking a pane test it first.
ColoursDialog* openPane() {
    DialogRecord* dialog = DlgGetCurrentRecord();
    return dialog ? dynamic_cast<ColoursDialog*>(dialog->main()) : nullptr;
}

ColourListDialogState sharedState() { return colourListDialogState(); }

// Writes the whole record, so callers read it with sharedState, change one field and store it
// back, which keeps the other fields. Without a handle nothing is stored.
void storeSharedState(const ColourListDialogState& s) {
    if (Handle h = colourListDialogStateHandle()) writeRecord(s, *h, false);
}

// The flag that decides the outcome at close: 1 merges the working table, another value drops it.
// save writes 1; Cancel and a finished deletion write 0.
void setAccepted(uint8_t accepted) {
    ColourListDialogState s = sharedState();
    s.accepted = accepted;
    storeSharedState(s);
}

// Stricter than testing currentDocument alone. While startup is unfinished a document can exist
// and this still be false, and then commit takes neither its document branch nor its no-document
// branch.
bool documentIsCurrent() { return startupStage == kStartupFinished && currentDocument() != nullptr; }

int32_t projectIdOfCurrentDocument() {
    DocumentRecord* document = currentDocument();
    return document && document->project ? document->project->projectId : -1;
}

// The buffer starts zeroed, so a load that writes nothing yields an empty string.
std::string listText(int16_t list, int16_t index) {
    char text[256] = {};
    LoadIndexedCString(text, list, index);
    return text;
}

// A question of list 507: true when the user goes on.
bool confirm(const std::string& text) { return ShowMessageBox(kQuestionKind, kWarningIcon, text.c_str(), kQuestionHelp) == kAnswerOk; }

// The buttons and the description follow the list's selection: the colour's own rights
// for one colour, the list editor's rules for several.
void showSelectionState() {
    updateColourButtons(kColoursList);
    updateColoursDialogControls();
    updateAppendTitle();
}

// ---------------------------------------------------------------------------------------
// Opening.

void initialise(ColoursDialog* pane) {
    // Opened before the table is copied and paired with endResourceEdit in close, which also
    // passes on whether the dialog was accepted.
    beginResourceEdit(projectIdOfCurrentDocument(), kResourceEditColours);
    // The application's default list is current when no document is.
    ColourTable* working = copyColourTable(currentColourTable(), 1);
    // Without a table to copy, the dialog starts from a new working table, so the session does not
    // begin with the failed copy.
    if (!working) working = newWorkingColourTable();
    ColoursDialogSession& session = beginColoursDialogSession(working);
    // The session keeps the reservation for setUp, which hands it to the list's colour cells, and
    // for close, which gives it back. It may be null, so both uses allow for that.
    session.swatches = newPaletteReservation(uint16_t(kColourRowSlots));
    if (session.swatches) activatePaletteReservation(session.swatches);
    session.dialog = DlgGetCurrentRecord();
    // Must be tested before ObjectRefOf below, which gives the dialog a reference. Remembering
    // that there was none earlier lets close release just a reference made here, and leave one
    // that somebody else made.
    if (pane) pane->dialogRefMade = session.dialog && !ObjectHasRef(session.dialog);
    ColourListDialogState s = sharedState();
    s.dialogRecord = session.dialog ? ObjectRefOf(session.dialog) : 0;
    storeSharedState(s);
}

void defineItems() {
    struct Button {
        int16_t item;
        IntRect rect;
    } const buttons[] = {
        {kColoursSaveButton, {428, 256, 508, 278}},      {kColoursCancelButton, {338, 256, 418, 278}},
        {kColoursNewButton, {12, 196, 84, 216}},         {kColoursEditButton, {92, 196, 164, 216}},
        {kColoursDuplicateButton, {172, 196, 244, 216}}, {kColoursDeleteButton, {252, 196, 324, 216}},
        {kColoursAppendButton, {332, 196, 404, 216}},    {kColoursTrappingButton, {412, 196, 508, 216}},
    };
    // Each button's item number is also the index of its text in kColoursItemTexts, so renumbering
    // an item means moving its text too.
    for (const Button& b : buttons) {
        DlgDefineItem(b.item, DlgItemKind::button);
        DlgSetItemRect(b.item, b.rect);
        DlgSetItemText(b.item, listText(kColoursItemTexts, b.item));
    }
    DlgDefineItem(kColoursShowLabel, DlgItemKind::label);
    DlgSetItemText(kColoursShowLabel, listText(kColoursItemTexts, kColoursShowLabel));
    DlgSetItemRect(kColoursShowLabel, {12, 12, 60, 30});
    DlgDefineItem(kColoursShowPopup, DlgItemKind::popup);
    DlgSetItemRect(kColoursShowPopup, {64, 10, 240, 30});
    defineDialogControl(kColoursShowPopup, kColoursShowLabel, 0x80000000);
    // Texts count from 1, while the list reports the new row's own index through the variable at;
    // the text is set by that index and not by the loop's number.
    for (int16_t row = 1; row <= kShowPopupRows; ++row) {
        int32_t at = 0;
        DlgListAddRow(kColoursShowPopup, kDlgRowEnd, &at);
        DlgListSetRowText(kColoursShowPopup, at, listText(kShowPopupTexts, row));
    }
    DlgDefineItem(kColoursList, DlgItemKind::list);
    DlgSetItemRect(kColoursList, {12, 40, 508, 186});
    setUpColourListItem(kColoursList, kListFlags);
    DlgListSetMultiple(kColoursList, (kListFlags & 0x1) != 0);
    DlgDefineItem(kColoursDescriptionItem, DlgItemKind::label);
    DlgSetItemRect(kColoursDescriptionItem, {12, 224, 508, 248});
    // The default size, 12 units beyond the right and bottom edges of the Save button (508 and
    // 278). setUp replaces it when the preferences hold a frame.
    if (DialogRecord* dialog = DlgGetCurrentRecord()) dialog->bounds = {0, 0, 520, 290};
}

// Relies on initialise for the session and on defineItems for the items it fills, so it has to
// come after both.
void setUp() {
    ColoursDialogSession* session = coloursDialogSession();
    DialogRecord* dialog = DlgGetCurrentRecord();
    IntRect frame{};
    if (dialog && PrefsGetValue(kColoursDialog, &frame)) dialog->bounds = frame;
    IntRect list{};
    DlgGetItemRect(kColoursList, &list);
    // The second argument is the list's height, taken from the item itself: with the rectangle of
    // defineItems, 186 - 40 = 146.
    setColourCellPalette(session ? session->swatches : nullptr, list.bottom - list.top);
    DlgSetItemValue(kColoursShowPopup, kShowAllColours);
    // Kept in the session because the refills after a deletion or an append read the filter from
    // there, not from the popup.
    if (session) session->filter = kShowAllColours;
    fillColourList(kColoursList, kNoColour, kShowAllColours, 0);
    const int32_t row = gFirstRow < 1 ? 0 : gFirstRow;
    if (row < DlgListRowCount(kColoursList)) DlgListSelectRow(kColoursList, row);
    showSelectionState();
    // Save starts disabled and is enabled once a deletion or an append has changed the working
    // table. The OK event tests this state, so an untouched dialog is not saved.
    DlgSetItemState(kColoursSaveButton, kItemDisabled);
    if (dialog) {
        DocumentRecord* document = currentDocument();
        if (documentIsCurrent() && document->project)
            dialog->title = ReplaceParamInText(InterfaceStringText(kTextColoursOfProject), document->project->name.str(), "");
        else
            dialog->title = InterfaceStringText(kTextColoursTitle);
    }
}

// ---------------------------------------------------------------------------------------
// Save and close.

// The replacement sets that name a colour in place of the deleted ones.
std::vector<ColourReplacementSet> replacementsToApply() {
    // Sets with a negative replacement are passed over: their colours were deleted without a
    // successor, so there is nothing to move their uses to.
    std::vector<ColourReplacementSet> sets;
    if (ColoursDialogSession* session = coloursDialogSession())
        for (const ColourReplacementSet& set : session->editor->replacements())
            if (set.replacement >= 0) sets.push_back(set);
    return sets;
}

// Both the Save button and the OK event can lead here in one run. The saved flag makes the second
// call do nothing, so the default style lists are not rewritten twice.
void save(ColoursDialog* pane) {
    if (pane && pane->saved) return;
    if (!currentDocument()) {
        // The default style sheets follow the colours before anything else.
        DefaultStyleLists defaults;
        // Done here just for the case without a document; with one, commit applies the same
        // replacements to the document's own style lists.
        applyColourReplacements(&defaults.paragraphs, &defaults.characters, replacementsToApply());
        defaults.store();
    }
    setAccepted(1);
    if (pane) pane->saved = true;
}

// Called by close while the session still exists, since the working table and the replacements
// come from it. The merge goes first, because the refreshes and style changes after it refer to
// colours that must already be in the current table.
void commit() {
    ColourTable* working = coloursDialogWorkingTable();
    ColourTable* current = currentColourTable();
    ColourListExchange* from = colourListOf(working);
    ColourListExchange* to = colourListOf(current);
    if (!from || !to) return;
    // A list that refuses the merge (a locked colour) keeps what it took; the rest of the
    // commit, which assumes every colour arrived, is left out.
    if (mergeColourList(to->list(), from->list()) != 0) return;
    // Three cases: a current document after startup gets the full update, no document gets just
    // keepColourTableChange, and a document during startup gets neither. The saved hook below runs
    // in all three.
    if (documentIsCurrent()) {
        DocumentRecord* document = currentDocument();
        ColoursDialogSession* session = coloursDialogSession();
        for (const ColourReplacementSet& set : session->editor->replacements())
            if (set.replacement >= 0) refreshColour(current, set.replacement, kRefreshAll);
        // Every use of a deleted colour moves to the colour chosen in its place.
        const std::vector<ColourReplacementSet> sets = replacementsToApply();
        // Without a replacement to apply, the document's paragraph and character style lists are
        // left alone.
        if (!sets.empty())
            applyColourReplacements(documentParagraphStyleList(*document), documentCharacterStyleList(*document), sets);
        // Kept as every colour change is: the pictures coloured by the document's colours
        // take them as they are now.
        keepColourTableChange();
        // The pictures' previews show the colours as they were.
        updatePictureOnChange(nullptr, kPictureChangeColourPreview);
        // Every layout shows the colours as they now are.
        InvalidateDocumentViews(-1, 0);
        if (document->project) document->project->setProjectModifiedState(3);
    } else if (!currentDocument()) {
        keepColourTableChange();
    }
    // The hook's handlers run inside one undo group. Both early returns above skip the group and
    // the hook, so modules are not told of a merge that failed.
    beginUndoGroup(0, 0, nullptr);
    if (countHookHandlers(kHookColoursSaved) > 0) {
        ColoursSavedHookBlock block;
        block.request = 3;
        callHookHandlers(kHookAllModules, kHookColoursSaved, &block, 0, nullptr);
    }
    endUndoGroup();
}

// The order matters: the accepted flag is read first, commit uses the session, and only then does
// the session end. Without a shared-state handle the flag counts as 0 and the edits are dropped.
void close(ColoursDialog* pane) {
    ColoursDialogSession* session = coloursDialogSession();
    const uint8_t accepted = colourListDialogStateHandle() ? sharedState().accepted : 0;
    if (session && session->swatches) releasePaletteReservation(session->swatches);
    if (accepted == 1) commit();
    if (DialogRecord* dialog = DlgGetCurrentRecord()) PrefsSetValue(kColoursDialog, dialog->bounds);
    endResourceEdit(accepted);
    endColoursDialogSession();
    // The dialog's record goes with the modal run: its reference must not outlive it.
    if (pane && pane->dialogRefMade) {
        // Released just when initialise caused the reference; the flag is then cleared so that a
        // second close would not release it again.
        if (DialogRecord* dialog = DlgGetCurrentRecord()) ObjectRefRelease(dialog);
        pane->dialogRefMade = false;
    }
    if (pane && pane->resourceContext) {
        ResourceContextRelease(pane->resourceContext);
        pane->resourceContext = nullptr;
    }
}

// ---------------------------------------------------------------------------------------
// Item hits.

void afterChange() { updateColoursDialogControls(); }

// New, Edit and Duplicate: the edit dialog's opener (New and Duplicate only below the
// colour limit), then the buttons follow the list.
int32_t openEditDialog(const std::function<int32_t()>& opener, bool limited) {
    if (limited && warnWhenTooManyColours()) return 1;
    // The opener's result becomes the event's result; an empty opener counts as handled.
    const int32_t result = opener ? opener() : 1;
    afterChange();
    return result;
}

int32_t showFilter() {
    ColoursDialogSession* session = coloursDialogSession();
    const int32_t filter = DlgGetItemValue(kColoursShowPopup);
    if (session) session->filter = filter;
    // Read before the refill replaces the rows. Of several selected colours just the first is
    // handed on, and -1 stands for no selection.
    const int16_t selected = firstSelectedColour();
    fillColourList(kColoursList, selected == kNoColour ? int16_t(-1) : selected, filter, 0);
    showSelectionState();
    return 1;
}

// Other details return 0, which coloursDialogEvent reports as not handled.
int32_t listHit(int32_t detail) {
    if (detail == kHitRowChosen) {
        showSelectionState();
        return 1;
    }
    if (detail == kHitRowDoubleClicked) {
        // With a modifier key held a double-click only selects.
        if (InputStateOfMessage().modifiers == 0 && DlgGetItemState(kColoursEditButton) == kItemEnabled)
            DlgCallItemHit(kColoursEditButton, kHitClick, 0);
        return 1;
    }
    return 0;
}

// The result becomes the event's: 1 handled, 0 not. Cancel returns 0 on purpose of its path: the
// accepted flag is cleared by the separate cancel event, not here.
int32_t itemHit(ColoursDialog* pane, int16_t item, int32_t detail) {
    switch (item) {
    case kColoursSaveButton: save(pane); return 1;
    case kColoursCancelButton: return 0;
    case kColoursNewButton: return openEditDialog(gOpeners.newColour ? gOpeners.newColour : newColourInColoursDialog, true);
    case kColoursEditButton:
        return openEditDialog(gOpeners.editColour ? gOpeners.editColour : editColourInColoursDialog, false);
    case kColoursDuplicateButton:
        return openEditDialog(gOpeners.duplicateColour ? gOpeners.duplicateColour : duplicateColourInColoursDialog, true);
    case kColoursDeleteButton: {
        const int32_t result = deleteSelectedColours();
        afterChange();
        return result;
    }
    case kColoursShowPopup: return showFilter();
    case kColoursList: return listHit(detail);
    case kColoursAppendButton:
        if (warnWhenTooManyColours()) return 1;
        // With exactly two rows selected this button compares them; updateAppendTitle uses the
        // same test for its title, so the two conditions must change together.
        if (DlgListSelectedRows(kColoursList).size() == 2) {
            compareTwoColours();
            return 1;
        }
        appendColoursToList();
        afterChange();
        return 1;
    case kColoursTrappingButton:
        openTrapDialog();
        afterChange();
        return 1;
    default: return 0;
    }
}

// ---------------------------------------------------------------------------------------
// Delete.

struct DeletionFacts {
    std::vector<int16_t> ids;
    bool special = false;  // a colour has usage 0x20
    bool module = false;   // a colour has usage 0x80
    bool wider = false;    // a colour is used beyond 0x20 alone and 0x80 alone
};

// A handler objects by leaving a message, which the user may then override. An empty message means
// no objection, and the deletion goes on without a question.
bool moduleAllowsDeletion(int16_t colourId) {
    DeleteColourQuestionBlock block;
    block.colourId = colourId;
    callHookHandlers(kHookAllModules, kHookDeleteColourInUse, &block, 0, nullptr);
    // The text comes from the hook's handlers, so byte 255 is set to 0 before it is read as a C
    // string.
    block.message[sizeof block.message - 1] = 0;
    return block.message[0] == 0 || confirm(block.message);
}

bool usedAsInk(ColourTable* table, const std::vector<int16_t>& ids) {
    for (int16_t id : ids)
        if (firstComponentUsingInk(table, id) != 0) return true;
    return false;
}

// The rows of deleted colours go; the others are brought up to date; with nothing left
// selected the row after the last deleted one (or the last row) is.
void rebuildAfterDeletion(int32_t lastDeletedRow, int32_t deletedAbove) {
    // The selection is collected before the refill, while the list still shows the deleted rows.
    // Testing each id against the working table, from which the colours are already gone, leaves
    // the ones that stay.
    ColoursDialogSession* session = coloursDialogSession();
    std::vector<int16_t> kept;
    for (int32_t row : DlgListSelectedRows(kColoursList)) {
        const int16_t id = listRowColourId(kColoursList, row);
        if (colourIdExists(coloursDialogWorkingTable(), id)) kept.push_back(id);
    }
    fillColourList(kColoursList, kNoColour, session ? session->filter : kShowAllColours, 0);
    const int32_t count = DlgListRowCount(kColoursList);
    // The selected colours that stay keep their selection.
    for (int32_t row = 0; row < count; ++row)
        if (std::find(kept.begin(), kept.end(), listRowColourId(kColoursList, row)) != kept.end())
            DlgListSetRowSelected(kColoursList, row, true);
    // Turns an old row number into a new one. With rows 2, 3 and 5 of eight deleted, 5 + 1 - 3 = 3
    // is where old row 6 now stands. With rows 6 and 7 deleted, 7 + 1 - 2 = 6 lies past the end
    // and count - 1 = 5 is taken.
    if (DlgListSelectedRows(kColoursList).empty() && count > 0)
        DlgListSelectRow(kColoursList, std::min(lastDeletedRow + 1 - deletedAbove, count - 1));
    showSelectionState();
    setAccepted(0);
}

}  // namespace

// ---------------------------------------------------------------------------------------

void setColourEditOpeners(ColourEditOpeners openers) { gOpeners = std::move(openers); }
void setColourAppendSource(ColourAppendSource source) { gAppendSource = std::move(source); }
// Takes effect the next time setUp runs; an open dialog keeps its selection.
void setColoursDialogFirstRow(int32_t row) { gFirstRow = row; }

void updateAppendTitle() {
    const std::string title = InterfaceStringText(
        DlgListSelectedRows(kColoursList).size() == 2 ? int32_t(kTextCompareColours) : int32_t(kTextAppendColours));
    // Set only when it differs, since this runs on each activation and selection change.
    if (DlgGetItemText(kColoursAppendButton) != title) DlgSetItemText(kColoursAppendButton, title);
}

// Codes handled here report 1, except item hits, which report what itemHit returns; unknown codes
// report 0. The answer goes both into the event and back to the caller.
int32_t coloursDialogEvent(DialogEvent& event) {
    ColoursDialog* pane = openPane();
    int32_t handled = 1;
    switch (event.code) {
    case kDlgEventTitle:
        // Fetched once, however often the title event comes; close releases it and clears the
        // pointer.
        if (pane && !pane->resourceContext) ResourceContextGet(0, 0, &pane->resourceContext);
        break;
    case kDlgEventBeforeSetUp: initialise(pane); break;
    case kDlgEventDefineItems: defineItems(); break;
    case kDlgEventSetUp: setUp(); break;
    case 1:
    case kDlgEventItemHit: handled = itemHit(pane, event.item, event.detail); break;
    case kDlgEventWindowActivated:
    case kDlgEventSelectionChanged: updateAppendTitle(); break;
    case kDlgEventOk:
        // Save is the default button: it does its work only while it is enabled, so that
        // leaving without a change writes nothing back.
        if (DlgGetItemState(kColoursSaveButton) == kItemEnabled) save(pane);
        break;
    case kDlgEventCancel: setAccepted(0); break;
    case kDlgEventClose: close(pane); break;
    default: handled = 0; break;
    }
    event.result = handled;
    return handled;
}

int16_t runColoursDialog() {
    ColoursDialog dialog;
    return DlgRunModal(&dialog);
}

// Works in three stages: gather the deletable colours, put the questions, then change the table.
// The table stays untouched until every question is passed, so refusing one only has to drop the
// pending deletions.
int32_t deleteSelectedColours() {
    ColoursDialogSession* session = coloursDialogSession();
    const std::vector<int32_t> rows = DlgListSelectedRows(kColoursList);
    if (!session || rows.empty()) return 1;
    ColourTable* table = session->workingTable;
    ColourUsageTable usage = coloursDialogUsage();
    ColourListEditor& editor = *session->editor;

    DeletionFacts facts;
    std::vector<int32_t> deletedRows;
    for (int32_t row : rows) {
        const int16_t id = listRowColourId(kColoursList, row);
        // Colours that may not be deleted are skipped, not refused: a mixed selection loses its
        // deletable colours, and the rebuild selects the others again.
        if (id == kNoColour || colourHasProperty(table, id, kColourDeletable) != 1) continue;
        editor.recordDeletion(id);
        const uint16_t bits = handleTableEntry(usage, id);
        facts.special |= (bits & kUsedAsSpecialColour) != 0;
        facts.module |= (bits & kUsedByModule) != 0;
        // True when the bits are neither 0, nor 0x20 alone, nor 0x80 alone. 0x20 fails the first
        // test and 0x80 the second, while 0xA0 and 0x21 pass both. Such a use needs a replacement
        // colour.
        facts.wider |= (bits & ~kUsedAsSpecialColour) != 0 && (bits & ~kUsedByModule) != 0;
        facts.ids.push_back(id);
        deletedRows.push_back(row);
    }
    if (facts.ids.empty()) return 1;

    const auto stop = [&] {
        editor.dropPendingDeletions();
        return 1;
    };
    if (facts.special && !confirm(listText(kColourWarningList, kTextColourInUse))) return stop();
    if (facts.module && countHookHandlers(kHookDeleteColourInUse) > 0 && !moduleAllowsDeletion(facts.ids.back()))
        return stop();
    if (usedAsInk(table, facts.ids) && !confirm(listText(kColourWarningList, kTextInkInUse))) return stop();
    // Skipped when the special-colour question was already put, so the user is not asked both.
    if (!facts.special && (usageTableFlags(usage) & kUsageNeedsColours) &&
        !confirm(listText(kColourWarningList, kTextDocumentNeedsColours)))
        return stop();
    // Stays kNoColour when no colour has a wider use, and the deletion then goes on without
    // asking. When the user is asked, kNoColour as the answer cancels everything.
    int16_t replacement = kNoColour;
    if (facts.wider) {
        replacement = askReplacementColour(table, facts.ids, usage);
        if (replacement == kNoColour) return stop();
    }

    // All colours are marked first and removed in one step; the editor's pending deletions are
    // committed after that, with the one replacement shared by them all.
    for (int16_t id : facts.ids) markColourForRemoval(table, id);
    removeMarkedColours(table);
    editor.commitDeletions(replacement);
    enableColoursDialogSave();
    // Passes row numbers from before the deletion, which the rebuild converts with the number of
    // deleted rows.
    rebuildAfterDeletion(deletedRows.back(), int32_t(deletedRows.size()));
    return 1;
}

int32_t appendColoursToList() {
    ColoursDialogSession* session = coloursDialogSession();
    if (!session) return 1;
    // Read before the list is refilled, so that the refill can be given the colour selected until
    // now.
    const int16_t remembered = firstSelectedColour();
    ColourListExchange* target = colourListOf(session->workingTable);
    if (!target) return 1;
    std::vector<int16_t> added;
    // The colours come from the list the test installs, else from the document chosen.
    if (gAppendSource) {
        const ColourResourceList* source = gAppendSource();
        if (!source) return 1;
        added = appendColoursByName(target->list(), *source);
    } else {
        // The callback fills added by reference. It skips a source that is the working list
        // itself, so a list is not appended to itself while being read.
        runAppendResourcesDialog(ResourceKind::colours, [&](ResourceTables& tables) {
            ColourTable* table = nullptr;
            if (colourTableOfTables(&tables, &table) != 0) return;
            if (ColourListExchange* source = colourListOf(table); source && source != target)
                added = appendColoursByName(target->list(), source->list());
        });
    }
    uint32_t resultFlags = 0;
    if (!added.empty()) resultFlags |= kAppendAddedSomething;
    // When nothing was added, the list, its selection and the Save button stay as they were.
    if (resultFlags & kAppendAddedSomething) {
        for (int16_t id : added) refreshColour(session->workingTable, id, kRefreshAppended);
        fillColourList(kColoursList, remembered, session->filter, 0);
        showSelectionState();
        enableColoursDialogSave();
    }
    return 1;
}
