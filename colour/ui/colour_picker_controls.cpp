/*
 * Draws three dialog controls, a hue and saturation wheel, a two-colour swatch and a three-column
 * colour-book view, and turns mouse events on the first two into values or hits. Each control
 * keeps a record in its dialog item: an event function or a public setter changes the record, and
 * a draw function paints from it. On a palette display the colours go into a reservation first and
 * pixels refer to its entries; otherwise colours are written directly. The wheel is rendered into
 * a bitmap that is rebuilt at each draw, while the book view remembers what it last drew so that a
 * short scroll can move pixels. A control has to be installed before its other functions have a
 * record to work on; without one they do nothing or return a default.
 */
#include "colour/ui/colour_picker_controls.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "colour/colour_conversion.h"
#include "colour/colour_model.h"
#include "colour/colour_model_calls.h"
#include "colour/colour_space_stack.h"
#include "colour/colour_tint_conversion.h"
#include "colour/colour_value_text.h"
#include "colour/display_palette.h"
#include "toolbox/device_context.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/gdi_objects.h"
#include "toolbox/solid_fills.h"
#include "toolbox/ui/dialog_manager.h"
#include "toolbox/ui/modal_windows.h"
#include "toolbox/ui/windows.h"

namespace {

// Entries 0 to 143 are the hue cells, numbered 36 * ring + sector, so these two follow directly
// and bring the total to kWheelPaletteEntries.
constexpr int32_t kWhiteEntry = 144, kBackgroundEntry = 145;
constexpr double kPi = 3.14159265358979323846;

// The wheel item's record. The components are 16-bit: hue (a full turn is 65536), saturation,
// brightness.
struct WheelData {
    // Set by mouse tracking just before setWheelColour, then read and cleared by wheelHit, so a
    // hit can tell a drag from a call by the program.
    uint8_t changed = 0;
    uint16_t hsb[3] = {};
    // Owned by the item: replaced by each build and given up on the dispose event.
    WheelBitmap* bitmap = nullptr;
};

// The swatch item's record: first fills the upper half, second the lower, as 16-bit red, green and
// blue. Both start white.
struct SwatchData {
    uint16_t first[3] = {0xFFFF, 0xFFFF, 0xFFFF};
    uint16_t second[3] = {0xFFFF, 0xFFFF, 0xFFFF};
    uint8_t clickAnywhere = 0;  // a press on either half is the item's click
};

// The cast is unchecked, so T must be the record type the item was installed with. Callers test
// the result for null.
template <class T>
T* dataOf(int16_t item) {
    return reinterpret_cast<T*>(DlgUserItemData(item));
}

SysRect itemRect(int16_t item) {
    IntRect r{};
    DlgGetItemRect(item, &r);
    return SysRect{r.left, r.top, r.right, r.bottom};
}

// The item's device context: the screen (dialog items lie in screen coordinates).
// Where an item draws: the window that shows the dialog while it draws its items (a
// dialog in a window of its own), else the screen.
class ItemDc {
public:
    // windowDc_ is declared before dc_ and so is initialised first, which this initialiser relies
    // on.
    ItemDc() : windowDc_(DialogUserFieldDc()), dc_(windowDc_ ? windowDc_ : GetDC(0)) {}
    ~ItemDc() {
        // The earlier palette goes back while the context is still held. Only a context obtained
        // here with GetDC is released; one that belongs to the dialog's window is left alone.
        if (previous_) SelectPalette(dc_, previous_, false);
        if (!windowDc_) ReleaseDC(0, dc_);
    }
    ItemDc(const ItemDc&) = delete;
    ItemDc& operator=(const ItemDc&) = delete;
    HDC dc() const { return dc_; }
    // On a palette display, the program's palette, realised.
    void usePalette() {
        // A second call does nothing, since selecting again would overwrite previous_ with the
        // program's own palette and lose the one to restore.
        if (!displayUsesPalette() || previous_) return;
        previous_ = SelectPalette(dc_, displayPalette(), false);
        RealizePalette(dc_);
    }

private:
    HDC windowDc_;
    HDC dc_;
    HPALETTE previous_ = 0;
};

// Keeps the high byte of each 16-bit component: 0x80FF becomes 0x80.
ColorRef colourRef(const uint16_t* rgb) { return ColorRefOf(uint8_t(rgb[0] >> 8), uint8_t(rgb[1] >> 8), uint8_t(rgb[2] >> 8)); }

// A palette slot as a colour of the device context.
ColorRef slotColour(int16_t slot) { return 0x01000000u | uint32_t(uint16_t(slot)); }

// Multiplies by brightness / 65536. From 0x8000 up one is added, so that 0xFFFF becomes 0x10000
// and leaves the component unchanged; at 0x8000, 0xFFFF gives 0x8000. The largest product, 0xFFFF
// * 0x10000, still fits 32 bits.
uint16_t scaled(uint16_t component, uint16_t brightness) {
    const uint32_t b = brightness + (brightness >= 0x8000 ? 1u : 0u);
    return uint16_t((uint32_t(component) * b) >> 16);
}

// Widens each byte by 256, so 0xF0 becomes 0xF000 and taking the high byte later gives the system
// colour back exactly.
void backgroundRgb(uint16_t* rgb) {
    const ColorRef c = GetSysColor(kSysColourDialog);
    rgb[0] = uint16_t(ColorRefRed(c) * 256);
    rgb[1] = uint16_t(ColorRefGreen(c) * 256);
    rgb[2] = uint16_t(ColorRefBlue(c) * 256);
}

// The wheel's palette at full brightness: 4 saturation rings of 36 hues, white, the background.
void wheelPalette(ScreenRgb* out) {
    for (int32_t ring = 0; ring < 4; ++ring)
        for (int32_t k = 0; k < 36; ++k) {
            // Each cell takes the hue at the middle of its 10-degree sector: 1820 is about 10
            // degrees of 65536 and 910 is half of that. Saturation falls from 0xFFFC in ring 0,
            // the outermost, to 0x3FFF in ring 3.
            const uint16_t hsb[3] = {uint16_t(910 + 1820 * k), uint16_t(0xFFFC - 0x3FFF * ring), 0xFFFF};
            uint16_t rgb[3];
            hsbToRgb(hsb, rgb);
            out[36 * ring + k] = ScreenRgb{rgb[0], rgb[1], rgb[2]};
        }
    out[kWhiteEntry] = ScreenRgb{0xFFFF, 0xFFFF, 0xFFFF};
    uint16_t background[3];
    backgroundRgb(background);
    out[kBackgroundEntry] = ScreenRgb{background[0], background[1], background[2]};
}

// Centre and radius in pixels, relative to the top left corner of the item.
struct WheelGeometry {
    int32_t cx, cy, radius;
};
// The radius stays 2 pixels short of half the shorter side: 100 by 80 gives centre (50, 40) and
// radius 38. Very small items give a zero or negative radius, which buildWheelBitmap turns away.
WheelGeometry geometryOf(int32_t width, int32_t height) {
    const int32_t z = std::min(width, height) / 2;
    return {width / 2, height / 2, z - 2};
}

// Tangents (16.16) of half-degree steps from 0 to 89.5 degrees.
constexpr int32_t kHalfDegreeTangents[180] = {
    0, 572, 1144, 1716, 2289, 2861, 3435, 4008, 4583, 5158, 5734, 6310, 6888, 7467, 8047, 8628,
    9210, 9794, 10380, 10967, 11556, 12146, 12739, 13333, 13930, 14529, 15130, 15734, 16340, 16949,
    17560, 18175, 18792, 19413, 20036, 20663, 21294, 21928, 22566, 23208, 23853, 24503, 25157,
    25815, 26478, 27146, 27818, 28496, 29179, 29866, 30560, 31259, 31964, 32675, 33392, 34116,
    34846, 35583, 36327, 37078, 37837, 38604, 39378, 40161, 40951, 41751, 42560, 43377, 44205,
    45042, 45889, 46746, 47615, 48494, 49385, 50288, 51202, 52130, 53070, 54024, 54991, 55973,
    56970, 57981, 59009, 60053, 61113, 62191, 63287, 64402, 65536, 66690, 67865, 69061, 70279,
    71520, 72785, 74075, 75391, 76733, 78103, 79502, 80930, 82390, 83882, 85408, 86969, 88567,
    90203, 91878, 93595, 95355, 97161, 99014, 100917, 102871, 104880, 106945, 109070, 111258,
    113512, 115834, 118230, 120702, 123255, 125893, 128622, 131445, 134369, 137399, 140542, 143806,
    147196, 150722, 154393, 158218, 162207, 166373, 170727, 175284, 180059, 185068, 190330, 195866,
    201699, 207854, 214359, 221246, 228551, 236315, 244584, 253409, 262851, 272977, 283868, 295614,
    308323, 322120, 337153, 353601, 371673, 391628, 413778, 438512, 466313, 497795, 533748, 575202,
    623533, 680617, 749080, 832714, 937208, 1071504, 1250501, 1501021, 1876705, 2502719, 3754555,
    7509682,
};
// The tangents that divide a quadrant into the palette's nine hue sectors (0, then 10 to 80
// degrees).
constexpr int32_t kSectorTangents[9] = {0, 11796, 23592, 38010, 55049, 77987, 113376, 180223, 371589};

// How many of the tangents (the first 0) the slope of (ax, ay) reaches: ay / ax >=
// tangent / 65536.
template <size_t N>
int32_t tangentsReached(const int32_t (&tangents)[N], int64_t ax, int64_t ay) {
    // A vertical direction has no finite slope, so it reaches every tangent.
    if (ax == 0) return ay == 0 ? 1 : int32_t(N);
    // Comparing products in 64 bits avoids a division and its rounding. The count stops at the
    // first tangent not reached, so the table must ascend. For (10, 10) the half-degree table
    // gives 91, which is step 90, or 45 degrees.
    int32_t n = 0;
    while (n < int32_t(N) && ay * 65536 >= int64_t(tangents[n]) * ax) ++n;
    return n;
}

// A point's place around the centre in steps of a quadrant (steps per quadrant): each
// quadrant is measured from its own axis, the others mirrored, counter-clockwise from 3
// o'clock. (0, 0) counts as straight up.
template <size_t N>
int32_t stepAround(const int32_t (&tangents)[N], int32_t perQuadrant, int32_t dx, int32_t dyUp) {
    if (dx == 0 && dyUp == 0) dyUp = 1;
    // The first tangent is 0 and always reached, so the count is at least 1 and the step at least
    // 0.
    const int32_t inQuadrant = std::min(perQuadrant - 1, tangentsReached(tangents, std::abs(dx), std::abs(dyUp)) - 1);
    // With 9 steps per quadrant, a 45-degree slope is step 4 within its quadrant and becomes 4,
    // 13, 22 or 31 going round. Because alternate quadrants are mirrored, a point exactly on the
    // left axis gets step 17, the last before 180 degrees, and not 18.
    if (dx >= 0 && dyUp >= 0) return inQuadrant;
    if (dx < 0 && dyUp >= 0) return 2 * perQuadrant - 1 - inQuadrant;
    if (dx < 0) return 2 * perQuadrant + inQuadrant;
    return 4 * perQuadrant - 1 - inQuadrant;
}

// The whole square root, rounded down.
int64_t squareRoot(int64_t n) {
    if (n < 2) return n;
    // Newton's method from above: the estimates fall until one no longer gets smaller, and the
    // last is the floor. For 10 they run 10, 5, 3 and stop at 3.
    int64_t r = n, next = (r + 1) / 2;
    while (next < r) {
        r = next;
        next = (r + n / r) / 2;
    }
    return r;
}

// Rounds to nearest without fractions: the root passes r + 0.5 exactly when d2 exceeds r * r + r.
// So 12 gives 3 (remainder 3) and 13 gives 4 (remainder 4).
int32_t roundedDistance(int64_t d2) {
    const int64_t r = squareRoot(d2);
    return int32_t(d2 - r * r > r ? r + 1 : r);
}

// Where the value lies on the wheel, in the bitmap's pixels.
SysPoint markerPoint(const WheelGeometry& g, const uint16_t* hsb) {
    // The sine is subtracted because rows grow downwards. With centre (50, 40) and radius 38, hue
    // 0x4000 at full saturation lies at (50, 2).
    const double angle = double(hsb[0]) * 2 * kPi / 65536.0;
    const double r = double(hsb[1]) * g.radius / 65535.0;
    return SysPoint{g.cx + int32_t(std::lround(r * std::cos(angle))), g.cy - int32_t(std::lround(r * std::sin(angle)))};
}

void fillHeader(WheelBitmap& b, bool paletteMode) {
    // The 40 header bytes are followed, in palette mode, by 146 two-byte indexes, 332 bytes in
    // all.
    b.info.assign(40 + (paletteMode ? kWheelPaletteEntries * 2 : 0), 0);
    DibHeader h{};
    h.size = 40;
    h.width = b.width;
    h.height = -b.height;  // top-down rows
    h.planes = 1;
    h.bitCount = paletteMode ? 8 : 32;
    h.compression = 0;
    h.xPelsPerMeter = h.yPelsPerMeter = 2835;
    h.clrUsed = paletteMode ? kWheelPaletteEntries : 0;
    std::memcpy(b.info.data(), &h, sizeof h);
    if (paletteMode) {
        // The table holds palette indexes and not colours, so a new brightness needs only new
        // reservation entries; the pixels and this table can stay. Without a reservation or a slot
        // the index falls back to 0.
        PaletteReservation r = currentReservation2();
        for (int32_t i = 0; i < kWheelPaletteEntries; ++i) {
            const int16_t slot = r ? reservationSlot(r, uint16_t(i)) : kNoPaletteSlot;
            const uint16_t index = slot == kNoPaletteSlot ? 0 : uint16_t(slot);
            std::memcpy(b.info.data() + 40 + 2 * i, &index, 2);
        }
    }
}

// Bitmap rows are padded to a multiple of 4 bytes: a width of 33 takes 36 bytes in palette mode
// and 132 in 32-bit mode.
int32_t rowBytes(int32_t width, bool paletteMode) { return ((width * (paletteMode ? 1 : 4)) + 3) & ~3; }

// Classifies each pixel by squared distance and direction, with no square root. The value shown
// plays no part here, which is why this painter takes no HSB argument.
void paintPalettePixels(WheelBitmap& b, const WheelGeometry& g) {
    const int64_t v = int64_t(g.radius) * g.radius;
    const int32_t stride = rowBytes(b.width, true);
    for (int32_t y = 0; y < b.height; ++y)
        for (int32_t x = 0; x < b.width; ++x) {
            const int32_t dx = x - g.cx, dy = g.cy - y;
            const int64_t d2 = int64_t(dx) * dx + int64_t(dy) * dy;
            uint8_t entry;
            // The disc excludes its rim: a pixel at exactly the radius is already background.
            if (d2 >= v) {
                entry = kBackgroundEntry;
            } else if (d2 * 25 < v) {
                entry = kWhiteEntry;
            } else {
                // The limits lie at fifths of the radius, squared: within 1/5 is white, then rings
                // 3, 2, 1 and 0 outwards. With radius 50 and distance 30, d2 * 25 is 22500, which
                // equals 9 * v, so the pixel falls in ring 1. The numbering has to match
                // wheelPalette.
                const int32_t ring = d2 * 25 < 4 * v ? 3 : d2 * 25 < 9 * v ? 2 : d2 * 25 < 16 * v ? 1 : 0;
                const int32_t sector = stepAround(kSectorTangents, 9, dx, dy);
                entry = uint8_t(36 * ring + sector);
            }
            b.pixels[size_t(y) * size_t(stride) + size_t(x)] = entry;
        }
}

void paintTruePixels(WheelBitmap& b, const WheelGeometry& g, const uint16_t* hsb) {
    uint16_t background[3];
    backgroundRgb(background);
    const int32_t stride = rowBytes(b.width, false);
    auto put = [&](int32_t x, int32_t y, const uint16_t* rgb) {
        uint8_t* p = &b.pixels[size_t(y) * size_t(stride) + size_t(x) * 4];
        // 32-bit bitmap pixels are stored blue, green, red, then an unused byte.
        p[0] = uint8_t(rgb[2] >> 8);
        p[1] = uint8_t(rgb[1] >> 8);
        p[2] = uint8_t(rgb[0] >> 8);
        p[3] = 0;
    };
    const int64_t v = int64_t(g.radius) * g.radius;
    for (int32_t y = 0; y < b.height; ++y)
        for (int32_t x = 0; x < b.width; ++x) {
            const int32_t dx = x - g.cx, dy = g.cy - y;
            const int64_t d2 = int64_t(dx) * dx + int64_t(dy) * dy;
            if (d2 >= v) {
                put(x, y, background);
                continue;
            }
            // 2.5-degree hue steps: every fifth half-degree tangent.
            const int32_t hueStep = stepAround(kHalfDegreeTangents, 180, dx, dy) / 5;
            // Multiplying by 4096 before the root gives 64 times the distance, which keeps
            // fractions of a pixel. At radius 50 and distance 25 the root is 1600 and the step 32,
            // half of the 0 to 63 range.
            const int32_t saturationStep = std::min<int32_t>(63, int32_t(squareRoot(d2 * 4096)) / g.radius);
            uint16_t rgb[3];
            hsbFromWheelSteps(0xFFFF, hueStep, saturationStep, rgb);
            // Brightness is applied with the same scaling as in refreshWheelPalette, so both
            // display modes darken alike. The background above is left unscaled.
            for (uint16_t& c : rgb) c = scaled(c, hsb[2]);
            put(x, y, rgb);
        }
    // The marker: the complement of a 5 x 5 square on the value, kept 2 pixels inside.
    SysPoint m = markerPoint(g, hsb);
    // The clamp keeps the 5 by 5 loops below inside the pixel buffer. It needs sides of at least
    // 5, which the minimum radius of 2 ensures, since that takes sides of 8 or more.
    m.x = std::clamp(m.x, 2, b.width - 3);
    m.y = std::clamp(m.y, 2, b.height - 3);
    for (int32_t y = m.y - 2; y <= m.y + 2; ++y)
        for (int32_t x = m.x - 2; x <= m.x + 2; ++x) {
            uint8_t* p = &b.pixels[size_t(y) * size_t(stride) + size_t(x) * 4];
            p[0] = uint8_t(~p[0]);
            p[1] = uint8_t(~p[1]);
            p[2] = uint8_t(~p[2]);
        }
}

// Reports the value to the dialog, with 1 after a drag and 0 otherwise. The flag is cleared before
// the call, so a handler that sets the wheel again is not taken for the user.
void wheelHit(int16_t item, WheelData& data) {
    const bool byUser = data.changed != 0;
    data.changed = 0;
    DlgCallItemHit(item, kHitItemChanged, byUser ? 1 : 0);
}

// Writes the wheel's palette at the brightness into its reservation.
void refreshWheelPalette(const uint16_t* hsb) {
    PaletteReservation r = currentReservation2();
    if (!r) return;
    ScreenRgb entries[kWheelPaletteEntries];
    wheelPalette(entries);
    // Stops short of the background entry, which must go on matching the dialog at every
    // brightness. White is dimmed with the hues.
    for (int32_t i = 0; i < kBackgroundEntry; ++i) {
        entries[i].red = scaled(entries[i].red, hsb[2]);
        entries[i].green = scaled(entries[i].green, hsb[2]);
        entries[i].blue = scaled(entries[i].blue, hsb[2]);
    }
    setReservationColours(r, 0, kWheelPaletteEntries, entries);
    refreshPaletteReservation(r);
}

// In palette mode the bitmap holds no marker, so a small frame is drawn over the wheel on the
// screen: black from brightness 0xC000 up, white below, to stand out.
void drawPaletteMarker(int16_t item, const WheelData& data) {
    const SysRect r = itemRect(item);
    const WheelGeometry g = geometryOf(r.right - r.left, r.bottom - r.top);
    const SysPoint m = markerPoint(g, data.hsb);
    ItemDc dc;
    const SysRect box{r.left + m.x - 2, r.top + m.y - 2, r.left + m.x + 2, r.top + m.y + 2};
    FrameRectWithColour(dc.dc(), box, data.hsb[2] >= 0xC000 ? ColorRefOf(0, 0, 0) : ColorRefOf(0xFF, 0xFF, 0xFF));
}

// Returns 1 for events it acts on and 0 for the rest. A press only starts tracking; the value is
// computed from the track events.
int32_t wheelEvent(int16_t item, const DialogEvent& event) {
    auto* data = dataOf<WheelData>(item);
    if (!data) return 0;
    switch (event.code) {
    case kUserItemMouseDown:
        DlgTrackUserItem(item);
        return 1;
    case kUserItemTrack: {
        const SysRect r = itemRect(item);
        const WheelGeometry g = geometryOf(r.right - r.left, r.bottom - r.top);
        const SysPoint p = DlgValuePoint(event.value);
        // Offsets from the wheel's centre, with up as positive to suit stepAround.
        const int32_t dx = p.x - (r.left + g.cx), dyUp = (r.top + g.cy) - p.y;
        // Whole degrees counter-clockwise from 3 o'clock: the hue of ((450 - angle) mod 360)
        // for the angle clockwise from 12 o'clock.
        // Points on an axis lie exactly on a quarter turn.
        const int32_t ccw = dx == 0   ? (dyUp >= 0 ? 90 : 270)
                            : dyUp == 0 ? (dx > 0 ? 0 : 180)
                                        : stepAround(kHalfDegreeTangents, 180, dx, dyUp) / 2;
        // The same formula converts back when the hue is made below: 120 degrees counter-clockwise
        // becomes 330 here, then 450 - 330 = 120 again, and a hue of 21845.
        const int32_t degrees = (450 - ccw) % 360;  // clockwise from 12 o'clock
        const int32_t distance = roundedDistance(int64_t(dx) * dx + int64_t(dyUp) * dyUp);
        // A pointer dragged beyond the rim counts as full saturation, because the distance is
        // capped at the radius. Brightness is carried over from the record, as the wheel does not
        // set it.
        uint16_t hsb[3] = {uint16_t(((450 - degrees) % 360) * 65535 / 360),
                           uint16_t(std::min(distance, g.radius) * 0xFFFF / std::max(1, g.radius)), data->hsb[2]};
        // Must come before setWheelColour, which sends the hit that reads this flag.
        data->changed = 1;
        setWheelColour(item, hsb);
        return 1;
    }
    case kUserItemDraw:
        drawColourWheel(item);
        // On other displays the marker is already part of the bitmap.
        if (displayUsesPalette()) drawPaletteMarker(item, *data);
        return 1;
    case kUserItemPaletteChanged:
        if (!displayUsesPalette()) return 0;
        drawColourWheel(item);
        drawPaletteMarker(item, *data);
        return 1;
    case kUserItemDispose:
        disposeWheelBitmap(data->bitmap);
        data->bitmap = nullptr;
        return 1;
    default: return 0;
    }
}

// Works from the record without changing it: a press leads at most to a click hit, and the dialog
// decides what follows.
int32_t swatchEvent(int16_t item, const DialogEvent& event) {
    switch (event.code) {
    case kUserItemDraw:
        drawColourSwatch(item);
        return 1;
    case kUserItemMouseDown: {
        const SysRect r = itemRect(item);
        const auto* data = dataOf<SwatchData>(item);
        // The middle row itself counts as the upper half: with top 10 and bottom 50, y = 31 clicks
        // and y = 30 does not.
        if ((data && data->clickAnywhere) || DlgValuePoint(event.value).y > (r.top + r.bottom) / 2)
            DlgCallItemHit(item, kHitClick, 0);
        return 1;
    }
    default: return 0;
    }
}

int32_t bookViewEvent(int16_t item, const DialogEvent& event) {
    if (event.code != kUserItemDraw) return 0;
    // A draw event asks for a full redraw, since the pixels on the screen may no longer be those
    // last drawn and cannot be moved.
    drawColourBookView(item, true);
    return 1;
}

}  // namespace

