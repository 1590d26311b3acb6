/*
 * Runs two panes of the colour edit dialog: one takes a colour from a library's book, the other
 * mixes a colour from the inks of a set. Both change the colour through the shared
 * ColourEditRecord and then tell the edit dialog what to redraw. A change first asks for the
 * colour's kind, 1 for a library colour and 2 for a multi-ink one, and goes no further when that
 * is refused. The library pane works with the model last chosen, the ink pane with the model code
 * stored in the selected row of its ink set popup.
 */
#include "colour/ui/library_ink_panes.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "colour/ui/colour_dialog_support.h"
#include "colour/ui/colour_edit_record.h"
#include "colour/colour_lookup.h"
#include "colour/colour_model_calls.h"
#include "colour/colour_model_registry.h"
#include "colour/colour_objects.h"
#include "colour/ui/colour_picker_controls.h"
#include "colour/colour_table_queries.h"
#include "colour/ui/colour_book_view.h"
#include "colour/ui/colour_value_panes.h"
#include "colour/colour_value_text.h"
#include "colour/multi_ink_colours.h"
#include "toolbox/alerts.h"
#include "toolbox/resources.h"

namespace {

constexpr int32_t kTextBytes = 256;
constexpr int32_t kNameLimit = 63;
constexpr int32_t kLibraryNameLookup = 3;
constexpr int32_t kFullName = 1;
constexpr int32_t kShortName = 2;
constexpr int32_t kTrackFirstLine = 3;
constexpr int32_t kTrackSecondLine = 4;
constexpr uint32_t kProcessInkProperty = 107;
constexpr int16_t kMultiInkTextList = 530;
// What a multi-ink colour's refresh recomputes: its values from its inks.
constexpr uint32_t kRefreshInkValues = 16;
constexpr int32_t kAskKind = 513;
constexpr int32_t kWarningIcon = 48;
constexpr int32_t kShadeRows = 12;

// The texts of a pane's items: entry `item` of the string list of the pane's dialog id.
void setItemTexts(int16_t dialogId, std::initializer_list<int16_t> items) {
    for (int16_t item : items) {
        char text[kTextBytes] = {};
        LoadIndexedCString(text, dialogId, item);
        DlgSetItemText(item, text);
    }
}

// Answers false only when the first cell of the first page has no value either; the caller then
// leaves the edited colour alone.
bool libraryCellValue(int16_t view, char* value) {
    if (selectedBookColour(view, value)) return true;
    // Without a value the selection goes back to the first cell.
    selectBookColour(view, 0, 0, false);
    return selectedBookColour(view, value);
}

}  // namespace

// The library pane.

ColourLibraryPane::ColourLibraryPane(ColourEditRecord& record, bool locked)
    : DialogPane(kLibraryPaneDialog), record_(record), locked_(locked) {}

// The close event drops the reservation too; this covers a pane destroyed without that event.
ColourLibraryPane::~ColourLibraryPane() { dropCurrentReservation(currentReservation1(), viewPalette_); }

int32_t ColourLibraryPane::handleEvent(DialogEvent& event) { return colourLibraryPaneEvent(*this, event); }

namespace {

// Tells the edit dialog about a library colour just taken: the redraw, the colour's full
// name for the name field and the library's spot policy.
void tellLibraryColour(uint32_t model, const char* value, int32_t redraw) {
    tellEditDialog(kRedrawEditedColour, redraw);
    char name[kTextBytes] = {};
    // The limit is one less than the buffer, which starts zeroed, so the last byte stays as the
    // terminator.
    callColourModel11(model, value, kFullName, kTextBytes - 1, name);
    // The name travels as the address of a local buffer, so the receiver can use it only during
    // the call.
    tellEditDialog(0x20000002, reinterpret_cast<intptr_t>(name));
    tellEditDialog(0x20000003, callColourModel10(model, value));
}

}  // namespace

