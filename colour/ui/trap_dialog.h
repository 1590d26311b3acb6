// The trap dialog: the trap records of one colour (the current colour of
// the Colours dialog) against every other colour, one list row per background colour with
// the trap of the colour on it, the pair's relationship and the reverse trap; popups below
// the list change the selected rows. It edits the live table; cancelling puts back the
// trap records as they were when it opened. Window thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "colour/trap_records.h"
#include "toolbox/ui/dialog_manager.h"

class ColourTable;

// One trap setting: object colour, background colour, variant, value, flags.
using TrapSpecification = TrapRecord;

constexpr int16_t kTrapDialog = 299;
// Items of the dialog.
enum : int16_t {
    kTrapListItem = 6,
    kTrapGroupItem = 4,
    kReverseTrapGroupItem = 5,
    kRelationshipGroupItem = 7,
    kTrapPopup = 8,
    kReverseTrapPopup = 9,
    kRelationshipPopup = 10,
};
// Columns of the list.
enum : int32_t { kTrapColourColumn = 0, kTrapValueColumn = 1, kTrapRelationshipColumn = 2, kReverseTrapColumn = 3 };
// Entries of the trap popups; the custom amount is asked for.
enum : int32_t {
    kTrapEntryDefault = 0,
    kTrapEntryOverprint = 1,
    kTrapEntryKnockout = 2,
    kTrapEntryAutoAmount = 3,
    kTrapEntryAutoAmountReversed = 4,
    kTrapEntryCustom = 5,
};
// Values the dialog folds the selected rows into.
constexpr int32_t kTrapRowsDiffer = 0x7FFFFFF9;
constexpr int32_t kTrapNoRowSeen = 0x7FFFFFFA;
// The shared record's amount when the shown value is no amount.
constexpr int32_t kTrapNoAmount = int32_t(0x80000000);
// A list hit: the selection changed, a row was double-clicked (value: the row).
constexpr int32_t kHitRowDoubleClick = 23;
// Texts: the relationship column, the first row's name and the prompt.
enum : int32_t { kTextTrapDependent = 8630, kTextTrapIndependent = 8631 };
constexpr int16_t kTrapTextsList = 530;
enum : int16_t { kTrapFirstRowEntry = 3, kTrapPromptEntry = 10 };
// The colour property of colours that may name a record's specific variant.
constexpr uint32_t kColourTrapVariant = 106;
// The background of the list's first row.
constexpr int16_t kTrapFirstRowColour = -1;

// What a row of the list keeps besides its cells.
struct TrapListRow {
    int16_t backgroundId = kTrapFirstRowColour;
    uint8_t firstRow = 0;
    uint8_t independent = 0;   // the pair's flag as shown
    int32_t trapRecord = 0;    // current colour on the background, 0 when none
    int32_t reverseRecord = 0; // background on the current colour, 0 when none
};

class TrapDialog : public DialogPane {
public:
    // The table whose trap records the dialog edits and the colour it edits them for.
    TrapDialog(ColourTable* table, int16_t currentColour);
    int32_t handleEvent(DialogEvent& event) override;

    void fillTrapList(int16_t list);
    void setTrapListRow(int16_t list, int32_t row, int16_t backgroundId);
    // The popups and the column states from one row, or from every selected row for -1.
    void showTrapSelection(int32_t row);
    // A choice of the trap (group 4) or the reverse trap (group 5) for the selected rows.
    void applyTrapChoice(int16_t group);
    void applyRelationshipChoice();
    void toggleRelationship(int32_t row);
    void setRowIndependent(bool independent, int32_t row);

    const std::vector<TrapListRow>& rows() const { return rows_; }
    ColourTable* table() const { return table_; }
    int16_t currentColour() const { return current_; }
    // The prompt above the list, naming the current colour.
    const std::string& prompt() const { return prompt_; }

private:
    bool colourLocked() const;
    void writeDirection(int16_t objectColour, int16_t backgroundColour, int32_t id, int32_t value, int32_t flags);

    ColourTable* table_;
    int16_t current_;
    std::vector<TrapListRow> rows_;
    std::string prompt_;
};

// The Colours dialog's Trapping command on the row selected in its list (item 9): runs the
// trap dialog for that colour; on OK the colour dialog's OK button is enabled, on Cancel
// the table's trap records go back to what they were. Answers 1.
int32_t openTrapDialog();

// Add-on entry: stores one trap setting (a null table is the current one). The
// default setting (default value, not independent) removes the pair's record of
// that variant. Answers the id of the record written, added or removed, or 0; the colour
// error word is 8 for a colour the table lacks, 10 for a specific variant that is no
// colour with property 106.
int32_t setTrapSpecification(ColourTable* table, const TrapSpecification* requested);