// The wheel.

WheelBitmap* buildWheelBitmap(const uint16_t* hsb, WheelBitmap* bitmap, int32_t width, int32_t height) {
    const bool paletteMode = displayUsesPalette();
    const WheelGeometry g = geometryOf(width, height);
    // Too small an item gives up the caller's use of the record, so callers must replace their
    // pointer with the result, as drawColourWheel does.
    if (g.radius < 2 || width <= 0 || height <= 0) {
        disposeWheelBitmap(bitmap);
        return nullptr;
    }
    // Worked out before the record is dropped or its size overwritten below. It decides whether
    // the header, and in palette mode the index table, is written anew.
    const bool fresh = !bitmap || bitmap->paletteMode != paletteMode || bitmap->width != width || bitmap->height != height;
    if (bitmap && bitmap->paletteMode != paletteMode) {
        disposeWheelBitmap(bitmap);
        bitmap = nullptr;
    }
    if (!bitmap) bitmap = new (std::nothrow) WheelBitmap;
    if (!bitmap) return nullptr;
    bitmap->paletteMode = paletteMode;
    bitmap->width = width;
    bitmap->height = height;
    if (fresh) fillHeader(*bitmap, paletteMode);
    // Sizes the buffer for this build and zeroes it, which leaves the padding bytes at the row
    // ends 0.
    bitmap->pixels.assign(size_t(rowBytes(width, paletteMode)) * size_t(height), 0);
    if (paletteMode) paintPalettePixels(*bitmap, g);
    else paintTruePixels(*bitmap, g, hsb);
    return bitmap;
}

