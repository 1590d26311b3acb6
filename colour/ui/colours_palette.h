// The Colours palette (palette dialog 195): the current document's colours in a list that
// applies a colour to the chosen target (frame, contents, background or the picture's
// background) of the selected items, with the shade, the second shade and the blend of
// that target; a context menu on a colour. Its state is the program-wide palette state,
// computed afresh from the current document, item and tool and brought into the items;
// every change to items is one undoable action. Window thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "colour/ui/colour_dialog_support.h"
#include "colour/ui/colours_palette_items.h"
#include "colour/colours_palette_state.h"
#include "toolbox/ui/dialog_manager.h"
#include "toolbox/memory.h"
#include "toolbox/record_layout.h"

class ColourTable;

constexpr int16_t kColoursPaletteDialog = 195;
// The list's context menu.
constexpr int16_t kPaletteContextMenuItem = 27;

// Bits of the state's flags (0x80, 0x400 and 0x20000 are kPaletteBlendStyleEnabled,
// kPaletteNoneRowFlag and kPaletteHasFourthTarget).
enum : uint32_t {
    kPaletteListApplies = 0x1,
    kPaletteFrameAvailable = 0x2,
    kPaletteContentsAvailable = 0x4,
    kPaletteBackgroundAvailable = 0x8,
    kPaletteLineFrameIcon = 0x10,
    kPaletteShadeApplies = 0x20,
    kPaletteBlendStyleInUse = 0x40,
    kPaletteAngleApplies = 0x100,
    kPaletteBlendExtraRow = 0x200,
    kPaletteAllColours = 0x800,
    kPaletteRedrawAll = 0x1000,
    kPaletteTextSelection = 0x8000,
    kPaletteSecondShadeApplies = 0x10000,
};
constexpr uint32_t kPaletteStartFlags = kPaletteRedrawAll | kPaletteAllColours;

// The kinds of selection.
enum : int16_t {
    kPaletteNoDocument = -1,
    kPaletteNoItem = 0,
    kPaletteLine = 1,
    kPaletteBox = 2,             // a text box, an item without colourable contents
    kPaletteFramedGroup = 3,     // every member takes a frame, or no member
    kPaletteFramelessGroup = 4,  // no member takes a frame
    kPaletteMixedGroup = 5,
    kPalettePicture = 6,         // a picture box whose picture takes a colour
    kPaletteConstrainedGroup = 7,
};

// Display resources of the target buttons and the help texts (list 195) beside them.
enum : int32_t {
    kIconTextContents = 606,
    kIconConstrainedText = 8405,
    kIconLineFrame = 8412,
    kIconBackground = 8700,
    kIconFrame = 8701,
    kIconPictureContents = 8812,
    kIconFourthTarget = 8835,
};
constexpr int16_t kPaletteHelpList = 195;
enum : int16_t { kHelpFrame = 15, kHelpContents = 16, kHelpBackground = 17, kHelpFourth = 25, kHelpLineFrame = 115 };
// Interface texts: the None row, the blend-style popup's extra row and its first row.
enum : int32_t { kTextBlendExtraRow = 342, kTextNoBlend = 498 };

// Events the palette handles besides those of the dialog manager.
enum : uint32_t {
    kPaletteEventFieldCommitted = 3,
    kPaletteEventIdle = 5,
    kPaletteEventPressEnded = 7,
    kPaletteEventMoved = 13,
    kPaletteEventResized = 15,
    kPaletteEventSized = 16,
    kPaletteEventFrameSaved = 18,
    kPaletteEventWriteFields = 26,
    kPaletteEventClosing = kDlgEventClosing,  // the close box, as the toolbox tells it
    kPaletteEventDocumentChange = 0x08000007,
    kPaletteEventListDrag = 0x08000014,  // value: the row under the pointer
};
// Sub-codes of item hits: a shade combo is dragged (begins, ends, moves, ends for good),
// a row of the list is pressed, the list's context menu is asked for.
enum : int32_t {
    kHitDragBegins = 2,
    kHitDragEnds = 3,
    kHitValueChanged = 5,
    kHitValueFinal = 6,
    kHitListPress = 23,
    kHitContextMenu = 27,
};
// The modifier state with which a press opens the Colours dialog (the Control key).
constexpr int32_t kPaletteDialogModifier = 8;
// The command that opens the Colours dialog.
constexpr int32_t kColoursDialogCommand = 221;
// Undo kinds of a spot colour made process (and back) and of a deletion.
constexpr int16_t kMakeSpotUndoKind = 29, kMakeProcessUndoKind = 30, kDeleteColourUndoKind = 28;
// Rows of the context menu.
enum : int32_t { kMenuNew = 0, kMenuEdit = 2, kMenuDuplicate = 3, kMenuDelete = 4, kMenuSpotOrProcess = 6 };
// Fills the context menu of a colour's row: New while the colours may change; Edit but for
// the standard colours whose definition is fixed; Duplicate but for None and a colour in
// use; Delete but for the standard colours and a locked colour; spot or process (labelled
// by the colour's state) only for an ordinary colour that is not locked and whose model lets
// its spot state change (message 10). A negative id (no colour) offers only New.
void showPaletteColourRow(HMENU menu, ColourTable* table, int16_t colourId);

// Hook 496: what a constrained-group member is (a module answers its content kind and
// whether it is a line); hook 452: a module takes a request to colour a constrained group.
enum : int16_t { kHookConstrainedMemberKind = 496, kHookConstrainedColourRequest = 452 };
#define CONSTRAINED_MEMBER_KIND_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)     \
    FIELD(item, 8, uint32_t, swap)            \
    FIELD(contentKind, 12, int16_t, swap)     \
    FIELD(isLine, 14, uint8_t, keep)          \
    FIELD(answered, 15, uint8_t, keep)
