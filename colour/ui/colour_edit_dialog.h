// The colour edit dialog: one colour's name, model, spot state, halftone screen and value,
// the value entered in one of the value panes that share its pane area (add-on modules add
// panes through hook 265), two swatches of the colour as edited and as it was. It edits a
// colour that sits in a working copy of a colour list; its openers decide what becomes of
// the copy: the commands here write it back into the current document's colours with undo.
// Window thread only.
#pragma once

#include <cstdint>

#include "colour/ui/colour_dialog_state.h"
#include "colour/ui/colour_edit_record.h"
#include "toolbox/ui/dialog_manager.h"
#include "toolbox/record_layout.h"

class ColourTable;

constexpr int16_t kColourEditDialog = 295;
// Items of the dialog (the spot check box and the halftone popup: colour_edit_record.h).
enum : int16_t {
    kEditNameField = 3,
    kEditModelPopup = 4,
    kEditSwatch = 6,
    kEditNameLabel = 7,
    kEditModelLabel = 8,
    kEditHalftoneLabel = 11,
    kEditRemark = 15,
};
constexpr int16_t kEditNameLimit = 63;

// Messages the panes send the dialog.
enum : uint32_t {
    kEditSetName = 0x20000002,    // value: the name (const char*)
    kEditSpotPolicy = 0x20000003, // value: the policy; 0 leaves the spot state, 2 and -2 lock it
    kEditSetValue = 0x20000004,   // value: a ColourValueMessage (model, value)
    kEditPaneBlock = 0x20000005,  // value: a ColourPaneBlock to fill
    kEditKeptValue = 0x20000006,  // value: a ColourValueMessage: model out, value in (may be null)
    kEditValue = 0x20000007,      // value: a ColourValueMessage: model out, value out (may be null)
    kEditSetKind = 0x20000008,    // value: the kind
};
struct ColourValueMessage {
    uint32_t model = 0;
    char* value = nullptr;
};
// The argument of the redraw message that redraws the remark alone.
constexpr int32_t kRedrawRemarkOnly = 8;

// Hook 265 lets modules open panes of their own in the pane area; the block is also what
// kEditPaneBlock fills for a pane. Object references for the dialogs and the table.
constexpr int16_t kHookAddColourPanes = 265;
#define COLOUR_PANE_BLOCK_FIELDS(FIELD)       \
    FIELD(reserved, 0, uint32_t[2], keep)     \
    FIELD(request, 8, int32_t, keep)          \
    FIELD(coloursDialog, 12, uint32_t, keep)  \
    FIELD(dialog, 16, uint32_t, keep)         \
    FIELD(answer, 20, int32_t, keep)          \
    FIELD(table, 24, uint32_t, keep)          \
    FIELD(colourId, 28, int16_t, keep)        \
    FIELD(paneItem, 30, int16_t, keep)        \
    FIELD(unused, 32, uint8_t[32], keep)
GALLEY_RECORD(ColourPaneBlock, 64, COLOUR_PANE_BLOCK_FIELDS)

// Hook 616 asks modules about a change of a colour they use: a module may leave a question
// at `message`, which is then asked before the change is accepted.
constexpr int16_t kHookColourChangeInUse = 616;
#define COLOUR_CHANGE_BLOCK_FIELDS(FIELD)   \
    FIELD(reserved, 0, uint32_t[2], keep)   \
    FIELD(colourId, 8, int16_t, keep)       \
    FIELD(unused, 10, uint8_t[6], keep)     \
    FIELD(message, 16, uint8_t[256], keep)
GALLEY_RECORD(ColourChangeBlock, 272, COLOUR_CHANGE_BLOCK_FIELDS)

// The usage bit of a colour whose change modules are asked about (hook 616); a colour
// used in an EPS picture (kUsedInEpsPicture) is asked about by the dialog itself.
constexpr uint16_t kUsedByModuleAsking = 0x80;
// Texts: message 148 (no valid name), 149 with interface string 248 (the name is taken);
// entry 72 of list 507 (a colour in use changes); entries 18 of list 530 (the remark of a
// colour with property 109) and 19 to 21 (the multi-ink row of the model popup, the
// numbered default name and the numbered copy name).
enum : int32_t { kMessageBadName = 148, kMessageNameTaken = 149, kTextColourKind = 248 };
enum : int16_t {
    kRemarkEntry = 18,
    kMultiInkRowEntry = 19,
    kDefaultNameEntry = 20,
    kCopyNameEntry = 21,
};
// Undo kinds of the commands.
enum : int16_t { kUndoNewColour = 25, kUndoEditColour = 26, kUndoDuplicateColour = 27 };

class ColourEditDialog : public DialogPane {
public:
    // originTable: the table the colour came from, whose stored name and value a change
    // of a colour in use is compared with.
    ColourEditDialog(ColourEditRecord& record, ColourTable* originTable);
    int32_t handleEvent(DialogEvent& event) override;
    ColourEditRecord& record() { return record_; }

private:
    friend int32_t colourEditDialogEvent(ColourEditDialog& dialog, DialogEvent& event);
    friend void setUpColourEditDialog(ColourTable* table, int16_t colourId, bool first, ColourEditRecord& record,
                                      ColourEditDialog& dialog);
    void modelChosen(int32_t row, bool committed);
    void revert();
    int32_t checkOk();
    void commit();
    void refreshSwatches(int32_t what);
    void applySpotPolicy(int32_t policy);
    int32_t paneOfClass(uint32_t paneClass) const;

    ColourEditRecord& record_;
    ColourTable* originTable_;
    PaletteReservation swatchPalette_ = nullptr;
    int32_t previousRow_ = -1;
    bool locked_ = false;
};
// The handler of dialog 295: 1 handled, 0 not; a refused OK leaves kDlgRefuse in the result.
int32_t colourEditDialogEvent(ColourEditDialog& dialog, DialogEvent& event);
// Fills the items from the colour; first when the dialog opens (the panes are opened and
// the model popup filled), else after a revert.
void setUpColourEditDialog(ColourTable* table, int16_t colourId, bool first, ColourEditRecord& record,
                           ColourEditDialog& dialog);

// The lock test of the colour dialogs: the colour may not be changed.
bool selectedColourLocked(ColourTable* table, int16_t colourId);
// A name trimmed of trailing blanks and no-break spaces.
std::string trimmedColourName(const std::string& name);
// The first name of the numbered form (entry of list 530, ^1 the base, ^2 the number)
// that no colour of the table has, at most limit - 1 characters.
std::string numberedColourName(ColourTable* table, int16_t entry, const std::string& base, int32_t limit);

// The commands on the current document's colours, written back with undo. New and
// Duplicate answer the new colour's id, -1 when cancelled or refused; Edit whether the
// colour was changed.
int16_t newColourCommand();
int16_t duplicateColourCommand(int16_t colourId);
bool editColourCommand(int16_t colourId);
// New offered by a colour popup: when the row is the New entry, runs New and puts the new
// colour (or, cancelled, the previous one) into colourId and the popup; applied tells
// whether the popup shows it. Answers lastErrorCode.
int32_t newColourFromPopup(int16_t listItem, int32_t row, int16_t* colourId, uint8_t* applied);

// The Colours dialog's New, Edit and Duplicate buttons: the colour is made (or, for Edit,
// kept as it was) in the dialog's working table and edited there; accepted, the list shows
// it and Save is enabled; cancelled, New and Duplicate take it out again and Edit puts it
// back with the inks that used it. Each answers 1.
int32_t newColourInColoursDialog();
int32_t editColourInColoursDialog();
int32_t duplicateColourInColoursDialog();
