/*
 * Turns two colours, each an id with its shade, into the PostScript operands of a blend, and
 * chooses the blend's kind from the job's output mode. blendColourValues and convertBlendColour
 * produce values of up to four words in one model, starting from the paper's value so that a
 * colour without a value still has a defined one. The writers then put out the first colour, the
 * second and, in the forms with space, a colour space operand. Nothing is kept between calls: the
 * results depend on the current colour table and on the mode words in psColourState and
 * drawProcState, which must be set beforehand.
 */
#include "output/ps_colour_pairs.h"

#include <algorithm>

#include "colour/colour_conversion.h"
#include "colour/colour_model.h"
#include "colour/colour_model_calls.h"
#include "colour/colour_space_stack.h"
#include "colour/colour_table_queries.h"
#include "colour/output_colours.h"
#include "colour/output_item_colours.h"
#include "modules/hook_bus.h"
#include "output/print_settings.h"
#include "output/ps_colour.h"
#include "output/ps_draw_procs.h"
#include "output/ps_stream.h"

namespace {

// 0x8000 is tested in two different words: alone in printFlags, and together with the colour bit
// (0x8001) in outputOptions.
constexpr uint32_t kColourOutput = 0x1, kNamedInksAsProcess = 0x8000, kBothColourBits = 0x8001,
                   kSpaceOptions = 0x40000, kSeparations = 0x2;
// These are positions in the kPsOperators string list, not truth values.
constexpr int16_t kTrue = 21, kFalse = 22;
constexpr int32_t kMultiInkKind = 2;
// The space operands of the pairs with space (prolog names) and the Lab space.
constexpr const char* kRgbSpaceName = "/DeviceRGB";
constexpr const char* kCmykSpaceName = "/DeviceCMYK";
constexpr const char* kLabSpaceName = "gLabSpace";

// A negative id (the paper) or a missing table has no property, so the pair writers can pass the
// paper's id unchecked.
bool hasProperty(int16_t id, uint32_t property) {
    ColourTable* table = currentColourTable();
    return table && id >= 0 && colourHasProperty(table, id, property) == 1;
}

bool isMultiInk(int16_t id) {
    ColourTable* table = currentColourTable();
    return table && id >= 0 && colourKind(table, id) == kMultiInkKind;
}

void writeComponents(const uint16_t* value, int32_t count) {
    for (int32_t i = 0; i < count; ++i) psWriteComponent(value[i]);
}

// One colour of a marked pair: its components in brackets, then its ending.
void writeMarkedColour(const uint16_t* value, int32_t count, int16_t id, Fixed tint, bool named, bool tintOnly) {
    // A marked colour is always three operands: the array, a number, then a name or a boolean. The
    // registration colour is tested first, so it ends in its tint and true even if it would also
    // qualify as named; a plain colour ends in 1 and false.
    psWriteString(kPsOperators, kPsArrayOpen, kPsSpaceAfter);
    writeComponents(value, count);
    psWriteString(kPsOperators, kPsArrayClose, kPsSpaceAfter);
    if (tintOnly) {
        psWriteTintOnly(tint);
    } else if (named) {
        psWriteNamedColour(id, tint);
    } else {
        psWriteNumber(kFixedOne, 3);
        psWriteString(kPsOperators, kFalse, kPsSpaceAfter);
    }
}

void writeProcessPair(int32_t count, bool namedForm, const uint16_t* a, int16_t idA, int16_t idB, Fixed tintA,
                      Fixed tintB, const uint16_t* b, const char* space) {
    // namedForm governs only the spot names; a registration colour is marked with or without it.
    const bool namedA = namedForm && hasProperty(idA, kSpotColourProperty);
    const bool namedB = namedForm && hasProperty(idB, kSpotColourProperty);
    const bool tintA1 = hasProperty(idA, kRegistrationColourProperty);
    const bool tintB1 = hasProperty(idB, kRegistrationColourProperty);
    // One marked colour forces the marked form on both, so the two halves keep the same shape. A
    // plain RGB pair is six bare numbers; with a spot colour on one side it becomes two groups of
    // array, number and name or boolean.
    if (!namedA && !namedB && !tintA1 && !tintB1) {
        writeComponents(a, count);
        writeComponents(b, count);
    } else {
        writeMarkedColour(a, count, idA, tintA, namedA, tintA1);
        writeMarkedColour(b, count, idB, tintB, namedB, tintB1);
    }
    if (space) psWriteText(space, kPsSpaceAfter);
}

// The colour's paper value in the model: no ink.
void paperValue(uint32_t model, uint16_t* out) {
    // Four words are filled whatever the model, so the caller's buffer needs room for four even in
    // grey or RGB. Lab then takes full L with a and b at the middle of their range, 0x8000.
    const uint16_t v = model == kRgbModel ? 0xFFFF : 0;
    std::fill(out, out + 4, v);
    if (model == kLabModel) out[0] = 0xFFFF, out[1] = out[2] = 0x8000;
}

}  // namespace

