/*
 * Runs the dialog that lists dash and stripe styles, the editor for one style, and the drawing of
 * the ruler and list rows they show. Edits go to a working DashEditList, which list rows address
 * by entry index, so a change in entry order must be carried into the rows. Save works out
 * replacements and edited styles first, records what undo needs, commits the list, and then
 * redirects and redraws the items. File-level pointers to the open dialog, ruler and editor let
 * plain callbacks reach them; they are set during start-up and cleared on close.
 */
#include "pictures/ui/dash_styles_dialog.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "document/current_document.h"
#include "document/document_listener.h"
#include "document/document_pages.h"
#include "document/document_operations.h"
#include "document/document_record.h"
#include "document/item_notification.h"
#include "document/project_object.h"
#include "items/item_part_stream.h"
#include "items/item_runaround_update.h"
#include "items/line_frame_geometry.h"
#include "items/prototype_items.h"
#include "pictures/frames/dash_edit_names.h"
#include "pictures/frames/dash_ruler.h"
#include "pictures/frames/dash_style_definitions.h"
#include "resources/default_lists.h"
#include "resources/edit_session.h"
#include "resources/resource_records.h"
#include "resources/resource_tables.h"
#include "resources/resource_edit_batch.h"
#include "resources/style_descriptions.h"
#include "resources/ui/append_resources_dialog.h"
#include "resources/ui/dialog_frames.h"
#include "resources/ui/resource_list_editor.h"
#include "resources/style_sheet_undo.h"
#include "resources/style_text_services.h"
#include "toolbox/alerts.h"
#include "toolbox/interface_texts.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"
#include "toolbox/solid_fills.h"
#include "toolbox/bitmaps.h"
#include "toolbox/device_context.h"
#include "toolbox/drawing_port.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/fixed_math.h"
#include "toolbox/interface_requests.h"
#include "toolbox/ui/event_modifiers.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/owner_draw.h"
#include "toolbox/ui/windows.h"
#include "text/stories/format_records.h"
#include "text/text_attribute_tables.h"
#include "undo/kind_undo_record.h"
#include "undo/item_replace_records.h"
#include "undo/undo_stack.h"

namespace {

constexpr int32_t kBatchKind = 0;
constexpr int32_t kTextTitle = 144, kTextTitleOfProject = 145, kTextDashLimit = 244;
constexpr int32_t kTextReplacementTitle = 431, kTextDeletedKind = 265, kTextReplacingKind = 272;
constexpr int16_t kReplacementStrings = 507, kReplacementSeveral = 45;
constexpr int32_t kTextAppend = 483, kTextCompare = 485, kTextComparisonNames = 253;
// Set through setDashAppendSource. While it holds a function, Append merges the list that function
// returns and does not open the append dialog.
DashAppendSource gAppendSource;
// The mode found at the last save in this run. updateHiddenMode compares against it, so windows
// are invalidated only when the mode really changes.
DashHiddenMode gHiddenMode;
// The background of the list's rows, and of a selected one.
constexpr ColorRef kRowBackground = ColorRefOf(0xFF, 0xFF, 0xFF), kRowHighlight = ColorRefOf(0xA8, 0xD8, 0xFF);

// A style's description without its name.
std::string descriptionOf(const DashRecord& record) {
    // Stays empty when the handle cannot be allocated, so callers show a blank description instead
    // of failing.
    std::string text;
    Handle h = HandleNew(256);
    int16_t capacity = 256;
    if (!h) return text;
    describeDashStyle(record, false, h, capacity);
    const char* chars = reinterpret_cast<const char*>(*h);
    // The handle's size is asked after describeDashStyle has filled it, and the scan stops at that
    // size even if no zero byte is found.
    text.assign(chars, strnlen(chars, size_t(HandleSize(h))));
    HandleDispose(h);
    return text;
}
const char* const kNameTemplates[2] = {"Dash", "Stripe"};
// The row order is the popup's value, which fillDashStyleList compares with the kShow constants. A
// row added or moved here must be matched there.
const char* const kShowRows[5] = {"All Styles", "Dashes", "Stripes", "Styles In Use", "Styles Not Used"};
int32_t gShowRow = kShowAllDashes;  // for the program run

// A name that fills the whole field has no zero byte after it, so the length is bounded by the
// field's size.
std::string nameOf(const DashRecord& r) { return std::string(r.name, strnlen(r.name, sizeof r.name)); }
// The field is cleared first, so nothing of a longer former name remains. At most one byte less
// than the field is copied, which keeps a final zero; a longer name is cut without notice.
void setName(DashRecord& r, const std::string& name) {
    std::memset(r.name, 0, sizeof r.name);
    std::memcpy(r.name, name.data(), std::min(name.size(), sizeof r.name - 1));
}

// The result is -1 without a document, and also for a document that belongs to no project. The
// same id opens the edit batch and answers the in-use question.
int32_t projectIdOfCurrentDocument() {
    DocumentRecord* document = currentDocument();
    return document && document->project ? document->project->projectId : -1;
}

// The comparison window: the two styles' names and descriptions side by side.
void showStyleComparison(const std::string names[2], const std::string descriptions[2]) {
    // Tabs separate the columns and a line break separates the two rows: the names on the first,
    // the descriptions on the second.
    const std::string text = InterfaceStringText(kTextComparisonNames) + "\t" + names[0] + "\t" + names[1] + "\r\n" +
                             "Description\t" + descriptions[0] + "\t" + descriptions[1];
    ShowMessageBox(512, 0, text.c_str(), 0);
}

// A record merged into the working list by its name: added (a new id) when no style has
// the name, else the style of that name takes it when it differs; whether anything changed.
bool mergeDashRecordByName(DashEditList& list, const DashRecord& record) {
    // The name is the key here, not the id: the record may come from another document, whose ids
    // mean nothing in this list.
    const int32_t at = list.indexOfName(nameOf(record));
    if (at < 0) {
        list.addEntry(list.makeEntryFromRaw(&record, nullptr));
        return true;
    }
    SessionEntryBase* entry = list.entryAt(at);
    // An equal record reports no change, so appending a list that matches this one neither refills
    // the rows nor enables Save.
    if (!entry || entry->sameAs(&record)) return false;
    DashStyleEntry replacement(record);
    // The entry keeps its own id. Items refer to styles by id, so they go on showing this style,
    // now with the merged settings.
    replacement.id = entry->resource().id;
    list.setEntryData(at, replacement);
    return true;
}

class DashStylesDialog;
// Points at the dialog on runDashStylesDialog's stack. It is valid from the event before set-up
// until the close event, which clears it.
DashStylesDialog* gOpen = nullptr;

// Message 151, the list's limit as its parameter.
void showListFull() {
    const std::string limit = InterfaceStringText(kTextDashLimit);
    AlertParamText(1000, 0, reinterpret_cast<intptr_t>(limit.c_str()), 0, 0);
    ShowErrorMessage(kDashListFull);
}

// The buttons beside the style list, enabled from its selection by the list editor's rules:
// each row's value is its entry's index; the solid style (id 0) may not be deleted; New and
// Duplicate stop at the list's limit.
class DashListController : public ResourceListEditor {
public:
    explicit DashListController(DashEditList& list)
        : ResourceListEditor(kDashList, kControls, kDashStyleLimit), list_(list) {}
    // Counts the whole working list, including entries the Show filter hides, so the limit does
    // not depend on what is on screen.
    int32_t count() override { return list_.count(); }
    bool rowLocked(int32_t row, uint8_t& cannotDelete) override {
        // The row number is not the entry's index when a filter is on, so the index is fetched
        // from the row's data. A row whose entry cannot be found counts as one that may not be
        // deleted.
        int64_t value = -1;
        const auto* entry = DlgListGetRowData(kDashList, row, &value)
                                ? dynamic_cast<const DashStyleEntry*>(list_.resourceAt(int32_t(value)))
                                : nullptr;
        cannotDelete = !entry || entry->id == 0 ? 1 : 0;
        return false;
    }

private:
    static constexpr int16_t kControls[6] = {kDashNewButton,    kDashEditButton,   kDashDuplicateButton,
                                             kDashDeleteButton, kDashAppendButton, kDashSaveButton};
    DashEditList& list_;
};

// What the append dialog does with the tables of the document the user chose: their dash
// styles are merged into the working list by name.
class DashAppendAction {
public:
    explicit DashAppendAction(std::function<void(const DashStyleList&)> merge) : merge_(std::move(merge)) {}
    void bringIn(ResourceTables& tables) const {
        // Tables without a dash list bring in nothing and raise no message.
        if (const DashStyleList* source = dashesOf(&tables)) merge_(*source);
    }

private:
    std::function<void(const DashStyleList&)> merge_;
};

// The styles dialog edits a working copy in `list`, and nothing reaches the document before
// save(). After an edit, the handlers refill the rows and then call changed(), which enables Save
// and refreshes the description from the new selection.
class DashStylesDialog : public DialogPane {
public:
    DashStylesDialog() : DialogPane(kDashStylesDialog) {}
    int32_t handleEvent(DialogEvent& event) override;

