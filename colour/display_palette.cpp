/*
 * Manages the colours of a palette display, the cached facts about the screen, and the pens,
 * patterns and floating swatch drawn with them. Reservations live inside a bracket:
 * beginPaletteReservations saves the palette, reservations claim and release entries, and
 * endPaletteReservations puts the saved entries back. Display queries answer from a cache that
 * refreshDisplayState fills, so that has to run first and again after a display change. Both
 * groups of state are single shared instances, which resetDisplayPalette clears together. The last
 * functions read dialog data out of handles and count locks on handle pairs.
 */
#include "colour/display_palette.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstring>
#include <new>
#include <utility>

#include "toolbox/device_context.h"
#include "toolbox/display.h"
#include "toolbox/drawing_port.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/resources.h"
#include "toolbox/window_services.h"

namespace {

using PaletteCopy = std::array<PaletteEntry, kDisplayPaletteEntries>;

struct PaletteState {
    HPALETTE palette = 0;
    HWND notify = 0;
    // True between the begin and end calls; outside them no reservation can be made, activated or
    // released.
    bool possible = false;
    // The working copy carries the reserved colours and is written to the palette as a whole; the
    // saved copy keeps the entries as the bracket found them.
    PaletteCopy working{}, saved{};
    std::bitset<kDisplayPaletteEntries> reserved;
    // These point at reservations without owning them; disposing of a reservation clears the slots
    // that name it.
    PaletteReservation current[3] = {};
};

struct DisplayState {
    int16_t depth = 0;  // 0: not seen yet
    uint32_t seed = 0;
    // Three separate answers: colour may follow the user's preference, while the other two depend
    // on depth alone.
    bool colour = false, monochrome = false, withColours = false;
    int16_t displayMode = 0;
    int16_t destination = kDrawingToScreen;
    std::function<void(uint32_t)> pictureRefresh;
    std::function<bool(int16_t, uint32_t*)> preference;
    ScreenRgb markColour{};
};

// Built on first use, so it is ready however early another module calls in.
PaletteState& pal() {
    static PaletteState s;
    return s;
}

DisplayState& disp() {
    static DisplayState s;
    return s;
}

// The lowest entry that no reservation holds, or -1.
int16_t freeEntry(const std::bitset<kDisplayPaletteEntries>& map) {
    for (int i = 0; i < kDisplayPaletteEntries; ++i)
        if (!map.test(i)) return int16_t(i);
    return -1;
}

// Keeps the high byte of each 16-bit component, 0x9999 giving 0x99. The flag lets AnimatePalette
// change the entry later.
PaletteEntry reservedEntry(const ScreenRgb& c) {
    return {uint8_t(c.red >> 8), uint8_t(c.green >> 8), uint8_t(c.blue >> 8), kPaletteReserved};
}

// The activated mark alone is not enough, since it can outlast the bracket.
bool isActive(PaletteReservation r) { return pal().possible && r && r->activated; }

// The marks: a grey checker for the pen, a light grey for fills.
constexpr Pattern kFirstMarkPattern{{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}};
constexpr Pattern kSecondMarkPattern{{0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22}};

// Shades on screen: from white to black, each darker than the last.
constexpr Pattern kStandardShades[7] = {
    kPatternWhite,
    {{0x80, 0x00, 0x08, 0x00, 0x80, 0x00, 0x08, 0x00}},
    {{0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22}},
    {{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}},
    {{0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD}},
    {{0x7F, 0xFF, 0xF7, 0xFF, 0x7F, 0xFF, 0xF7, 0xFF}},
    kPatternBlack,
};
// Runs parallel to kStandardShades: index i here picks pattern i there, so the two must keep the
// same length and order. Each step is the lowest shade that gets its pattern.
constexpr Fixed kScreenShadeSteps[7] = {0, 0x1999, 0x3333, 0x6666, 0x9999, 0xCCCC, 0x10000};
// Index 0 is white and 8 black; the seven between them come from pattern resources.
constexpr Fixed kOffScreenShadeSteps[9] = {0, 0xA3D, 0x3851, 0x6666, 0x8F5C, 0xB333, 0xD1EB, 0xEB85, 0x10000};
constexpr int16_t kOffScreenBlackIndex = 8;

// The highest index from `lowest` on whose step is not above the shade; 0 when none.
template <size_t N>
int16_t stepIndex(const Fixed (&steps)[N], Fixed shade, size_t lowest) {
    // The test compares before it decrements, so the loop visits N - 1 down to lowest inclusive
    // and stops without using a wrapped index. The steps must ascend for the first hit to be the
    // right one.
    for (size_t i = N; i-- > lowest;)
        if (steps[i] <= shade) return int16_t(i);
    return 0;
}

PaletteReservation& currentSlot(int which) { return pal().current[which]; }

}  // namespace