uint16_t shadeToColourWord(Fixed shade) {
    if (shade >= kFixedOne) return 0xFFFF;
    if (shade <= 0) return 0;
    // 1.0 is 0x10000 and does not fit 16 bits, so shades above 0x7FFF go down by one: 0x8000 gives
    // 0x7FFF and 0xFFFF gives 0xFFFE, leaving 0xFFFF to full shade. psWriteGreyColourPair adds the
    // unit back.
    return uint16_t(shade > 0x7FFF ? shade - 1 : shade);
}

int32_t blendColourSpaceKind(int32_t family) {
    const PsColourState& s = psColourState();
    const bool asProcess = (s.printFlags & kNamedInksAsProcess) != 0;
    // Families 3 to 5 depend on the process flag in printFlags, family 4 also on the space option:
    // with that option set and the flag clear it gives 10, with both clear 8. Family 6 looks at
    // outputOptions instead. An unknown family gives 0.
    switch (family) {
    case 1: return 1;
    case 2: return 2;
    case 3: return asProcess ? 3 : 4;
    case 4:
        if (s.outputOptions & kSpaceOptions) return asProcess ? 9 : 10;
        return asProcess ? 7 : 8;
    case 5: return asProcess ? 6 : 5;
    case 6: return (s.outputOptions & kBothColourBits) == kBothColourBits ? 5 : 11;
    case 7: return 12;
    default: return 0;
    }
}

// 0 stands both for no module handling the hook and for a failed call; blendKindOfOutput then
// falls back to the job's own model.
int32_t outputColourSpaceFamily() {
    ColourSpaceModel record;
    if (countHookHandlers(kHookColourSpaceModel) > 0 && colourSpaceModel(psOutputColourSpace(), &record) == 0)
        return record.kind;
    return 0;
}

int32_t blendKindOfOutput(int16_t idA, int16_t idB) {
    // Plates are written in grey levels of their ink, whatever the space's family.
    const DrawProcState& draw = drawProcState();
    // This test has to come before the family's, or a plate of a job with a colour-managed space
    // would get a colour kind.
    if (psWritesGreyInks() || !(draw.outputOptions & kColourOutput) || (draw.printFlags & kSeparations)) return 1;
    if (const int32_t family = outputColourSpaceFamily(); family != 0) return blendColourSpaceKind(family);
    // The job's fills' model (RGB also for a Lab output space, which the blends lack).
    const bool cmyk = (draw.outputOptions & (kPsRgbOutputBits | kPsCmykOutputBits)) &&
                      psCompositeColourModel() == kCmykModel;
    // Passing family 3 lets the process flag decide between kinds 3 and 4, as for a space of that
    // family.
    if (cmyk) return blendColourSpaceKind(3);
    return psColoursUseNamedInks(idA, idB) ? 5 : 2;
}

// Unlike psColoursUseNamedInks, this does not ask whether the job prints spots as process.
bool hasNamedInkColour(int16_t idA, int16_t idB) {
    for (const int16_t id : {idA, idB})
        if (hasProperty(id, kSpotColourProperty) || hasProperty(id, kRegistrationColourProperty) || isMultiInk(id))
            return true;
    return false;
}

