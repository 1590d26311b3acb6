#include "output/ps_colour.h"

#include <algorithm>
#include <cstring>

#include "colour/colour_conversion.h"
#include "colour/colour_model.h"
#include "colour/colour_space_stack.h"
#include "colour/colour_table_queries.h"
#include "colour/output_colours.h"
#include "colour/output_item_colours.h"
#include "output/print_settings.h"
#include "output/ps_draw_procs.h"
#include "output/ps_stream.h"

namespace {

constexpr int16_t kSpotStateEnd = 101;                          // list 800
constexpr int16_t kGreyOperator = 33, kRegistrationOperator = 102, kSpotOperator = 101;  // list 801
constexpr int16_t kCompositePlate = -4;
constexpr uint32_t kColourOutput = 0x1, kSpotPlates = kPsSpotPlateOutput, kSeparations = 0x2;
constexpr Fixed kMiddleGrey = 0x8000;

constexpr int32_t kSpotNameForm = 2, kSpotNameLength = 80;

// The grey level of an ink value: 65535 - v, raised by one up to half ink, so that no ink
// is exactly 1 and full ink 0.
Fixed greyLevelOfInk(uint32_t v) { return Fixed(65535u - v + (v <= 32768 ? 1u : 0u)); }

void writeGrey(Fixed level) {
    psWriteNumber(level, 3);
    psWriteString(kPsProcedures, kGreyOperator, kPsLineEndAfter);
}

// A process colour follows: an open registration or spot state (or the first colour of a
// page) is closed first.
void closeSpotState(PsColourState& s, bool first) {
    if (s.spotState != 0 || first) psWriteString(kPsPieces, kSpotStateEnd, kPsLineEndAfter);
    s.spotState = 0;
}

}  // namespace

PsColourState& psColourState() {
    static PsColourState state;
    return state;
}

void resetPsColourState() {
    PsColourState& s = psColourState();
    s.shade = -1;
    s.spotState = 0;
}

void clearPsColourJob() {
    psColourState() = PsColourState{};
    DrawProcState& draw = drawProcState();
    draw.outputOptions = draw.printFlags = 0;
}

void psWriteRegistrationColour(Fixed shade) {
    psWriteLine("");
    psWriteNumber(shade, 3);
    psWriteString(kPsProcedures, kRegistrationOperator, kPsLineEndAfter);
}

// A plate's grey, or grey output. The spot-plates bit without separations is a DCS
// export's composite, which is in colour: its spots keep plates of their own for the plate
// passes that follow.
bool psWritesGreyInks() {
    const PsColourState& s = psColourState();
    return (s.printFlags & kSeparations) || !(s.outputOptions & kColourOutput);
}

bool psWritesSeparatedPlate() { return (psColourState().printFlags & kSeparations) != 0; }

uint16_t psGreyInkOf(int16_t colourId, Fixed shade) {
    const PsColourState& s = psColourState();
    ColourTable* table = currentColourTable();
    if (!table) return 0;
    // Full for the registration colour.
    if (colourHasProperty(table, colourId, kRegistrationColourProperty) == 1) return 65535;
    FourCharCode space = kDisplayColourSpace;
    currentColourSpace(&space);
    if ((s.printFlags & kSeparations) || (s.outputOptions & kSpotPlates)) {
        // The plate's ink: from a space that separates (or a module, or outside
        // separations), else the colour separated here on its plate; the display has no
        // plates, so the job's own space stands in.
        const int16_t plate = currentPlate();
        // Spots printed as process put their process inks on the process plates.
        const uint32_t flags = (s.printFlags & kOutputSpotsAsProcess) ? kColourValueAsProcess : 0;
        if (countHookHandlers(kHookColourValueForSpace) > 0 || colourSpaceSeparates(space) ||
            !(s.printFlags & kSeparations)) {
            uint32_t model = 0;
            uint16_t c[kMaxColourComponents] = {};
            return colourValueForSpace(table, colourId, shade, space, plate, &model, c, nullptr, flags) ? c[0] : 0;
        }
        if (space == kDisplayColourSpace && s.colourSpace != 0) space = s.colourSpace;
        return plateInkOfColour(table, colourId, shade, space, plate, flags);
    }
    // Grey output of a composite job: the colour's grey.
    uint16_t rgb[kMaxColourComponents] = {};
    return displayColourOf(table, colourId, shade, rgb) ? uint16_t(65535u - luminanceOf(PortColour{rgb[0], rgb[1], rgb[2]}))
                                                        : 0;
}