// ---- Palette reservations --------------------------------------------------------

HPALETTE displayPalette() {
    PaletteState& s = pal();
    // Made on first demand and kept until resetDisplayPalette; if creation fails, the next call
    // tries again.
    if (!s.palette) {
        // Three bits of red and green, two of blue: every entry a distinct colour.
        PaletteCopy entries;
        // Entry 37, binary 001 001 01, becomes red 36, green 36 and blue 85.
        for (int i = 0; i < kDisplayPaletteEntries; ++i)
            entries[i] = {uint8_t((i >> 5) * 255 / 7), uint8_t(((i >> 2) & 7) * 255 / 7), uint8_t((i & 3) * 255 / 3), 0};
        s.palette = CreatePalette(entries.data(), kDisplayPaletteEntries);
    }
    return s.palette;
}

bool displayUsesPalette() { return DisplayPixelDepth() <= 8; }

void setPaletteNotifyWindow(HWND window) { pal().notify = window; }

// Must be paired with an end. Another begin inside the bracket would save the reserved colours as
// if they were the original ones and forget which entries are taken.
void beginPaletteReservations() {
    PaletteState& s = pal();
    s.reserved.reset();
    GetPaletteEntries(displayPalette(), 0, kDisplayPaletteEntries, s.working.data());
    s.saved = s.working;
    s.possible = true;
}

// Reservations should be released before this call, because releasePaletteReservation does nothing
// once the bracket is closed.
bool endPaletteReservations() {
    PaletteState& s = pal();
    if (!s.possible) return false;
    SetPaletteEntries(displayPalette(), 0, kDisplayPaletteEntries, s.saved.data());
    s.possible = false;
    return true;
}

PaletteReservation newPaletteReservation(uint16_t count) {
    // Null outside the bracket, for a count of zero, and for more colours than the palette has
    // entries.
    if (!pal().possible || count < 1 || count > kDisplayPaletteEntries) return nullptr;
    auto* r = new (std::nothrow) PaletteReservationBlock;
    if (!r) return nullptr;
    // The vectors can throw although the block itself was allocated without exceptions; catching
    // that here gives callers a single sign of failure, null.
    try {
        r->count = count;
        r->colours.assign(count, ScreenRgb{});
        r->second.assign(size_t(count) * sizeof(ScreenRgb), 0);
        r->slots.assign(count, kNoPaletteSlot);
    } catch (const std::bad_alloc&) {
        delete r;
        return nullptr;
    }
    return r;
}

void disposePaletteReservation(PaletteReservation r) {
    if (!r) return;
    // Entries still held would stay reserved until the bracket ends.
    releasePaletteReservation(r);
    // Without this a current slot would go on pointing at the deleted block.
    for (int i = 0; i < 3; ++i)
        if (currentSlot(i) == r) currentSlot(i) = nullptr;
    delete r;
}

