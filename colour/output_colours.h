// Colours for display, drawing and output: a colour of a table in any model for a colour
// space and with a shade, its display RGB and grey, and, for separations, the plate a
// colour prints on and its value for a colour space and plate. Queries offer their call to
// add-on modules first; the entries marked so report through the error pair.
#pragma once

#include <cstdint>

#include "colour/colour_model.h"
#include "toolbox/memory.h"
#include "toolbox/object_refs.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"

class ColourTable;

enum : int16_t {
    kHookColourValueForModel = 91,
    kHookSetColourValue = 179,
    kHookConvertColourToModel = 206,
    kHookColourPlateInfo = 209,
    kHookColourValueForSpace = 210,
};

// Hook 210: a module gives a colour's value for a colour space (handled non-zero), writing
// the model and components through the two object references and spot plates into the
// plate list.
#define SPACE_VALUE_BLOCK_FIELDS(FIELD)  \
    FIELD(hook, 0, int32_t, swap)        \
    FIELD(error, 4, int32_t, swap)       \
    FIELD(handled, 8, int32_t, swap)     \
    FIELD(table, 12, ObjectRef, swap)    \
    FIELD(shade, 16, int32_t, swap)      \
    FIELD(space, 20, uint32_t, swap)     \
    FIELD(colourId, 24, int16_t, swap)   \
    FIELD(plate, 26, int16_t, swap)      \
    FIELD(modelOut, 28, ObjectRef, swap) \
    FIELD(components, 32, ObjectRef, swap) \
    FIELD(plateList, 36, uint32_t, swap) \
    FIELD(flags, 40, uint32_t, swap)     \
    FIELD(reserved, 44, uint32_t, swap)
GALLEY_RECORD(SpaceValueBlock, 48, SPACE_VALUE_BLOCK_FIELDS)

// What a colour prints on: itself (or the single spot ink of a multi-ink colour), or -4
// for a process mix, whose model and value follow.
#define PLATE_INFO_FIELDS(FIELD)          \
    FIELD(colourId, 0, int16_t, swap)     \
    FIELD(plateId, 2, int16_t, swap)      \
    FIELD(spot, 4, uint8_t, keep)         \
    FIELD(multiInk, 5, uint8_t, keep)     \
    FIELD(padding, 6, uint8_t[2], keep)   \
    FIELD(model, 8, uint32_t, swap)       \
    FIELD(value, 12, char[256], keep)
GALLEY_RECORD(PlateInfo, 268, PLATE_INFO_FIELDS)

// Plate lists: an i16 count (-1: every plate) at 0, then from 16 entries of an i16 plate
// colour id and a u16 tint.
using PlateList = Handle;
constexpr int32_t kPlateListHeader = 16;
int16_t plateListCount(PlateList list);
bool plateListEntry(PlateList list, int16_t index, int16_t* plate, uint16_t* tint);
// Gives the list count entries (the header cleared); adds one entry at its end (nothing for
// a list of every plate).
void setPlateList(PlateList list, int16_t count);
void addPlateListEntry(PlateList list, int16_t plate, uint16_t tint);

// Error pair: 4 no table, 5 colour -4, 6 no model or not a colour space, 7 no space, 8 no
// out, 9 a shade out of range, 12 no conversion.
int32_t convertColourToModel(ColourTable* table, int16_t colourId, uint32_t model, uint32_t colourSpace, char* valueOut,
                             Fixed shade, uint32_t flags);
// The value the colour is defined by, preferring one in `model`: getColourValue's answer,
// 1 for the value of a process mix, 0 for a missing colour.
int32_t colourValueForModel(ColourTable* table, int16_t colourId, uint32_t model, uint32_t* modelOut, char* valueOut);
bool displayColourOf(ColourTable* table, int16_t colourId, Fixed shade, uint16_t* rgbOut);
uint16_t greyOf(ColourTable* table, int16_t colourId, Fixed shade, uint32_t colourSpace);
// The colour in CMYK for the current colour space (the display's when none is pushed).
int32_t colourCmykValues(ColourTable* table, int16_t colourId, Fixed shade, uint16_t* cmykOut);
int32_t componentsInModel(ColourTable* table, int16_t colourId, Fixed shade, uint32_t model, uint16_t* componentsOut);
// The colour converted into the model for the colour space, its components through the
// model's handler (message 302): that handler's answer, 0 when the conversion failed.
int32_t componentsInModelForSpace(ColourTable* table, int16_t colourId, Fixed shade, uint32_t model, uint32_t space,
                                  uint16_t* componentsOut);