// Set-up events are answered inside the switch, and only item hits go on to the code below it. 1
// means handled, 0 leaves the event to others.
int32_t colourLibraryPaneEvent(ColourLibraryPane& pane, DialogEvent& event) {
    ColourEditRecord& record = pane.record_;
    switch (event.code) {
    case kPaneClassQuery:
        if (auto* out = reinterpret_cast<uint32_t*>(event.value)) *out = kColourBookClass;
        return 1;
    case kDlgEventBeforeSetUp:
        // The book view draws through reservation 1 while the pane lives.
        pane.viewPalette_ = holdCurrentReservation(currentReservation1(), kLibraryPaletteReservation);
        return 1;
    case kDlgEventClose: dropCurrentReservation(currentReservation1(), pane.viewPalette_); return 1;
    case kDlgEventDefineItems: {
        const IntRect area = editPaneAreaRect();
        DlgDefineItem(kLibraryFirstLine, DlgItemKind::label);
        DlgDefineItem(kLibrarySecondLine, DlgItemKind::label);
        DlgDefineItem(kLibraryNameField, DlgItemKind::text);
        DlgSetTextLimit(kLibraryNameField, kNameLimit);
        DlgDefineItem(kLibraryView, DlgItemKind::user);
        DlgDefineItem(kLibraryHiddenItem, DlgItemKind::label);
        placePaneItem(area, kLibraryFirstLine, {0, 0, 390, 16});
        placePaneItem(area, kLibrarySecondLine, {0, 18, 390, 34});
        placePaneItem(area, kLibraryNameField, {0, 40, 200, 60});
        placePaneItem(area, kLibraryView, {0, 66, 390, 200});
        // The view comes last, when its item has been defined and placed.
        if (DialogRecord* dialog = DlgGetCurrentRecord()) createColourBookView(kLibraryView, kLibraryScroll, dialog);
        return 1;
    }
    case kDlgEventSetUp:
        DlgShowItem(kLibraryHiddenItem, false);
        if (pane.locked_) {
            for (int16_t item : {kLibraryFirstLine, kLibraryNameField, kLibraryView}) DlgSetItemState(item, kItemDisabled);
            // A hidden second line is skipped, so that its hidden state is not replaced by the
            // disabled one.
            if (DlgGetItemState(kLibrarySecondLine) != kItemHidden) DlgSetItemState(kLibrarySecondLine, kItemDisabled);
        }
        return 1;
    case kPaneModelChosen: {
        const uint32_t model = uint32_t(event.value);
        pane.model_ = model;
        // Coming back to the model the record keeps restores the kept value; with another model
        // the edited colour stays as it is until a name or cell is chosen.
        const bool kept = model == record.keptModel;
        if (kept) {
            setEditedColourValue(record, record.keptModel, record.keptValue, false);
            tellEditDialog(kRedrawEditedColour, kRedrawNewModel);
        }
        // The book must show the new model before a cell is selected, since the page and position
        // found below belong to that model.
        setColourBookModel(kLibraryView, model);
        int32_t page = -1, position = -1;
        if (kept && record.keptValue[0] && callColourModel501(model, record.keptValue, &page, &position) == 0)
            selectBookColour(kLibraryView, page, position, true);
        return 1;
    }
    case kDlgEventItemHit: break;
    default: return 0;
    }

    const uint32_t model = pane.model_;
    if (event.item == kLibraryNameField && event.detail == kHitClick) {
        const std::string typed = DlgGetItemText(kLibraryNameField);
        char value[kColourValueTextBytes] = {};
        // An empty field or a name the library does not know changes nothing: neither the record
        // nor the selection in the book.
        if (typed.empty() || !callColourModel101(model, typed.c_str(), kLibraryNameLookup, value)) return 1;
        // The kind comes before the value. When it is refused, the selection is cleared so that
        // the book does not show a colour the record did not take.
        if (!setEditedColourKind(record, 1)) {
            selectBookColour(kLibraryView, -1, -1, false);
            return 1;
        }
        int32_t page = -1, position = -1;
        // A name that has a value but no place in the book is still taken; only the selection then
        // stays where it was.
        if (callColourModel501(model, value, &page, &position) == 0) selectBookColour(kLibraryView, page, position, true);
        setEditedColourValue(record, model, value, true);
        tellLibraryColour(model, value, kRedrawLibraryName);
        return 1;
    }
    if (event.item == kLibraryView) {
        // Tracking only renews the two lines of text. The record is not touched until the cell is
        // chosen.
        if (event.detail == kHitTracked) {
            char value[kColourValueTextBytes] = {};
            if (!selectedBookColour(kLibraryView, value)) return 1;
            char first[kTextBytes] = {}, second[kTextBytes] = {};
            callColourModel3(model, kTrackFirstLine, kTextBytes - 1, first);
            callColourModel3(model, kTrackSecondLine, kTextBytes - 1, second);
            DlgSetItemText(kLibraryFirstLine, first);
            DlgSetItemText(kLibrarySecondLine, second);
            return 1;
        }
        // A changed item counts as a choice only when the selection bit is set; other changes of
        // the view leave the colour alone.
        const bool chosen = event.detail == kHitClick ||
                            (event.detail == kHitItemChanged && (event.value & kBookViewSelectionChanged));
        if (!chosen) return 1;
        char value[kColourValueTextBytes] = {};
        if (!libraryCellValue(kLibraryView, value)) return 1;
        if (!setEditedColourKind(record, 1)) {
            selectBookColour(kLibraryView, -1, -1, false);
            return 1;
        }
        // The pane's own field gets the short name, while tellLibraryColour sends the full one to
        // the edit dialog.
        char shortName[kTextBytes] = {};
        callColourModel11(model, value, kShortName, kTextBytes - 1, shortName);
        DlgSetItemText(kLibraryNameField, shortName);
        // Stored before the edit dialog is told, so that its redraw finds the new value in the
        // record.
        setEditedColourValue(record, model, value, true);
        tellLibraryColour(model, value, kRedrawLibraryCell);
        return 1;
    }
    return 0;
}

