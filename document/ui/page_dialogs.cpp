/*
 * Runs the Insert Pages and Move Pages dialogs and carries out what they return. Each run function
 * gets a layout that may change, shows a modal dialog whose OK check reads the fields into a
 * choice, and passes that choice to insertChosenPages or moveChosenPages, which check it again
 * before touching the layout. Page numbers in the choices count from 1, and both operations turn
 * them into spread boundaries, so pages land between whole spreads. The insert dialog's starting
 * values can come from two globals, insertPagesPrefill and insertPagesDefaultPage, which serve one
 * opening and are then reset.
 */
#include "document/ui/page_dialogs.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "document/current_document.h"
#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/layout_view.h"
#include "document/ui/page_area.h"
#include "document/ui/page_area_clicks.h"
#include "document/ui/page_selection.h"
#include "toolbox/alerts.h"
#include "items/item_accessors.h"
#include "items/item_object.h"
#include "toolbox/types.h"
#include "undo/master_spread_operations.h"
#include "undo/page_moves.h"
#include "undo/page_undo_records.h"

namespace {

// The program's message for a number out of its field's range.
constexpr int32_t kValueOutOfRangeMessage = 26;
// The most pages a layout holds.
constexpr int32_t kMaxLayoutPages = 32767;

constexpr Fixed fixedOf(int32_t whole) { return whole * kFixedOne; }
// A field's number as a whole number; false for a fraction.
bool wholeNumber(Fixed value, int32_t* out) {
    // A fraction such as 2.5 leaves `out` untouched, so callers keep the value they had.
    if (value % kFixedOne != 0) return false;
    *out = value / kFixedOne;
    return true;
}

// The user masters of the layout in list order.
std::vector<int32_t> layoutMasters(const DocumentRecord& layout) {
    std::vector<int32_t> masters;
    // Positions are tried from 1 until masterAtListPosition answers a negative number, which marks
    // the end of the list.
    for (int32_t position = 1;; ++position) {
        const int32_t master = masterAtListPosition(layout, position);
        if (master < 0) break;
        masters.push_back(master);
    }
    return masters;
}

bool layoutHasMaster(const DocumentRecord& layout, int32_t master) {
    // Master 0 stands for no master, the None row of the popup, so it is accepted without looking
    // at the list.
    if (master == 0) return true;
    for (int32_t m : layoutMasters(layout))
        if (m == master) return true;
    return false;
}

// The pages of document spreads 1 to `spreads`.
int32_t pagesOfSpreads(const DocumentRecord& layout, int32_t spreads) {
    // A count of 0 or less gives 0, which is how "before the first spread" becomes "after page 0".
    // With spreads of 1, 2 and 2 pages, two spreads give 3.
    int32_t pages = 0;
    for (int32_t s = 1; s <= spreads; ++s)
        if (const SpreadRecord* spread = documentSpreadAt(layout, s)) pages += spreadPageCount(*spread);
    return pages;
}

// The place popup of a dialog and the page field it enables.
void fillPlaceItems(int16_t popup, int16_t pageField, int32_t place, int32_t page) {
    // The popup's value is used directly as the place, so the order of these rows has to agree
    // with the kInsert place constants.
    for (const char* text : {"before page", "after page", "at end of layout"}) {
        int32_t row = 0;
        DlgListAddRow(popup, kDlgRowEnd, &row);
        DlgListSetRowText(popup, row, text);
    }
    DlgSetItemValue(popup, place);
    DlgSetItemFixed(pageField, fixedOf(page));
    DlgSetItemState(pageField, place == kInsertAtEnd ? kItemDisabled : kItemEnabled);
}

void followPlacePopup(int16_t popup, int16_t pageField) {
    DlgSetItemState(pageField, DlgGetItemValue(popup) == kInsertAtEnd ? kItemDisabled : kItemEnabled);
}

// A field's whole number from low to high; false, with the field's message shown and its
// text selected, for anything else.
bool readWholeField(int16_t dialogId, int16_t item, int32_t low, int32_t high, int32_t* out) {
    Fixed value = 0;
    // The range goes to the field before it is read, because the read's answer is what reports a
    // number outside it. It replaces the wider range given when the item was defined.
    DlgSetItemFixedRange(item, fixedOf(low), fixedOf(high));
    if (DlgGetItemFixed(item, &value) == 0 && wholeNumber(value, out)) return true;
    AlertFieldMessage(kValueOutOfRangeMessage, dialogId, item);
    DlgSelectItemText(item, 0, -1);
    return false;
}

// The buttons' texts and the field that takes the keyboard, its text selected.
void setUpButtonsAndFocus(int16_t focus) {
    DlgSetItemText(1, "OK");
    DlgSetItemText(2, "Cancel");
    DlgSetFocusItem(focus);
    DlgSelectItemText(focus, 0, -1);
}

// What both dialogs answer past their own set-up: the place popup enables the page field;
// OK reads the fields and is refused while one is out of range.
template <class Read>
int32_t placeDialogEvent(DialogEvent& event, int16_t popup, int16_t pageField, Read read) {
    // Answers 1 for an event it handled and 0 for one it leaves alone. `read` runs only at the OK
    // check, and its refusal is passed on through the event's result.
    switch (event.code) {
    case kDlgEventItemHit:
        if (event.item == popup) followPlacePopup(popup, pageField);
        return 1;
    case kDlgEventCheckOk:
        if (!read()) event.result = kDlgRefuse;
        return 1;
    default:
        return 0;
    }
}

// The current layout when it may take page changes: its own pages shown and not locked
// (else a beep); null without one.
DocumentRecord* layoutTakingPages() {
    DocumentRecord* layout = currentDocument();
    if (!layout) return nullptr;
    // Without a layout the answer is a silent null; the beep is kept for a layout that is there
    // but locked or showing its masters.
    if (layout->readOnly || (layout->layoutView && layout->layoutView->showsMasterPages())) {
        AlertBeep();
        return nullptr;
    }
    return layout;
}

// The document spread (from 1) that holds the page; 0 for none.
int32_t documentSpreadOfPage(const DocumentRecord& layout, int32_t page) {
    // `last` is the number of the last page in the spreads passed so far. With spreads of 1, 2 and
    // 2 pages it runs 1, 3, 5, so page 3 is found in spread 2 and page 6 gives 0.
    int32_t last = 0;
    for (int32_t s = 1; s <= layout.settings.documentSpreadCount; ++s) {
        const SpreadRecord* spread = documentSpreadAt(layout, s);
        if (!spread) continue;
        last += spreadPageCount(*spread);
        if (page <= last) return s;
    }
    return 0;
}

}  // namespace