    // Each row of the dialog's list holds an index into this list. The controller keeps a
    // reference to it, so the two must live equally long.
    DashEditList list;
    DashListController controller{list};
    DashNameCounters counters;
    // Set at the end of save() and passed to endResourceEdit on close, which is how the edit batch
    // learns whether it was kept or given up.
    bool saved = false;

private:
    DashStyleEntry* entryAt(int32_t index) const { return dynamic_cast<DashStyleEntry*>(list.resourceAt(index)); }
    void updateHiddenMode();
    // An entry with a negative id counts as unused without asking the document, so it appears
    // under "Styles Not Used" and can be deleted without a replacement.
    bool inUse(int32_t index) const {
        const DashStyleEntry* entry = entryAt(index);
        return entry && entry->id >= 0 && isDashStyleInUse(projectIdOfCurrentDocument(), entry->id, true);
    }
    void defineItems();
    void setUp();
    void fillDashStyleList(int32_t selectIndex);
    int32_t selectedIndex() const;
    void showDashDescription();
    void changed();
    int32_t openStyleEditor(int16_t type);
    int32_t deleteSelected();
    void deleteDashRow(int32_t row);
    int32_t appendOrCompare();
    void appendDashList(const DashStyleList& source);
    void save();
};

// Gives an entry index only when exactly one row is selected. No selection, several rows or a row
// without data give -1, which the callers treat as no single style.
int32_t DashStylesDialog::selectedIndex() const {
    const std::vector<int32_t> rows = DlgListSelectedRows(kDashList);
    int64_t value = -1;
    if (rows.size() != 1 || !DlgListGetRowData(kDashList, rows.front(), &value)) return -1;
    return int32_t(value);
}

void DashStylesDialog::defineItems() {
    struct Button {
        int16_t item;
        const char* title;
        IntRect rect;
    } const buttons[] = {
        {kDashEditButton, "Edit", {92, 226, 164, 246}},       {kDashCancelButton, "Cancel", {248, 286, 328, 308}},
        {kDashSaveButton, "Save", {338, 286, 418, 308}},      {kDashNewButton, "New", {12, 226, 84, 246}},
        {kDashDuplicateButton, "Duplicate", {172, 226, 244, 246}}, {kDashDeleteButton, "Delete", {252, 226, 324, 246}},
        {kDashAppendButton, "Append", {332, 226, 418, 246}},
    };
    for (const Button& b : buttons) {
        DlgDefineItem(b.item, DlgItemKind::button);
        DlgSetItemRect(b.item, b.rect);
        DlgSetItemText(b.item, b.title);
    }
    DlgDefineItem(kDashList, DlgItemKind::list);
    DlgSetItemRect(kDashList, {12, 40, 418, 216});
    DlgListSetMultiple(kDashList, true);
    // The rows are drawn by dashListCellCallback, which looks the entry up through gOpen; the
    // pointer therefore has to be set before the list is first painted.
    useListCellCallback(kDashList, dashListCellCallback);
    DlgDefineItem(kDashShowLabel, DlgItemKind::label);
    DlgSetItemText(kDashShowLabel, "Show:");
    DlgSetItemRect(kDashShowLabel, {12, 12, 60, 30});
    DlgDefineItem(kDashShowPopup, DlgItemKind::popup);
    DlgSetItemRect(kDashShowPopup, {64, 10, 240, 30});
    for (const char* row : kShowRows) {
        int32_t at = 0;
        DlgListAddRow(kDashShowPopup, kDlgRowEnd, &at);
        DlgListSetRowText(kDashShowPopup, at, row);
    }
    DlgDefineItem(kDashDescription, DlgItemKind::label);
    DlgSetItemRect(kDashDescription, {12, 252, 418, 280});
    // This is the size for a first run. setUp replaces it with the stored bounds when there are
    // some.
    if (DialogRecord* dialog = DlgGetCurrentRecord()) dialog->bounds = {0, 0, 430, 320};
}

// The order matters: the working list is loaded and the popup given its value before the rows are
// filled, because filling reads both. The description comes last, since it depends on the row that
// filling selects.
void DashStylesDialog::setUp() {
    DialogRecord* dialog = DlgGetCurrentRecord();
    IntRect frame{};
    if (dialog && PrefsGetValue(kDashStylesDialog, &frame)) dialog->bounds = frame;
    if (dialog) {
        DocumentRecord* document = currentDocument();
        if (document && document->project) {
            std::string title = InterfaceStringText(kTextTitleOfProject);
            // The project's name takes the place of the two-character mark "^0". A text without
            // the mark is used unchanged.
            const size_t at = title.find("^0");
            if (at != std::string::npos) title.replace(at, 2, document->project->name.str());
            dialog->title = title;
        } else {
            dialog->title = InterfaceStringText(kTextTitle);
        }
    }
    loadEditableDashList(list);
    // Nothing has been edited yet; changed() enables the button later. Return and the Save button
    // both test this state before they save.
    DlgSetItemState(kDashSaveButton, kItemDisabled);
    DlgSetItemValue(kDashShowPopup, gShowRow);
    fillDashStyleList(-1);
    showDashDescription();
}

// The rows of the entries that pass the Show filter, each row's value the entry's index;
// the entry at selectIndex is selected (else the first row).
void DashStylesDialog::fillDashStyleList(int32_t selectIndex) {
    // The filter is read back from the popup each time and kept in gShowRow, so the next opening
    // of the dialog starts with the same choice.
    gShowRow = DlgGetItemValue(kDashShowPopup);
    DlgListClear(kDashList);
    int32_t selectRow = -1;
    for (int32_t index = 0; index < list.count(); ++index) {
        const DashStyleEntry* entry = entryAt(index);
        if (!entry) continue;
        // For example, if entries 1 and 4 of five are the stripes, the Stripes filter gives rows 0
        // and 1, whose data are 1 and 4. Code that needs the entry must go through the row data.
        bool shown = true;
        switch (gShowRow) {
        case kShowDashPatterns: shown = entry->record.kind == 0; break;
        case kShowStripes: shown = entry->record.kind == 1; break;
        case kShowDashesInUse: shown = inUse(index); break;
        case kShowDashesUnused: shown = !inUse(index); break;
        default: break;
        }
        if (!shown) continue;
        int32_t row = 0;
        DlgListAddRow(kDashList, kDlgRowEnd, &row);
        DlgListSetRowText(kDashList, row, nameOf(entry->record));
        DlgListSetRowData(kDashList, row, index);
        if (index == selectIndex) selectRow = row;
    }
    // An entry hidden by the filter, or a selectIndex of -1, leaves selectRow negative and the
    // first row is taken. An empty list gets no selection.
    if (DlgListRowCount(kDashList) > 0) DlgListSelectRow(kDashList, selectRow < 0 ? 0 : selectRow);
}

// Brings everything that depends on the selection up to date: the description, the title of the
// Append button and the enabled state of the buttons. With no row or several rows selected the
// description is blank.
void DashStylesDialog::showDashDescription() {
    const int32_t index = selectedIndex();
    const DashStyleEntry* entry = index >= 0 ? entryAt(index) : nullptr;
    const std::string text = entry ? descriptionOf(entry->record) : std::string();
    DlgSetItemText(kDashDescription, text);
    // Item 7 compares while two rows are selected, else appends.
    const std::string title = InterfaceStringText(DlgListSelectedRows(kDashList).size() == 2 ? kTextCompare : kTextAppend);
    // The title is written only when it differs, so moving through the list does not set the
    // button's text again each time.
    if (DlgGetItemText(kDashAppendButton) != title) DlgSetItemText(kDashAppendButton, title);
    controller.updateControlStates();
}

void DashStylesDialog::changed() {
    DlgSetItemState(kDashSaveButton, kItemEnabled);
    showDashDescription();
}

// New (4), Edit (1) and Duplicate (5) through the editor.
int32_t DashStylesDialog::openStyleEditor(int16_t type) {
    // Editing adds no entry, so it remains possible when the list has reached its limit.
    if (type != kDashEditButton && list.count() >= kDashStyleLimit) {
        showListFull();
        return 1;
    }
    // The editor works on this copy. The working list is touched only after it was confirmed, so
    // cancelling needs no undoing here.
    DashRecord record{};
    std::string former;
    const int32_t index = selectedIndex();
    uint8_t kind = 0;
    if (type == kDashNewButton) {
        // The New button's own value picks the kind: 1 makes a stripe, anything else a dash. The
        // kind also selects the name template and is needed again if the editor is cancelled.
        kind = DlgGetItemValue(kDashNewButton) == 1 ? 1 : 0;
        record.kind = kind;
        setName(record, newDashStyleName(list, kind, kNameTemplates[kind], counters));
    } else {
        const DashStyleEntry* entry = index >= 0 ? entryAt(index) : nullptr;
        if (!entry) {
            AlertBeep();
            return 1;
        }
        record = entry->record;
        former = nameOf(record);
        if (type == kDashDuplicateButton) {
            setName(record, duplicateDashStyleName(list, former));
            // A duplicate has no former name of its own. Clearing it makes the editor receive the
            // proposed name instead of the name of the style it was copied from.
            former.clear();
        }
    }
    if (!runDashStyleEditor(record, former.empty() ? nameOf(record) : former, list)) {
        // newDashStyleName worked with the counters when it proposed the name, so a cancelled new
        // style is reported back to them with the same kind.
        if (type == kDashNewButton) cancelNewDashStyle(kind, counters);
        return 1;
    }
    int32_t selectIndexAfter = index;
    if (type == kDashEditButton) {
        SessionEntryBase* entry = list.entryAt(index);
        // An edit confirmed without any difference does not write the entry again.
        if (entry && !entry->sameAs(&record)) {
            DashStyleEntry source(record);
            // The entry's id is carried over because items, rules and style sheets name the style
            // by it.
            source.id = entry->resource().id;
            list.setEntryData(index, source);
        }
    } else {
        list.addEntry(list.makeEntryFromRaw(&record, nullptr));
        // The new entry stands at the end of the list, so its index is the count less one. If the
        // current filter hides it, the first row is selected instead.
        selectIndexAfter = list.count() - 1;
    }
    fillDashStyleList(selectIndexAfter);
    changed();
    return 1;
}

// The replacement dialog: the styles that stay, one chosen in place of those deleted.
class DashReplacementDialog : public DialogPane {
public:
    // The indices of the styles to be deleted are copied, while the working list is only referred
    // to; it must not change while this dialog runs.
    DashReplacementDialog(const DashEditList& l, const std::vector<int32_t>& gone)
        : DialogPane(kDashReplacementDialog), list(l), deleted(gone) {}
    int32_t handleEvent(DialogEvent& event) override {
        if (event.code == kDlgEventDefineItems) {
            DlgDefineItem(1, DlgItemKind::button);
            DlgSetItemText(1, "OK");
            DlgDefineItem(2, DlgItemKind::button);
            DlgSetItemText(2, "Cancel");
            DlgDefineItem(kDashReplacementText, DlgItemKind::label);
            DlgDefineItem(kDashReplacementList, DlgItemKind::list);
            // The callback finds entries in the styles dialog's working list, so the data of these
            // rows must be indices into that same list, as they are below.
            useListCellCallback(kDashReplacementList, dashListCellCallback);
        } else if (event.code == kDlgEventSetUp) {
            if (DialogRecord* dialog = DlgGetCurrentRecord()) {
                IntRect frame{};
                if (PrefsGetValue(kDashReplacementDialog, &frame)) dialog->bounds = frame;
                dialog->title = InterfaceStringText(kTextReplacementTitle);
            }
            // The text is built only when several styles go; for one style the label is left as it
            // was defined.
            if (deleted.size() > 1) {
                char text[256];
                LoadIndexedCString(text, kReplacementStrings, kReplacementSeveral);
                std::string shown = text;
                const std::string kinds[2] = {InterfaceStringText(kTextDeletedKind), InterfaceStringText(kTextReplacingKind)};
                for (int k = 0; k < 2; ++k) {
                    // The mark "^0" takes the first kind text and "^1" the second. Each is
                    // replaced once, and a mark missing from the loaded string is passed over.
                    const std::string mark = "^" + std::to_string(k);
                    if (const size_t at = shown.find(mark); at != std::string::npos) shown.replace(at, 2, kinds[k]);
                }
                DlgSetItemText(kDashReplacementText, shown);
            }
            for (int32_t index = 0; index < list.count(); ++index) {
                // Styles about to be deleted are not offered, so the chosen index cannot be one of
                // them.
                if (std::find(deleted.begin(), deleted.end(), index) != deleted.end()) continue;
                const auto* entry = dynamic_cast<const DashStyleEntry*>(list.resourceAt(index));
                if (!entry) continue;
                int32_t row = 0;
                DlgListAddRow(kDashReplacementList, kDlgRowEnd, &row);
                DlgListSetRowText(kDashReplacementList, row, nameOf(entry->record));
                DlgListSetRowData(kDashReplacementList, row, index);
            }
            if (DlgListRowCount(kDashReplacementList) > 0) DlgListSelectRow(kDashReplacementList, 0);
        } else if (event.code == kDlgEventClose) {
            if (DialogRecord* dialog = DlgGetCurrentRecord()) PrefsSetValue(kDashReplacementDialog, dialog->bounds);
        } else if (event.code == kDlgEventOk) {
            const std::vector<int32_t> rows = DlgListSelectedRows(kDashReplacementList);
            int64_t value = -1;
            // Without a usable row `chosen` stays -1, which deleteSelected takes as a cancelled
            // deletion.
            if (!rows.empty() && DlgListGetRowData(kDashReplacementList, rows.front(), &value)) chosen = int32_t(value);
        } else {
            return 0;
        }
        event.result = 1;
        return 1;
    }
    const DashEditList& list;
    std::vector<int32_t> deleted;
    int32_t chosen = -1;
};

// Deletes in two passes: first it collects the deletable rows and settles the replacement, then it
// removes them. Until the user has answered, the list is unchanged, so cancelling leaves
// everything in place.
int32_t DashStylesDialog::deleteSelected() {
    std::vector<int32_t> indices, rows;
    bool anyInUse = false;
    for (int32_t row : DlgListSelectedRows(kDashList)) {
        int64_t value = -1;
        if (!DlgListGetRowData(kDashList, row, &value)) continue;
        const DashStyleEntry* entry = entryAt(int32_t(value));
        // The entry with id 0 is skipped without a message even when it is part of a larger
        // selection; the others are still deleted.
        if (!entry || entry->id == 0) continue;
        indices.push_back(int32_t(value));
        rows.push_back(row);
        anyInUse |= inUse(int32_t(value));
    }
    if (indices.empty()) return 1;
    std::sort(indices.begin(), indices.end());
    std::sort(rows.begin(), rows.end());
    if (anyInUse) {
        // The styles in use take the replacement's place on the items first.
        DashReplacementDialog ask(list, indices);
        if (DlgRunModal(&ask) != 1 || ask.chosen < 0) return 1;
        list.clearMarked();
        // Only the styles in use are tied to the chosen replacement. The unused ones are deleted
        // without one, and dashReplacements later pairs them with id 0.
        for (int32_t index : indices)
            if (inUse(index)) list.markEntry(index);
        // This must come before any entry is removed: `chosen` is an index, and removing an
        // earlier entry would make it point at another style.
        list.mergeMarkedInto(ask.chosen);
        list.clearMarked();
    }
    // The lowest deleted index is where the next surviving entry ends up, so it is a natural place
    // for the selection afterwards.
    const int32_t first = indices.front();
    // Rows go from the bottom up so that the remaining row numbers stay true. With rows 1 and 3,
    // deleting row 1 first would turn row 3 into row 2.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) deleteDashRow(*it);
    // The index is held inside the list. If entries 3 and 4 of five go, `first` is 3 but only
    // three entries remain, so index 2 is asked for.
    fillDashStyleList(std::min(first, list.count() - 1));
    changed();
    return 1;
}

// The row's style leaves the working list and its row the list; the rows after it, which
// name later entries, name them where they now stand.
void DashStylesDialog::deleteDashRow(int32_t row) {
    // The entry's index is read before the row disappears, since the row's data goes with it.
    int64_t value = -1;
    if (!DlgListGetRowData(kDashList, row, &value)) return;
    DlgListDeleteRow(kDashList, row);
    // If the rows hold 0, 2 and 5 and the one holding 2 is deleted, 5 becomes 4 and 0 stays.
    // Without this step the next deletion in the same pass would remove the wrong entry.
    for (int32_t r = 0; r < DlgListRowCount(kDashList); ++r) {
        int64_t later = -1;
        if (DlgListGetRowData(kDashList, r, &later) && later > value) DlgListSetRowData(kDashList, r, later - 1);
    }
    list.removeEntryAt(int32_t(value));
}

// Two selected styles are compared (their names and descriptions shown); otherwise the
// styles of the list Append asks for are merged by name: a new name is added, a style of
// the same name takes the other's record when it differs.
int32_t DashStylesDialog::appendOrCompare() {
    if (list.count() >= kDashStyleLimit) {
        showListFull();
        return 1;
    }
    const std::vector<int32_t> rows = DlgListSelectedRows(kDashList);
    if (rows.size() == 2) {
        std::string names[2], descriptions[2];
        for (size_t i = 0; i < 2; ++i) {
            int64_t value = -1;
            const DashStyleEntry* entry = DlgListGetRowData(kDashList, rows[i], &value) ? entryAt(int32_t(value)) : nullptr;
            // Both rows must lead to an entry; if one does not, no comparison is shown at all.
            if (!entry) return 1;
            names[i] = nameOf(entry->record);
            descriptions[i] = descriptionOf(entry->record);
        }
        showStyleComparison(names, descriptions);
        return 1;
    }
    // The styles come from the list the test installs, else from the document chosen.
    if (gAppendSource) {
        // A source that returns null ends the command quietly.
        if (const DashStyleList* source = gAppendSource()) appendDashList(*source);
        return 1;
    }
    const DashAppendAction action([&](const DashStyleList& source) { appendDashList(source); });
    runAppendResourcesDialog(ResourceKind::dashes, [&](ResourceTables& tables) { action.bringIn(tables); });
    return 1;
}

void DashStylesDialog::appendDashList(const DashStyleList& other) {
    const DashStyleList* source = &other;
    // The selection is remembered by name and looked up again after the merge, when the rows are
    // rebuilt.
    const int32_t keep = selectedIndex();
    const DashStyleEntry* kept = keep >= 0 ? entryAt(keep) : nullptr;
    const std::string keptName = kept ? nameOf(kept->record) : std::string();
    bool merged = false;
    for (int32_t i = 0; i < source->count(); ++i) {
        const auto* other = dynamic_cast<const DashStyleEntry*>(source->resourceAtIndex(i));
        if (!other) continue;
        // The limit stops only names that would add an entry; a record whose name is already
        // present can still be merged into a full list. On reaching the limit the loop ends, and
        // what was merged up to then is kept.
        if (list.indexOfName(nameOf(other->record)) < 0 && list.count() >= kDashStyleLimit) {
            showListFull();
            break;
        }
        merged |= mergeDashRecordByName(list, other->record);
    }
    // With nothing merged the rows, the selection and the state of Save are left alone.
    if (!merged) return;
    fillDashStyleList(keptName.empty() ? -1 : list.indexOfName(keptName));
    changed();
}

}  // namespace

