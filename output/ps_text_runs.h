// Runs of characters on a PostScript page: the text state around an item's text (its own
// transformation, the glyph mode, the text colour opened for the text, the current
// baseline), the spacing kind of a run (plain, letter spacing, word spacing, both, or
// explicit widths) with the show operator of each kind, and the underline and rule lines
// after a run. Window thread only; the state is program-wide like the rest of the output.
#pragma once

#include <cstdint>

#include "toolbox/types.h"

// Whether the colour at the shade puts ink on the plate being written (true outside
// separations): what a text run's colour is tested with.
bool colourInksCurrentPlate(int16_t colourId, Fixed shade);

class ItemObject;

struct PsTextRunState {
    bool itemTransformWritten = false;
    int32_t glyphMode = 1;
    bool textColourOpen = false;
    int16_t lastColour = -1;  // -1: none written
    Fixed lastShade = -1;
    Fixed baseline = Fixed(0x80000000);  // unknown
    bool closingPending = false;
};
PsTextRunState& psTextRunState();

// The composition's spacing values of a run (points, 16.16): letter space, word space, the
// width of a space and the tracking.
struct TextRunSpacing {
    Fixed letter = 0, word = 0, space = 0, tracking = 0;
};

// Text flags of the style being drawn.
constexpr uint32_t kTextUnderline = 1u << 2, kTextWordUnderline = 1u << 12, kTextRules = 1u << 9;
constexpr uint32_t kTextColoursApart = 1u << 3;  // also the low bit of the spacing mode
// The spacing mode, bits 3-4; mode 2 shows with the composition's effect value.
inline uint32_t textSpacingMode(uint32_t textFlags) { return (textFlags >> 3) & 3; }
// Plate flag bit 1: the plate writes text colours apart.
constexpr uint32_t kPlateTextColoursApart = 1u << 1;

// The spacing kind of a run: 0 a single character; for a run of the first form whose
// composition asks for spacing by kind, bit 0 when the letter space exceeds the tracking
// and bit 1 when the tracking differs from -(space + word space); -1 (explicit widths)
// otherwise.
int32_t textSpacingKind(int32_t count, bool secondForm, bool byKind, const TextRunSpacing& spacing);

// The show operator of a kind as a string of the lists: (list, index).
struct PsStringRef {
    int16_t list = 0, index = 0;
    bool operator==(const PsStringRef&) const = default;
};
PsStringRef textShowOperator(int32_t kind, bool spacingMode2, bool secondForm, bool pairWritten);

// A run as the text drawing hands it over, in page points.
struct PsTextRun {
    Fixed startX = 0, startY = 0;  // the start on the baseline
    Fixed end = 0;                 // x where the run ends
    const uint16_t* characters = nullptr;
    const Fixed* advances = nullptr;  // the font advance of each character
    int32_t count = 0;
    TextRunSpacing spacing;
    uint32_t textFlags = 0;
    bool secondForm = false, spacingByKind = false;
    int16_t colourId = -1;  // -1 (0xFFFF): the colour is not defined by the run
    Fixed shade = 0x10000;
    bool overprint = false;  // the run asks for overprint on a separation plate
    bool transformed = false;  // the item is drawn with a transformation
    uint32_t plateFlags = 0;
    int16_t plate = 0;  // the plate being written (0: composite)
    Fixed effectValue = 0;  // the composition's value shown with spacing mode 2 (divided by 20)
    Fixed size = 0;
    Fixed underlineThickness = 0, underlineOffset = 0;
    int32_t underlineStyle = 0;
    // The rule lines: offsets above the baseline and thicknesses (a second one when its
    // thickness is not 0), in units of three times the size unless absolute; the defaults stand
    // in for both when the settings are marked as defaults.
    Fixed ruleOffsets[2] = {}, ruleThicknesses[2] = {};
    bool rulesAbsolute = false, rulesDefault = false;
};

// Before an item's text: its transformation when it needs one, the glyph mode, the text
// colour closed, the baseline unknown.
void psBeginText(const ItemObject* item);
// After it: what the text opened is closed again.
void psEndText();
void psWriteTextRun(const PsTextRun& run);
// Characters as a PostScript string in the output's single-byte encoding.
void psWriteConvertedText(const uint16_t* characters, int32_t count);
