/*
 * Collects a page count, a place and a master from the user and inserts that many pages into the
 * current layout. runInsertPagesDialog turns away locked layouts and the master page view, and on
 * OK hands the dialog's choice to insertChosenPages, which validates it again and does the work in
 * one undo scope. startingInsertChoice uses up the shared insertPagesPrefill, so a pending prefill
 * shapes one starting choice and is then gone. The user's place is relative to a page, while the
 * insertion itself counts "after page N", where 0 means in front of page 1.
 */
#include "document/ui/insert_pages_dialog.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "document/current_document.h"
#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/layout_view.h"
#include "document/ui/page_area.h"
#include "document/ui/page_area_clicks.h"
#include "toolbox/alerts.h"
#include "items/item_accessors.h"
#include "items/item_object.h"
#include "toolbox/types.h"
#include "undo/master_spread_operations.h"
#include "undo/page_undo_records.h"

namespace {

// The program's message for a number out of its field's range.
constexpr int32_t kValueOutOfRangeMessage = 26;
// The most pages a layout holds.
constexpr int32_t kMaxLayoutPages = 32767;

constexpr Fixed fixedOf(int32_t whole) { return whole * kFixedOne; }
// A field's number as a whole number; false for a fraction.
bool wholeNumber(Fixed value, int32_t* out) {
    // The remainder is non-zero for a fraction, negative values included. *out is then left
    // untouched, so callers must test the result first.
    if (value % kFixedOne != 0) return false;
    *out = value / kFixedOne;
    return true;
}

// The user masters of the layout in list order.
std::vector<int32_t> layoutMasters(const DocumentRecord& layout) {
    std::vector<int32_t> masters;
    // List positions count from 1, and a negative master number marks the end of the list.
    for (int32_t position = 1;; ++position) {
        const int32_t master = masterAtListPosition(layout, position);
        if (master < 0) break;
        masters.push_back(master);
    }
    return masters;
}

bool layoutHasMaster(const DocumentRecord& layout, int32_t master) {
    // Master 0 means no master, the "None" row of the popup, and passes without a lookup.
    if (master == 0) return true;
    for (int32_t m : layoutMasters(layout))
        if (m == master) return true;
    return false;
}

// The pages of document spreads 1 to `spreads`.
int32_t pagesOfSpreads(const DocumentRecord& layout, int32_t spreads) {
    // A spread that isn't found adds nothing, and `spreads` of 0 gives 0 pages.
    int32_t pages = 0;
    for (int32_t s = 1; s <= spreads; ++s)
        if (const SpreadRecord* spread = documentSpreadAt(layout, s)) pages += spreadPageCount(*spread);
    return pages;
}

}  // namespace

// Turns the chosen place into the page that the new pages follow: before page 1 gives 0, after
// page 5 gives 5, at the end of 12 pages gives 12. The page isn't range-checked here.
int32_t insertPagesAfterPage(const InsertPagesChoice& choice, int32_t pageCount) {
    switch (choice.place) {
    case kInsertBeforePage: return choice.page - 1;
    case kInsertAfterPage: return choice.page;
    default: return pageCount;
    }
}

