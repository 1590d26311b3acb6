/*
 * Turns colours of a table into RGB for drawing, either as heap records in double precision or as
 * packed 8-bit values. The conversions share rgb16InSpace, and those without an explicit space ask
 * drawingColourSpace, which weighs the current output space against the display's. The highlight
 * makers ask the hook handlers first and fall back to a constant. The rounding helpers at the end
 * stand apart and turn doubles into 16-bit integers.
 */
#include "colour/device_colours.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "colour/colour_model.h"
#include "colour/colour_model_calls.h"
#include "colour/colour_space_stack.h"
#include "colour/colour_table_queries.h"
#include "colour/output_colours.h"
#include "document/layout_view.h"
#include "modules/hook_bus.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/object_refs.h"

void deviceColourFromRGB16(DeviceColour* colour, uint16_t red, uint16_t green, uint16_t blue, double alpha) {
    // 65535 is 257 times 255, so a component with two equal bytes gives that byte: 0x9999 becomes
    // 153.
    constexpr double kScale = 255.0 / 65535.0;
    colour->red = red * kScale;
    colour->green = green * kScale;
    colour->blue = blue * kScale;
    colour->alpha = alpha;
}

namespace {
// The colour as a 16-bit RGB triple for the space at the shade; false when the conversion
// failed (the triple then holds what the converter left in it).
bool rgb16InSpace(ColourTable* table, int16_t colourId, uint32_t colourSpace, Fixed shade, uint16_t* rgb) {
    char value[kColourValueTextBytes] = {};
    if (convertColourToModel(table, colourId, kRgbModel, colourSpace, value, shade, 0) != 0) return false;
    callColourModel302(kRgbModel, value, rgb);
    return true;
}

// Output of any kind converts in the output's colour space: PostScript (3 and above) as
// well as the other devices (-2). The screen and off-screen renderings take the display's
// unless the output space is plain RGB.
uint32_t drawingColourSpace() {
    // Preset to the display space, which therefore stands if the call leaves the variable alone.
    FourCharCode space = kDisplayColourSpace;
    currentColourSpace(&space);
    ColourSpaceModel model;
    colourSpaceModel(space, &model);
    // With a CMYK output space, screen drawing falls back to the display space, while a
    // drawingTarget of 1 keeps the CMYK one.
    const bool plainRgb = model.model == kRgbModel && model.separationMode == 0 && model.kind == 0;
    const bool forOutput = drawingTarget > 0 || drawingTarget == kDrawToDevice;
    return forOutput || plainRgb ? space : kDisplayColourSpace;
}
}  // namespace

DeviceColour* deviceColourForColourId(ColourTable* table, int16_t colourId, uint32_t colourSpace, Fixed shade,
                                      Fixed opacity) {
    uint16_t rgb[kMaxColourComponents] = {};
    // The answer is ignored on purpose: after a failure the zeroed triple gives black at the
    // requested opacity.
    rgb16InSpace(table, colourId, colourSpace, shade, rgb);
    auto* colour = new (std::nothrow) DeviceColour;
    if (colour) deviceColourFromRGB16(colour, rgb[0], rgb[1], rgb[2], opacity / 65536.0 * kFullOpacity);
    return colour;
}

DeviceColour* deviceColourInOutputSpace(ColourTable* table, int16_t colourId, Fixed shade, Fixed opacity) {
    return deviceColourForColourId(table, colourId, drawingColourSpace(), shade, opacity);
}

namespace {
// Clamping comes before rounding so that the result fits a byte; halves go up, 127.5 to 128.
uint8_t colourByte(double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 255.0))); }
}  // namespace

// With a null out this merely tests whether the colour converts. The opacity passed below has no
// effect, as a ColorRef carries none.
bool convertColourForDrawing(ColourTable* table, int16_t colourId, Fixed shade, ColorRef* out) {
    uint16_t rgb[kMaxColourComponents] = {};
    if (!table) table = currentColourTable();
    if (!table || !rgb16InSpace(table, colourId, drawingColourSpace(), shade, rgb)) return false;
    DeviceColour c;
    deviceColourFromRGB16(&c, rgb[0], rgb[1], rgb[2], kFullOpacity);
    if (out) *out = ColorRefOf(colourByte(c.red), colourByte(c.green), colourByte(c.blue));
    return true;
}