void disposeWheelBitmap(WheelBitmap* bitmap) {
    // Gives up one use; a new record starts with one, and the last use frees it. Null is allowed.
    if (bitmap && --bitmap->uses <= 0) delete bitmap;
}

void installColourWheel(int16_t item) { DlgInstallUserItem(item, wheelEvent, int32_t(sizeof(WheelData))); }

int32_t drawColourWheel(int16_t item) {
    auto* data = dataOf<WheelData>(item);
    if (!data) return 0;
    const SysRect r = itemRect(item);
    const int32_t width = r.right - r.left, height = r.bottom - r.top;
    // The old pointer may have been freed by the build, so the result replaces it even when it is
    // null.
    data->bitmap = buildWheelBitmap(data->hsb, data->bitmap, width, height);
    if (!data->bitmap) return 0;
    ItemDc dc;
    if (data->bitmap->paletteMode) {
        // The entries are brought up to date before the palette is realised and the pixels are
        // copied through it.
        refreshWheelPalette(data->hsb);
        dc.usePalette();
    }
    // Source and destination have the same size, so nothing is stretched. The last mode argument
    // tells whether the table after the header holds palette indexes or the pixels hold colours.
    StretchDIBits(dc.dc(), r.left, r.top, width, height, 0, 0, width, height, data->bitmap->pixels.data(),
                  &data->bitmap->header(), data->bitmap->paletteMode ? kDibPaletteColours : kDibRgbColours, kSrcCopy);
    return 0;
}