// Answers how many entries this call gained. With six entries free, ten colours get six slots and
// four stay without; a later call tries just those four again.
int16_t activatePaletteReservation(PaletteReservation r) {
    PaletteState& s = pal();
    if (!s.possible || !r) return 0;
    int16_t count = 0;
    for (uint16_t i = 0; i < r->count; ++i) {
        if (r->slots[i] != kNoPaletteSlot) continue;
        int16_t slot = freeEntry(s.reserved);
        if (slot < 0) break;  // the rest stay without a slot
        s.working[slot] = reservedEntry(r->colours[i]);
        r->slots[i] = slot;
        s.reserved.set(slot);
        ++count;
    }
    SetPaletteEntries(displayPalette(), 0, kDisplayPaletteEntries, s.working.data());
    // Set even when no entry was free, so the reservation counts as active and can be released.
    r->activated = 1;
    if (s.notify) WindowPaletteChanged(s.notify);
    return count;
}

// Frees the entries for other reservations but leaves their colours in the palette until they are
// claimed again or the bracket ends.
int16_t releasePaletteReservation(PaletteReservation r) {
    PaletteState& s = pal();
    if (!isActive(r)) return 0;
    int16_t count = 0;
    for (int16_t& slot : r->slots) {
        if (slot == kNoPaletteSlot) continue;
        s.reserved.reset(slot);
        slot = kNoPaletteSlot;
        ++count;
    }
    r->activated = 0;
    return count;
}

// Changes the stored colours only; activating or refreshing puts them in the palette.
int32_t setReservationColours(PaletteReservation r, uint8_t first, int32_t count, const ScreenRgb* in) {
    if (!r || !in || count < 0) return 0;
    // For a reservation of 4 with first 3 and count 5, one colour is copied and the answer is 8,
    // as if all had fitted. A first beyond the end copies nothing, and the min below keeps the
    // iterator within the vector.
    int32_t n = std::clamp<int32_t>(int32_t(r->count) - first, 0, count);
    std::copy_n(in, n, r->colours.begin() + std::min<int32_t>(first, r->count));
    return first + count;
}

// Bounded in the same way; elements of out that have no colour behind them are left untouched.
int32_t getReservationColours(PaletteReservation r, uint8_t first, int32_t count, ScreenRgb* out) {
    if (!r || !out || count < 0) return 0;
    int32_t n = std::clamp<int32_t>(int32_t(r->count) - first, 0, count);
    std::copy_n(r->colours.begin() + std::min<int32_t>(first, r->count), n, out);
    return first + count;
}

// Pushes colours changed by setReservationColours into the entries already held. AnimatePalette
// shows them at once, without the window being redrawn.
void refreshPaletteReservation(PaletteReservation r) {
    PaletteState& s = pal();
    if (!isActive(r)) return;
    for (uint16_t i = 0; i < r->count; ++i)
        if (r->slots[i] != kNoPaletteSlot) s.working[r->slots[i]] = reservedEntry(r->colours[i]);
    AnimatePalette(displayPalette(), 0, kDisplayPaletteEntries, s.working.data());
}

int16_t reservationSlot(PaletteReservation r, uint16_t index) {
    return r && index < r->count ? r->slots[index] : kNoPaletteSlot;
}

// A reference, so the slot itself can be passed to holdCurrentReservation and
// dropCurrentReservation.
PaletteReservation& currentReservation1() { return currentSlot(0); }
PaletteReservation& currentReservation2() { return currentSlot(1); }
PaletteReservation& currentReservation3() { return currentSlot(2); }
bool currentReservation1Activated() { return isActive(currentSlot(0)); }
bool currentReservation2Activated() { return isActive(currentSlot(1)); }
bool currentReservation3Activated() { return isActive(currentSlot(2)); }

// The slot is overwritten even when the result is null, and what it named before is not disposed
// of. The caller keeps the returned pointer to hand to dropCurrentReservation. Fewer entries than
// asked for may have been gained.
PaletteReservation holdCurrentReservation(PaletteReservation& slot, uint16_t count) {
    PaletteReservation r = newPaletteReservation(count);
    if (r) activatePaletteReservation(r);
    slot = r;
    return r;
}