// Redirects one item from one style to another. An item whose frame is neither dash nor stripe, or
// that names another style, is left alone and gives 0; otherwise the result is that of
// setItemGeometry.
int32_t replaceItemFrameStyle(ItemObject* item, int32_t oldId, int32_t newId) {
    if (!item) return 0;
    FrameFields fields = frameFieldsOf(*item);
    // The kind is tested together with the id, because the same number in another kind of line
    // style does not mean a dash style.
    if ((fields.lineStyleKind != kLineStyleDash && fields.lineStyleKind != kLineStyleStripe) ||
        fields.lineStyleId != oldId)
        return 0;
    // An id the item's field cannot hold leaves the item as it is.
    if (newId < INT16_MIN || newId > INT16_MAX) return 0;
    fields.lineStyleId = static_cast<int16_t>(newId);
    // The change is made on a copy and passed to setItemGeometry, so the item receives it as a
    // geometry change and not as a silent write to its field.
    ItemGeometry geometry = item->geometry;
    putFrameFields(geometry, fields);
    const int32_t result = item->setItemGeometry(&geometry, nullptr);
    // The cached frame drawing still shows the old style, so it is dropped before the item is
    // broadcast.
    item->frameCache.clearFrameDrawing();
    broadcastItemToDocument(item);
    return result;
}