int32_t insertPagesDefaultPage = 0;

// Answers the page the new ones follow, 0 meaning the front. The page must exist unless the place
// is the end. With spreads of 1, 2 and 2 pages, "before page 3" gives 1 and "after page 2" gives
// 3, because the spread of pages 2 and 3 is not split.
int32_t insertPagesAfterPage(const DocumentRecord& layout, const InsertPagesChoice& choice) {
    if (choice.place == kInsertAtEnd) return documentPageCount(layout);
    const int32_t spread = documentSpreadOfPage(layout, choice.page);
    return pagesOfSpreads(layout, choice.place == kInsertBeforePage ? spread - 1 : spread);
}

int32_t insertChosenPages(DocumentRecord& layout, const InsertPagesChoice& choice) {
    const int32_t pages = documentPageCount(layout);
    // All checks come before the undo step is opened, so a refused choice leaves neither a change
    // nor a step.
    if (choice.count < 1 || choice.count > kInsertPagesMaximum) return -50;
    if (choice.place != kInsertAtEnd && (choice.page < 1 || choice.page > pages)) return -50;
    if (!layoutHasMaster(layout, choice.master)) return -50;
    // Worked out before inserting, since the insertion changes the spreads it is counted from.
    const int32_t after = insertPagesAfterPage(layout, choice);
    int32_t err = 0;
    {
        // The pages and their master are one undo step.
        UndoActionScope step(kPageInsertKind);
        err = insertPagesWithUndo(after, choice.count, kDropModeCheckB);
        // Nothing was inserted: no step. A master that fails leaves the pages and their step.
        if (err) step.discard = true;
        // The new pages directly follow `after`: with after = 3 and a count of 2, the master goes
        // to pages 4 and 5. Master 0 needs no call.
        if (err == 0 && choice.master != 0) {
            std::vector<int32_t> inserted;
            for (int32_t page = after + 1; page <= after + choice.count; ++page) inserted.push_back(page);
            err = applyMasterToPages(layout, inserted, choice.master);
        }
    }
    // The sum is made in 32 bits and capped, so 32767 plus 1 stays 32767 instead of wrapping to a
    // negative count.
    if (err == 0) insertedPageCount = static_cast<int16_t>(std::min<int32_t>(insertedPageCount + choice.count, INT16_MAX));
    if (layout.layoutView) layout.layoutView->documentRefresh();
    return err;
}