void dropCurrentReservation(PaletteReservation& slot, PaletteReservation& held) {
    if (!held) return;
    // Cleared only while it still names this reservation, so that one set by a later holder
    // survives.
    if (slot == held) slot = nullptr;
    releasePaletteReservation(held);
    disposePaletteReservation(held);
    held = nullptr;
}

// ---- Display state ---------------------------------------------------------------

uint32_t refreshDisplayState() {
    DisplayState& d = disp();
    int16_t depth = DisplayPixelDepth();
    uint32_t seed = DisplayColourTableSeed();
    // The preference and device type are consulted on a change of depth or seed alone; a new
    // preference by itself waits for the next such change.
    if (depth != d.depth || seed != d.seed) {
        // Runs before the new depth and seed are stored, so the hook still reads the old values.
        // It must not call refreshDisplayState, which would see the same change again and recurse.
        if (d.pictureRefresh) d.pictureRefresh(kPictureRefreshDisplayChange);
        d.depth = depth;
        d.seed = seed;
        uint32_t preferred = 0;
        // One bit is never colour and more than 8 always is. Between them the preference decides
        // if it can be read; otherwise only depth 8 on a device whose type is not 2 counts.
        if (depth == 1)
            d.colour = false;
        else if (depth > 8)
            d.colour = true;
        else if (d.preference && d.preference(kDisplayPreference, &preferred))
            d.colour = preferred != 0;
        else
            d.colour = depth == 8 && DisplayDeviceType() != 2;
        d.displayMode = d.colour ? 0 : 1;
    }
    // A depth of 4 therefore answers true for withColours even when the display was judged not to
    // be colour above.
    d.monochrome = depth == 1;
    d.withColours = depth >= 4;
    return seed;
}

// The readers here return what the last refresh stored; before the first one the depth is 0.
uint32_t displayColourTableSeed() { return disp().seed; }
int16_t displayPixelDepth() { return disp().depth; }
bool colourDisplay() { return disp().colour; }
bool monochromeDisplay() { return disp().monochrome; }
bool displayWithColours() { return disp().withColours; }
int16_t drawingDestination() { return disp().destination; }
void setDrawingDestination(int16_t destination) { disp().destination = destination; }
int16_t drawingDisplayMode() { return disp().displayMode; }

void setPictureRefreshHook(std::function<void(uint32_t)> hook) { disp().pictureRefresh = std::move(hook); }
void setDisplayPreferenceReader(std::function<bool(int16_t, uint32_t*)> reader) {
    disp().preference = std::move(reader);
}

// ---- Marks and shade patterns ----------------------------------------------------

ScreenRgb& currentMarkColour() { return disp().markColour; }

void setStandardPen(int16_t which) {
    // PostScript output leaves pen and fill as they are.
    if (drawingDestination() == kDrawingToPostScript) return;
    switch (which) {
    case kMarkPen:
        PenSetMode(kMarkPenMode);
        PenSetPattern(&kFirstMarkPattern);
        break;
    case kMarkFill:
        PortSetFillMode(kMarkFillMode);
        PortSetFillPattern(&kSecondMarkPattern);
        break;
    case kMarkColourPen: {
        PenSetMode(kMarkPenMode);
        PenSetPattern(&kPatternBlack);
        // The mark colour is read at this moment, so it has to be set before the call; changing it
        // later does not affect the pen.
        const ScreenRgb& c = currentMarkColour();
        PortSetForeColor(ColorRefOf(uint8_t(c.red >> 8), uint8_t(c.green >> 8), uint8_t(c.blue >> 8)));
        break;
    }
    default: break;
    }
}

// The same shade can land on different indexes: 0xF000 gives 5 on screen and 7 off screen. Black
// needs the full 0x10000 in both.
int16_t shadePatternIndex(Fixed shade, int16_t destination) {
    if (destination == kDrawingOffScreen) return stepIndex(kOffScreenShadeSteps, shade, 0);
    return stepIndex(kScreenShadeSteps, shade, 1);
}