// The id in the item does not change here; only the look of the style behind it has. The function
// therefore clears cached drawing and tells others, and its result is 0 in each case.
int32_t restyleItemsOfDash(ItemObject* item, int32_t id, bool geometryChanged) {
    if (!item) return 0;
    const FrameFields fields = frameFieldsOf(*item);
    if ((fields.lineStyleKind != kLineStyleDash && fields.lineStyleKind != kLineStyleStripe) || fields.lineStyleId != id)
        return 0;
    // Only the low byte counts: a shapeCode of 0x0103 gives 3, which is within 1 to 4 and makes
    // the item a line.
    const uint8_t shape = uint8_t(item->shapeCode & 0xFF);
    const bool line = shape >= 1 && shape <= 4;
    // A line is announced both before and after the update, so the notices enclose the change.
    // Other items get a single broadcast at the end.
    if (line) notifyItemChange(item, 2, 0);
    // For a line, a changed frame geometry also affects the area it covers and the text that runs
    // around it, so both are brought up to date before the closing notice.
    if (line && geometryChanged) {
        item->invalidateItem(511);
        updateItemRunaround(item, nullptr, 1, 0, 0);
    }
    item->frameCache.clearFrameDrawing();
    if (line) notifyItemChange(item, 2, 0);
    else broadcastItemToDocument(item);
    return 0;
}

// The default items are written directly in their geometry, without setItemGeometry or a
// broadcast. A caller that wants undo has to record them beforehand, as applyDashReplacements
// does.
void replaceFrameStyleOnDefaultItems(int32_t oldId, int32_t newId) {
    PrototypeItems& defaults = prototypeItems();
    ItemObject* const items[] = {&defaults.textBox, &defaults.pictureBox, &defaults.kind5, &defaults.plain};
    for (ItemObject* item : items) {
        FrameFields fields = frameFieldsOf(*item);
        if (item->kind == kItemGroup || fields.lineStyleId != oldId || newId < INT16_MIN || newId > INT16_MAX) continue;
        if (fields.lineStyleKind != kLineStyleDash && fields.lineStyleKind != kLineStyleStripe) continue;
        fields.lineStyleId = static_cast<int16_t>(newId);
        putFrameFields(item->geometry, fields);
    }
}

namespace {

// The deleted styles' ids, each with the id that takes its place (0, the solid style, when
// none was chosen), read before the session is applied.
std::vector<std::pair<int32_t, int32_t>> dashReplacements(const DashEditList& session) {
    // The map goes from a deleted style's id to its replacement's id. If 7 was unused and 9 gave
    // way to 3, the result holds the pairs (7, 0) and (9, 3).
    IntKeyMap chosen;
    session.replacementMap(chosen);
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const SessionEntryBase* deleted : session.deletedEntries) {
        const int32_t id = deleted->resource().id;
        const auto found = chosen.find(id);
        out.emplace_back(id, found == chosen.end() ? 0 : static_cast<int32_t>(found->second));
    }
    return out;
}

// The items of every layout of the project (or of the document alone) that show an edited
// style are told and drawn again; a stripe's change changes the frame's geometry.
void restyleLayoutItems(DocumentRecord* document, const std::vector<std::pair<int32_t, bool>>& edited) {
    if (edited.empty() || !document) return;
    ProjectObject* project = document->project;
    // A project is walked layout by layout; a document without one is visited once and the loop
    // ends. Spreads count from 1 until spreadRecordAt returns null.
    for (DocumentRecord* layout = project ? project->firstLayoutOfProject() : document; layout;
         layout = project ? project->nextLayoutOfProject(layout, false) : nullptr)
        for (int32_t s = 1; SpreadRecord* spread = spreadRecordAt(*layout, s); ++s)
            for (ItemObject* item : spreadItemsInOrder(*spread))
                for (const auto& [id, geometry] : edited) restyleItemsOfDash(item, id, geometry);
}

// The Edit menu's "Undo Change" for a saved dash list.
constexpr int16_t kDashSaveUndoKind = 14;

// The default items' geometry before a Save gave them replacement styles: undo and redo
// swap it with what the default items hold.
class DefaultItemFramesRecord : public DocumentKindUndoRecord {
public:
    // The geometry is captured on construction, so the record must be made before the default
    // items are changed.
    DefaultItemFramesRecord() : DocumentKindUndoRecord(kDashSaveUndoKind, 0) {
        for (size_t i = 0; i < kCount; ++i) kept_[i] = items()[i]->geometry;
    }
    void undoBody(int16_t flag) override {
        swap();
        KindUndoRecord::undoBody(flag);
    }
    void redoBody() override {
        swap();
        KindUndoRecord::redoBody();
    }

private:
    static constexpr size_t kCount = 4;
    static std::array<ItemObject*, kCount> items() {
        PrototypeItems& defaults = prototypeItems();
        return {&defaults.textBox, &defaults.pictureBox, &defaults.kind5, &defaults.plain};
    }
    // A swap serves both directions: after an undo kept_ holds the newer geometry, and the redo's
    // swap puts it back. It relies on undo and redo alternating.
    void swap() {
        for (size_t i = 0; i < kCount; ++i) std::swap(kept_[i], items()[i]->geometry);
    }
    std::array<ItemGeometry, kCount> kept_{};
};