int32_t setWheelColour(int16_t item, const uint16_t* hsb) {
    auto* data = dataOf<WheelData>(item);
    if (!data) return 1;
    if (hsb) std::memcpy(data->hsb, hsb, sizeof data->hsb);
    // With a palette, the bitmap's pixels name entries and do not depend on the value, so
    // rewriting the entries replaces a rebuild. Otherwise the colours and the marker are in the
    // pixels and the wheel is rendered again.
    if (displayUsesPalette()) {
        refreshWheelPalette(data->hsb);
        if (!hsb) drawPaletteMarker(item, *data);
    } else {
        drawColourWheel(item);
    }
    // Sent on every call with a valid record, also when the program sets the value or passes null.
    // A handler that calls back here needs its own way to end the recursion.
    wheelHit(item, *data);
    return 1;
}

void wheelColour(int16_t item, uint16_t* hsbOut) {
    const auto* data = dataOf<WheelData>(item);
    // Without a record the output is left untouched, so callers should initialise it.
    if (data) std::memcpy(hsbOut, data->hsb, sizeof data->hsb);
}

// The swatch.

void installColourSwatch(int16_t item, bool clickAnywhere) {
    if (!DlgInstallUserItem(item, swatchEvent, int32_t(sizeof(SwatchData)))) return;
    SwatchData& data = *dataOf<SwatchData>(item);
    // Resets both halves to white; the flag has to be stored afterwards or this would clear it.
    data = SwatchData{};
    data.clickAnywhere = clickAnywhere ? 1 : 0;
}