ColorRef portColourForDrawing(ColourTable* table, int16_t colourId, Fixed shade) {
    ColorRef converted = 0;
    if (convertColourForDrawing(table, colourId, shade, &converted)) return converted;
    // Full shade gives 0, black; a quarter, 0x4000, gives 191.25 and so level 191. Shades outside
    // 0 to 1 are clamped first.
    const uint8_t level = colourByte(255.0 * (1.0 - std::clamp(shade / 65536.0, 0.0, 1.0)));
    return ColorRefOf(level, level, level);
}

DeviceColour* itemHighlightColour(const ItemObject* item) {
    if (countHookHandlers(hookItemHighlightColour) > 0) {
        ItemHighlightColourBlock block{};
        // The lent reference has to outlive the hook call, because the block carries just its
        // number.
        const LentObjectRef ref(item);
        block.item = ref.ref();
        callHookHandlers(kHookAllModules, hookItemHighlightColour, &block, 0, nullptr);
        // The handler's components are taken as they come, without scaling or clamping.
        if (block.answered) return new (std::nothrow) DeviceColour{block.red, block.green, block.blue, block.alpha};
    }
    auto* colour = new (std::nothrow) DeviceColour;
    if (colour)
        deviceColourFromRGB16(colour, kDefaultHighlightRGB[0], kDefaultHighlightRGB[1], kDefaultHighlightRGB[2],
                              kFullOpacity);
    return colour;
}

DevicePen* itemHighlightPen(const ItemObject* item) {
    DeviceColour* colour = itemHighlightColour(item);
    if (!colour) return nullptr;
    auto* pen = new (std::nothrow) DevicePen;
    if (pen) {
        // The pen holds a copy, so the colour record is deleted below whether or not the pen could
        // be allocated.
        pen->colour = *colour;
        pen->width = kDefaultHighlightWidth;
    }
    delete colour;
    return pen;
}

DeviceColour* systemHighlightDeviceColour(double alpha) {
    // These components are already bytes from 0 to 255 and need no scaling.
    const ColorRef c = GetSysColor(kSysColourHighlight);
    return new (std::nothrow) DeviceColour{double(ColorRefRed(c)), double(ColorRefGreen(c)), double(ColorRefBlue(c)), alpha};
}

DeviceColour* fixedDeviceColour(double alpha) { return new (std::nothrow) DeviceColour{255.0, 255.0, 255.0, alpha}; }

bool roundToShort(double value, int16_t* out) {
    // Written as a negated range test so that a NaN, which fails both comparisons, is refused
    // before the cast to an integer.
    if (!(value > -32769.0 && value < 32768.0)) return false;
    const double whole = std::trunc(value);
    const double fraction = value - whole;
    // Traced: 2.5 leaves 0.5 and stays 2; 2.6 becomes 3; -2.5 leaves -0.5 and becomes -3.
    int32_t r = int32_t(whole);
    if (fraction > 0.5) ++r;
    if (!(fraction > -0.5)) --r;
    // Needed after rounding too: 32767.7 passes the first test, rounds up to 32768 and is refused
    // here.
    if (r < std::numeric_limits<int16_t>::min() || r > std::numeric_limits<int16_t>::max()) return false;
    *out = int16_t(r);
    return true;
}

bool roundQuadToShorts(double a, double b, double c, double d, int16_t* out) {
    // All four are rounded into a local array first, so a failure on the last one cannot leave out
    // half written.
    const double in[4] = {a, b, c, d};
    int16_t rounded[4];
    for (int i = 0; i < 4; ++i)
        if (!roundToShort(in[i], &rounded[i])) return false;
    for (int i = 0; i < 4; ++i) out[i] = rounded[i];
    return true;
}
