// Two value panes of the colour edit dialog: the library pane (a colour picked from a
// colour book, by its grid cell or by typing its name) and the multi-ink pane (shades of
// inks of an ink set and of the spot colours). Each is opened in the edit dialog's pane
// area with the dialog's ColourEditRecord, changes the colour in the working table and
// tells the edit dialog what changed. Window thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "colour/display_palette.h"
#include "colour/ui/colour_model_lists.h"
#include "toolbox/ui/dialog_manager.h"
#include "toolbox/types.h"

struct ColourEditRecord;

constexpr int16_t kLibraryPaneDialog = 297;
enum : int16_t {
    kLibraryFirstLine = 1,
    kLibraryNameField = 2,
    kLibrarySecondLine = 3,
    kLibraryView = 4,
    kLibraryScroll = 5,
    kLibraryHiddenItem = 6,
};
constexpr uint16_t kLibraryPaletteReservation = 30;
// What the library pane tells the edit dialog to redraw for.
enum : int32_t { kRedrawLibraryCell = 4, kRedrawLibraryName = 5 };
// The book view's tracking of the pointer (an item hit's detail).
constexpr int32_t kHitTracked = 3;

class ColourLibraryPane : public DialogPane {
public:
    ColourLibraryPane(ColourEditRecord& record, bool locked);
    ~ColourLibraryPane() override;  // gives back a reservation no close event took
    int32_t handleEvent(DialogEvent& event) override;
    ColourEditRecord& record() { return record_; }

private:
    friend int32_t colourLibraryPaneEvent(ColourLibraryPane& pane, DialogEvent& event);
    ColourEditRecord& record_;
    bool locked_;
    uint32_t model_ = 0;
    PaletteReservation viewPalette_ = nullptr;
};
int32_t colourLibraryPaneEvent(ColourLibraryPane& pane, DialogEvent& event);

constexpr int16_t kMultiInkPaneDialog = 298;
enum : int16_t { kInkList = 1, kInkSetLabel = 4, kInkSetPopup = 5, kInkShadePopup = 6 };
constexpr int32_t kInkShadeHelp = 511;
// What the multi-ink pane tells the edit dialog to redraw for.
constexpr int32_t kRedrawInks = 6;
// The shade popup is about to show (an item hit's detail).
constexpr int32_t kHitPopupOpening = 3;
// Entry of string list 530: a new ink set drops process inks of another model.
constexpr int16_t kInkSetDropsInksEntry = 13;

class MultiInkPane : public DialogPane {
public:
    MultiInkPane(ColourEditRecord& record, bool locked);
    int32_t handleEvent(DialogEvent& event) override;
    ColourEditRecord& record() { return record_; }
    const std::vector<InkRow>& rows() const { return rows_; }

private:
    friend int32_t multiInkPaneEvent(MultiInkPane& pane, DialogEvent& event);
    friend int32_t inkSetChosen(MultiInkPane& pane, DialogEvent& event);
    void showColour(bool revert);
    void chooseShade(int32_t row);
    std::vector<InkRow> selectedRows() const;
    int16_t selectedInk() const;

    ColourEditRecord& record_;
    bool locked_;
    std::vector<InkRow> rows_;
    int32_t inkSetRow_ = -1;
};
int32_t multiInkPaneEvent(MultiInkPane& pane, DialogEvent& event);
// The ink-set popup's handler: checks the colour's process inks against the chosen set
// (asking before it drops those of another model) and rebuilds the ink list. Answers 0.
int32_t inkSetChosen(MultiInkPane& pane, DialogEvent& event);
// Adds a row for each model made of inks (row data the model code): the ink-set popup.
void fillInkSetPopup(int16_t popup);