bool swatchColours(int16_t item, uint16_t* firstRgb, uint16_t* secondRgb) {
    const auto* data = dataOf<SwatchData>(item);
    if (!data) return false;
    if (firstRgb) std::memcpy(firstRgb, data->first, sizeof data->first);
    if (secondRgb) std::memcpy(secondRgb, data->second, sizeof data->second);
    return true;
}

int32_t drawColourSwatch(int16_t item) {
    const auto* data = dataOf<SwatchData>(item);
    if (!data) return 0;
    const SysRect r = itemRect(item);
    // Both halves share this row boundary, so no gap appears. With an odd height the lower half is
    // a row taller: for 0 to 41 the fills cover rows 1 to 19 and 20 to 39.
    const int32_t middle = (r.top + r.bottom) / 2;
    ItemDc dc;
    ColorRef first = colourRef(data->first), second = colourRef(data->second);
    PaletteReservation palette = currentReservation3();
    if (displayUsesPalette() && palette) {
        const ScreenRgb both[2] = {{data->first[0], data->first[1], data->first[2]},
                                   {data->second[0], data->second[1], data->second[2]}};
        // The two colours go into entries 0 and 1 and are published before the palette is
        // realised; the fills then name the slots in place of colours.
        setReservationColours(palette, 0, 2, both);
        refreshPaletteReservation(palette);
        dc.usePalette();
        first = slotColour(reservationSlot(palette, 0));
        second = slotColour(reservationSlot(palette, 1));
    }
    FillRectWithColour(dc.dc(), SysRect{r.left + 1, r.top + 1, r.right - 1, middle}, first);
    FillRectWithColour(dc.dc(), SysRect{r.left + 1, middle, r.right - 1, r.bottom - 1}, second);
    FrameRectWithColour(dc.dc(), r, ColorRefOf(0, 0, 0));
    return 0;
}

