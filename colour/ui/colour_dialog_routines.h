// Routines of the Colours dialog: the states of its buttons for the list's selection, the
// colour list editor's row and control tests, the comparison of two colours and the
// replacement-colour dialog shown when colours in use are deleted. They work on the
// current dialog and the colour dialogs' shared state. Window thread only.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "colour/colour_usage.h"
#include "toolbox/ui/dialog_manager.h"

class ColourTable;
class ResourceList;

// Colour properties the dialogs test.
enum : uint32_t {
    kColourEditable = 100,
    kColourDeletable = 101,
    kColourDuplicable = 102,
    kColourTrappable = 103,
    kColourProtectedWhenReadOnly = 105,
    kColourMarkedForRemoval = 108,  // the colour goes with the next removal of marked colours
};
// Items of the Colours dialog.
enum : int16_t {
    kColoursEditButton = 4,
    kColoursDuplicateButton = 5,
    kColoursDeleteButton = 6,
    kColoursList = 9,
    kColoursCompareItem = 10,
    kColoursDescriptionItem = 11,
    kColoursTrappingButton = 12,
};
// Interface texts of the comparison: the compare item's text and the two labels.
enum : int32_t { kTextCompareColours = 485, kTextComparisonNames = 248, kTextComparisonValues = 238 };

// The table that the Colours dialog edits: the working table of the shared state, else
// the current table.
ColourTable* coloursDialogTable();

// Sets the Edit, Duplicate, Delete and Trapping buttons and the description for the
// selection of the list; answers 1.
int32_t updateColourButtons(int16_t list);
// The colour list editor's control override: with one row selected, disables Edit and
// Duplicate for a colour that may not be edited or duplicated.
void updateColourEditorControls();
// The editor's row test: notDeletable tells whether the row's colour may not be deleted;
// the answer is whether the colour of the row's name is locked. False for row -1.
bool colourRowLocked(int32_t row, bool& notDeletable);

// What compareTwoColours shows: the two names and the two descriptions, with their labels.
struct ColourComparison {
    std::string namesLabel, valuesLabel;
    std::string names[2], descriptions[2];
};
// Shows the two selected colours of list 9 side by side (a message box); true when exactly
// two rows were selected. The comparison shown is left in out when given.
bool compareTwoColours(ColourComparison* out = nullptr);

// The replacement-colour dialog (231): the colours of the table that are neither deleted
// nor marked for removal; colour 1 is chosen first.
constexpr int16_t kReplacementDialog = 231;
enum : int16_t { kReplacementPromptItem = 3, kReplacementList = 5 };
constexpr int32_t kTextReplacementTitle = 431;
constexpr int16_t kMultiInkTexts = 530;
constexpr int16_t kSeveralColoursDeletedEntry = 16;

class ColourReplacementDialog : public DialogPane {
public:
    // The table of the deleted colours and the usage table that takes the replacement's
    // usage (may be null).
    ColourReplacementDialog(ColourTable* table, std::vector<int16_t> deleted, ColourUsageTable usage);
    int32_t handleEvent(DialogEvent& event) override;
    bool accepted() const { return accepted_ != 0; }
    // The chosen replacement, -4 before OK.
    int16_t replacement() const { return replacement_; }

private:
    int16_t selectedColour() const;

    ColourTable* table_;
    std::vector<int16_t> deleted_;
    ColourUsageTable usage_;
    uint16_t deletedUsage_ = 0;
    int16_t replacement_ = -4;
    uint8_t accepted_ = 0;
};

// Runs the dialog modally: the replacement colour, or -4 when cancelled.
int16_t askReplacementColour(ColourTable* table, const std::vector<int16_t>& deleted, ColourUsageTable usage);

// Colours deleted in the Colours dialog and the colour that replaces them.
struct ColourReplacementSet {
    int16_t replacement;
    std::set<int16_t> deleted;
};
// With no document open: brings the default style lists into line with the replacement
// sets (one pair per deleted id, in set order and ascending ids within a set, handed to
// replaceColoursInStyles with the items too), then removes the colours marked for removal from the dialog's working table. Answers the
// number of replaced ids; -1 when the id lists could not be made (nothing is removed).
int32_t applyColourReplacements(ResourceList* paragraphStyles, ResourceList* characterStyles,
                                const std::vector<ColourReplacementSet>& sets);