void setShadePattern(bool fill, Fixed shade) {
    int16_t destination = drawingDestination();
    int16_t i = shadePatternIndex(shade, destination);
    Pattern pattern;
    if (destination != kDrawingOffScreen) {
        pattern = kStandardShades[i];
    } else if (i == 0) {
        pattern = kPatternWhite;
    } else if (i == kOffScreenBlackIndex) {
        pattern = kPatternBlack;
    } else {
        Handle h = ResourceGet(kShadePatternResourceType, int16_t(kShadePatternResourceBase + i));
        // Checked before the copy, since a shorter resource would be read past its end.
        if (!h || HandleSize(h) < int32_t(sizeof(Pattern))) return;  // the pattern stays as it was
        std::memcpy(pattern.rows, *h, sizeof pattern.rows);
    }
    if (fill)
        PortSetFillPattern(&pattern);
    else
        PenSetPattern(&pattern);
}

// ---- The floating swatch ---------------------------------------------------------

bool FloatingSwatch::setUp(ScreenRgb colour, int16_t size) {
    // Lets a swatch be set up again: the old one is taken off the screen and its bitmaps freed
    // first.
    dispose();
    // The complement is minus the value less one: 5 becomes -6, which move adds to the point. It
    // happens ahead of the size check, so each call flips the offset, a failed one too.
    offset.h = int16_t(~offset.h);
    offset.v = int16_t(~offset.v);
    size_ = size;
    shown_ = false;
    if (size <= 0) return false;
    // Serves just as the model for the compatible context and bitmaps, and is deleted once they
    // exist.
    HDC screen = DeviceContextForRaster(DisplayRaster(), 0);
    memory_ = CreateCompatibleDC(screen);
    under_ = CreateCompatibleBitmap(screen, size, size);
    swatch_ = CreateCompatibleBitmap(screen, size, size);
    DeleteDC(screen);
    // One failure drops all three, so a non-null memory_ means that both bitmaps exist too, which
    // move relies on.
    if (!memory_ || !under_ || !swatch_) {
        dispose();
        return false;
    }
    // The matching RestoreDC takes the swatch bitmap out of the context again, leaving it free for
    // move to select.
    SaveDC(memory_);
    if (displayUsesPalette()) {
        SelectPalette(memory_, displayPalette(), false);
        RealizePalette(memory_);
    }
    SelectObject(memory_, GetStockObject(kBlackPen));
    SelectObject(memory_, swatch_);
    ColorRef fillColour = ColorRefOf(uint8_t(colour.red >> 8), uint8_t(colour.green >> 8), uint8_t(colour.blue >> 8));
    // On a colour display the fill is matched against the palette selected above.
    if (colourDisplay()) fillColour |= kPaletteRelativeColour;
    HBRUSH brush = CreateSolidBrush(fillColour);
    SysRect all{0, 0, size, size};
    FillRect(memory_, &all, brush);
    RestoreDC(memory_, -1);
    DeleteObject(brush);
    return true;
}

void FloatingSwatch::move(bool show, IntPoint point) {
    IntPoint to{int16_t(point.v + offset.v), int16_t(point.h + offset.h)};
    // Nothing to do without a successful setUp, or when neither the place nor the visibility
    // changes.
    if (!memory_ || (to.v == position_.v && to.h == position_.h && show == shown_)) return;
    HDC screen = DeviceContextForRaster(DisplayRaster(), 0);
    if (displayUsesPalette()) {
        SelectPalette(screen, displayPalette(), false);
        RealizePalette(screen);
    }
    HGDIOBJ old = SelectObject(memory_, under_);
    // The old background goes back before the new one is saved. In the other order, a short move
    // would save part of the swatch itself and leave it behind as a trail.
    if (shown_) BitBlt(screen, position_.h, position_.v, size_, size_, memory_, 0, 0, kSrcCopy);
    if (show) {
        // Saves what lies under the new place into the bitmap still selected, then switches to the
        // swatch and draws it.
        BitBlt(memory_, 0, 0, size_, size_, screen, to.h, to.v, kSrcCopy);
        SelectObject(memory_, swatch_);
        BitBlt(screen, to.h, to.v, size_, size_, memory_, 0, 0, kSrcCopy);
    }
    SelectObject(memory_, old);
    SelectPalette(screen, 0, false);
    DeleteDC(screen);
    shown_ = show;
    position_ = to;
}