int16_t psSetColour(int16_t colourId, Fixed shade) {
    PsColourState& s = psColourState();
    const bool first = s.shade == -1;
    s.colourId = colourId;
    s.shade = shade;
    s.textColourMark = -2;
    ColourTable* table = currentColourTable();
    const bool registration = table && colourHasProperty(table, colourId, kRegistrationColourProperty) == 1;
    FourCharCode space = kDisplayColourSpace;
    currentColourSpace(&space);
    uint32_t model = 0;
    uint16_t c[kMaxColourComponents] = {};
    if (psWritesGreyInks()) {
        writeGrey(greyLevelOfInk(psGreyInkOf(colourId, shade)));
        return outputErrorWord();
    }
    if (registration) {
        psWriteRegistrationColour(shade);
        s.spotState = 1;
        return outputErrorWord();
    }
    if (!table || !colourValueForSpace(table, colourId, shade, space, kCompositePlate, &model, c, nullptr, 0)) model = 0;
    if (model != 0 && (s.outputOptions & kSpotPlates)) {
        // A DCS composite shows what its plates print: each process plate's ink of the
        // colour, a spot colour by its process inks.
        if (space == kDisplayColourSpace && s.colourSpace != 0) space = s.colourSpace;
        uint16_t cmyk[4] = {};
        for (int i = 0; i < 4; ++i)
            cmyk[i] = plateInkOfColour(table, colourId, shade, space, kProcessPlateColours[i], kColourValueAsProcess);
        closeSpotState(s, first);
        psWriteCmykComponents(cmyk, true);
        return outputErrorWord();
    }
    if (model != 0 && (s.outputOptions & (kPsRgbOutputBits | kPsCmykOutputBits))) {
        // A composite job in colour writes each colour's own value in the job's model; a
        // spot colour (unless printed as process) goes by its name with its CMYK at full
        // as the alternate, so that a device that separates gives it its own plate.
        const bool asSpot = colourHasProperty(table, colourId, kSpotColourProperty) == 1 &&
                            !(s.printFlags & kOutputSpotsAsProcess);
        if (asSpot) {
            s.spotState = 2;
            char name[kSpotNameLength + 1] = {};
            getColourInfo(table, colourId, kSpotNameForm, kSpotNameLength, name);
            const std::string literal = escapePsString(std::string_view(name, strnlen(name, kSpotNameLength)), true);
            uint16_t cmyk[kMaxColourComponents] = {};
            componentsInModel(table, colourId, kFixedOne, kCmykModel, cmyk);
            psWriteText(literal, kPsSpaceAfter);
            psWriteCmykComponents(cmyk, false);
            psWriteText(literal, kPsSpaceAfter);
            psWriteNumber(shade, 3);
            psWriteString(kPsProcedures, kSpotOperator, kPsLineEndAfter);
            return outputErrorWord();
        }
        closeSpotState(s, first);
        uint16_t own[kMaxColourComponents] = {};
        if (s.outputOptions & kPsRgbOutputBits) {
            componentsInModel(table, colourId, shade, kRgbModel, own);
            psWriteRgbComponents(own, true, true);
        } else {
            // A model without a road of its own into CMYK (HSB) comes back empty: its screen
            // colour then goes through the RGB grid, as an RGB colour does.
            componentsInModel(table, colourId, shade, kCmykModel, own);
            uint16_t rgb[kMaxColourComponents] = {};
            if (std::all_of(own, own + 4, [](uint16_t v) { return v == 0; }) &&
                componentsInModel(table, colourId, shade, kRgbModel, rgb))
                convertColourValue(kRgbModel, rgb, kCmykModel, own, 1);
            psWriteCmykComponents(own, true);
        }
        return outputErrorWord();
    }
    switch (model) {
    case kCmykModel:
        closeSpotState(s, first);
        psWriteCmykComponents(c, true);
        break;
    case kRgbModel:
        closeSpotState(s, first);
        psWriteRgbComponents(c, true, true);
        break;
    case kGreyModel:
        // A grey colour's component is its ink: the level is its complement.
        closeSpotState(s, first);
        writeGrey(greyLevelOfInk(c[0]));
        break;
    default:
        closeSpotState(s, first);
        writeGrey(kMiddleGrey);
        break;
    }
    return outputErrorWord();
}