// Chooses the starting values in order of precedence: a waiting drop first, then the page set by
// the page popup, otherwise the choice's defaults with the layout's own master to insert. Calling
// it uses up both globals, so a second call would not see them.
InsertPagesChoice startingInsertChoice(const DocumentRecord& layout) {
    InsertPagesChoice choice;
    choice.master = layout.pageInsertion.masterPageToInsert;
    const int32_t pages = documentPageCount(layout);
    InsertPagesPrefill& prefill = insertPagesPrefill;
    if (prefill.cursor != kDropNone) {
        choice.master = prefill.master;
        // Tested before the cursor kind, because a drop ahead of the first page has no page or
        // spread before it to refer to.
        if (prefill.modeFlags & kDropModeBeforeFirst) {
            choice.place = kInsertBeforePage;
            choice.page = 1;
        } else if (prefill.cursor == kDropNewSpread) {
            // A spread boundary: after the pages of the spreads before it.
            const int32_t after = pagesOfSpreads(layout, prefill.target);
            // With spreads of 1, 2 and 2 pages, a target of 2 becomes "after page 3", while a
            // target of 0 has no pages before it and becomes "before page 1".
            choice.place = after > 0 ? kInsertAfterPage : kInsertBeforePage;
            choice.page = after > 0 ? after : 1;
        } else {
            const bool before = prefill.cursor == kDropBefore || prefill.cursor == kDropLeftHalf;
            choice.place = before ? kInsertBeforePage : kInsertAfterPage;
            // The drop's target page counts from 0 and the dialog's from 1.
            choice.page = prefill.target + 1;
        }
        // `prefill` refers to the global itself, so this reset has to follow the last read of its
        // fields.
        prefill = InsertPagesPrefill{};
    } else if (insertPagesDefaultPage > 0) {
        choice.place = kInsertAfterPage;
        choice.page = insertPagesDefaultPage;
    }
    // Cleared even when the drop took precedence, so that the page does not turn up in a later
    // dialog.
    insertPagesDefaultPage = 0;
    // The page may no longer exist by now: a default of 8 in a layout of 5 pages becomes "at end
    // of layout" with 5 in the disabled field.
    if (choice.place != kInsertAtEnd && (choice.page < 1 || choice.page > pages)) {
        choice.place = kInsertAtEnd;
        choice.page = pages > 0 ? pages : 1;
    }
    // The master may have come from a drop or from the layout's settings; one that is not in the
    // list falls back to None, which insertChosenPages accepts.
    if (!layoutHasMaster(layout, choice.master)) choice.master = 0;
    return choice;
}

// Fills choice_ only once the number fields have passed, so a refused OK leaves the earlier choice
// whole.
bool InsertPagesDialog::readChoice() {
    // At least 1, so that the page field's range from 1 to `pages` is not empty.
    const int32_t pages = std::max(documentPageCount(layout_), 1);
    int32_t count = 0, page = choice_.page;
    if (!readWholeField(dialogId(), kInsertCountField, 1, kInsertPagesMaximum, &count)) return false;
    const int32_t place = DlgGetItemValue(kInsertPlacePopup);
    // At the end of the layout the page field is disabled and is not read, so whatever it holds
    // cannot block OK; the earlier page is kept.
    if (place != kInsertAtEnd && !readWholeField(dialogId(), kInsertPageField, 1, pages, &page)) return false;
    choice_.count = count;
    choice_.place = place;
    choice_.page = page;
    int64_t master = 0;
    // The popup's value is a row, not a master number; the number was stored as the row's data
    // when the list was filled.
    DlgListGetRowData(kInsertMasterPopup, DlgGetItemValue(kInsertMasterPopup), &master);
    choice_.master = static_cast<int32_t>(master);
    return true;
}