int32_t insertChosenPages(DocumentRecord& layout, const InsertPagesChoice& choice) {
    const int32_t pages = documentPageCount(layout);
    // All refusals come before the undo scope opens, so a rejected choice changes neither the
    // layout nor its history. The page isn't checked for the "at end" place, which doesn't use it.
    if (choice.count < 1 || choice.count > kInsertPagesMaximum) return -50;
    if (choice.place != kInsertAtEnd && (choice.page < 1 || choice.page > pages)) return -50;
    if (!layoutHasMaster(layout, choice.master)) return -50;
    const int32_t after = insertPagesAfterPage(choice, pages);
    int32_t err = 0;
    {
        // The pages and their master are one undo step.
        UndoActionScope step(kPageInsertKind);
        err = insertPagesWithUndo(after, choice.count, kDropModeCheckB);
        // Nothing was inserted: no step. A master that fails leaves the pages and their step.
        if (err) step.discard = true;
        if (err == 0 && choice.master != 0) {
            std::vector<int32_t> inserted;
            // The new pages take the numbers right behind `after`: 3 pages after page 4 become
            // pages 5, 6 and 7.
            for (int32_t page = after + 1; page <= after + choice.count; ++page) inserted.push_back(page);
            err = applyMasterToPages(layout, inserted, choice.master);
        }
    }
    // The sum is formed in 32 bits and capped before it is narrowed to 16: 32760 + 20 stays at
    // 32767 instead of turning negative.
    if (err == 0) insertedPageCount = static_cast<int16_t>(std::min<int32_t>(insertedPageCount + choice.count, INT16_MAX));
    // Refreshes after an error too, because the pages may be in place even though applying the
    // master failed.
    if (layout.layoutView) layout.layoutView->documentRefresh();
    return err;
}

// Starts from the layout's own insertion settings, lets a pending prefill override them, then
// corrects whatever doesn't fit this layout. A second call can give another result, since the
// first one clears the prefill.
InsertPagesChoice startingInsertChoice(const DocumentRecord& layout) {
    InsertPagesChoice choice;
    choice.master = layout.pageInsertion.masterPageToInsert;
    const int32_t pages = documentPageCount(layout);
    InsertPagesPrefill& prefill = insertPagesPrefill;
    if (prefill.cursor != kDropNone) {
        choice.master = prefill.master;
        // The before-first flag outranks the cursor, and the target isn't read in that case.
        if (prefill.modeFlags & kDropModeBeforeFirst) {
            choice.place = kInsertBeforePage;
            choice.page = 1;
        } else if (prefill.cursor == kDropNewSpread) {
            // A spread boundary: after the pages of the spreads before it.
            const int32_t after = pagesOfSpreads(layout, prefill.target);
            // Here the target counts spreads: target 2 over spreads of 1 and 2 pages gives "after
            // page 3". Target 0 has no pages in front of it and becomes "before page 1".
            choice.place = after > 0 ? kInsertAfterPage : kInsertBeforePage;
            choice.page = after > 0 ? after : 1;
        } else {
            const bool before = prefill.cursor == kDropBefore || prefill.cursor == kDropLeftHalf;
            choice.place = before ? kInsertBeforePage : kInsertAfterPage;
            // For the page cursors the target counts pages from 0, so target 4 is page 5.
            choice.page = prefill.target + 1;
        }
        prefill = InsertPagesPrefill{};
    }
    // Target 12 in a layout of 10 pages asks for page 13 and becomes "at end" with page 10. An
    // empty layout keeps page 1, so the field still shows a number from its range.
    if (choice.place != kInsertAtEnd && (choice.page < 1 || choice.page > pages)) {
        choice.place = kInsertAtEnd;
        choice.page = pages > 0 ? pages : 1;
    }
    if (!layoutHasMaster(layout, choice.master)) choice.master = 0;
    return choice;
}