// The rules of the text's paragraph format records as they were before a Save gave them
// replacement styles. Undo points the rules that went over to a replacement at the deleted
// style again, redo at the replacement; records reused for other text since are left alone.
class StoryRuleDashesRecord : public DocumentKindUndoRecord {
public:
    StoryRuleDashesRecord(DocumentRecord* document, const std::vector<std::pair<int32_t, int32_t>>& pairs)
        : DocumentKindUndoRecord(kDashSaveUndoKind, 0), document_(document) {
        for (const auto& [oldId, newId] : pairs) replacements_[oldId] = newId;
        // Taken on construction, so this record has to be made before the list is committed and
        // the rules change.
        before_ = rules();
    }
    void undoBody(int16_t flag) override {
        // The newer state is read at the moment of undo, since the replacements had not yet
        // happened when the record was made. Redo then works from this snapshot.
        after_ = rules();
        restore(after_, before_, true);
        KindUndoRecord::undoBody(flag);
    }
    void redoBody() override {
        restore(before_, after_, false);
        KindUndoRecord::redoBody();
    }

private:
    // The two rules' styles of each record in use (-0x80000000 for a free record).
    using Rules = std::vector<std::array<int32_t, 2>>;
    // The rule fields are 16 bits wide, so this value cannot be mistaken for a style's id.
    static constexpr int32_t kFree = INT32_MIN;
    FormatRecords* records() const {
        TextAttributeTables* text = document_ ? documentTextAttributeTables(*document_) : nullptr;
        return text ? &text->formatRecords() : nullptr;
    }
    Rules rules() const {
        Rules out;
        // Without a document or text tables the list stays empty, and restore() then has nothing
        // to go through.
        if (FormatRecords* r = records())
            for (int32_t i = 0; i < r->paragraphRecordCount(); ++i) {
                const ParagraphFormatRecord p = r->paragraphRecord(i);
                out.push_back(p.useCount > 0 ? std::array<int32_t, 2>{p.attributes.firstRuleDashId,
                                                                       p.attributes.secondRuleDashId}
                                             : std::array<int32_t, 2>{kFree, kFree});
            }
        return out;
    }
    // Each rule that holds `from`'s style and went between the deleted style and its
    // replacement takes `to`'s.
    void restore(const Rules& from, const Rules& to, bool undoing) {
        // With the pair 7 to 2, a rule that was 7 and became 2 gets 7 back on undo and 2 again on
        // redo. A rule that was already 2 before the Save is the same in both snapshots and is
        // skipped, so it does not turn into 7.
        FormatRecords* r = records();
        if (!r) return;
        // The table may have grown or shrunk between the snapshots and now; only the records
        // present in all three are compared.
        const size_t n = std::min({from.size(), to.size(), size_t(r->paragraphRecordCount())});
        auto* table = HandleAs<ParagraphFormatRecord>(r->paragraphRecords());
        bool changed = false;
        for (size_t i = 0; i < n; ++i) {
            // A record that is free now, or was free in either snapshot, may have served other
            // text in between, so it is passed over.
            if (to[i][0] == kFree || from[i][0] == kFree || table[i].useCount <= 0) continue;
            ParagraphAttributes& a = table[i].attributes;
            for (int rule = 0; rule < 2; ++rule) {
                // Which snapshot holds the deleted style depends on the direction: in an undo it
                // is the target, in a redo the starting point.
                const int32_t deleted = undoing ? to[i][size_t(rule)] : from[i][size_t(rule)];
                const int32_t replacement = undoing ? from[i][size_t(rule)] : to[i][size_t(rule)];
                const auto found = replacements_.find(deleted);
                if (deleted == replacement || found == replacements_.end() || found->second != replacement) continue;
                int16_t& field = rule == 0 ? a.firstRuleDashId : a.secondRuleDashId;
                // A rule that no longer holds the style of the starting snapshot was changed by
                // something else and keeps its present value.
                if (field != from[i][size_t(rule)]) continue;
                field = int16_t(to[i][size_t(rule)]);
                changed = true;
            }
        }
        // The tables are marked as changed only if at least one rule was rewritten.
        if (changed)
            if (TextAttributeTables* text = documentTextAttributeTables(*document_)) text->setState(kTablesAttributesChanged);
    }
    DocumentRecord* document_;
    std::map<int32_t, int32_t> replacements_;
    Rules before_, after_;
};

// The items of every layout of the document's project (or of the document alone) and the
// default items that named a deleted style name its replacement. Inside an open undo action
// each changed item and the default items are recorded, so the action's undo puts every
// reference back.
void applyDashReplacements(DocumentRecord* document, const std::vector<std::pair<int32_t, int32_t>>& pairs) {
    if (pairs.empty()) return;
    ProjectObject* project = document ? document->project : nullptr;
    for (DocumentRecord* layout = project ? project->firstLayoutOfProject() : document; layout;
         layout = project ? project->nextLayoutOfProject(layout, false) : nullptr) {
        for (int32_t s = 1; SpreadRecord* spread = spreadRecordAt(*layout, s); ++s)
            for (ItemObject* item : spreadItemsInOrder(*spread))
                for (const auto& [oldId, newId] : pairs)
                    if (frameFieldsOf(*item).lineStyleId == oldId) {
                        // The item as it was, in the open action.
                        UndoGroupScope group(kItemReplaceKind, 0, item);
                        replaceItemFrameStyle(item, oldId, newId);
                        // An item names one frame style, so one pair is enough; going on could
                        // test its new id against the remaining pairs.
                        break;
                    }
    }
    // The snapshot of the default items is pushed before the loop below rewrites them. With no
    // open action there is nothing to attach it to, and none is made.
    if (document && isUndoActionOpen()) {
        UndoRecord* record = new DefaultItemFramesRecord();
        pushUndoRecord(record);
        endUndoGroupImpl();
    }
    for (const auto& [oldId, newId] : pairs) replaceFrameStyleOnDefaultItems(oldId, newId);
    // With a document, the rules of its style sheets are not handled here; the default style
    // sheets are redirected only when none is open.
    if (document) return;
    // Without a document the default style sheets' rules name the defaults' styles.
    ParagraphStyleList styles;
    loadDefaultParagraphStyles(styles, true, false);
    // The redirection changes the records in place, so copies are needed to find out afterwards
    // whether anything changed.
    std::vector<ParagraphStyleRecord> before;
    for (int32_t i = 0; i < styles.count(); ++i)
        before.push_back(static_cast<ParagraphStyleResource*>(styles.resourceAtIndex(i))->record);
    for (const auto& [oldId, newId] : pairs) redirectParagraphStyles(styles, ResourceKind::dashes, oldId, newId);
    for (int32_t i = 0; i < styles.count(); ++i)
        if (std::memcmp(&before[size_t(i)], &static_cast<ParagraphStyleResource*>(styles.resourceAtIndex(i))->record,
                        sizeof(ParagraphStyleRecord)) != 0) {
            // The list is stored as a whole, so the first differing record settles the matter and
            // the search ends.
            storeListAsDefault(styles, kResourceParagraphStyles);
            break;
        }
}

// The working list goes to the document's list in one undo step, or into the stored
// defaults; the styles deleted give way to their replacements on the items.

void DashStylesDialog::save() {
    const std::vector<std::pair<int32_t, int32_t>> pairs = dashReplacements(list);
    // Additions, edits and deletions each count. When there are none the listeners are not told,
    // though the rest of the save still runs.
    const bool changes = list.hasChangedEntry() || list.hasAddedEntry() || !list.deletedEntries.empty();
    // The styles edited in place: the items that show them are drawn again.
    std::vector<std::pair<int32_t, bool>> edited;
    // Gathered before the commit, while the entries still carry their change marks. The flag
    // beside each id says whether it is a stripe, whose change also alters the geometry of lines.
    for (int32_t index = 0; index < list.count(); ++index)
        if (const SessionEntryBase* entry = list.entryAt(index); entry && entry->isChanged() && entry->resource().id >= 0)
            if (const DashStyleEntry* style = entryAt(index)) edited.emplace_back(style->id, style->record.kind == kStripe);
    if (DocumentRecord* document = currentDocument(); document && document->model) {
        std::unique_ptr<DashStyleList> none;
        // The undo step is entered only if a target list is returned and `none` stayed empty, that
        // is, when no temporary list had to be handed over for this code to own.
        if (DashStyleList* target = currentDashList(none); target && !none) {
            // One undo step: the list and the items that took a replacement style.
            beginUndoAction(kDashSaveUndoKind, 0);
            // Without deleted styles no rule changes its id, so the two snapshots are left out of
            // the undo step.
            if (!pairs.empty()) {
                // The style sheets whose rules the deleted styles give way on, as they were.
                UndoRecord* styles = new ParagraphFormatSnapshotRecord(document, {});
                pushUndoRecord(styles);
                endUndoGroupImpl();
                // And the rules of the text's formats.
                UndoRecord* rules = new StoryRuleDashesRecord(document, pairs);
                pushUndoRecord(rules);
                endUndoGroupImpl();
            }
            commitDashEditList(list, target);
            applyDashReplacements(document, pairs);
            restyleLayoutItems(document, edited);
            endUndoAction();
        }
        // The document's listeners redraw what names the changed styles.
        if (changes) {
            if (document->project) broadcastDocumentListeners11(document->project);
            else broadcastDocumentRefresh(*document);
        }
    } else {
        // With a null document there are no layouts to walk: only the default items and the
        // default style sheets are redirected, and no undo record is made.
        applyDashReplacements(nullptr, pairs);
    }
    saveDefaultDashList(list);
    updateHiddenMode();
    saved = true;
}

// A style's name switches the mode: the first of the two names found in the saved list decides the
// variant, and if neither is there the mode is off. Renaming such a style takes effect with the
// save, not while editing.
void DashStylesDialog::updateHiddenMode() {
    DashHiddenMode mode;
    for (int8_t variant = 0; variant < 2 && !mode.on; ++variant)
        if (list.indexOfName(kDashHiddenNames[variant]) >= 0) mode = {true, variant};
    // Repainting every window is costly, so an unchanged mode ends here.
    if (mode == gHiddenMode) return;
    gHiddenMode = mode;
    // Every window, however many are open.
    for (HWND window : AllTopLevelWindows()) InvalidateRect(window, nullptr, true);
}

