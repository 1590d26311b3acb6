// The value panes of the colour edit dialog: the colour-space pane (a colour's components
// in a model, with fields, sliders, the colour wheel and its brightness slider), and the
// edited-colour changes the panes make through the dialog's record. Each pane is opened
// in the edit dialog's pane area with the dialog's ColourEditRecord; it changes the colour
// in the working table as the user works and tells the edit dialog (its main pane) to
// redraw with kRedrawEditedColour. Window thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "colour/ui/colour_edit_record.h"
#include "toolbox/ui/dialog_manager.h"
#include "toolbox/types.h"

// Messages between the edit dialog and its panes.
enum : uint32_t {
    kPaneClassQuery = 0xA0000002,     // value: a uint32_t* that receives the pane's class
    kPaneModelChosen = 0x20000001,    // value: the model code
    kRedrawEditedColour = 0x30000001, // value: what changed; item: the component, if any
    kEditedColourReverted = 0x30000002,
};
// The argument of kRedrawEditedColour.
enum : int32_t {
    kRedrawSlider = 0,
    kRedrawField = 1,
    kRedrawBrightness = 2,
    kRedrawWheel = 3,
    kRedrawNewModel = 9,
};

// The edit dialog's pane area, whose rectangle places the panes' items.
constexpr int16_t kEditPaneArea = 13;
// Sends a message to the edit dialog (the main pane of the current dialog): its answer.
int32_t tellEditDialog(uint32_t message, intptr_t value, int16_t item = 0);
// The pane area's rectangle (the main pane's item), empty when there is none.
IntRect editPaneAreaRect();
// Gives the current pane's item a rectangle relative to the top left of the pane area.
void placePaneItem(const IntRect& paneArea, int16_t item, IntRect relative);

constexpr int16_t kColourSpacePaneDialog = 296;
// Items of the colour-space pane.
enum : int16_t {
    kSpaceWheelItem = 1,
    kSpaceFirstLabel = 2,
    kSpaceFirstField = 6,
    kSpaceFirstSlider = 10,
    kSpaceBrightnessSlider = 14,
};
// The wheel's click with this detail (after a revert or for a duplicate) takes the kept
// value instead of the wheel's.
constexpr int32_t kWheelUseKeptValue = 8;
constexpr uint16_t kWheelPaletteReservation = 146;

// The edited colour becomes a colour of the kind (1 a model colour, asking first when it
// holds inks; 2 a multi-ink colour, no longer a spot colour); the edit dialog's spot check
// box follows. True when it has that kind afterwards.
bool setEditedColourKind(ColourEditRecord& record, int32_t kind);
// Stores the model and value in the record (and as the kept value with keep), makes the
// colour a model colour and gives it the value as its primary value. False when refused.
bool setEditedColourValue(ColourEditRecord& record, uint32_t model, const char* value, bool keep);

// The stored 16-bit component for a number shown to the user, and the number that a stored
// component shows.
uint16_t componentOfShownNumber(const ColourComponentInfo& info, Fixed number);
Fixed shownNumberOfComponent(const ColourComponentInfo& info, uint16_t component);
// The stored component for a slider position in 0 to the component's slider range.
uint16_t componentOfSliderPosition(const ColourComponentInfo& info, int32_t position);
// The 16-bit brightness of a brightness-slider position: 0 is full brightness, 100 black.
uint16_t brightnessOfSliderPosition(int32_t position);

class ColourSpacePane : public DialogPane {
public:
    // locked: the colour may not be edited, so its items are disabled.
    ColourSpacePane(ColourEditRecord& record, bool locked);
    ~ColourSpacePane() override;  // gives back a reservation no close event took
    int32_t handleEvent(DialogEvent& event) override;
    ColourEditRecord& record() { return record_; }

private:
    friend int32_t colourSpacePaneEvent(ColourSpacePane& pane, DialogEvent& event);
    ColourEditRecord& record_;
    bool locked_;
    PaletteReservation wheelPalette_ = nullptr;
};
// The pane's handler: 1 handled, 0 not.
int32_t colourSpacePaneEvent(ColourSpacePane& pane, DialogEvent& event);

// ---------------------------------------------------------------------------------------
// The multi-ink pane's ink rows and shade popup.

class ColourTable;

// A row of the ink list: the ink's colour id and the component that the edited multi-ink
// colour holds for that ink (0: none).
struct InkRow {
    int16_t inkColourId = -4;
    int32_t componentId = 0;
};
// Rows 0 to 10 of the shade popup are 0 % to 100 % in steps of 10 %; row 11 asks.
constexpr int32_t kShadeOtherRow = 11;
constexpr int32_t kShadesDiffer = int32_t(0x80000000);

// The shade of a row below kShadeOtherRow.
uint32_t shadeOfPopupRow(int32_t row);
// The row that shows a shade: its tenth, or kShadeOtherRow when it lies off the steps.
int32_t popupRowOfShade(uint32_t shade);
// The row the popup opens on for the selected rows: -1 without any (the dialog manager's
// own), the shade's row for one row with a component, else 0.
int32_t popupRowForSelection(ColourTable* table, const std::vector<InkRow>& selected);
// The shade that all the rows' components share; kShadesDiffer when they differ or none
// has a component (the preset of the shade prompt).
int32_t commonInkShade(ColourTable* table, const std::vector<InkRow>& rows);
// Gives each row's ink the shade in the multi-ink colour: a shade of 0 removes the ink's
// component, another shade replaces its shade or adds a component. The rows follow.
void applyInkShade(ColourTable* table, int16_t multiInkId, std::vector<InkRow>& rows, uint32_t shade);