int16_t FloatingSwatch::dispose() {
    // Subtracting the offset makes move arrive at the present position again: at 94 with offset -6
    // it passes 100, which leads back to 94. Hiding comes first because it needs the bitmaps
    // deleted below.
    if (shown_) move(false, {int16_t(position_.v - offset.v), int16_t(position_.h - offset.h)});
    shown_ = false;
    if (memory_) DeleteDC(memory_);
    if (under_) DeleteObject(under_);
    if (swatch_) DeleteObject(swatch_);
    // Zeroed handles make a second call harmless, which matters because setUp and the owners both
    // call this.
    memory_ = 0;
    under_ = swatch_ = 0;
    position_ = {};
    return 0;
}

// ---- Dialog item data and handle pairs -------------------------------------------

namespace {

#pragma pack(push, 1)
// Packed so that the colour starts at byte 2, directly after the word.
struct ColourItemData {
    uint16_t word;
    ScreenRgb colour;
};
#pragma pack(pop)
static_assert(sizeof(ColourItemData) == 8);

template <class T>
bool readItemData(Handle h, T* out) {
    // A null or short handle leaves out alone, so callers zero their value first and get zeros for
    // missing data. Extra bytes are ignored.
    if (!h || HandleSize(h) < int32_t(sizeof(T))) return false;
    std::memcpy(out, *h, sizeof(T));
    return true;
}

}  // namespace

// Answers 1 in every case; missing or short data shows up as 24 zero bytes.
int32_t dialogItemSixValues(Handle itemData, void* out24) {
    std::array<uint8_t, kDialogItemSixValuesBytes> values{};
    if (out24) {
        readItemData(itemData, &values);
        std::memcpy(out24, values.data(), values.size());
    }
    return 1;
}

int32_t dialogItemFirstValue(Handle itemData) {
    int32_t value = 0;
    readItemData(itemData, &value);
    return value;
}

// Missing data gives black, and the answer is true even with a null out.
bool dialogItemColour(Handle itemData, ScreenRgb* out) {
    ColourItemData data{};
    if (out) {
        readItemData(itemData, &data);
        *out = data.colour;
    }
    return true;
}

// Locks nest: the first call locks the handle and its partner, later ones merely raise the count.
// Two locks answer 1 and 2, and two unlocks then answer 1 and 0. -1 means the handle is null or
// too small.
int16_t lockHandlePair(Handle h) {
    HandlePairHead head{};
    if (!readItemData(h, &head)) return -1;
    auto* record = HandleAs<HandlePairHead>(h);
    if (++record->count == 1) {
        HandleLock(h);
        if (record->second) HandleLock(record->second);
    }
    return record->count;
}

int16_t unlockHandlePair(Handle h) {
    HandlePairHead head{};
    // A count of zero is refused, so an unlock without a lock cannot push the count below zero.
    if (!readItemData(h, &head) || head.count == 0) return -1;
    auto* record = HandleAs<HandlePairHead>(h);
    if (--record->count == 0) {
        HandleUnlock(h);
        if (record->second) HandleUnlock(record->second);
    }
    return record->count;
}

void resetDisplayPalette() {
    PaletteState& s = pal();
    // Has to precede the deletion, as it writes the saved entries into the palette.
    endPaletteReservations();
    if (s.palette) DeleteObject(s.palette);
    // The notify window, both hooks and the mark colour are forgotten as well and must be set
    // again. The current reservations are dropped from their slots without being disposed of.
    s = PaletteState{};
    disp() = DisplayState{};
}