GALLEY_RECORD(ConstrainedMemberKindBlock, 16, CONSTRAINED_MEMBER_KIND_FIELDS)
// A request to one item: the item colour command's record (whose third reserved word says
// whether a module took it), then the constrained group (an object reference).
#define PALETTE_COLOUR_REQUEST_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)    \
    FIELD(handled, 8, uint32_t, swap)        \
    FIELD(command, 12, int32_t, swap)        \
    FIELD(target, 16, int32_t, swap)         \
    FIELD(layer, 20, int32_t, swap)          \
    FIELD(value, 24, int32_t, swap)          \
    FIELD(group, 28, uint32_t, swap)
GALLEY_RECORD(PaletteColourRequest, 32, PALETTE_COLOUR_REQUEST_FIELDS)

// The registered blend styles: 76-byte entries, the style's id at 0 and its name (a C
// string) at 10. Null: none registered.
constexpr int32_t kBlendNameOffset = 10;
constexpr int32_t kBlendNameBytes = kPaletteEntryBytes - kBlendNameOffset;
void setBlendStyleTable(Handle table);
Handle blendStyleTable();

// The program-wide object of the colour dialogs (built on first use from the blend table),
// and its end.
ColourDialogState& colourDialogState();
void disposeColourDialogState();
// The rectangle the object keeps (the palette's saved frame): copied out, and in.
void savedColourDialogRect(IntRect* out);
void saveColourDialogRect(const IntRect* rect);

// The colour commands the palette leaves to the colour dialogs: New, Edit and Duplicate of
// the context menu (on the colour under it), and command 221, which opens the Colours
// dialog with the colour at the position of the table selected (false when the command is
// not available). One left unset is the colour dialogs' own (tests install their own).
struct ColoursPaletteCommands {
    std::function<void()> newColour;
    std::function<void(int16_t colourId)> editColour;
    std::function<void(int16_t colourId)> duplicateColour;
    std::function<bool(int32_t colourPosition)> openColoursDialog;
};
void setColoursPaletteCommands(ColoursPaletteCommands commands);

class ColoursPalette : public DialogPane, public ColoursPaletteStateOwner {
public:
    ColoursPalette() : DialogPane(kColoursPaletteDialog) {}
    int32_t handleEvent(DialogEvent& event) override;
    // The attached state is the program-wide one the item colour code reads.
    ColoursPaletteState& coloursPaletteState() override { return ::coloursPaletteState(); }

    // How often the colour list was filled.
    int32_t listFills = 0;
    // The colour of the row pressed last (-3 the None row), -4 for none.
    int16_t pressedColour = -4;
    // The colour's position in the table handed to the Colours dialog.
    int32_t dialogColourPosition = -1;
    // The palette refuses to open the Colours dialog (the dialog is busy).
    bool refusesDialog = false;
    // A shade combo is dragged: its changes belong to one open undo action.
    bool dragging = false;
    // Where the last press on a row was.
    SysPoint pressPoint{0, 0};
    // The display resource and help text (of list 195) each target button shows.
    std::map<int16_t, std::pair<int32_t, int16_t>> faces;
    std::map<int16_t, std::string> helpTexts;
};

// Opens the palette (a modeless dialog) and answers it; closing it forgets it.
ColoursPalette* openColoursPalette();
void closeColoursPalette();
// The open palette, null when it is closed.
ColoursPalette* coloursPalette();

// The palette's handler; it works with the palette's dialog current.
int32_t coloursPaletteEvent(DialogEvent& event);
// A fresh state for the current document, item and tool; answers the list signature.
int32_t computePaletteState(ColoursPalette& palette, ColoursPaletteState& state);
// Brings the items into line with a fresh state and attaches it (item: the item that
// caused the update, 0 for none).
void updateColoursPalette(ColoursPalette& palette, int16_t item);
// Apply one value of the palette's fields (or the colour) to the selected items, as one
// undoable action. True when the items took it.
bool applyShade(ColoursPalette& palette);
bool applySecondShade(ColoursPalette& palette);
bool applyBlendStyle(ColoursPalette& palette);
bool applyBlendAngle(ColoursPalette& palette);
bool applyPaletteColour(ColoursPalette& palette, int16_t colourId);
// 10 the shade, 13 the blend angle, 21 the second shade.
bool applyPaletteField(ColoursPalette& palette, int16_t item);
// A row of the context menu on the colour under it.
void paletteMenuCommand(ColoursPalette& palette, int32_t row);
// A hit of the list: a press on a row (value: the row; -1 outside the rows) or the request
// of the context menu.
void paletteListHit(ColoursPalette& palette, const DialogEvent& event, int32_t modifiers);
// The press ended: applies the pressed colour (or opens the Colours dialog).
void paletteDelayedApply(ColoursPalette& palette, int32_t modifiers);
// Deletes the colour after the questions of a deletion; false when cancelled or refused.
bool deleteColourFromPalette(ColoursPalette& palette, int16_t colourId);
void fillPaletteColourList(ColoursPalette& palette, ColoursPaletteState& state);
// A signature of the current colour list (ids, display colours, spot property, use when
// allColours is false, names); 0 without a colour table.
int32_t colourListSignature(bool allColours);
// The palette's modifier state from the keys held now (the Control key gives 8).
int32_t paletteModifiers();