bool colourPrintsNoInk(int16_t colourId, ColourTable* table, Fixed shade) {
    if (!table) table = currentColourTable();
    if (!table || colourId < 0) return true;
    const PsColourState& s = psColourState();
    const bool asProcess = (s.printFlags & kOutputSpotsAsProcess) != 0;
    // These colours count as printing at any shade, even 0, because they are answered before their
    // value is looked up.
    if ((colourHasProperty(table, colourId, kSpotColourProperty) == 1 && !asProcess) ||
        colourHasProperty(table, colourId, kRegistrationColourProperty) == 1)
        return false;
    uint32_t model = 0;
    uint16_t c[kMaxColourComponents] = {};
    // A colour without a value is reported as printing no ink, like the paper.
    if (!colourValueForSpace(table, colourId, shade, psOutputColourSpace(), -4, &model, c, nullptr,
                             asProcess ? kColourValueAsProcess : 0) ||
        model == 0)
        return true;
    const int32_t count = std::clamp<int32_t>(callColourModel(model), 0, kMaxColourComponents);
    // RGB is additive, so no ink means every component full; the other models are tested for all
    // zero.
    if (model == kRgbModel) return std::all_of(c, c + 3, [](uint16_t v) { return v == 0xFFFF; });
    return std::all_of(c, c + count, [](uint16_t v) { return v == 0; });
}

void psWriteNamedColour(int16_t colourId, Fixed tint) {
    psWriteNumber(tint, 3);
    psWriteText(psColourNameLiteral(colourId), kPsSpaceAfter);
}

void psWriteTintOnly(Fixed tint) {
    psWriteNumber(tint, 3);
    psWriteString(kPsOperators, kTrue, kPsSpaceAfter);
}

void psWriteRgbColourPair(bool namedForm, const uint16_t* valueA, int16_t idA, int16_t idB, Fixed tintA, Fixed tintB,
                          const uint16_t* valueB) {
    writeProcessPair(3, namedForm, valueA, idA, idB, tintA, tintB, valueB, nullptr);
}

void psWriteCmykColourPair(bool namedForm, const uint16_t* valueA, int16_t idA, int16_t idB, Fixed tintA, Fixed tintB,
                           const uint16_t* valueB) {
    writeProcessPair(4, namedForm, valueA, idA, idB, tintA, tintB, valueB, nullptr);
}

void psWriteRgbColourPairWithSpace(bool namedForm, const uint16_t* valueA, int16_t idA, int16_t idB, Fixed tintA,
                                   Fixed tintB, const uint16_t* valueB) {
    writeProcessPair(3, namedForm, valueA, idA, idB, tintA, tintB, valueB, kRgbSpaceName);
}

void psWriteCmykColourPairWithSpace(bool namedForm, const uint16_t* valueA, int16_t idA, int16_t idB, Fixed tintA,
                                    Fixed tintB, const uint16_t* valueB) {
    writeProcessPair(4, namedForm, valueA, idA, idB, tintA, tintB, valueB, kCmykSpaceName);
}

void psWriteLabColourPairWithSpace(const uint16_t* valueA, const uint16_t* valueB) {
    // Lab pairs carry no names or tints, so a spot colour goes by its value alone.
    psWriteLabComponents(valueA);
    psWriteLabComponents(valueB);
    psWriteText(kLabSpaceName, kPsSpaceAfter);
}

void psWriteGreyColourPair(uint16_t valueA, uint16_t valueB) {
    // Ink becomes a grey level by complement: 0 gives 1.0 and 0xFFFF gives 0. The unit added from
    // 32767 up makes full ink exactly 1.0, and 32767 itself exactly one half.
    for (const uint16_t g : {valueA, valueB}) psWriteNumber(kFixedOne - (g >= 32767 ? Fixed(g) + 1 : Fixed(g)), 3);
}

void psWriteDeviceNColourPair(int16_t idA, int16_t idB, Fixed tintA, Fixed tintB, uint32_t model) {
    // The ink set carries each ink's CMYK equivalent, whatever the model of the output.
    (void)model;
    psWriteBlendInks(idA, tintA, idB, tintB, 0);
    psWriteSpacingAfter(kPsSpaceAfter);
}

