// The record of the colour edit dialog, built by its opener (a command, or the Colours
// dialog through its shared state), and the routines of the dialog and its panes that
// work on it: the edited colour's value in a model, its spot state, reloading its value,
// snapshots of the kept value, and the refresh of the colour-space value pane's fields.
// Window thread only; the record lives as long as the dialog runs.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "colour/colour_model.h"
#include "colour/display_palette.h"
#include "toolbox/memory.h"

class ColourTable;

// A saved component of a multi-ink colour that uses the edited colour as an ink.
struct ReferringComponent {
    uint8_t bytes[28];
};

// Items of the edit dialog and of its colour-space value pane.
enum : int16_t {
    kEditSpotCheckBox = 5,
    kEditHalftonePopup = 12,
    kValueFirstField = 6,
    kValueFirstSlider = 10,
    kValueBrightnessField = 14,
};
// Number formats of the value fields.
enum : int16_t { kValueFormatPlain = 3, kValueFormatPercent = 11, kValueFormatDegreesStep = 7 };

struct ColourEditRecord {
    // For the commands: the opener's variables; no shared state.
    ColourEditRecord(uint8_t* acceptedRef, int16_t* colourIdRef, ColourTable** tableRef,
                     PaletteReservation paletteReservation, int16_t sourceColourId);
    // From the Colours dialog: the references point into its shared state, locked while the
    // record lives.
    ColourEditRecord(Handle dialogState, uint32_t preferredModel, int16_t sourceColourId);
    ~ColourEditRecord();
    ColourEditRecord(const ColourEditRecord&) = delete;
    ColourEditRecord& operator=(const ColourEditRecord&) = delete;

    // The working table and the edited colour.
    ColourTable* table() const;
    int16_t colourId() const { return colourIdRef ? *colourIdRef : int16_t(-4); }

    uint8_t* acceptedRef = nullptr;
    int16_t* colourIdRef = nullptr;
    PaletteReservation paletteReservation = nullptr;
    uint32_t model = 0;
    Handle dialogState;
    uint8_t savedStateFlags = 0;           // of dialogState before the record locked it
    ColourTable** tableRef = nullptr;      // the opener's variable
    uint32_t* tableObjectRef = nullptr;    // or the shared state's reference
    ColourTable* savedTable = nullptr;
    int32_t dialogRecord = 0;
    char value[kColourValueTextBytes] = {};
    uint32_t preferredModel = 0;
    uint32_t keptModel = 0;
    char keptValue[kColourValueTextBytes] = {};
    int16_t sourceColourId = -1;
    int16_t savedCopyId = -4;
    void* backupNode = nullptr;
    std::vector<ReferringComponent> referringComponents;
    int32_t snapshotPopupRow = 0;
    uint32_t snapshotKeptModel = 0;
    char snapshotKeptValue[kColourValueTextBytes] = {};

    // The colour that stands in for the edited one while the fields refresh for what 8.
    int16_t standInColourId = -4;
    // What each value field shows (value, unit, format), so a field changes only when one
    // of them does.
    struct FieldShown {
        Fixed value = 0;
        uint16_t unit = 0;
        int16_t format = -1;
    };
    std::array<FieldShown, kMaxColourComponents> fieldsShown{};
    // Redraws the new-colour swatch from an HSB value; none in a record without a dialog.
    std::function<void(const uint16_t* hsb)> showNewColour;
};

// The snapshot of the model popup's row and the kept value, taken at set-up.
void takeColourEditSnapshot(ColourEditRecord& record, int16_t popupItem);
void restoreColourEditSnapshot(ColourEditRecord& record, int16_t popupItem);
void copyKeptValue(const ColourEditRecord& record, char* out);

// The edited colour's value in a model: false for a model without the colour-space
// messages; its own value when that is in the model, else a conversion.
bool valueOfEditedColour(const ColourEditRecord& record, uint32_t modelCode, char* valueOut);
// Makes the edited colour a spot colour or not (asking when an ink in use would change);
// the halftone popup and the spot check box of the current dialog follow. True when the
// colour ended as asked.
bool setEditedColourSpot(ColourEditRecord& record, bool spot);
// Loads the record's model, value, kept model and kept value from the colour; answers 1.
int32_t loadEditedColourValue(ColourEditRecord& record);
// The position of a component's slider: 0 to the component's slider range (100 for most),
// rounded to the nearest.
int32_t sliderPositionOfComponent(const ColourComponentInfo& info, uint16_t component);
// Refreshes the value pane (the current dialog): what 0 leaves the sliders, 1 the fields,
// 2 and 3 the brightness field, 3 the swatch; 8 refreshes all for the stand-in colour.
// 0 when the edited model has no colour-space messages, else 1.
int32_t refreshValueFields(ColourEditRecord& record, int32_t what);