// Redraws at once, even when neither colour changed, and sends no hit.
int32_t setSwatchColours(int16_t item, const uint16_t* firstRgb, const uint16_t* secondRgb) {
    auto* data = dataOf<SwatchData>(item);
    if (!data) return 0;
    if (firstRgb) std::memcpy(data->first, firstRgb, sizeof data->first);
    if (secondRgb) std::memcpy(data->second, secondRgb, sizeof data->second);
    return drawColourSwatch(item);
}

// The colour-book view.

void installColourBookView(int16_t item) {
    if (DlgInstallUserItem(item, bookViewEvent, int32_t(sizeof(BookViewRecord)))) *dataOf<BookViewRecord>(item) = BookViewRecord{};
}

namespace {

// Draws one of the three visible pages, column 0 being the leftmost, as a stack of perPage cells
// of equal height.
void drawBookPage(HDC dc, const SysRect& area, const BookViewState& s, int32_t column) {
    const int32_t page = s.firstPage + column;
    const int32_t columnWidth = (area.right - area.left) / kBookViewColumns;
    const int32_t cellHeight = s.perPage > 0 ? (area.bottom - area.top) / s.perPage : 0;
    const int32_t left = area.left + column * columnWidth;
    // Cleared before the range check, so a column past the last page is wiped and not left with
    // old cells.
    FillRectWithColour(dc, SysRect{left, area.top, left + columnWidth, area.bottom}, GetSysColor(kSysColourDialog));
    if (page < 0 || page >= s.pageCount || cellHeight <= 0) return;
    PaletteReservation palette = currentReservation1();
    for (int32_t position = 0; position < s.perPage; ++position) {
        char value[kColourValueTextBytes] = {};
        // A position without a value is skipped and stays in the background colour.
        if (callColourModel504(s.model, page, position, value) != 0) continue;
        char screen[kColourValueTextBytes] = {};
        uint16_t rgb[3] = {};
        // When the conversion fails, rgb keeps its zeros and the cell is drawn black.
        if (convertColourWithTint(s.model, value, kRgbModel, kDisplayColourSpace, screen, 0x10000, 0) == 0) {
            int32_t offset = 4;
            decodeTextValues16(screen, &offset, 3, rgb);
        }
        ColorRef colour = colourRef(rgb);
        if (displayUsesPalette() && palette) {
            // The entry depends on the page and not on the column, so cells moved by a scroll keep
            // valid entries. With up to 10 colours per page, three neighbouring pages use 30
            // different entries: at 10 per page, page 4 position 7 gives 47 % 30 = 17.
            const int32_t entry = (position + s.perPage * page) % kBookViewPaletteEntries;
            const ScreenRgb one{rgb[0], rgb[1], rgb[2]};
            setReservationColours(palette, uint8_t(entry), 1, &one);
            refreshPaletteReservation(palette);
            colour = slotColour(reservationSlot(palette, uint16_t(entry)));
        }
        const SysRect cell{left + 1, area.top + position * cellHeight + 1, left + columnWidth - 1,
                           area.top + (position + 1) * cellHeight - 1};
        FillRectWithColour(dc, cell, colour);
        char name[64] = {};
        if (callColourModel11(s.model, value, 1, sizeof name, name) == 0 && name[0]) {
            const auto length = int32_t(strnlen(name, sizeof name));
            SysSize extent{};
            GetTextExtentPoint32A(dc, name, length, &extent);
            // The name stays within its cell.
            SaveDC(dc);
            IntersectClipRect(dc, cell.left, cell.top, cell.right, cell.bottom);
            SetBkMode(dc, kBkTransparent);
            // Centred, but a name wider than the cell starts at its left edge, so that the
            // beginning stays readable and the end is clipped.
            TextOutA(dc, std::max(cell.left + 1, (cell.left + cell.right - extent.cx) / 2), cell.bottom - extent.cy - 1,
                     name, length);
            // Undoes both the clip rectangle and the background mode, so the next cell starts from
            // the caller's settings.
            RestoreDC(dc, -1);
        }
        // The selection frame comes last, so neither the fill nor the name covers it.
        if (page == s.selectedPage && position == s.selectedPosition) FrameRectWithColour(dc, cell, ColorRefOf(0, 0, 0));
    }
}

}  // namespace