void psWriteColourPairByModel(uint32_t model, bool namedForm, const uint16_t* valueA, int16_t idA, int16_t idB,
                              Fixed tintA, Fixed tintB, const uint16_t* valueB) {
    // A model outside these five writes nothing, so the operands would be missing from the stream.
    if (model == kCmykModel) {
        psWriteCmykColourPair(namedForm, valueA, idA, idB, tintA, tintB, valueB);
    } else if (model == kRgbModel) {
        psWriteRgbColourPair(namedForm, valueA, idA, idB, tintA, tintB, valueB);
    } else if (model == kLabModel) {
        psWriteLabComponents(valueA);
        psWriteLabComponents(valueB);
    } else if (model == kDeviceNSpace) {
        psWriteDeviceNColourPair(idA, idB, tintA, tintB, model);
    } else if (model == kGreyModel) {
        psWriteGreyColourPair(valueA[0], valueB[0]);
    }
}

void psWriteColourPairWithSpaceByModel(uint32_t model, bool namedForm, const uint16_t* valueA, int16_t idA,
                                       int16_t idB, Fixed tintA, Fixed tintB, const uint16_t* valueB) {
    // Only the RGB, CMYK and Lab branches add a space operand; named inks and grey come out the
    // same as in psWriteColourPairByModel.
    if (model == kCmykModel) {
        psWriteCmykColourPairWithSpace(namedForm, valueA, idA, idB, tintA, tintB, valueB);
    } else if (model == kRgbModel) {
        psWriteRgbColourPairWithSpace(namedForm, valueA, idA, idB, tintA, tintB, valueB);
    } else if (model == kLabModel) {
        psWriteLabColourPairWithSpace(valueA, valueB);
    } else if (model == kDeviceNSpace) {
        psWriteDeviceNColourPair(idA, idB, tintA, tintB, model);
    } else if (model == kGreyModel) {
        psWriteGreyColourPair(valueA[0], valueB[0]);
    }
}

int32_t convertBlendColour(ColourTable* table, Fixed shade, uint32_t model, int16_t colourId, uint16_t* valueOut,
                           bool spaceFlag) {
    // Set first, so that each return of 0 leaves the paper's value in valueOut.
    paperValue(model, valueOut);
    if (!table) table = currentColourTable();
    if (!table || colourId < 0) return 0;
    const uint32_t space = psOutputColourSpace();
    uint32_t had = 0;
    uint16_t c[kMaxColourComponents] = {};
    if (!colourValueForSpace(table, colourId, shade, space, -4, &had, c, nullptr, kColourValueAsProcess)) return 0;
    // A value already in the wanted model is copied without conversion, and spaceFlag then has no
    // effect.
    if (had == model) {
        std::copy(c, c + 4, valueOut);
        return 1;
    }
    uint16_t converted[kMaxColourComponents] = {};
    // The conversion goes to a separate buffer, so a failure leaves the paper's value untouched.
    // spaceFlag chooses between the job's output space and none.
    if (!componentsInModelForSpace(table, colourId, shade, model, spaceFlag ? space : kNoColourSpace, converted))
        return 0;
    std::copy(converted, converted + 4, valueOut);
    return 1;
}

void blendColourValues(int16_t idA, int16_t idB, Fixed shadeA, Fixed shadeB, uint32_t model, uint16_t* valueA,
                       uint16_t* valueB) {
    ColourTable* table = currentColourTable();
    auto one = [&](int16_t id, Fixed shade, uint16_t* out) {
        paperValue(model, out);
        // The paper is a valid end of a blend, so it counts as success and the other colour keeps
        // its value.
        if (id < 0 || !table) return true;
        if (model == kGreyModel) {
            // Grey sets the first word only, which is the one the grey writer reads.
            out[0] = psGreyInkOf(id, shade);
            return true;
        }
        // The colour's own components, as the page's fills write them (not its screen colour).
        uint16_t shown[kMaxColourComponents] = {};
        // The display colour serves only as a test that the colour can be had; its components are
        // dropped.
        if (!displayColourOf(table, id, shade, shown)) return false;
        psProcessComponentsOf(table, id, shade, model, out);
        return true;
    };
    // If either colour fails, both become the paper. The second is not even computed when the
    // first fails, so both outputs have to be filled here.
    if (!one(idA, shadeA, valueA) || !one(idB, shadeB, valueB)) {
        // A colour that cannot be had blends as the paper.
        paperValue(model, valueA);
        paperValue(model, valueB);
    }
}
