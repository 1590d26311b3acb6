/*
 * Runs the modal dialog that creates, duplicates or edits one colour, and carries its result into
 * a colour table. The document commands work on a duplicate of the document's table, which
 * commitWithUndo writes back after acceptance. The entries for the Colours dialog work directly on
 * that dialog's working table and take back what a cancelled run made. Inside the dialog,
 * colourEditDialogEvent receives user hits and messages from the panes, and a ColourEditRecord
 * holds the model, value and kept value they share. Set-up comes before the snapshot that a revert
 * needs, and checkOk comes before commit.
 */
#include "colour/ui/colour_edit_dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>

#include "colour/colour_books.h"
#include "colour/ui/colour_dialog_routines.h"
#include "colour/ui/colour_dialog_state.h"
#include "colour/ui/colour_dialog_support.h"
#include "colour/colour_lookup.h"
#include "colour/item_colour_marks.h"
#include "colour/colour_model_calls.h"
#include "colour/ui/colour_model_lists.h"
#include "colour/colour_model_registry.h"
#include "colour/colour_objects.h"
#include "colour/ui/colour_picker_controls.h"
#include "colour/ui/colour_popup_lists.h"
#include "colour/colour_spec_records.h"
#include "colour/colour_table_queries.h"
#include "colour/colour_tint_conversion.h"
#include "colour/colour_transfer.h"
#include "colour/colour_usage_of_documents.h"
#include "colour/ui/colour_value_panes.h"
#include "colour/colour_value_text.h"
#include "colour/ui/colours_dialog_state.h"
#include "colour/ui/library_ink_panes.h"
#include "colour/multi_ink_colours.h"
#include "colour/output_colours.h"
#include "colour/working_colour_tables.h"
#include "document/current_document.h"
#include "document/document_record.h"
#include "document/project_object.h"
#include "modules/hook_bus.h"
#include "resources/colour_list_exchange.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "resources/ui/dialog_frames.h"
#include "resources/listener_registry.h"
#include "toolbox/alerts.h"
#include "toolbox/api_error.h"
#include "toolbox/interface_texts.h"
#include "toolbox/object_refs.h"
#include "toolbox/resources.h"
#include "undo/colour_undo_records.h"
#include "undo/kind_undo_record.h"
#include "undo/undo_stack.h"