int32_t DashStylesDialog::handleEvent(DialogEvent& event) {
    int32_t handled = 1;
    switch (event.code) {
    case kDlgEventBeforeSetUp:
        // Paired with endResourceEdit in the close event, so that both Save and Cancel end the
        // batch.
        beginResourceEdit(projectIdOfCurrentDocument(), kBatchKind);
        gOpen = this;
        break;
    case kDlgEventDefineItems: defineItems(); break;
    case kDlgEventSetUp: setUp(); break;
    case 1:
    case kDlgEventItemHit:
        switch (event.item) {
        case kDashEditButton:
        case kDashNewButton:
        case kDashDuplicateButton: handled = openStyleEditor(event.item); break;
        case kDashDeleteButton: handled = deleteSelected(); break;
        case kDashAppendButton: handled = appendOrCompare(); break;
        case kDashSaveButton:
            // The state is tested again at the hit: without changes the button ends the dialog but
            // nothing is saved.
            if (DlgGetItemState(kDashSaveButton) == kItemEnabled) save();
            DlgEndRunAsItem(kDashSaveButton);
            break;
        case kDashCancelButton: DlgEndRunAsItem(kDashCancelButton); break;
        // The selected index is fetched before filling clears the rows, so the same style stays
        // selected if the new filter shows it. Filling does not refresh the description, hence the
        // second call.
        case kDashShowPopup: fillDashStyleList(selectedIndex()); showDashDescription(); break;
        case kDashList:
            // A plain double click edits; with Shift, Control or Alt held it only selects.
            if (event.detail == kHitRowDoubleClicked && DlgGetItemState(kDashEditButton) == kItemEnabled &&
                ((eventModifierFlags() >> 16) & (kEventShift | kEventControl | kEventAlt)) == 0)
                handled = openStyleEditor(kDashEditButton);
            else
                showDashDescription();
            break;
        default: handled = 0; break;
        }
        break;
    case kDlgEventOk:
        // Return is Save while Save is enabled.
        if (DlgGetItemState(kDashSaveButton) == kItemEnabled) save();
        break;
    case kDlgEventCancel: break;
    case kDlgEventClose:
        // The batch ends with 1 after a save and 0 otherwise. The dialog's bounds are stored in
        // both cases.
        endResourceEdit(saved ? 1 : 0);
        if (DialogRecord* dialog = DlgGetCurrentRecord()) PrefsSetValue(kDashStylesDialog, dialog->bounds);
        gOpen = nullptr;
        break;
    default: handled = 0; break;
    }
    event.result = handled;
    return handled;
}

// ---------------------------------------------------------------------------------------
// The editor.

// The ruler item: 500 pixels between its ends.
constexpr SysRect kRulerRect{12, 40, 532, 120};
// The stripe ruler stands upright: 360 pixels tall, with 340 between its ends after the 10-pixel
// margin at either end.
constexpr SysRect kStripeRulerRect{12, 40, 112, 400};
constexpr SysRect kPreviewRect{12, 130, 532, 170};
constexpr SysRect kStripePreviewRect{130, 40, 330, 240};
// The number 1.0 in 16.16 fixed point, so 5 * kOneFixed is 5.0 and kOneFixed / 10 is about 0.1.
constexpr Fixed kOneFixed = 0x10000;
constexpr int32_t kTextRelativeUnit = 473;
constexpr int32_t kTextDashKind = 253;
// The popup row is stored directly as the style's joinStyle, and the cap rows likewise as
// capStyle. Adding a row also means changing the counts in defineItems and the clamps in itemHit.
const char* const kJoinRows[3] = {"Mitered", "Round", "Beveled"};
const char* const kCapRows[4] = {"Butt", "Round", "Square", "Round, Extended"};
// Set by the editor's set-up and cleared on its close, so it is null while no editor runs.
RulerState* gRuler = nullptr;

class DashStyleEditor;
DashStyleEditor* gEditor = nullptr;

IntRect intRectOf(const SysRect& r) {
    return IntRect{int16_t(r.left), int16_t(r.top), int16_t(r.right), int16_t(r.bottom)};
}

class DashStyleEditor : public DialogPane {
public:
    // The ruler starts from an adjusted copy of the record, while `record` refers to the caller's
    // own. That one is written only in the OK event, so a cancelled editor leaves it as it was.
    DashStyleEditor(DashRecord& r, const std::string& former, const DashEditList& l)
        : DialogPane(r.kind == 1 ? kStripeEditorDialog : kDashEditorDialog), record(r), formerName(former), list(l),
          ruler(startRecord(r), r.kind == 1 ? kStripeRulerRect : kRulerRect) {}
    int32_t handleEvent(DialogEvent& event) override {
        switch (event.code) {
        case kDlgEventDefineItems: defineItems(); break;
        case kDlgEventSetUp: setUp(); break;
        case kDlgEventItemHit: return itemHit(event);
        case kDlgEventCheckOk: {
            DashRecord out{};
            // The check yields a finished record or a message number. On a message OK is refused
            // and the fields keep their contents; on 0 the result waits in `confirmed` until the
            // OK event takes it over.
            const int32_t message = confirmDashEdit(ruler, DlgGetItemText(kDashEditorName), formerName, list, &out);
            if (message != 0) {
                if (message == kDashNameTaken) {
                    const std::string kindText = InterfaceStringText(kTextDashKind);
                    AlertParamText(1000, 0, reinterpret_cast<intptr_t>(kindText.c_str()), 0, 0);
                }
                ShowErrorMessage(message);
                event.result = kDlgRefuse;
                return 1;
            }
            confirmed = out;
            break;
        }
        case kDlgEventOk: record = confirmed; ok = true; break;
        case kDlgEventClose:
            if (DialogRecord* dialog = DlgGetCurrentRecord()) PrefsSetValue(dialogId(), dialog->bounds);
            gRuler = nullptr;
            gEditor = nullptr;
            break;
        default: return 0;
        }
        event.result = 1;
        return 1;
    }

    // A new style starts relative, 5 times the width, no markers; a stripe keeps no
    // dash settings.
    static DashRecord startRecord(const DashRecord& r) {
        // Only a record with neither elements nor a pattern length counts as new; an existing
        // solid pattern with a length keeps its settings. A stripe is normalised each time it is
        // opened.
        DashRecord out = r;
        if (out.kind == kStripe) {
            out.relative = 1;
            out.stretchToCorners = 0;
            out.patternLength = kOneFixed;
        } else if (out.elementCount == 0 && out.patternLength == 0) {
            out.relative = 1;
            out.joinStyle = out.capStyle = 0;
            out.stretchToCorners = 0;
            out.patternLength = 5 * kOneFixed;
        }
        return out;
    }

    // The ruler's direction stands for the kind: dashes are laid out along a horizontal ruler and
    // stripes along a vertical one.
    bool stripe() const { return !ruler.horizontal(); }

    void defineItems() {
        DlgDefineItem(1, DlgItemKind::button);
        DlgSetItemText(1, "OK");
        DlgDefineItem(2, DlgItemKind::button);
        DlgSetItemText(2, "Cancel");
        DlgDefineItem(kDashEditorName, DlgItemKind::text);
        DlgSetTextLimit(kDashEditorName, int16_t(kDashNameLimit));
        DlgDefineNumericItem(kDashEditorRepeat, kOneFixed / 10, 50 * kOneFixed, 100);
        DlgDefineItem(kDashEditorAdd, DlgItemKind::button);
        DlgSetItemText(kDashEditorAdd, "Add");
        DlgDefineItem(kDashEditorRuler, DlgItemKind::user);
        DlgSetItemRect(kDashEditorRuler, intRectOf(stripe() ? kStripeRulerRect : kRulerRect));
        DlgInstallUserItem(kDashEditorRuler, rulerItemProc, 0);
        DlgDefineNumericItem(kDashEditorWidth, 2 * kOneFixed, 20 * kOneFixed, 108);
        DlgDefineItem(kDashEditorPreview, DlgItemKind::user);
        DlgSetItemRect(kDashEditorPreview, intRectOf(stripe() ? kStripePreviewRect : kPreviewRect));
        DlgInstallUserItem(kDashEditorPreview, previewItemProc, 0);
        DlgDefineNumericItem(kDashEditorPosition, 0, 100 * kOneFixed, 101);
        DlgDefineItem(kDashEditorUnit, DlgItemKind::popup);
        DlgDefineItem(kDashEditorStretch, DlgItemKind::checkBox);
        DlgSetItemText(kDashEditorStretch, "Stretch to Corners");
        DlgDefineItem(kDashEditorJoinLabel, DlgItemKind::label);
        DlgSetItemText(kDashEditorJoinLabel, "Miter:");
        DlgDefineItem(kDashEditorJoin, DlgItemKind::popup);
        DlgSetItemHelp(kDashEditorJoin, 504);
        DlgDefineItem(kDashEditorCapLabel, DlgItemKind::label);
        DlgSetItemText(kDashEditorCapLabel, "Endcap:");
        DlgDefineItem(kDashEditorCap, DlgItemKind::popup);
        DlgSetItemHelp(kDashEditorCap, 503);
        addRows(kDashEditorJoin, kJoinRows, 3);
        addRows(kDashEditorCap, kCapRows, 4);
        // The relative unit, then the unit lengths are typed in (points).
        const std::string relative = InterfaceStringText(kTextRelativeUnit);
        const char* const unitRows[2] = {relative.c_str(), "pt"};
        addRows(kDashEditorUnit, unitRows, 2);
    }
    static void addRows(int16_t item, const char* const* rows, int n) {
        for (int i = 0; i < n; ++i) {
            int32_t at = 0;
            DlgListAddRow(item, kDlgRowEnd, &at);
            DlgListSetRowText(item, at, rows[i]);
        }
    }