// The multi-ink pane.

void fillInkSetPopup(int16_t popup) {
    // Lists the models that answer message 400 with a non-zero result. Each row carries its model
    // code as data, which chosenInkSet and showColour read back, so the order of the rows does not
    // matter to them.
    for (uint32_t code = firstColourModel(); code; code = nextColourModel(code)) {
        if (!callColourModel400(code)) continue;
        char name[kTextBytes] = {};
        callColourModel3(code, 0, 128, name);
        int32_t row = -1;
        if (!DlgListAddRow(popup, kDlgRowEnd, &row)) return;
        DlgListSetRowText(popup, row, name);
        DlgListSetRowData(popup, row, int64_t(code));
    }
}

MultiInkPane::MultiInkPane(ColourEditRecord& record, bool locked)
    : DialogPane(kMultiInkPaneDialog), record_(record), locked_(locked) {}

int32_t MultiInkPane::handleEvent(DialogEvent& event) { return multiInkPaneEvent(*this, event); }

// Answers copies, so a caller that changes them must write the changes back to rows_, as
// chooseShade does. Selected rows that rows_ does not hold are left out.
std::vector<InkRow> MultiInkPane::selectedRows() const {
    std::vector<InkRow> out;
    for (int32_t row : DlgListSelectedRows(kInkList))
        if (row >= 0 && size_t(row) < rows_.size()) out.push_back(rows_[size_t(row)]);
    return out;
}

// With several rows selected the first one counts; -4 stands for no selection.
int16_t MultiInkPane::selectedInk() const {
    const std::vector<InkRow> selected = selectedRows();
    return selected.empty() ? int16_t(-4) : selected.front().inkColourId;
}

namespace {

// Answers 0 when no row is selected or the row has no data.
uint32_t chosenInkSet() {
    int64_t code = 0;
    const int32_t row = DlgGetItemValue(kInkSetPopup);
    return row >= 0 && DlgListGetRowData(kInkSetPopup, row, &code) ? uint32_t(code) : 0;
}

// The model of an ink colour's own value.
uint32_t inkModel(ColourTable* table, int16_t ink) {
    uint32_t model = 0;
    char value[kColourValueTextBytes] = {};
    getColourValue(table, ink, kColourValueFirst, &model, value);
    return model;
}

}  // namespace