namespace {

constexpr int32_t kTextBytes = 256;
constexpr int32_t kColourInfoName = 0;
constexpr uint32_t kSpotProperty = 1;
constexpr uint32_t kRenamedProperty = 3;
constexpr uint32_t kSettingsLockedProperty = 104;
constexpr uint32_t kRemarkProperty = 109;
constexpr int16_t kMultiInkTextList = 530;
constexpr int32_t kAskKind = 513;
constexpr int32_t kWarningIcon = 48;
constexpr int32_t kHalftoneRows = 4;
constexpr int32_t kMultiInkHalftoneRow = 3;
constexpr size_t kHalftoneBytes = 24;
constexpr uint32_t kNoColourSpace = fourCC("VNON");
// What a refresh of a changed colour brings up to date: everything; of a multi-ink colour
// that uses it: its values.
constexpr uint32_t kRefreshAll = 31;
constexpr uint32_t kRefreshInkValues = 16;
constexpr uint16_t kCommandPaletteEntries = 32;
constexpr uint16_t kSwatchPaletteEntries = 2;
constexpr int32_t kNameLimit = 64;
constexpr int32_t kOrdinaryColourObject = 0;  // of addColourObject; 1 makes a multi-ink colour

// Copies the full fixed length and not up to the terminator, so both sides must be buffers of
// kColourValueTextBytes; a short string literal would be read past its end. The last byte is
// forced to zero.
void copyValue(char* to, const char* from) {
    std::memcpy(to, from, kColourValueTextBytes);
    to[kColourValueTextBytes - 1] = 0;
}

std::string colourName(ColourTable* table, int16_t id) {
    // The buffer starts as zeros, so a lookup that writes nothing gives an empty name.
    char name[kTextBytes] = {};
    getColourInfo(table, id, kColourInfoName, kTextBytes, name);
    return name;
}

std::string listText(int16_t list, int16_t entry) {
    char text[kTextBytes] = {};
    LoadIndexedCString(text, list, entry);
    return text;
}

// The model accepts the value as one of its own.
bool usableValue(uint32_t model, const char* value) {
    // The order matters: model 0 is refused first, then a model that is not registered, and only a
    // registered model is asked about the value.
    return model && findColourModel(model) >= 0 && callColourModel7(model, value) != 0;
}

// The value of the colour's form `which`; false for a colour without one.
bool valueOf(ColourTable* table, int16_t id, int32_t which, uint32_t& model, char* value) {
    // Both outputs are cleared first, so callers that ignore the result still get model 0 and an
    // empty value when the colour lacks this form.
    model = 0;
    std::memset(value, 0, kColourValueTextBytes);
    return getColourValue(table, id, which, &model, value) && model != 0;
}

void selectName() { DlgSelectItemText(kEditNameField, 0, -1); }

std::string defaultRgbValue() {
    const uint16_t white[3] = {0xFFFF, 0xFFFF, 0xFFFF};
    char value[kColourValueTextBytes] = {};
    callColourModel301(kRgbModel, white, value);
    return value;
}

// The starting value of a new colour: CMYK 0,0,0,0 in the model (through the conversion
// with tint when the model has components), else as CMYK.
void newColourValue(uint32_t model, uint32_t& modelOut, char* value) {
    const uint16_t none[4] = {0, 0, 0, 0};
    char cmyk[kColourValueTextBytes] = {};
    callColourModel301(kCmykModel, none, cmyk);
    // The CMYK result is put in place first and replaced only when the wanted model has components
    // and the conversion returns 0. The caller therefore gets a model and value that belong
    // together.
    modelOut = kCmykModel;
    copyValue(value, cmyk);
    if (model && callColourModel300(model) &&
        convertColourWithTint(kCmykModel, cmyk, model, kNoColourSpace, value, kFixedOne, 0) == 0) {
        modelOut = model;
        return;
    }
    // Copied again because a failed conversion may already have written into value.
    copyValue(value, cmyk);
}

// The colour's halftone record into out (zeros when it has none); the popup row that shows
// it: the screen minus 1, the last row for a colour of several inks or another screen.
int32_t storedHalftoneRow(ColourTable* table, int16_t id, int32_t kind, uint8_t* out) {
    // The first four bytes of the record are the screen number. Screen 2 gives row 1 and screen 4
    // gives row 3; screen 0, screen 5 and a colour of kind 2 give row 3 as well. The caller gets
    // the record in out along with the row.
    if (kind == 2 || getColourHalftone(table, id, out) != 0) std::memset(out, 0, kHalftoneBytes);
    int32_t screen = 0;
    std::memcpy(&screen, out, sizeof screen);
    return kind == 2 || screen <= 0 || screen > kHalftoneRows ? kMultiInkHalftoneRow : screen - 1;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Small services.

bool selectedColourLocked(ColourTable* table, int16_t colourId) {
    // A colour without an entry in the table counts as not locked.
    ColourResource* entry = colourEntryOf(table, colourId);
    return entry && colourRecordLocked(*entry);
}

// Trims the end only, so leading blanks stay part of the name. A name of nothing but blanks
// becomes empty and is left to the validity check in checkOk.
std::string trimmedColourName(const std::string& name) {
    size_t end = name.size();
    while (end > 0) {
        // The cast to unsigned is needed for 0xA0, the no-break space: as a signed char it would
        // be negative and never match.
        const unsigned char c = static_cast<unsigned char>(name[end - 1]);
        if (c != ' ' && c != '\t' && c != 0xA0) break;
        --end;
    }
    return name.substr(0, end);
}

// Tries the numbers 1, 2, 3 and so on in the text form until the table has no colour of that name;
// if the first two names are taken, the third is returned. The search ends at 32767, whatever the
// table says of that name.
std::string numberedColourName(ColourTable* table, int16_t entry, const std::string& base, int32_t limit) {
    const std::string form = listText(kMultiInkTextList, entry);
    for (int32_t n = 1;; ++n) {
        std::string name = ReplaceParamInText(form, base, std::to_string(n));
        // The limit leaves room for a terminator: with a limit of 64 the name is cut to 63 bytes.
        if (int32_t(name.size()) >= limit) name.resize(size_t(limit - 1));
        // An id with bit 0x8000 set means that no colour has the name.
        if (colourIdOfName(table, name.c_str(), 0) & 0x8000) return name;
        if (n == 0x7FFF) return name;
    }
}

// ---------------------------------------------------------------------------------------
// The dialog.

ColourEditDialog::ColourEditDialog(ColourEditRecord& record, ColourTable* originTable)
    : DialogPane(kColourEditDialog), record_(record), originTable_(originTable) {}

int32_t ColourEditDialog::handleEvent(DialogEvent& event) { return colourEditDialogEvent(*this, event); }

// Finds a pane by asking, as modules may add panes of their own. The query carries the address of
// a local, so a pane has to answer during the call. A pane that does not answer counts as class 0;
// the result is -1 when none matches.
int32_t ColourEditDialog::paneOfClass(uint32_t paneClass) const {
    for (int32_t i = 0; i < DlgGetPaneCount(kEditPaneArea); ++i) {
        DialogPane* pane = DlgGetPaneAt(kEditPaneArea, i);
        DialogEvent query;
        query.code = kPaneClassQuery;
        uint32_t code = 0;
        query.value = reinterpret_cast<intptr_t>(&code);
        if (dialog()) dialog()->deliver(query, pane);
        if (code == paneClass) return i;
    }
    return -1;
}

// The sign sets the spot flag and the size 2 also locks the box. Policy 2 makes the colour a spot
// colour and disables the box, -1 clears the flag and leaves the box enabled, and 0 leaves the
// flag as it is.
void ColourEditDialog::applySpotPolicy(int32_t policy) {
    if (policy != 0) setEditedColourSpot(record_, policy > 0);
    DlgSetItemState(kEditSpotCheckBox, policy == 2 || policy == -2 ? kItemDisabled : kItemEnabled);
}

// Follows the model popup. The data of a row is its model code, with 0 for the multi-ink row. The
// colour itself is changed only when committed is true and an earlier row is known; otherwise the
// call just brings up the matching pane.
void ColourEditDialog::modelChosen(int32_t row, bool committed) {
    int64_t code = 0, previousCode = 0;
    if (row < 0 || !DlgListGetRowData(kEditModelPopup, row, &code)) return;
    const uint32_t model = uint32_t(code);
    if (previousRow_ >= 0 && committed && DlgListGetRowData(kEditModelPopup, previousRow_, &previousCode)) {
        bool refused = false;
        if (model == 0 && previousCode != 0) {
            // From a model to multi-ink the colour's kind becomes 2. On the way back below it
            // becomes 1 and the kept model and value are put in, so a detour through multi-ink
            // returns to them.
            refused = !setEditedColourKind(record_, 2);
        } else if (previousCode == 0 && model != 0) {
            refused = !setEditedColourKind(record_, 1);
            if (!refused) setEditedColourValue(record_, record_.keptModel, record_.keptValue, false);
        } else if (model != 0) {
            applySpotPolicy(callColourModel10(model, record_.value));
        }
        if (refused) {
            // After a refusal the popup goes back to the earlier row. The pane and previousRow_
            // are left alone, so popup, pane and colour still agree.
            DlgListSelectRow(kEditModelPopup, previousRow_);
            return;
        }
    }
    int32_t pane = paneOfClass(model ? uint32_t(callColourModel6(model)) : 0);
    // Without a pane of the model's class the one now shown stays, or pane 0 when none is shown
    // yet.
    if (pane < 0) pane = DlgGetPane(kEditPaneArea) >= 0 ? DlgGetPane(kEditPaneArea) : 0;
    if (pane != DlgGetPane(kEditPaneArea)) DlgSetPane(kEditPaneArea, pane);
    if (DialogPane* shown = DlgGetPaneAt(kEditPaneArea, pane)) {
        // Sent even when the pane did not change, because several models can share one pane and it
        // has to learn which is chosen.
        DialogEvent chosen;
        chosen.code = kPaneModelChosen;
        chosen.value = intptr_t(model);
        dialog()->deliver(chosen, shown);
    }
    previousRow_ = row;
}

void ColourEditDialog::refreshSwatches(int32_t what) {
    ColourTable* table = record_.table();
    const int16_t id = record_.colourId();
    if (what != kRedrawRemarkOnly) {
        uint16_t rgb[3] = {};
        // Passes only the first of the two swatch colours; the second is given once with the first
        // during set-up, so the swatch can show the edited colour beside the earlier one.
        if (displayColourOf(table, id, kFixedOne, rgb)) setSwatchColours(kEditSwatch, rgb, nullptr);
    }
    DlgSetItemText(kEditRemark, colourHasProperty(table, id, kRemarkProperty) ? listText(kMultiInkTextList, kRemarkEntry) : "");
}

void ColourEditDialog::revert() {
    ColourTable* table = record_.table();
    int16_t id = record_.colourId();
    selectName();
    if (record_.sourceColourId < 0 && record_.savedTable && record_.savedCopyId >= 0) {
        // Starts as equal, so a comparison that writes no answer leads to no copy. The colour is
        // overwritten from the scratch copy only when the two differ.
        uint8_t equal = 1;
        compareColours(table, id, record_.savedTable, record_.savedCopyId, &equal);
        if (!equal) transferColour(record_.savedTable, record_.savedCopyId, table, kTransferOverwrite, nullptr, &id);
    }
    // The table is put back first, then the record, and the controls last, because set-up reads
    // both. A duplicate skips the table copy above.
    restoreColourEditSnapshot(record_, kEditModelPopup);
    setUpColourEditDialog(table, record_.colourId(), false, record_, *this);
    // With no earlier row and committed false, modelChosen shows the pane without changing the
    // colour's kind again.
    previousRow_ = -1;
    modelChosen(record_.snapshotPopupRow, false);
    if (record_.sourceColourId >= 0) {
        // A duplicate takes its kept value again through the colour-space pane's wheel.
        const int32_t space = paneOfClass(kColourSpaceClass);
        if (DialogPane* pane = space >= 0 ? DlgGetPaneAt(kEditPaneArea, space) : nullptr) {
            DlgPaneScope scope(pane);
            DlgCallItemHit(kSpaceWheelItem, kWheelUseKeptValue, 0);
        }
    }
    tellEditDialog(kRedrawEditedColour, kRedrawRemarkOnly);
}

// Checks in order of cost: a valid name, then a free name, then the consequences for a document
// that uses the colour. A refusal keeps the dialog open; the name checks also select the name for
// retyping.
int32_t ColourEditDialog::checkOk() {
    ColourTable* table = record_.table();
    const int16_t id = record_.colourId();
    const std::string name = trimmedColourName(DlgGetItemText(kEditNameField));
    if (!isValidColourName(name.c_str())) {
        ShowErrorMessage(kMessageBadName);
        selectName();
        return kDlgRefuse;
    }
    const int16_t owner = colourIdOfName(table, name.c_str(), 0);
    // The name may belong to the edited colour itself; only another colour's id is a clash.
    if (!(owner & 0x8000) && owner != id) {
        const std::string kind = InterfaceStringText(kTextColourKind);
        AlertParamText(1000, 0, reinterpret_cast<intptr_t>(kind.c_str()), 0, 0);
        ShowErrorMessage(kMessageNameTaken);
        selectName();
        return kDlgRefuse;
    }
    DocumentRecord* document = currentDocument();
    // Without a document there is no use of the colour to ask about, so OK goes through. The usage
    // table is fetched after this return and must be disposed of at the end.
    if (!document) return 0;
    ColourUsageTable usage = documentColourUsage(document, false);
    const uint16_t used = handleTableEntry(usage, id);
    int32_t answer = 0;
    if (used & (kUsedInEpsPicture | kUsedByModuleAsking)) {
        ColourTable* origin = originTable_ ? originTable_ : currentColourTable();
        uint32_t oldModel = 0;
        char oldValue[kColourValueTextBytes] = {};
        valueOf(origin, id, kColourValueFirst, oldModel, oldValue);
        // Model, name and value are what counts as a change here. A different halftone alone
        // raises no question.
        const bool changed = oldModel != record_.model || colourName(origin, id) != name ||
                             std::strncmp(oldValue, record_.value, kColourValueTextBytes) != 0;
        bool asked = false;
        if (changed && (used & kUsedInEpsPicture)) {
            asked = true;
            const std::string question = listText(kColourWarningList, kTextColourInUse);
            // Answer 2 refuses the OK; other answers let it go on to the modules' question.
            if (ShowMessageBox(kAskKind, kWarningIcon, question.c_str(), 0) == 2) answer = kDlgRefuse;
        }
        if (answer == 0 && changed && (used & kUsedByModuleAsking)) {
            ColourChangeBlock block{};
            block.colourId = id;
            // The modules are told even when the picture question was already put, but their
            // message is shown only if it was not, so the user answers one question at most per
            // OK.
            if (hookBusUp()) callHookHandlers(kHookAllModules, kHookColourChangeInUse, &block, 0, nullptr);
            // The message is filled in by other code, so its last byte is forced to zero before it
            // is read as a string.
            block.message[sizeof block.message - 1] = 0;
            const char* message = reinterpret_cast<const char*>(block.message);
            if (!asked && message[0] && ShowMessageBox(kAskKind, kWarningIcon, message, 0) == 2) answer = kDlgRefuse;
        }
    }
    HandleDispose(usage);
    return answer;
}

// Writes into the record's table what the controls hold: name, second form and halftone. The model
// and value were kept in the record while editing. It runs on the OK event, after checkOk has let
// the name through.
void ColourEditDialog::commit() {
    ColourTable* table = record_.table();
    const int16_t id = record_.colourId();
    const std::string name = trimmedColourName(DlgGetItemText(kEditNameField));
    if (name != colourName(table, id)) {
        // Property and name change only when the trimmed text differs from the stored name, so an
        // OK without renaming leaves both alone.
        setColourProperty(table, id, kRenamedProperty, 0);
        setColourName(table, id, 0, name.c_str());
    }
    // This flag is how the code that ran the dialog learns of the acceptance. It is cleared before
    // set-up, so a cancelled run reads 0.
    if (record_.acceptedRef) *record_.acceptedRef = 1;
    if (colourKind(table, id) == 1) {
        if (usableValue(record_.model, record_.value)) {
            uint32_t alternateModel = 0;
            char alternate[kColourValueTextBytes] = {};
            // The second form is derived anew from the final value. When the model offers none,
            // the stored one is cleared, since it would belong to an older value.
            if (callColourModel16(record_.model, record_.value, &alternateModel, alternate) && alternateModel)
                setColourValue(table, id, kColourValueSecond, alternateModel, alternate);
            else
                setColourValue(table, id, kColourValueSecond, 0, nullptr);
        } else {
            // A value that its model does not accept is replaced by full RGB white, so the colour
            // does not leave the dialog with an unusable first form.
            setColourValue(table, id, kColourValueFirst, kRgbModel, defaultRgbValue().c_str());
            setColourValue(table, id, kColourValueSecond, 0, nullptr);
        }
        // A halftone left as it was keeps its whole record (the frequency and angle a print
        // stored among it); another choice starts a cleared record on the chosen screen.
        uint8_t halftone[kHalftoneBytes];
        const int32_t row = DlgGetItemValue(kEditHalftonePopup);
        // Compares popup rows, not records. A colour with screen 0 shows row 3, so leaving the
        // popup there writes nothing and screen 0 stays.
        if (row != storedHalftoneRow(table, id, 1, halftone)) {
            std::memset(halftone, 0, sizeof halftone);
            // The reverse of storedHalftoneRow: row 0 is stored as screen 1.
            const int32_t screen = row + 1;
            std::memcpy(halftone, &screen, sizeof screen);
            setColourHalftone(table, id, halftone);
        }
    }
    if (record_.sourceColourId >= 0) {
        // The duplicate carries the source's lock state along.
        ColourResource* source = colourEntryOf(originTable_ ? originTable_ : currentColourTable(), record_.sourceColourId);
        ColourResource* copy = colourEntryOf(table, id);
        if (source && copy) ValueCopy(source->registry(), copy->registry(), 0);
    }
    if (record_.dialogState) {
        // The next New of the Colours dialog starts like this colour.
        ColourListDialogState s = readRecord<ColourListDialogState>(*record_.dialogState, false);
        s.newColourKind = colourKind(table, id);
        // The model is remembered only from a colour of kind 1. After a multi-ink colour the
        // earlier model stays for the next New that needs one.
        if (s.newColourKind == 1) s.newColourModel = record_.model;
        s.newColourSpot = colourHasProperty(table, id, kSpotProperty) ? 1 : 0;
        writeRecord(s, *record_.dialogState, false);
    }
}

// Returns 1 for an event it handled and 0 for one it leaves to the dialog's defaults; answers with
// content go into event.result or through the pointer in event.value. kEditSetKind differs: 1
// means the kind was set and 2 that it was refused.
int32_t colourEditDialogEvent(ColourEditDialog& dialog, DialogEvent& event) {
    ColourEditRecord& record = dialog.record_;
    followKeptFrame(event, dialog.dialog(), kColourEditDialog);
    switch (event.code) {
    case kDlgEventTitle: return 1;
    case kDlgEventBeforeSetUp:
        // The object reference taken here is released by the close event, as are the palette
        // reservations below. What is added here needs its counterpart there.
        record.dialogRecord = int32_t(ObjectRefOf(dialog.dialog()));
        if (record.paletteReservation) activatePaletteReservation(record.paletteReservation);
        dialog.swatchPalette_ = holdCurrentReservation(currentReservation3(), kSwatchPaletteEntries);
        if (record.acceptedRef) *record.acceptedRef = 0;
        registerColourCellDrawer();
        return 1;
    case kDlgEventDefineItems: {
        DlgDefineItem(1, DlgItemKind::button);
        DlgDefineItem(2, DlgItemKind::button);
        DlgDefineItem(kEditNameField, DlgItemKind::text);
        DlgSetTextLimit(kEditNameField, kEditNameLimit);
        DlgDefineItem(kEditModelPopup, DlgItemKind::popup);
        DlgDefineItem(kEditSpotCheckBox, DlgItemKind::checkBox);
        DlgDefineItem(kEditSwatch, DlgItemKind::user);
        for (int16_t label : std::initializer_list<int16_t>{kEditNameLabel, kEditModelLabel, kEditHalftoneLabel, kEditRemark})
            DlgDefineItem(label, DlgItemKind::label);
        DlgDefineItem(kEditHalftonePopup, DlgItemKind::popup);
        for (int32_t i = 0; i < kHalftoneRows; ++i) {
            int32_t row = -1;
            DlgListAddRow(kEditHalftonePopup, kDlgRowEnd, &row);
            // The four rows take entries 20 to 23 of the dialog's text list.
            DlgListSetRowText(kEditHalftonePopup, row, listText(kColourEditDialog, int16_t(20 + i)));
        }
        DlgDefineItem(kEditPaneArea, DlgItemKind::paneArea);
        // The dialog's layout: left, top, right, bottom.
        const struct {
            int16_t item;
            IntRect r;
        } layout[] = {
            {kEditNameLabel, {10, 12, 70, 32}},      {kEditNameField, {75, 12, 300, 32}},
            {kEditModelLabel, {10, 40, 70, 60}},     {kEditModelPopup, {75, 40, 235, 60}},
            {kEditSpotCheckBox, {245, 40, 330, 60}}, {kEditHalftoneLabel, {10, 68, 70, 88}},
            {kEditHalftonePopup, {75, 68, 235, 88}}, {kEditSwatch, {340, 12, 410, 88}},
            {kEditRemark, {10, 96, 330, 112}},       {kEditPaneArea, {10, 120, 410, 330}},
            {2, {240, 345, 320, 370}},               {1, {330, 345, 410, 370}},
        };
        for (const auto& [item, r] : layout) DlgSetItemRect(item, r);
        // For these items the item number is also the entry number in the text list, so
        // renumbering an item changes its text.
        for (int16_t item : std::initializer_list<int16_t>{int16_t(1), int16_t(2), kEditNameLabel, kEditModelLabel, kEditSpotCheckBox, kEditHalftoneLabel})
            DlgSetItemText(item, listText(kColourEditDialog, item));
        installColourSwatch(kEditSwatch);
        return 1;
    }
    case kDlgEventSetUp:
        // Set-up has to run before the snapshot: it fills the popup and the record's model and
        // value, which are the state that a later revert returns to.
        setUpColourEditDialog(record.table(), record.colourId(), true, record, dialog);
        takeColourEditSnapshot(record, kEditModelPopup);
        return 1;
    case kDlgEventItemHit:
        switch (event.item) {
        case kEditModelPopup:
            if (event.detail == kHitRowChosen) dialog.modelChosen(DlgGetItemValue(kEditModelPopup), true);
            return 1;
        case kEditSpotCheckBox:
            if (event.detail == kHitClick) {
                // The swatch is redrawn after the flag is set, since the display colour and the
                // remark are both read from the table again.
                setEditedColourSpot(record, DlgGetCheck(kEditSpotCheckBox));
                dialog.refreshSwatches(0);
            }
            return 1;
        case kEditSwatch:
            // A click on the swatch is the way back to the colour as it was when the dialog
            // opened; the dialog stays open.
            if (event.detail == kHitClick) dialog.revert();
            return 1;
        default: return 0;
        }
    case kDlgEventCheckOk:
        event.result = dialog.checkOk();
        return 1;
    case kDlgEventOk:
        dialog.commit();
        return 1;
    case kDlgEventCancel:
        // True for an Edit in the Colours dialog, where the working table itself was changed.
        // Other runs need nothing here: their caller drops the duplicate table or removes the
        // colour it added.
        if (record.backupNode && record.dialogState) {
            // Edit from the Colours dialog: the colour as it was, with the components of
            // the multi-ink colours that used it.
            ColourTable* table = record.table();
            const auto* node = static_cast<const ColourDefinition*>(record.backupNode);
            if (ColourListExchange* list = colourListOf(table)) list->storeColourDefinition(record.colourId(), node);
            for (const ReferringComponent& c : record.referringComponents) {
                InkSourceRecord component{};
                std::memcpy(&component, c.bytes, sizeof component);
                // Only what the edit took out: a component still there stays single.
                if (!inkShareOfColour(table, component.colourId, component.inkColourId)) addComponent(table, &component);
            }
            // Comes last, so the refresh sees both the definition and the components back in
            // place.
            refreshColour(table, record.colourId(), kRefreshAll);
        }
        return 1;
    case kEditSetName:
        if (const char* name = reinterpret_cast<const char*>(event.value)) DlgSetItemText(kEditNameField, name);
        return 1;
    case kEditSpotPolicy:
        dialog.applySpotPolicy(int32_t(event.value));
        return 1;
    case kEditSetValue:
        if (const auto* m = reinterpret_cast<const ColourValueMessage*>(event.value))
            setEditedColourValue(record, m->model, m->value, false);
        return 1;
    case kEditPaneBlock:
        if (auto* block = reinterpret_cast<ColourPaneBlock*>(event.value)) {
            *block = ColourPaneBlock{};
            // The whole block is reset first, so a pane cannot leave old fields in it. answer
            // starts at -1 and is for the pane to fill.
            block->dialog = uint32_t(record.dialogRecord);
            if (record.dialogState) block->coloursDialog = colourListDialogState().dialogRecord;
            block->table = ObjectRefOf(record.table());
            block->colourId = record.colourId();
            block->answer = -1;
        }
        event.result = 1;
        return 1;
    case kEditKeptValue:
        if (auto* m = reinterpret_cast<ColourValueMessage*>(event.value)) {
            if (m->value) copyValue(record.keptValue, m->value);
            m->model = record.keptModel;
        }
        return 1;
    case kEditValue:
        // A pane passes its own buffer in value, or null when it wants just the model.
        if (auto* m = reinterpret_cast<ColourValueMessage*>(event.value)) {
            m->model = record.model;
            if (m->value) copyValue(m->value, record.value);
        }
        return 1;
    case kEditSetKind:
        return setEditedColourKind(record, int32_t(event.value)) ? 1 : 2;
    case kRedrawEditedColour: {
        dialog.refreshSwatches(int32_t(event.value));
        // The pane shown follows (the colour-space pane's wheel, fields and sliders).
        const int32_t shown = DlgGetPane(kEditPaneArea);
        DialogPane* pane = shown >= 0 ? DlgGetPaneAt(kEditPaneArea, shown) : nullptr;
        // The remark-only redraw is not passed on, and neither are redraws for panes of other
        // types. Set-up and revert use that form when the pane has no new value to follow.
        if (pane && event.value != kRedrawRemarkOnly && dynamic_cast<ColourSpacePane*>(pane))
            dialog.dialog()->deliver(event, pane);
        return 1;
    }
    case kDlgEventClose:
        // The reference goes with the dialog record, which the dialog manager frees.
        if (record.dialogRecord) ObjectRefRelease(dialog.dialog());
        // Zeroed after the release, so a second close event does not release the reference again.
        record.dialogRecord = 0;
        if (record.paletteReservation) releasePaletteReservation(record.paletteReservation);
        dropCurrentReservation(currentReservation3(), dialog.swatchPalette_);
        return 1;
    default: return 0;
    }
}

// Serves both the opening (first true) and a revert (first false). Panes and popup rows are built
// on the opening only; a revert tells the existing panes and fills the controls again. The
// record's table must already hold the colour to show.
void setUpColourEditDialog(ColourTable* table, int16_t colourId, bool first, ColourEditRecord& record,
                           ColourEditDialog& dialog) {
    const bool duplicate = record.sourceColourId >= 0;
    ColourTable* sourceTable = dialog.originTable_ ? dialog.originTable_ : table;
    // What the swatches and the spot box show: the source colour for a duplicate.
    ColourTable* shownTable = duplicate && colourIdExists(table, record.sourceColourId) ? table : sourceTable;
    const int16_t shownId = duplicate ? record.sourceColourId : colourId;
    const int32_t kind = colourKind(table, colourId);
    if (kind == 1) {
        uint32_t model = 0;
        char value[kColourValueTextBytes] = {};
        // Picks the first usable form: the first, then the second unless it is in the six-colour
        // model, then the reference form as it stands. A replacement is stored as the first form,
        // so opening the dialog can already change the working table.
        if (!(valueOf(table, colourId, kColourValueFirst, model, value) && usableValue(model, value))) {
            if (!(valueOf(table, colourId, kColourValueSecond, model, value) && model != kSixColourModel &&
                  usableValue(model, value)))
                valueOf(table, colourId, kColourValueReference, model, value);
            setColourValue(table, colourId, kColourValueFirst, model, value);
        }
        record.model = record.keptModel = model;
        copyValue(record.value, value);
        // Reverting a duplicate leaves the kept value alone, because revert hands that value to
        // the wheel afterwards.
        if (first || !duplicate) copyValue(record.keptValue, value);
    } else if (kind == 2) {
        record.model = 0;
    }

    if (first) {
        dialog.locked_ = selectedColourLocked(table, colourId);
        // The multi-ink pane is added first and so is pane 0, which modelChosen falls back to when
        // no pane is shown.
        DlgAddPane(kEditPaneArea, new MultiInkPane(record, dialog.locked_));
        DlgAddPane(kEditPaneArea, new ColourSpacePane(record, dialog.locked_));
        DlgAddPane(kEditPaneArea, new ColourLibraryPane(record, dialog.locked_));
        ColourPaneBlock block{};
        block.request = 1;
        block.dialog = uint32_t(record.dialogRecord);
        if (record.dialogState) block.coloursDialog = colourListDialogState().dialogRecord;
        block.table = ObjectRefOf(table);
        block.colourId = colourId;
        block.paneItem = kEditPaneArea;
        // Modules add their panes here, before the popup is filled, because the loop below asks
        // the panes present for the models they bring.
        if (hookBusUp()) callHookHandlers(kHookAllModules, kHookAddColourPanes, &block, 0, nullptr);
    } else {
        for (int32_t i = 0; i < DlgGetPaneCount(kEditPaneArea); ++i) {
            DialogEvent reverted;
            reverted.code = kEditedColourReverted;
            dialog.dialog()->deliver(reverted, DlgGetPaneAt(kEditPaneArea, i));
        }
    }

    DlgSetItemText(kEditNameField, colourName(table, colourId));
    DlgSetTextLimit(kEditNameField, kEditNameLimit);
    selectName();

    if (first) {
        DlgListClear(kEditModelPopup);
        // The rows come in three parts: the models of the colour-space pane, the multi-ink row,
        // then the models of the other panes.
        fillModelPopup(record, kEditModelPopup, kColourSpaceClass);
        int32_t row = -1;
        if (DlgListAddRow(kEditModelPopup, kDlgRowEnd, &row)) {
            DlgListSetRowText(kEditModelPopup, row, listText(kMultiInkTextList, kMultiInkRowEntry));
            // Data 0 marks the multi-ink row; modelChosen relies on no model having that code.
            DlgListSetRowData(kEditModelPopup, row, 0);
            if (kind == 2) DlgListSelectRow(kEditModelPopup, row);
        }
        for (int32_t i = 0; i < DlgGetPaneCount(kEditPaneArea); ++i) {
            DialogEvent query;
            query.code = kPaneClassQuery;
            uint32_t paneClass = 0;
            query.value = reinterpret_cast<intptr_t>(&paneClass);
            dialog.dialog()->deliver(query, DlgGetPaneAt(kEditPaneArea, i));
            // Class 0 is skipped, as it has no models of its own, and the colour-space class,
            // whose rows are already in the list.
            if (paneClass != 0 && paneClass != kColourSpaceClass) fillModelPopup(record, kEditModelPopup, paneClass);
        }
        // Nothing matched the colour, so the first row is taken; modelChosen would ignore a
        // negative row and show no pane.
        if (DlgGetItemValue(kEditModelPopup) < 0) DlgListSelectRow(kEditModelPopup, 0);
    }

    const bool spot = colourHasProperty(shownTable, shownId, kSpotProperty) != 0;
    DlgSetCheck(kEditSpotCheckBox, spot);
    // The policy only decides whether the box can be used here. Unlike applySpotPolicy, set-up
    // does not change the stored spot flag.
    const int32_t policy = kind == 1 ? callColourModel10(record.model, record.value) : 0;
    DlgSetItemState(kEditSpotCheckBox, kind == 2 || policy == 2 || policy == -2 ? kItemDisabled : kItemEnabled);

    uint8_t halftone[kHalftoneBytes];
    DlgListSelectRow(kEditHalftonePopup, storedHalftoneRow(table, colourId, kind, halftone));
    DlgSetItemState(kEditHalftonePopup, spot ? kItemEnabled : kItemDisabled);

    uint16_t rgb[3] = {};
    // Both swatch colours get the starting colour; later refreshes replace the first alone.
    if (displayColourOf(shownTable, shownId, kFixedOne, rgb)) setSwatchColours(kEditSwatch, rgb, rgb);
    dialog.refreshSwatches(kRedrawRemarkOnly);

    if (dialog.locked_) {
        // A locked colour cannot be accepted or renamed, but its duplicate can, so OK and the name
        // stay usable for that one while the other settings are disabled for both.
        if (!duplicate)
            for (int16_t item : std::initializer_list<int16_t>{int16_t(1), kEditNameField, kEditNameLabel}) DlgSetItemState(item, kItemDisabled);
        for (int16_t item : std::initializer_list<int16_t>{kEditModelPopup, kEditSpotCheckBox, kEditSwatch,
                                                           kEditModelLabel, kEditHalftoneLabel, kEditHalftonePopup})
            DlgSetItemState(item, kItemDisabled);
    } else if (colourHasProperty(table, colourId, kSettingsLockedProperty)) {
        for (int16_t item : std::initializer_list<int16_t>{kEditNameField, kEditModelPopup, kEditSpotCheckBox, kEditHalftonePopup})
            DlgSetItemState(item, kItemDisabled);
    } else {
        DlgSetFocusItem(kEditNameField);
    }
    if (first) {
        // Comes at the end because it needs the panes and the filled popup. With committed false
        // it shows the pane for the selected row and changes nothing in the colour.
        dialog.previousRow_ = -1;
        dialog.modelChosen(DlgGetItemValue(kEditModelPopup), false);
    }
}

// ---------------------------------------------------------------------------------------
// The commands.

namespace {

ColourResourceList* ownListOf(ColourTable* table) {
    ColourListExchange* exchange = colourListOf(table);
    return exchange ? &exchange->list() : nullptr;
}

// A change of the current document's colours by one of the commands: the list as it was
// before and after, put back by undo and redo.
class ColourListUndoRecord : public DocumentKindUndoRecord {
public:
    // Holds full copies of both lists, so the record does not depend on the working table or on
    // later changes to the document's list.
    ColourListUndoRecord(int16_t kind, const ColourResourceList& before, const ColourResourceList& after)
        : DocumentKindUndoRecord(kind, 0), before_(before), after_(after) {}
    void undoBody(int16_t flag) override {
        restore(before_);
        DocumentKindUndoRecord::undoBody(flag);
    }
    void redoBody() override {
        restore(after_);
        DocumentKindUndoRecord::redoBody();
    }

private:
    static void restore(const ColourResourceList& list) {
        // Works on the table that is current at the time of the undo, not on a stored pointer.
        // Without a list nothing is restored.
        if (ColourResourceList* current = ownListOf(currentColourTable())) {
            mergeColourList(*current, list);
            keepColourTableChange();
        }
    }
    ColourResourceList before_;
    ColourResourceList after_;
};

// Writes the working copy back into the document's colours inside an undo group of the
// kind: true when it went (the working table is then gone). A colour that New or
// Duplicate added is the undo layer's to take out and put back; an edit keeps the whole
// list, as an edit can change the colour's kind, screen and inks as well as its value.
bool commitWithUndo(ColourTable*& working, ColourTable* document, int16_t kind, int16_t colourId) {
    ColourResourceList* target = ownListOf(document);
    if (!target) return false;
    // Copied before the commit, which changes the target list in place; afterwards the same list
    // supplies the state for redo.
    const ColourResourceList before(*target);
    // On failure the working table is left to the caller, which still deletes it. After success
    // the pointer is cleared, so the caller's clean-up does not get the table that has gone.
    if (commitWorkingColourTable(working, nullptr) != 0) return false;
    working = nullptr;
    if (kind == kUndoEditColour) {
        // Ended also when nothing was recorded (no document, undo off): the push counts a level.
        UndoRecord* record = new ColourListUndoRecord(kind, before, *target);
        pushUndoRecord(record);
    } else {
        beginUndoGroup(kind, 0, nullptr);
        // The id is put into the group's record so that undo knows which colour to remove and redo
        // to add. The project id is -1 when the document has no project.
        if (auto* record = dynamic_cast<ColourUndoRecord*>(currentUndoRecord())) {
            const DocumentRecord* d = currentDocument();
            record->setColour(d && d->project ? d->project->projectId : -1, colourId);
        }
    }
    endUndoGroup();
    keepColourTableChange();
    return true;
}

// Copies what a duplicate takes from its source into the new colour.
void copyFromSource(ColourTable* from, int16_t source, ColourTable* to, int16_t id) {
    const int32_t kind = colourKind(from, source);
    // The kind is set before the rest, which differs by kind: value forms, halftone and spot flag
    // for kind 1, ink components for kind 2. Settings and the read-only protection are copied for
    // both.
    setColourKind(to, id, kind);
    if (kind == 1) {
        uint32_t model = 0, alternateModel = 0;
        char value[kColourValueTextBytes] = {}, alternate[kColourValueTextBytes] = {};
        valueOf(from, source, kColourValueFirst, model, value);
        const bool usable = usableValue(model, value);
        const bool hasAlternate = valueOf(from, source, kColourValueSecond, alternateModel, alternate);
        // When the source's first form is unusable, its second form, or failing that its reference
        // form, becomes the first form of the copy, and the copy gets no second form.
        if (!usable) {
            if (!hasAlternate) valueOf(from, source, kColourValueReference, alternateModel, alternate);
            setColourValue(to, id, kColourValueFirst, alternateModel, alternate);
        } else {
            setColourValue(to, id, kColourValueFirst, model, value);
            if (hasAlternate) setColourValue(to, id, kColourValueSecond, alternateModel, alternate);
        }
        uint8_t halftone[kHalftoneBytes] = {};
        if (getColourHalftone(from, source, halftone) == 0) setColourHalftone(to, id, halftone);
        for (uint32_t property : {kSpotProperty, uint32_t(6)})
            setColourProperty(to, id, property, colourHasProperty(from, source, property));
    } else if (kind == 2) {
        for (int32_t c = firstComponentId(from, source); c; c = nextComponentIdOf(from, c)) {
            InkSourceRecord r{};
            if (!componentById(from, c, &r)) continue;
            // The component is read from the source and pointed at the new colour before it is
            // added, so the source keeps its own components.
            r.colourId = id;
            addComponent(to, &r);
        }
    }
    int32_t settings[6] = {};
    if (getColourSettings(from, source, settings) == 0) setColourSettings(to, id, settings);
    setColourProperty(to, id, kColourProtectedWhenReadOnly, colourHasProperty(from, source, kColourProtectedWhenReadOnly));
}

// Runs the dialog on the working table's colour with a scratch copy of it to revert to;
// whether it was accepted.
bool runEditDialog(ColourTable*& working, int16_t& id, PaletteReservation palette, int16_t source,
                   ColourTable* origin) {
    // If no scratch table can be made, the dialog still runs; revert then finds no saved table and
    // skips the copy from it.
    ColourTable* scratch = newScratchColourTable();
    int16_t copy = -4;
    if (scratch) transferColour(working, id, scratch, kTransferOverwrite, nullptr, &copy);
    uint8_t accepted = 0;
    {
        // The record holds the addresses of accepted, id and working, so these must outlive it.
        // The block ends record and dialog before the scratch table they refer to is deleted.
        ColourEditRecord record(&accepted, &id, &working, palette, source);
        record.savedTable = scratch;
        record.savedCopyId = copy;
        ColourEditDialog dialog(record, origin);
        DlgRunModal(&dialog);
    }
    deleteColourTableHolder(&scratch);
    return accepted != 0;
}

// New (source -1) and Duplicate of the commands.
int16_t runNewColour(int16_t source, int16_t undoKind) {
    ColourTable* document = currentColourTable();
    if (!document || warnWhenTableFull(document)) return -1;
    ColourTable* working = nullptr;
    // The dialog works on a duplicate, so a cancel needs no undoing: the duplicate is simply
    // deleted below.
    if (duplicateColourTable(document, 1, &working) != 0 || !working) return -1;
    PaletteReservation palette = newPaletteReservation(kCommandPaletteEntries);
    int16_t id = -4;
    addColourObject(working, kOrdinaryColourObject, &id);
    bool accepted = false;
    // id starts at -4, which has bit 0x8000 set, so a colour that could not be added skips the
    // dialog and goes straight to the clean-up.
    if (!(id & 0x8000)) {
        const std::string name =
            source < 0 ? numberedColourName(working, kDefaultNameEntry, "", kNameLimit)
                       : numberedColourName(working, kCopyNameEntry, colourName(document, source), kNameLimit);
        setColourName(working, id, 0, name.c_str());
        setColourProperty(working, id, kSpotProperty, 0);
        if (source < 0) {
            uint32_t model = 0;
            char value[kColourValueTextBytes] = {};
            newColourValue(kCmykModel, model, value);
            setColourValue(working, id, kColourValueFirst, model, value);
        } else {
            copyFromSource(document, source, working, id);
        }
        accepted = runEditDialog(working, id, palette, source, document);
    }
    bool kept = false;
    // The current table is compared again after the modal run; the result is written back only if
    // it is still the one the duplicate was made from.
    if (accepted && currentColourTable() == document) kept = commitWithUndo(working, document, undoKind, id);
    deleteColourTableHolder(&working);
    if (palette) disposePaletteReservation(palette);
    return kept ? id : int16_t(-1);
}

}  // namespace

int16_t newColourCommand() { return runNewColour(-1, kUndoNewColour); }

int16_t duplicateColourCommand(int16_t colourId) {
    ColourTable* document = currentColourTable();
    // An id with bit 0x8000 set is let through only when the table marks that colour as one that
    // can be duplicated. Other ids need only exist.
    if ((colourId & 0x8000) && !colourHasProperty(document, colourId, kColourDuplicable)) return -1;
    if (!colourIdExists(document, colourId)) return -1;
    return runNewColour(colourId, kUndoDuplicateColour);
}

bool editColourCommand(int16_t colourId) {
    ColourTable* document = currentColourTable();
    if ((colourId & 0x8000) && !colourHasProperty(document, colourId, kColourEditable)) return false;
    if (!colourIdExists(document, colourId)) return false;
    ColourTable* working = nullptr;
    if (duplicateColourTable(document, 1, &working) != 0 || !working) return false;
    PaletteReservation palette = newPaletteReservation(kCommandPaletteEntries);
    // The dialog gets a local id and a duplicate of the table, so neither the argument nor the
    // document changes before the commit.
    int16_t id = colourId;
    const bool accepted = runEditDialog(working, id, palette, -1, document);
    bool kept = false;
    if (accepted && currentColourTable() == document) {
        // The multi-ink colours built on a spot colour follow it.
        std::vector<int16_t> users;
        if (colourHasProperty(working, id, kSpotProperty))
            for (int32_t c = firstComponentUsingInk(working, id); c; c = nextComponentUsingInk(working, c)) {
                InkSourceRecord r{};
                // The ids are gathered from the working table before the commit, because that
                // table is gone afterwards. They are then refreshed in the document, after the ink
                // they depend on.
                if (componentById(working, c, &r)) users.push_back(r.colourId);
            }
        kept = commitWithUndo(working, document, kUndoEditColour, id);
        if (kept) {
            refreshColour(document, id, kRefreshAll);
            for (int16_t user : users) refreshColour(document, user, kRefreshInkValues);
        }
    }
    deleteColourTableHolder(&working);
    if (palette) disposePaletteReservation(palette);
    return kept;
}

// Acts only on the popup row that stands for a new colour; other rows return with colourId and
// applied untouched. On success colourId becomes the new colour, and on cancel the popup goes back
// to the colour it had.
int32_t newColourFromPopup(int16_t listItem, int32_t row, int16_t* colourId, uint8_t* applied) {
    ApiCall api;
    if (row == -1 || !colourId) return lastErrorCode();
    int16_t chosen = -4;
    if (listRowColourId(listItem, row, &chosen) != 0 || chosen != kColourRowPortColour) return lastErrorCode();
    const int16_t previous = *colourId;
    const int16_t made = newColourCommand();
    if (made < 0) {
        *colourId = previous;
        // applied is cleared only when the earlier colour could be selected again.
        if (selectColourInList(listItem, previous, 0) == 0 && applied) *applied = 0;
    } else {
        *colourId = made;
        // The list again with its New entry, now with the new colour.
        const bool rebuilt = rebuildColourList(listItem, 0, 1, 0, nullptr) == 0;
        const bool selected = selectColourInList(listItem, made, 0) == 0;
        if (applied) *applied = rebuilt && selected ? 1 : 0;
    }
    return lastErrorCode();
}

// ---------------------------------------------------------------------------------------
// The Colours dialog's New, Edit and Duplicate, on its working table.

namespace {

// Changes one field of a copy and writes the whole record back, so the other fields keep their
// present values.
void storeCurrentColour(int16_t id) {
    Handle state = colourListDialogStateHandle();
    if (!state) return;
    ColourListDialogState s = colourListDialogState();
    s.currentColourId = id;
    writeRecord(s, *state, false);
}

// Runs the dialog from the Colours dialog on its working table's colour (made there for
// New and Duplicate, which go again when cancelled); whether it was accepted.
bool runFromColoursDialog(ColourTable* working, int16_t id, int16_t source, uint32_t preferredModel,
                          const ColourDefinition* backup, std::vector<ReferringComponent> referring) {
    // Must come before the record is built: that constructor gets the dialog state and no id, so
    // the state has to name this colour.
    storeCurrentColour(id);
    // The colours the run may make besides (ink colours that the multi-ink pane lists).
    std::vector<bool> existed(size_t(std::max<int16_t>(highestColourId(working), 0)) + 1);
    // Notes which colours were there before the run and leaves id out. If ids 0 to 8 exist, id is
    // 8 and the multi-ink pane makes 9, a cancelled New removes 9 and 8.
    for (size_t i = 0; i < existed.size(); ++i) existed[i] = colourIdExists(working, int16_t(i)) && int16_t(i) != id;
    ColourTable* scratch = newScratchColourTable();
    int16_t copy = -4;
    if (scratch) transferColour(working, id, scratch, kTransferOverwrite, nullptr, &copy);
    bool accepted = false;
    {
        ColourEditRecord record(colourListDialogStateHandle(), preferredModel, source);
        record.savedTable = scratch;
        record.savedCopyId = copy;
        // The record keeps a plain pointer, so the caller's backup must live until the dialog has
        // ended.
        record.backupNode = const_cast<ColourDefinition*>(backup);
        record.referringComponents = std::move(referring);
        ColourEditDialog dialog(record, working);
        DlgRunModal(&dialog);
        // Read inside the block, while the record still exists.
        accepted = record.acceptedRef && *record.acceptedRef;
    }
    deleteColourTableHolder(&scratch);
    if (accepted) {
        showColourInColoursDialog(id);
    } else if (ColourListExchange* list = colourListOf(working)) {
        // Cancelled: what the run made goes again.
        for (int16_t other = highestColourId(working); other >= 0; --other)
            if ((size_t(other) >= existed.size() || !existed[size_t(other)]) && (other != id || !backup) &&
                colourIdExists(working, other))
                list->removeColour(other);
    }
    return accepted;
}

// A new colour of the working table with a numbered name of the form, not a spot colour:
// its id, or -4.
int16_t makeNamedColour(ColourTable* working, int16_t form, const std::string& base, int32_t limit) {
    // The result has bit 0x8000 set on failure, which the callers test. The spot flag is cleared
    // here, and New sets it afterwards from the remembered state.
    int16_t id = -4;
    if (addColourObject(working, kOrdinaryColourObject, &id) != 0 || (id & 0x8000)) return -4;
    setColourName(working, id, 0, numberedColourName(working, form, base, limit).c_str());
    setColourProperty(working, id, kSpotProperty, 0);
    return id;
}

}  // namespace

int32_t newColourInColoursDialog() {
    ColourTable* working = coloursDialogWorkingTable();
    if (!working || warnWhenTableFull(working)) return 1;
    // The kind, model and spot flag left by the last accepted colour shape this one; commit writes
    // them.
    const ColourListDialogState s = colourListDialogState();
    const int16_t id = makeNamedColour(working, kDefaultNameEntry, "", kNameLimit);
    if (id & 0x8000) return 1;
    setColourProperty(working, id, kSpotProperty, s.newColourSpot);
    if (s.newColourKind == 2) {
        setColourKind(working, id, 2);
    } else {
        uint32_t model = 0;
        char value[kColourValueTextBytes] = {};
        newColourValue(s.newColourModel, model, value);
        setColourValue(working, id, kColourValueFirst, model, value);
    }
    // The result is not needed, since a cancelled run has already removed the new colour. The
    // function returns 1 on its other paths as well.
    runFromColoursDialog(working, id, -1, s.newColourModel, nullptr, {});
    return 1;
}

int32_t duplicateColourInColoursDialog() {
    ColourTable* working = coloursDialogWorkingTable();
    const int16_t source = firstSelectedColour();
    if (!working || (source & 0x8000) || warnWhenTableFull(working)) return 1;
    const int16_t id = makeNamedColour(working, kCopyNameEntry, colourName(working, source), kNameLimit);
    if (id & 0x8000) return 1;
    // Source and copy are in the same table here, unlike in the document command, so the new id is
    // what keeps them apart.
    copyFromSource(working, source, working, id);
    runFromColoursDialog(working, id, source, 0, nullptr, {});
    return 1;
}

int32_t editColourInColoursDialog() {
    ColourTable* working = coloursDialogWorkingTable();
    const int16_t id = firstSelectedColour();
    // The state of the Edit button is checked too, so the command does nothing while the button is
    // disabled.
    if (!working || (id & 0x8000) || !(DlgGetItemState(kColoursEditButton) & kItemEnabled)) return 1;
    ColourResource* entry = colourEntryOf(working, id);
    if (!entry || !entry->definition) return 1;
    // Taken before the dialog can change anything, and owned here so that it outlasts the run that
    // points to it.
    const std::unique_ptr<ColourDefinition> backup = entry->definition->copyColourDefinition();
    // The components of multi-ink colours that use a spot colour as an ink go with it when
    // it stops being one; Cancel brings them back.
    std::vector<ReferringComponent> referring;
    if (colourHasProperty(working, id, kSpotProperty))
        for (int32_t c = firstComponentUsingInk(working, id); c; c = nextComponentUsingInk(working, c)) {
            InkSourceRecord r{};
            if (!componentById(working, c, &r)) continue;
            ReferringComponent saved{};
            // The saved bytes are copied back into an InkSourceRecord on cancel, so both must have
            // the same size; the build stops if one of them changes.
            static_assert(sizeof saved.bytes == sizeof r);
            std::memcpy(saved.bytes, &r, sizeof r);
            referring.push_back(saved);
        }
    // Refreshes only after acceptance, as the cancel event does its own refresh once the old
    // definition is back.
    if (runFromColoursDialog(working, id, -1, 0, backup.get(), std::move(referring))) refreshColour(working, id, kRefreshAll);
    return 1;
}