int32_t InsertPagesDialog::handleEvent(DialogEvent& event) {
    switch (event.code) {
    case kDlgEventTitle:
        return describe(event, "Insert Pages", true);
    case kDlgEventDefineItems:
        DlgDefineItem(1, DlgItemKind::button);
        DlgDefineItem(2, DlgItemKind::button);
        DlgDefineItem(kInsertCountLabel, DlgItemKind::label);
        DlgDefineNumericItem(kInsertCountField, kFixedOne, fixedOf(kInsertPagesMaximum), 0);
        DlgDefineItem(kInsertPlacePopup, DlgItemKind::popup);
        // This is only the widest range a layout could need; the limit for the layout's actual
        // page count is set when OK reads the field.
        DlgDefineNumericItem(kInsertPageField, kFixedOne, fixedOf(kMaxLayoutPages), 0);
        DlgDefineItem(kInsertMasterLabel, DlgItemKind::label);
        DlgDefineItem(kInsertMasterPopup, DlgItemKind::popup);
        return 1;
    case kDlgEventSetUp: {
        DlgSetItemText(kInsertCountLabel, "Insert pages:");
        DlgSetItemText(kInsertMasterLabel, "Master page:");
        fillPlaceItems(kInsertPlacePopup, kInsertPageField, choice_.place, choice_.page);
        int32_t row = 0;
        DlgListAddRow(kInsertMasterPopup, kDlgRowEnd, &row);
        DlgListSetRowText(kInsertMasterPopup, row, "None");
        DlgListSetRowData(kInsertMasterPopup, row, 0);
        // Row 0 is None, added first, and it stays chosen when no master in the list matches the
        // choice.
        int32_t chosen = 0;
        for (int32_t master : layoutMasters(layout_)) {
            DlgListAddRow(kInsertMasterPopup, kDlgRowEnd, &row);
            DlgListSetRowText(kInsertMasterPopup, row, masterName(layout_, master));
            DlgListSetRowData(kInsertMasterPopup, row, master);
            if (master == choice_.master) chosen = row;
        }
        DlgSetItemValue(kInsertMasterPopup, chosen);
        DlgSetItemFixed(kInsertCountField, fixedOf(choice_.count));
        setUpButtonsAndFocus(kInsertCountField);
        return 1;
    }
    default:
        return placeDialogEvent(event, kInsertPlacePopup, kInsertPageField, [this] { return readChoice(); });
    }
}

int32_t runInsertPagesDialog() {
    DocumentRecord* layout = layoutTakingPages();
    if (!layout) {
        // A drop or page waiting for the dialog goes with it.
        insertPagesPrefill = InsertPagesPrefill{};
        insertPagesDefaultPage = 0;
        return 0;
    }
    InsertPagesDialog dialog(*layout);
    // Any result but 1, the OK button's item number, leaves the layout alone. The answer 0
    // therefore covers both a cancelled dialog and a successful insertion.
    if (DlgRunModal(&dialog) != 1) return 0;
    const int32_t result = insertChosenPages(*layout, dialog.choice());
    if (result) AlertBeep();
    return result;
}