// Fills choice_ only once every number has been accepted. On a refusal the old choice stays, the
// faulty field is selected and false makes the caller refuse OK.
bool InsertPagesDialog::readChoice() {
    const int32_t pages = documentPageCount(layout_);
    Fixed count = 0, page = 0;
    int32_t countValue = 0, pageValue = 0;
    if (DlgGetItemFixed(kInsertCountField, &count) != 0 || !wholeNumber(count, &countValue)) {
        AlertFieldMessage(kValueOutOfRangeMessage, dialogId(), kInsertCountField);
        DlgSelectItemText(kInsertCountField, 0, -1);
        return false;
    }
    const int32_t place = DlgGetItemValue(kInsertPlacePopup);
    if (place != kInsertAtEnd) {
        // The field was defined with the largest page number a layout can have. Its range is
        // narrowed to the real page count before the value is read.
        DlgSetItemFixedRange(kInsertPageField, kFixedOne, fixedOf(pages > 0 ? pages : 1));
        if (DlgGetItemFixed(kInsertPageField, &page) != 0 || !wholeNumber(page, &pageValue)) {
            AlertFieldMessage(kValueOutOfRangeMessage, dialogId(), kInsertPageField);
            DlgSelectItemText(kInsertPageField, 0, -1);
            return false;
        }
    }
    choice_.count = countValue;
    choice_.place = place;
    if (place != kInsertAtEnd) choice_.page = pageValue;
    int64_t master = 0;
    // The popup's value is a row, not a master number, so the number is fetched from the data
    // stored with the row at set-up.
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
        DlgDefineNumericItem(kInsertPageField, kFixedOne, fixedOf(kMaxLayoutPages), 0);
        DlgDefineItem(kInsertMasterLabel, DlgItemKind::label);
        DlgDefineItem(kInsertMasterPopup, DlgItemKind::popup);
        return 1;
    case kDlgEventSetUp: {
        DlgSetItemText(1, "OK");
        DlgSetItemText(2, "Cancel");
        DlgSetItemText(kInsertCountLabel, "Insert pages:");
        DlgSetItemText(kInsertMasterLabel, "Master page:");
        // The row order must match the kInsert place constants, because the popup's value is
        // stored and set as the place without translation.
        for (const char* place : {"before page", "after page", "at end of layout"}) {
            int32_t row = 0;
            DlgListAddRow(kInsertPlacePopup, kDlgRowEnd, &row);
            DlgListSetRowText(kInsertPlacePopup, row, place);
        }
        int32_t row = 0;
        DlgListAddRow(kInsertMasterPopup, kDlgRowEnd, &row);
        DlgListSetRowText(kInsertMasterPopup, row, "None");
        DlgListSetRowData(kInsertMasterPopup, row, 0);
        // Stays on the first row, "None", when the chosen master isn't in the list.
        int32_t chosen = 0;
        for (int32_t master : layoutMasters(layout_)) {
            DlgListAddRow(kInsertMasterPopup, kDlgRowEnd, &row);
            DlgListSetRowText(kInsertMasterPopup, row, masterName(layout_, master));
            DlgListSetRowData(kInsertMasterPopup, row, master);
            if (master == choice_.master) chosen = row;
        }
        DlgSetItemValue(kInsertMasterPopup, chosen);
        DlgSetItemFixed(kInsertCountField, fixedOf(choice_.count));
        DlgSetItemValue(kInsertPlacePopup, choice_.place);
        DlgSetItemFixed(kInsertPageField, fixedOf(choice_.page));
        DlgSetItemState(kInsertPageField, choice_.place == kInsertAtEnd ? kItemDisabled : kItemEnabled);
        DlgSetFocusItem(kInsertCountField);
        DlgSelectItemText(kInsertCountField, 0, -1);
        return 1;
    }
    case kDlgEventItemHit:
        if (event.item == kInsertPlacePopup)
            DlgSetItemState(kInsertPageField,
                            DlgGetItemValue(kInsertPlacePopup) == kInsertAtEnd ? kItemDisabled : kItemEnabled);
        return 1;
    case kDlgEventCheckOk:
        if (!readChoice()) event.result = kDlgRefuse;
        return 1;
    default:
        return 0;
    }
}

int32_t runInsertPagesDialog() {
    DocumentRecord* layout = currentDocument();
    if (!layout) return 0;
    // The prefill is cleared on this path as well, or the next dialog would start with the values
    // of a refused request.
    if (layout->readOnly || (layout->layoutView && layout->layoutView->showsMasterPages())) {
        // Pages go into the layout's own pages only, and never into a locked layout.
        insertPagesPrefill = InsertPagesPrefill{};
        AlertBeep();
        return 0;
    }
    InsertPagesDialog dialog(*layout);
    // Cancelling returns 0 just as a successful insertion does; other values come from
    // insertChosenPages.
    if (DlgRunModal(&dialog) != 1) return 0;
    return insertChosenPages(*layout, dialog.choice());
}