    void setUp() {
        if (DialogRecord* dialog = DlgGetCurrentRecord()) {
            IntRect frame{};
            if (PrefsGetValue(dialogId(), &frame)) dialog->bounds = frame;
        }
        gRuler = &ruler;
        gEditor = this;
        const DashRecord& r = ruler.record();
        DlgSetItemValue(kDashEditorJoin, r.joinStyle);
        DlgSetItemValue(kDashEditorCap, r.capStyle);
        DlgSetItemValue(kDashEditorUnit, r.relative ? 0 : 1);
        DlgSetCheck(kDashEditorStretch, r.stretchToCorners == 1);
        DlgSetItemText(kDashEditorName, nameOf(record));
        // Repeat, unit, stretch and endcap have no part in a stripe and are hidden. The miter
        // popup remains for both kinds.
        for (int16_t item : {kDashEditorRepeat, kDashEditorUnit, kDashEditorStretch, kDashEditorCap})
            DlgShowItem(item, !stripe());
        DlgShowItem(kDashEditorCapLabel, !stripe());
        DlgSetItemFixed(kDashEditorWidth, previewWidth);
        configureFields();
        DlgSetItemFixed(kDashEditorRepeat, stripe() ? 5 * kOneFixed : r.patternLength);
        // The position field starts empty; Add is enabled only when a typed position can be added.
        DlgSetItemState(kDashEditorAdd, kItemDisabled);
    }

    // The repeat and position fields by the unit: relative 0.1 to 50 times the width,
    // absolute 1 to 200 pt; positions as percentages, or points of an absolute pattern.
    void configureFields() {
        // The ranges change; the text typed into the repeat field stays.
        const bool relative = ruler.record().relative || stripe();
        if (relative) DlgSetItemFixedRange(kDashEditorRepeat, kOneFixed / 10, 50 * kOneFixed);
        else DlgSetItemFixedRange(kDashEditorRepeat, kOneFixed, 200 * kOneFixed);
        // An absolute pattern takes positions from 0 to its own length, so this range must be set
        // again whenever that length changes. A negative length is treated as 0.
        if (ruler.absolute())
            // A copy: the record is packed, and a reference to its field would be misaligned.
            DlgSetItemFixedRange(kDashEditorPosition, 0, std::max(Fixed(ruler.record().patternLength), Fixed(0)));
        else
            DlgSetItemFixedRange(kDashEditorPosition, 0, 100 * kOneFixed);
        // A number left here would change its meaning with the unit: 25 is a quarter of the
        // pattern as a percentage but 25 points in an absolute one.
        DlgSetItemText(kDashEditorPosition, "");
    }

    // The typed position as the ruler takes it: a fraction, or points; false when the
    // field holds no valid value.
    bool typedPosition(Fixed* out) const {
        // A typed 25 % arrives as 25.0, which is 1638400 in fixed point; divided by 100 it gives
        // 16384, or 0.25. An absolute position is passed on in points as typed.
        Fixed v = 0;
        if (DlgGetItemFixed(kDashEditorPosition, &v) != 0) return false;
        *out = ruler.absolute() ? v : Fixed(int64_t(v) / 100);
        return true;
    }
    void showPosition(int index) {
        if (index < 0 || index >= int(ruler.markers().size())) {
            DlgSetItemText(kDashEditorPosition, "");
            return;
        }
        // Markers hold fractions of the pattern, the reverse of what is typed. A marker at 0.25
        // shows as 25 in percent, or as 10 when the pattern is 40 pt long.
        const Fixed f = ruler.markers()[size_t(index)].position;
        DlgSetItemFixed(kDashEditorPosition,
                        ruler.absolute() ? FixedMultiply(f, ruler.record().patternLength) : Fixed(int64_t(f) * 100));
    }

    // The draw events are sent directly to the items. The ruler is left out when only the sample
    // changes, as with a new width or endcap.
    void redraw(bool rulerToo) {
        if (rulerToo) DlgSendUserItemEvent(kDashEditorRuler, kUserItemDraw);
        DlgSendUserItemEvent(kDashEditorPreview, kUserItemDraw);
    }

    int32_t itemHit(DialogEvent& event) {
        switch (event.item) {
        case kDashEditorRepeat: {
            Fixed v = 0;
            // An invalid length leaves the ruler's last valid one in place. The flag then makes
            // the ruler drop its band and markers and the preview stay white.
            previewInvalid = DlgGetItemFixed(kDashEditorRepeat, &v) != 0;
            // The comparison matters: configureFields empties the position field, which should not
            // happen when the length is the same as before.
            if (!previewInvalid && v != ruler.record().patternLength) {
                ruler.setPatternLength(v);
                configureFields();
            }
            redraw(true);
            break;
        }
        case kDashEditorPosition: {
            Fixed v = 0;
            DlgSetItemState(kDashEditorAdd, typedPosition(&v) && ruler.canAdd(v) ? kItemEnabled : kItemDisabled);
            break;
        }
        case kDashEditorAdd: {
            Fixed v = 0;
            // The full ruler is tested first, so the user gets an alert and not a button that does
            // nothing. Add is disabled afterwards in either case, until a new position is typed.
            if (ruler.full()) {
                ShowAlert(kRulerFullAlert);
            } else if (typedPosition(&v) && ruler.add(v)) {
                DlgSetItemText(kDashEditorPosition, "");
                redraw(true);
            }
            DlgSetItemState(kDashEditorAdd, kItemDisabled);
            break;
        }
        case kDashEditorUnit: {
            const bool relative = DlgGetItemValue(kDashEditorUnit) == 0;
            if (relative != (ruler.record().relative != 0)) {
                // The length itself is not converted for the field. With 100 in the field, a
                // switch from points to the relative unit exceeds the limit of 50, so the drawing
                // shows it as invalid until it is retyped.
                ruler.setRelative(relative);
                configureFields();
                // A length outside the new unit's range is invalid as if typed so.
                Fixed v = 0;
                previewInvalid = DlgGetItemFixed(kDashEditorRepeat, &v) != 0;
                redraw(true);
            }
            break;
        }
        case kDashEditorStretch: ruler.setStretchToCorners(DlgGetCheck(kDashEditorStretch)); break;
        case kDashEditorJoin: ruler.setJoinStyle(int16_t(std::clamp(DlgGetItemValue(kDashEditorJoin), 0, 2))); break;
        case kDashEditorCap:
            ruler.setCapStyle(int16_t(std::clamp(DlgGetItemValue(kDashEditorCap), 0, 3)));
            redraw(false);
            break;
        case kDashEditorWidth: {
            Fixed v = 0;
            // A width that cannot be read or is out of range leaves the last good one in use for
            // the sample.
            if (DlgGetItemFixed(kDashEditorWidth, &v) == 0) {
                previewWidth = v;
                redraw(false);
            }
            break;
        }
        default: return 0;
        }
        event.result = 1;
        return 1;
    }

    // A press on the ruler, the mouse followed while the button stays down, the release.
    void rulerPressed(SysPoint at, bool clearAll) {
        // The press changes the markers and the position field, so a position typed earlier can no
        // longer be added as it stands.
        DlgSetItemState(kDashEditorAdd, kItemDisabled);
        const RulerPress what = ruler.press(at, clearAll);
        if (what == RulerPress::cleared) {
            redraw(true);
            DlgSetItemText(kDashEditorPosition, "");
            return;
        }
        if (what == RulerPress::full) ShowAlert(kRulerFullAlert);
        showPosition(ruler.selected());
        // The mouse is read in screen coordinates: the press gives their offset from the
        // dialog's.
        SysPoint screen{};
        MouseLocation(&screen);
        // If the press is at (40, 60) in the dialog and the mouse at (340, 260) on the screen, the
        // offset is (300, 200). A later screen position of (350, 260) then stands for (50, 60).
        const SysPoint offset{screen.x - at.x, screen.y - at.y};
        while (MouseStillDown()) {
            SysPoint p{};
            MouseLocation(&p);
            p = {p.x - offset.x, p.y - offset.y};
            ruler.drag(p);
            SetCursorById(ruler.cursorAt(p));
            // Only the ruler follows the mouse; the sample is drawn once after the release.
            DlgSendUserItemEvent(kDashEditorRuler, kUserItemDraw);
        }
        // Ends the drag before the last redraw, so the ruler and the sample both show its outcome.
        ruler.release();
        SetCursorById(0);
        DlgSetItemText(kDashEditorPosition, "");
        redraw(true);
    }

