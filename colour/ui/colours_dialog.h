// The Colours dialog (294): the colours of the current document, or the application's
// default colours with no document open, in a list filtered by the Show popup, with New,
// Edit, Duplicate, Delete, Append (Compare while two colours are selected) and Trapping.
// Every change goes to a working copy of the colour list; Save writes it back in one step
// with the colours that replace the deleted ones, Cancel throws it away. Window thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "colour/ui/colour_dialog_state.h"
#include "colour/ui/colours_dialog_state.h"
#include "toolbox/ui/dialog_manager.h"

class ColourResourceList;

// Events beyond the dialog manager's own: the dialog's window was activated, and a list
// told that its selection changed.
constexpr uint32_t kDlgEventWindowActivated = 24;
constexpr uint32_t kDlgEventSelectionChanged = 0x10000001;

// Interface texts: the title without a document and with one (^0 the project's name), the
// Append button's title.
enum : int32_t { kTextColoursTitle = 138, kTextColoursOfProject = 139, kTextAppendColours = 483 };
// The titles of the items by number, and the Show popup's rows.
constexpr int16_t kColoursItemTexts = 2940;
constexpr int16_t kShowPopupTexts = 2941;
// Asks add-on modules about deleting a colour they use (message at offset 6 of the block).
constexpr int16_t kHookDeleteColourInUse = 616;
// Told after the colours were saved, in an undo group of its own.
constexpr int16_t kHookColoursSaved = 54;
// Usage marks that a deletion looks at.
constexpr uint16_t kUsedAsSpecialColour = 0x20;
constexpr uint16_t kUsedByModule = 0x80;
// The usage table's flag of a document that needs colours of its own.
constexpr uint32_t kUsageNeedsColours = 0x2;

// The Colours dialog's three buttons that open the colour edit dialog; each answers 1.
// An opener left unset is the edit dialog's own (tests install their own).
struct ColourEditOpeners {
    std::function<int32_t()> newColour;
    std::function<int32_t()> editColour;
    std::function<int32_t()> duplicateColour;
};
void setColourEditOpeners(ColourEditOpeners openers);

// What Append asks for: the colour list of the document (or file) whose colours are added,
// null when the user cancels. The program installs the chooser; none installed appends
// nothing.
using ColourAppendSource = std::function<const ColourResourceList*()>;
void setColourAppendSource(ColourAppendSource source);

// The row of the list that the dialog selects when it opens (below 1: row 0); the Colours
// palette keeps it.
void setColoursDialogFirstRow(int32_t row);

// The handler of dialog 294. Writes 1 into the event's result when it handled the event
// (for item hits the result of the button's action) and answers the same.
int32_t coloursDialogEvent(DialogEvent& event);

class ColoursDialog : public DialogPane {
public:
    ColoursDialog() : DialogPane(kColoursDialog) {}
    int32_t handleEvent(DialogEvent& event) override { return coloursDialogEvent(event); }
    Handle resourceContext = nullptr;  // taken when the dialog opens
    bool saved = false;                // Save's work was done
    bool dialogRefMade = false;        // the shared record's reference to the dialog is ours
};

// Runs the dialog modally (the Colours command and the Colours palette): the item that
// ended it.
int16_t runColoursDialog();

// Delete: the selected colours that may go, after the questions and the choice of a
// replacement colour. Answers 1.
int32_t deleteSelectedColours();
// Append: the colours of another document are added to the working list. Answers 1.
int32_t appendColoursToList();
// The title of item 10: Compare while two rows are selected, else Append.
void updateAppendTitle();