// The first colour from startId on (all for -4) whose full display RGB is rgb; -4 when none.
int16_t findColourByDisplayRgb(ColourTable* table, int16_t startId, const uint16_t* rgb, int32_t flag);
// out24: the model of the colour's own value and the component it is; 0 with -1 else.
int32_t colourInkInfo(ColourTable* table, int16_t colourId, uint8_t* out24);
// Gives the colour a new value (kind `flag`); the colour's answer, 0 when refused.
int32_t setColourValue(ColourTable* table, int16_t colourId, int32_t flag, uint32_t model, const char* value);

// 1 with the plate information; 0 for a missing colour (error word 24) or inks that
// cannot be shown as one plate colour or one process mix.
int32_t colourPlateInfo(ColourTable* table, int16_t colourId, PlateInfo* out);
// The colour's value for a colour space: whole, composite separation (plate -4) or one
// plate (components[0] the plate's ink); plateList, when given, receives spot plates.
// Flags 2 also converts spot colours in full. 1, or 0 without a table.
int32_t colourValueForSpace(ColourTable* table, int16_t colourId, Fixed shade, uint32_t colourSpace, int16_t plate,
                            uint32_t* modelOut, uint16_t* componentsOut, PlateList plateList, uint32_t flags);
// The separating part: a colour with plate information prints as its plate colour or
// process mix, else a multi-ink colour is separated ink by ink. 1, or 0 without a table.
int32_t separationValue(ColourTable* table, int16_t colourId, Fixed shade, uint32_t colourSpace, int16_t plate,
                        uint32_t* modelOut, uint16_t* componentsOut, PlateList plateList, uint32_t flags);

// Slot 181: whether the colour puts ink on the plate being written: always 1 unless
// PostScript separations are written (destination 3 and a set-up with flag 0x2); then the
// colour's composite separation decides: its component for the current plate, or its spot
// plates. 0 for a missing colour (error word 24).
int32_t printsOnCurrentPlate(int16_t colourId, Fixed shade);
// Whether values for the colour space are separations (its kind 7, or separation mode 1 or
// 2): a space that does not separate (the display's) converts colours whole.
bool colourSpaceSeparates(uint32_t colourSpace);
// The colour's value for separated output: colourValueForSpace where a module answers or
// the space separates, else the colour separated in the space all the same
// (separationValue), so that a spot colour gives its plate rather than process values.
int32_t separatedColourValue(ColourTable* table, int16_t colourId, Fixed shade, uint32_t colourSpace, int16_t plate,
                             uint32_t* modelOut, uint16_t* componentsOut, PlateList plateList, uint32_t flags);
// The colour's output value for the current colour space, as a composite separation:
// its model and up to six components. keepPlates separates without converting spot
// colours to process inks; without it they are converted in full. 1, or 0 when none.
int32_t colourOutputValue(ColourTable* table, bool keepPlates, int16_t colourId, Fixed shade, uint32_t* modelOut,
                          uint16_t* componentsOut);
// The ink the colour puts on the plate (a colour id: 5, 6, 7 and 1 the process plates, else
// a spot plate) when separated in the colour space: a process component, or the tint of
// its spot plate; 0 none. With kColourValueAsProcess a spot colour gives its process inks.
constexpr uint32_t kColourValueAsProcess = 2;
// The process plates' colour ids: cyan, magenta, yellow, black.
constexpr int16_t kProcessPlateColours[4] = {5, 6, 7, 1};
uint16_t plateInkOfColour(ColourTable* table, int16_t colourId, Fixed shade, uint32_t colourSpace, int16_t plate,
                          uint32_t flags = 0);

// The current document's colour by value: CMYK for the current colour space, RGB for the
// display (zeros without a table).
struct CmykValue {
    uint16_t c[4];
};
struct RgbValue {
    uint16_t c[3];
};
CmykValue cmykOfColour(int16_t colourId, Fixed shade);
RgbValue displayRgbOfColour(int16_t colourId, Fixed shade);

// Set while an EPS file is written: drawing for destination -1 then goes through the
// colour-space stack too.
extern uint8_t colourModeFlag;
// While PostScript is written (destination 3) each drawing colour that setDrawingColour
// takes for the foreground also goes to this writer, which the output code installs;
// without one nothing is written.
using PostScriptColourWriter = int16_t (*)(int16_t colourId, Fixed shade);
void setPostScriptColourWriter(PostScriptColourWriter writer);
// The drawing colour of the current document's colour at the shade: kind 0 the port's
// foreground, 1 its background, 2 the colour record that answers (also the foreground
// for destination -2). Off the screen the colour comes from the current colour space.
const RgbValue* setDrawingColour(int32_t kind, int16_t colourId, Fixed shade);