    static int32_t rulerItemProc(int16_t, const DialogEvent& e) {
        // A draw event can arrive while no editor is set up; it is then reported as not handled.
        if (!gEditor) return 0;
        if (e.code == kUserItemMouseDown) {
            gEditor->rulerPressed(DlgValuePoint(e.value), (e.detail & kDlgClearAllFlag) != 0);
            return 1;
        }
        if (e.code != kUserItemDraw || !PortCurrent() || !PortCurrent()->dc) return 0;
        ++gEditor->rulerDraws;
        drawDashRuler(PortCurrent()->dc, gEditor->ruler, gEditor->previewInvalid);
        return 1;
    }
    static int32_t previewItemProc(int16_t item, const DialogEvent& e) {
        if (!gEditor || e.code != kUserItemDraw) return 0;
        ++gEditor->previewDraws;
        IntRect r{};
        if (!PortCurrent() || !PortCurrent()->dc || !DlgGetItemRect(item, &r)) return 1;
        // The sample keeps two pixels away from the item's edges, while the white background fills
        // the whole item.
        const SysRect area{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
        HDC dc = PortCurrent()->dc;
        PatBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, kWhiteness);
        if (!gEditor->previewInvalid) drawStyleSample(area, gEditor->ruler.record(), gEditor->previewWidth, dc);
        return 1;
    }

    DashRecord& record;
    // A copy, since the caller may pass a temporary string. The final check gets it along with the
    // typed name.
    std::string formerName;
    const DashEditList& list;
    RulerState ruler;
    DashRecord confirmed{};
    Fixed previewWidth = 10 * kOneFixed;
    bool previewInvalid = false;
    bool ok = false;
    int32_t rulerDraws = 0, previewDraws = 0;
};

}  // namespace

// Returns true only after OK, and only then does `record` hold the edited style. On cancel the
// caller's record is unchanged.
bool runDashStyleEditor(DashRecord& record, const std::string& formerName, const DashEditList& list) {
    DashStyleEditor editor(record, formerName, list);
    DlgRunModal(&editor);
    return editor.ok;
}

int16_t runDashStylesDialog() {
    DashStylesDialog dialog;
    return DlgRunModal(&dialog);
}

void drawDashRuler(HDC dc, const RulerState& ruler, bool invalid) {
    const SysRect r = ruler.rect();
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    // The scale needs a margin of 10 pixels at both ends, so a rectangle of 20 pixels or less has
    // no room for it.
    if (!dc || w <= 20 || h <= 20) return;
    // Everything is drawn into a memory bitmap and copied at the end in one piece, so the ruler
    // does not flicker while a marker is dragged.
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, w, h);
    HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
    HGDIOBJ oldBrush = SelectObject(memory, GetStockObject(kBlackBrush));
    PatBlt(memory, 0, 0, w, h, kWhiteness);
    const bool horizontal = ruler.horizontal();
    const DashRecord& record = ruler.record();
    // Local coordinates: the ruler's rectangle starts at (0, 0).
    const auto local = [&](SysPoint p) { return SysPoint{p.x - r.left, p.y - r.top}; };
    // The scale: 20 divisions (a vertical ruler 10), long ticks every 5, labelled.
    const int divisions = horizontal ? 20 : 10;
    const int32_t span = (horizontal ? w : h) - 20;
    for (int d = 0; d <= divisions; ++d) {
        // Positions are rounded from the full span, so errors do not add up from tick to tick. On
        // the 500-pixel ruler the ticks are 25 pixels apart and the first labelled one after 0
        // stands at 135.
        const int32_t at = 10 + int32_t(std::lround(double(d) * span / divisions));
        const bool longTick = d % 5 == 0;
        const int32_t length = longTick ? (horizontal ? 20 : 7) : 3;
        if (horizontal) PatBlt(memory, at, h - length, 1, length, kBlackness);
        else PatBlt(memory, w - length, at, length, 1, kBlackness);
        if (!longTick) continue;
        // At division 5 of 20 the fraction is 16384, or 0.25: a 40 pt pattern is labelled "10.0
        // pt" there and a relative one "25%".
        const Fixed fraction = Fixed(int64_t(d) * 0x10000 / divisions);
        std::string label;
        if (ruler.absolute()) {
            char text[32];
            std::snprintf(text, sizeof text, "%.1f pt", FixedMultiply(fraction, record.patternLength) / 65536.0);
            label = text;
        } else {
            label = std::to_string(d * 100 / divisions) + "%";
        }
        // The last label ends at its tick, inside the ruler.
        SysSize extent{};
        GetTextExtentPoint32A(memory, label.c_str(), int32_t(label.size()), &extent);
        const int32_t textX = d == divisions ? at - 2 - extent.cx : at + 2;
        if (horizontal) TextOutA(memory, textX, h - 20, label.c_str(), int32_t(label.size()));
        else TextOutA(memory, w - 40, at + 1, label.c_str(), int32_t(label.size()));
    }
    // The band: dashes black, gaps white, from marker to marker.
    if (!invalid) {
        const std::vector<DashMarker>& markers = ruler.markers();
        int32_t from = 10;
        // One pass more than there are markers, so the last stretch runs to the ruler's end.
        // Markers at 25 % and 75 % of 500 pixels give black from 10 to 135, white to 385 and black
        // to 510; with no markers the whole band is black.
        for (size_t i = 0; i <= markers.size(); ++i) {
            int32_t to = 10 + span;
            if (i < markers.size()) {
                if (markers[i].x == kMarkerRemoved) continue;
                const SysPoint p = local({markers[i].x, markers[i].y});
                // A marker outside the scale is drawn at its nearest end, so the band does not
                // spill into the margins.
                to = std::clamp(horizontal ? p.x : p.y, 10, 10 + span);
            }
            if (i % 2 == 0 && to > from) {
                if (horizontal) PatBlt(memory, from, 10, to - from, 15, kBlackness);
                else PatBlt(memory, 50 - 10, from, 0 + 10, to - from, kBlackness);
            }
            from = std::max(from, to);
        }
        // The markers: a small arrow at each point, pointing at the band.
        for (const DashMarker& m : markers) {
            if (m.x == kMarkerRemoved) continue;
            const SysPoint p = local({m.x, m.y});
            // Five strokes of 1, 3, 5, 7 and 9 pixels make a triangle with its tip on the marker's
            // point. It widens downwards on the horizontal ruler and to the left on the vertical
            // one.
            for (int32_t k = 0; k < 5; ++k) {
                if (horizontal) PatBlt(memory, p.x - k, p.y + k, 2 * k + 1, 1, kBlackness);
                else PatBlt(memory, p.x - k, p.y - k, 1, 2 * k + 1, kBlackness);
            }
        }
    }
    SelectObject(memory, oldBrush);
    BitBlt(dc, r.left, r.top, w, h, memory, 0, 0, kSrcCopy);
    // The bitmap must be out of the device context before it is deleted, because GDI does not
    // delete a bitmap that is still selected.
    SelectObject(memory, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(memory);
}

void setDashAppendSource(DashAppendSource source) { gAppendSource = std::move(source); }

// Null while the styles dialog is closed. The pointer must not be kept, since the list ends with
// the dialog.
DashEditList* openDashEditList() { return gOpen ? &gOpen->list : nullptr; }
RulerState* openDashRuler() { return gRuler; }

// Answers the list's questions about one row: mode, size, text or drawing. Both the styles list
// and the replacement list use it, with the row data as an index into the open dialog's working
// list.
int32_t dashListCellCallback(ListCellRequest* r) {
    if (!r) return -1;
    switch (r->request) {
    case kCellAskMode: r->cellKind = 2; return 0;
    case kCellMeasure:
        r->height = 22;
        r->width = 204;
        return 0;
    case kCellDraw:
    case kCellText: break;
    default: return 0;
    }
    int64_t value = -1;
    DashEditList* list = openDashEditList();
    // Without an open dialog or with a row that has no data yet, nothing is drawn and the text is
    // left as it was.
    if (!list || !DlgListGetRowData(r->list, r->row, &value)) return 0;
    const auto* entry = dynamic_cast<const DashStyleEntry*>(list->resourceAt(int32_t(value)));
    if (!entry) return 0;
    if (r->request == kCellText) {
        r->text = nameOf(entry->record);
        return 0;
    }
    OwnerDrawItem item;
    item.dc = r->dc;
    item.rect = r->rect;
    item.itemData = value;
    // The cell's flags are translated into owner-draw ones, the form in which drawDashStyleRow
    // receives the row.
    if (r->cellState & kCellDrawBit) item.action |= kOwnerDrawEntire;
    if (r->cellState & kCellSelected) item.state |= kOwnerStateSelected;
    if (r->cellState & (kCellFocusAfter | kCellFocusOnly)) item.state |= kOwnerStateFocus;
    // The owner draws the whole row: a selected one on the highlight, the others on white.
    if (item.action & kOwnerDrawEntire)
        FillRectWithColour(r->dc, r->rect, (item.state & kOwnerStateSelected) ? kRowHighlight : kRowBackground);
    drawDashStyleRow(item, entry->record, kStyleRowWithName);
    return 0;
}

// The position in this table is the variant that updateHiddenMode stores, so the order of the
// names has a meaning.
const char* const kDashHiddenNames[2] = {"Galley Hairline Secret", "Galley Stripe Secret"};

// Reflects the last saved list, so names still being edited in an open dialog do not show here.
DashHiddenMode dashHiddenMode() { return gHiddenMode; }