// Moves pages first to last to a spread boundary, given as the number of spreads that stay before
// it. The range must lie within the layout and be in ascending order.
int32_t moveChosenPages(DocumentRecord& layout, const MovePagesChoice& choice) {
    const int32_t pages = documentPageCount(layout);
    if (choice.first < 1 || choice.first > choice.last || choice.last > pages) return -50;
    // For "at end of layout" the boundary lies after all document spreads. In a layout with
    // spreads of 1, 2 and 2 pages that is 3, while "before page 4" gives 2.
    int32_t boundary = layout.settings.documentSpreadCount;
    if (choice.place != kInsertAtEnd) {
        if (choice.page < 1 || choice.page > pages) return -50;
        // A target inside the moved range would ask to put the pages next to themselves, so moving
        // 2 to 4 before page 3 is refused.
        if (choice.page >= choice.first && choice.page <= choice.last) return -50;
        // Pages move as whole spreads: before or after the spread of the page.
        const int32_t spread = documentSpreadOfPage(layout, choice.page);
        boundary = choice.place == kInsertBeforePage ? spread - 1 : spread;
    }
    // An answer of 1 means that nothing moved: the refresh is skipped and the caller gets 0, so it
    // does not beep.
    const int32_t result = movePageSpreads(layout, choice.first, choice.last, boundary);
    if (result == 0 && layout.layoutView) layout.layoutView->documentRefresh();
    // A move that changes nothing is done.
    return result == 1 ? 0 : result;
}

bool MovePagesDialog::readChoice() {
    const int32_t pages = std::max(documentPageCount(layout_), 1);
    // Fields are read into a copy that replaces choice_ only after the last check, so a refusal
    // halfway does not leave a mix of old and new numbers.
    MovePagesChoice read = choice_;
    if (!readWholeField(dialogId(), kMoveFirstField, 1, pages, &read.first)) return false;
    // The first page just read is the lower limit here, so a reversed range such as 5 thru 3 is
    // refused at this field.
    if (!readWholeField(dialogId(), kMoveLastField, read.first, pages, &read.last)) return false;
    read.place = DlgGetItemValue(kMovePlacePopup);
    // The target is checked only against the page count here; whether it falls inside the moved
    // range is decided later by moveChosenPages.
    if (read.place != kInsertAtEnd && !readWholeField(dialogId(), kMovePageField, 1, pages, &read.page)) return false;
    choice_ = read;
    return true;
}

int32_t MovePagesDialog::handleEvent(DialogEvent& event) {
    switch (event.code) {
    case kDlgEventTitle:
        return describe(event, "Move Pages", true);
    case kDlgEventDefineItems:
        DlgDefineItem(1, DlgItemKind::button);
        DlgDefineItem(2, DlgItemKind::button);
        DlgDefineItem(kMoveFirstLabel, DlgItemKind::label);
        DlgDefineNumericItem(kMoveFirstField, kFixedOne, fixedOf(kMaxLayoutPages), 0);
        DlgDefineItem(kMoveLastLabel, DlgItemKind::label);
        DlgDefineNumericItem(kMoveLastField, kFixedOne, fixedOf(kMaxLayoutPages), 0);
        DlgDefineItem(kMovePlacePopup, DlgItemKind::popup);
        DlgDefineNumericItem(kMovePageField, kFixedOne, fixedOf(kMaxLayoutPages), 0);
        return 1;
    case kDlgEventSetUp:
        DlgSetItemText(kMoveFirstLabel, "Move pages:");
        DlgSetItemText(kMoveLastLabel, "thru");
        DlgSetItemFixed(kMoveFirstField, fixedOf(choice_.first));
        DlgSetItemFixed(kMoveLastField, fixedOf(choice_.last));
        fillPlaceItems(kMovePlacePopup, kMovePageField, choice_.place, choice_.page);
        setUpButtonsAndFocus(kMoveFirstField);
        return 1;
    default:
        return placeDialogEvent(event, kMovePlacePopup, kMovePageField, [this] { return readChoice(); });
    }
}

int32_t runMovePagesDialog() {
    DocumentRecord* layout = layoutTakingPages();
    if (!layout) return 0;
    MovePagesChoice start;
    std::vector<int16_t> selected;
    bool contiguous = false;
    if (pageSelection) pageSelection->collect(&selected, &contiguous);
    if (!selected.empty()) {
        // The fields start with the first and last collected numbers, so a selection of pages 2, 3
        // and 4 shows 2 thru 4. Without a selection the defaults of MovePagesChoice stand.
        start.first = selected.front();
        start.last = selected.back();
    }
    MovePagesDialog dialog(*layout, start);
    if (DlgRunModal(&dialog) != 1) return 0;
    const int32_t result = moveChosenPages(*layout, dialog.choice());
    if (result) AlertBeep();
    return result;
}