// Picks the ink set that fits the colour and fills the ink list from it. The popup is filled only
// while it is empty, so showing the pane again does not double its rows.
void MultiInkPane::showColour(bool revert) {
    ColourTable* table = record_.table();
    const int16_t id = record_.colourId();
    if (!revert) {
        DlgSetItemState(kInkShadePopup, kItemDisabled);
        if (DlgListRowCount(kInkSetPopup) == 0) fillInkSetPopup(kInkSetPopup);
    } else {
        // Deselected first, so that the list is rebuilt whatever the row.
        DlgListSelectRow(kInkSetPopup, -1);
    }
    // The first set is the fallback for a colour that is not multi-ink, has no process ink, or
    // whose ink model is not in the popup.
    int32_t row = 0;
    if (colourKind(table, id) == 2) {
        // The first process ink alone decides the set, hence the break. With a non-process ink
        // first and then one whose model is in the third row, the first is skipped and row becomes
        // 2.
        for (int32_t c = firstComponentId(table, id); c; c = nextComponentIdOf(table, c)) {
            InkSourceRecord r{};
            if (!componentById(table, c, &r) || !colourHasProperty(table, r.inkColourId, kProcessInkProperty)) continue;
            const uint32_t model = inkModel(table, r.inkColourId);
            for (int32_t i = 0; i < DlgListRowCount(kInkSetPopup); ++i) {
                int64_t code = 0;
                if (DlgListGetRowData(kInkSetPopup, i, &code) && uint32_t(code) == model) row = i;
            }
            break;
        }
    }
    // Selected before the list is filled, because chosenInkSet reads the popup. The row is also
    // kept so that inkSetChosen can return to it.
    DlgListSelectRow(kInkSetPopup, row);
    inkSetRow_ = row;
    fillInkList(record_, kInkList, chosenInkSet(), selectedInk(), rows_);
    // The ink list itself stays usable in a locked pane; the handler keeps the shade popup
    // disabled when a row is selected there.
    if (locked_)
        for (int16_t item : {kInkSetLabel, kInkSetPopup, kInkShadePopup}) DlgSetItemState(item, kItemDisabled);
}

// Gives the selected inks one shade. Both ways of cancelling or refusing return before a component
// is changed.
void MultiInkPane::chooseShade(int32_t row) {
    ColourTable* table = record_.table();
    std::vector<InkRow> selected = selectedRows();
    if (selected.empty()) return;
    uint32_t shade = 0;
    if (row < kShadeOtherRow) {
        shade = shadeOfPopupRow(row);
    } else {
        // The last choice asks for a shade, starting from the one the selected inks share; a
        // negative answer means cancelled.
        const Fixed answer = askShade(commonInkShade(table, selected));
        if (answer < 0) return;
        shade = uint32_t(answer);
    }
    // Asked only now, so that a cancelled question leaves the colour's kind as it was.
    if (!setEditedColourKind(record_, 2)) return;
    std::vector<InkRow>& changed = selected;
    applyInkShade(table, record_.colourId(), changed, shade);
    const std::vector<int32_t> selectedIndexes = DlgListSelectedRows(kInkList);
    // Copies and list rows are paired by position: the second copy belongs to the second selected
    // row. This relies on selectedRows having left none out and on the selection staying the same
    // meanwhile.
    for (size_t i = 0; i < changed.size() && i < selectedIndexes.size(); ++i) {
        InkRow& r = rows_[size_t(selectedIndexes[i])];
        // The component may differ after the shade was applied, so rows_ takes the new id before
        // the cell is drawn and before a later shade change uses it.
        r.componentId = changed[i].componentId;
        putInkListCell(table, kInkList, selectedIndexes[i], r);
    }
    // The colour's values follow from its inks, so they are recomputed before the edit dialog
    // redraws.
    refreshColour(table, record_.colourId(), kRefreshInkValues);
    tellEditDialog(kRedrawEditedColour, kRedrawInks);
}

// Switches the ink list to the chosen set. Process inks of other sets cannot stay in the colour,
// so the user is asked before they are removed; inks without the process property are kept.
int32_t inkSetChosen(MultiInkPane& pane, DialogEvent& event) {
    ColourEditRecord& record = pane.record_;
    ColourTable* table = record.table();
    const int16_t id = record.colourId();
    const uint32_t model = chosenInkSet();
    bool removed = false;
    if (event.code == kDlgEventItemHit && colourKind(table, id) == 2) {
        // Gathered first and removed after the walk, since the walk finds each next component from
        // the current one.
        std::vector<int32_t> mismatched;
        uint32_t other = 0;
        for (int32_t c = firstComponentId(table, id); c; c = nextComponentIdOf(table, c)) {
            InkSourceRecord r{};
            if (!componentById(table, c, &r) || !colourHasProperty(table, r.inkColourId, kProcessInkProperty)) continue;
            const uint32_t inks = inkModel(table, r.inkColourId);
            if (inks == model) continue;
            // The question names one old set only, that of the first ink that does not fit, even
            // when the inks come from several.
            if (mismatched.empty()) other = inks;
            mismatched.push_back(c);
        }
        if (!mismatched.empty()) {
            char text[kTextBytes] = {}, from[kTextBytes] = {}, to[kTextBytes] = {};
            LoadIndexedCString(text, kMultiInkTextList, kInkSetDropsInksEntry);
            callColourModel3(other, 0, 128, from);
            callColourModel3(model, 0, 128, to);
            const std::string message = ReplaceParamInText(text, from, to);
            // Answer 2 cancels: the popup returns to the last accepted row and the components
            // stay. Going from row 0 to row 2 and cancelling selects row 0 again, as inkSetRow_
            // has not moved yet.
            if (ShowMessageBox(kAskKind, kWarningIcon, message.c_str(), 0) == 2) {
                DlgListSelectRow(kInkSetPopup, pane.inkSetRow_);
                return 0;
            }
            for (int32_t c : mismatched) removeComponent(table, c);
            removed = true;
        }
    }
    pane.inkSetRow_ = DlgGetItemValue(kInkSetPopup);
    // The selected ink is read before the call refills the rows, so the same ink can be selected
    // again in the new list.
    fillInkList(record, kInkList, model, pane.selectedInk(), pane.rows_);
    // Only a removal changes the colour. Switching sets without one just changes which inks are
    // listed.
    if (removed) {
        loadEditedColourValue(record);
        tellEditDialog(kRedrawEditedColour, kRedrawInks);
    }
    return 0;
}