void drawColourBookView(int16_t item, bool fullRedraw) {
    auto* data = dataOf<BookViewRecord>(item);
    if (!data) return;
    const SysRect r = itemRect(item);
    // The bottom 15 pixels of the item are left out of the pages and are not painted here.
    const SysRect area{r.left, r.top, r.right, r.bottom - 15};
    ItemDc dc;
    dc.usePalette();
    const BookViewState& s = data->now;
    // The last drawn state with only the first page replaced. If it equals the new state,
    // scrolling is the sole difference; a changed selection or model makes the comparison fail and
    // leads to a full draw.
    BookViewState movedOnly = data->drawn;
    movedOnly.firstPage = s.firstPage;
    const int32_t shift = s.firstPage - data->drawn.firstPage;
    const int32_t columnWidth = (area.right - area.left) / kBookViewColumns;
    if (!fullRedraw && data->everDrawn && movedOnly == s && shift != 0 && std::abs(shift) <= 2) {
        // Only the pages moved: the columns that stay are moved, the new ones drawn.
        const int32_t kept = kBookViewColumns - std::abs(shift);
        // For a shift of 1, columns 1 and 2 are copied to 0 and 1 and column 2 is drawn; for -1,
        // columns 0 and 1 go to 1 and 2 and column 0 is drawn. A shift of 3 or more would leave no
        // column to keep.
        const int32_t from = shift > 0 ? shift : 0, to = shift > 0 ? 0 : -shift;
        BitBlt(dc.dc(), area.left + to * columnWidth, area.top, kept * columnWidth, area.bottom - area.top, dc.dc(),
               area.left + from * columnWidth, area.top, kSrcCopy);
        for (int32_t column = 0; column < kBookViewColumns; ++column)
            if (column < to || column >= to + kept) drawBookPage(dc.dc(), area, s, column);
    } else {
        for (int32_t column = 0; column < kBookViewColumns; ++column) drawBookPage(dc.dc(), area, s, column);
    }
    data->drawn = s;
    data->everDrawn = true;
}

