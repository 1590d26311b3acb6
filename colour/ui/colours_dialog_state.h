// The Colours dialog's state while it is open: the shared 180-byte record of the colour
// dialogs (colour_dialog_state.h) naming the working table, and beside it the objects the
// dialog keeps: the list editor with the colours deleted and the colour that replaces
// them, the Show filter, the swatch palette of the list and the rows' cached data. The
// colour edit dialog's openers reach the working table and refill the list through here.
// Window thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "colour/ui/colour_dialog_routines.h"
#include "colour/ui/colour_dialog_state.h"
#include "colour/display_palette.h"
#include "resources/ui/resource_list_editor.h"

class ColourTable;
class DialogRecord;

constexpr int16_t kColoursDialog = 294;
// Items of the dialog besides those of colour_dialog_routines.h.
enum : int16_t {
    kColoursSaveButton = 1,
    kColoursCancelButton = 2,
    kColoursNewButton = 3,
    kColoursShowLabel = 7,
    kColoursShowPopup = 8,
    kColoursAppendButton = kColoursCompareItem,
};

// The Show popup's rows, handed to fillColourList as they are.
enum ColourListFilter : int32_t {
    kShowAllColours = 0,
    kShowSpotColours = 1,
    kShowProcessColours = 2,
    kShowMultiInkColours = 3,
    kShowColoursInUse = 4,
    kShowColoursNotUsed = 5,
    kShowAllButOne = 100,  // every colour but fillColourList's selectColourId
};
// fillColourList's flags.
constexpr uint32_t kFillKeepScroll = 0x1;
// The list's swatch slots: a row's slot is its index modulo this.
constexpr int32_t kColourRowSlots = 10;
// The Colours dialog holds fewer colours than this; New, Duplicate and Append refuse.
constexpr int32_t kColoursDialogLimit = kColourListWarningCount;

// The list editor of the Colours dialog: the enable rules of its buttons over the working
// table, and the deletions of the session. A deletion is pending until it is committed
// with the colour that replaces the deleted colours (kNoColour when none does).
class ColourListEditor : public ResourceListEditor {
public:
    explicit ColourListEditor(ColourTable* table);
    bool isReadOnly() override;
    int32_t count() override;
    bool rowLocked(int32_t row, uint8_t& cannotDelete) override;

    void recordDeletion(int16_t colourId);
    void dropPendingDeletions();
    void commitDeletions(int16_t replacement);
    const std::vector<int16_t>& pendingDeletions() const { return pending_; }
    // Every committed deletion, one set per replacement colour in the order first used.
    const std::vector<ColourReplacementSet>& replacements() const { return sets_; }
    // Whether the colour was deleted in this session.
    bool wasDeleted(int16_t colourId) const;

private:
    ColourTable* table_;
    std::vector<int16_t> pending_;
    std::vector<ColourReplacementSet> sets_;
};

// What the dialog keeps beside the shared record from initialisation to close.
struct ColoursDialogSession {
    ColourTable* workingTable = nullptr;  // the session's own copy
    std::unique_ptr<ColourListEditor> editor;
    DialogRecord* dialog = nullptr;
    int32_t filter = kShowAllColours;
    PaletteReservation swatches = nullptr;
    Handle resourceContext = nullptr;
    // The 20 bytes of row data of each row of list 9 (colour id first).
    std::vector<std::array<uint8_t, 20>> rowData;
};

// The open session, null while the dialog is closed.
ColoursDialogSession* coloursDialogSession();
// Starts a session over the working table (taken over) and sets up the shared record for
// it; a session still open is ended first.
ColoursDialogSession& beginColoursDialogSession(ColourTable* workingTable);
// Ends the session: the usage table, the working table, the swatch palette, the editor
// and the shared record go.
void endColoursDialogSession();
// The session's working table, null without a session.
ColourTable* coloursDialogWorkingTable();
// The usage table of the current document's colours (or the default style sheets' without
// a document), built on first need and kept in the shared record until the session ends.
ColourUsageTable coloursDialogUsage();

// (Re)fills a colour list item of the current dialog from the working table with the
// colours the filter admits, in table order, selecting selectColourId's row. The rows that
// stay are rewritten only when their colour or name changed.
void fillColourList(int16_t listItem, int16_t selectColourId, int32_t filter, uint32_t flags);
// The colour of the first selected row of list 9, kNoColour when none is.
int16_t firstSelectedColour();
// What an opener does after a colour of the working table was made or changed in the
// Colours dialog: the list is refilled with the current filter with the colour selected,
// the buttons follow the selection and Save is enabled.
void showColourInColoursDialog(int16_t colourId);
// Enables Save.
void enableColoursDialogSave();
// The list editor recomputes its buttons for the selection; then the colours' own rights
// limit Edit and Duplicate.
void updateColoursDialogControls();