int32_t multiInkPaneEvent(MultiInkPane& pane, DialogEvent& event) {
    switch (event.code) {
    case kDlgEventDefineItems: {
        const IntRect area = editPaneAreaRect();
        DlgDefineItem(kInkSetLabel, DlgItemKind::label);
        DlgDefineItem(kInkSetPopup, DlgItemKind::popup);
        DlgDefineItem(kInkShadePopup, DlgItemKind::popup);
        DlgDefineItem(kInkList, DlgItemKind::list);
        // Several inks can be selected at once, and chooseShade then gives them all the same
        // shade.
        DlgListSetMultiple(kInkList, true);
        DlgListSetColumnCount(kInkList, 2);
        for (int32_t i = 0; i < kShadeRows; ++i) {
            int32_t row = -1;
            DlgListAddRow(kInkShadePopup, kDlgRowEnd, &row);
            char text[kTextBytes] = {};
            // Row 3 reads "30%". Rows from kShadeOtherRow on take their text from the pane's
            // string list instead.
            if (i < kShadeOtherRow) std::snprintf(text, sizeof text, "%d%%", i * 10);
            else LoadIndexedCString(text, kMultiInkPaneDialog, kInkShadePopup);
            DlgListSetRowText(kInkShadePopup, row, text);
        }
        placePaneItem(area, kInkSetLabel, {0, 0, 60, 20});
        placePaneItem(area, kInkSetPopup, {65, 0, 250, 20});
        placePaneItem(area, kInkList, {0, 28, 390, 176});
        placePaneItem(area, kInkShadePopup, {0, 184, 120, 204});
        setItemTexts(kMultiInkPaneDialog, {kInkSetLabel});
        return 1;
    }
    case kDlgEventSetUp:
        pane.showColour(false);
        return 1;
    case kEditedColourReverted:
        pane.showColour(true);
        return 1;
    case kPaneModelChosen:
        // The ink list of the set shown, keeping the selected ink.
        fillInkList(pane.record_, kInkList, chosenInkSet(), pane.selectedInk(), pane.rows_);
        return 1;
    case kDlgEventItemHit: break;
    default: return 0;
    }
    switch (event.item) {
    case kInkList:
        // The shade popup is usable only with an ink selected and the pane not locked, so this
        // test must run on each change of the selection.
        if (event.detail == kHitRowChosen)
            DlgSetItemState(kInkShadePopup,
                            !DlgListSelectedRows(kInkList).empty() && !pane.locked_ ? kItemEnabled : kItemDisabled);
        return 1;
    case kInkSetPopup:
        if (event.detail == kHitRowChosen) inkSetChosen(pane, event);
        return 1;
    case kInkShadePopup: {
        // Just before the popup opens, the row that matches the shades of the selected inks is
        // selected. A negative row means there is none to show, and the event is left unhandled.
        if (event.detail == kHitPopupOpening) {
            const int32_t row = popupRowForSelection(pane.record_.table(), pane.selectedRows());
            if (row < 0) return 0;
            DlgListSelectRow(kInkShadePopup, row);
            return 1;
        }
        if (event.detail == kHitRowChosen) pane.chooseShade(DlgGetItemValue(kInkShadePopup));
        return 1;
    }
    default: return 0;
    }
}