void setColourBookView(int16_t item, const BookViewState& state, bool notify) {
    auto* data = dataOf<BookViewRecord>(item);
    if (!data) return;
    const BookViewState old = data->now;
    // Stored before the hits go out, so a dialog that asks for the view's state while handling one
    // gets the new values.
    data->now = state;
    if (notify) {
        if (old.selectedPage != state.selectedPage || old.selectedPosition != state.selectedPosition)
            DlgCallItemHit(item, kHitItemChanged, kBookViewSelectionChanged);
        if (old.firstPage != state.firstPage) DlgCallItemHit(item, kHitItemChanged, kBookViewScrolled);
    }
    // Draws from the record and not from the argument, so a state set by a hit handler in the
    // meantime is the one shown.
    drawColourBookView(item, false);
}

BookViewState colourBookView(int16_t item) {
    const auto* data = dataOf<BookViewRecord>(item);
    return data ? data->now : BookViewState{};
}

void selectBookColour(int16_t item, int32_t page, int32_t position, bool scroll) {
    auto* data = dataOf<BookViewRecord>(item);
    if (!data) return;
    BookViewState s = data->now;
    s.selectedPage = page;
    s.selectedPosition = position;
    // Puts the page in the middle column where possible. With 10 pages, page 5 makes 4 the first
    // page, page 9 is limited to 7 and so shows on the right, and page 0 gives 0. Fewer than three
    // pages also give 0.
    if (scroll) s.firstPage = page <= 0 ? 0 : std::max(0, std::min(s.pageCount - 3, page - 1));
    if (s == data->now) return;
    setColourBookView(item, s, false);
}

void selectBookPage(int16_t item, int32_t page, bool notify) {
    auto* data = dataOf<BookViewRecord>(item);
    if (!data) return;
    BookViewState s = data->now;
    // Limits the scroll so the last page stops in the right column: with 10 pages, a request for
    // 12 gives 7. The outer maximum covers books of fewer than three pages. The selection stays as
    // it was.
    s.firstPage = std::max(0, std::min(page, s.pageCount - kBookViewColumns));
    setColourBookView(item, s, notify);
}

void setColourBookModel(int16_t item, uint32_t model) {
    auto* data = dataOf<BookViewRecord>(item);
    if (!data) return;
    // Starts from the defaults, so a new model drops the old selection and scroll position. If the
    // query fails, the counts stay 0 and all columns are drawn empty.
    BookViewState s;
    s.model = model;
    int32_t pages = 0, perPage = 0;
    if (callColourModel505(model, &pages, &perPage) == 0) {
        s.pageCount = std::max(0, pages);
        s.perPage = std::max(0, perPage);
    }
    data->now = s;
    drawColourBookView(item, true);
}

bool selectedBookColour(int16_t item, char* valueOut) {
    const auto* data = dataOf<BookViewRecord>(item);
    // A negative page or position means no selection, the state after setColourBookModel.
    if (!data || !valueOut || data->now.selectedPage < 0 || data->now.selectedPosition < 0) return false;
    return callColourModel504(data->now.model, data->now.selectedPage, data->now.selectedPosition, valueOut) == 0;
}
