// Display palette reservations, the display state, marks and shade patterns, the
// floating swatch, and the dialog item and handle pair accessors.
#include "colour/display_palette.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <vector>

#include "colour/tests/colour_test_support.h"
#include "toolbox/device_context.h"
#include "toolbox/display.h"
#include "toolbox/drawing_port.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/raster.h"
#include "toolbox/resources.h"
#include "toolbox/tests/memory_canvas.h"
#include "toolbox/window_services.h"

namespace {

// Window services of one window that count the palette-changed news it is told; the
// services before are put back at the end.
class PaletteListener final : public WindowServices {
public:
    // A made-up window number; exists() accepts it and no other.
    static constexpr HWND kWindow = 0x5A11;
    // Installs itself on construction, so listening lasts as long as the object's scope. The
    // previous services are borrowed and not deleted.
    PaletteListener() : previous_(windowServices()) { setWindowServices(this); }
    ~PaletteListener() override { setWindowServices(previous_); }
    bool exists(HWND window) const override { return window == kWindow; }
    HDC deviceContext(HWND) override { return 0; }
    bool clientRect(HWND, SysRect* out) const override {
        if (out) *out = {};
        return false;
    }
    void invalidateRegion(HWND, HRGN) override {}
    void validateRegion(HWND, HRGN) override {}
    bool characterWaiting() const override { return false; }
    // News for another window adds 100, so it cannot be mistaken for the small counts the tests
    // expect.
    void paletteChanged(HWND window) override { told += window == kWindow ? 1 : 100; }
    int told = 0;

private:
    WindowServices* previous_;
};

// The palette and the display are global state, so they are reset after each test, before the base
// fixture is torn down.
class DisplayPaletteTest : public ColourTest {
protected:
    void SetUp() override {
        ColourTest::SetUp();
    }
    void TearDown() override {
        resetDisplayPalette();
        DisplayReset();
        ColourTest::TearDown();
    }
};

// A snapshot of the whole palette, for comparing it before and after a change.
std::array<PaletteEntry, kDisplayPaletteEntries> paletteNow() {
    std::array<PaletteEntry, kDisplayPaletteEntries> e{};
    GetPaletteEntries(displayPalette(), 0, kDisplayPaletteEntries, e.data());
    return e;
}

bool sameEntries(const std::array<PaletteEntry, kDisplayPaletteEntries>& a,
                 const std::array<PaletteEntry, kDisplayPaletteEntries>& b) {
    // Compares the raw bytes, so a flag left on an entry counts as a difference as well as a
    // colour.
    return std::memcmp(a.data(), b.data(), sizeof a) == 0;
}

// The entries a reservation holds, without the places that have none. As a set it also exposes
// duplicates: 200 filled places must give 200 members.
std::set<int16_t> slotsOf(PaletteReservation r) {
    std::set<int16_t> s;
    for (uint16_t i = 0; i < r->count; ++i)
        if (reservationSlot(r, i) != kNoPaletteSlot) s.insert(reservationSlot(r, i));
    return s;
}

}  // namespace

TEST_F(DisplayPaletteTest, ReservationsAreMadeOnlyInsideTheBracketAndForOneTo256Entries) {
    EXPECT_EQ(newPaletteReservation(4), nullptr) << "outside the bracket";
    // Ending a bracket that was not begun is refused, and so is ending it twice, as the last line
    // of the test shows.
    EXPECT_FALSE(endPaletteReservations());
    beginPaletteReservations();
    EXPECT_EQ(newPaletteReservation(0), nullptr);
    EXPECT_EQ(newPaletteReservation(257), nullptr);
    PaletteReservation all = newPaletteReservation(256);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->count, 256);
    EXPECT_EQ(all->activated, 0);
    // Six bytes for each entry.
    EXPECT_EQ(all->second.size(), 256u * 6);
    for (uint16_t i = 0; i < 256; ++i) {
        EXPECT_EQ(reservationSlot(all, i), kNoPaletteSlot);
        EXPECT_EQ(all->colours[i], ScreenRgb{});
    }
    EXPECT_EQ(activatePaletteReservation(nullptr), 0);
    // A reservation that holds no palette entries has nothing to give back, so the count is 0.
    EXPECT_EQ(releasePaletteReservation(all), 0) << "not activated";
    disposePaletteReservation(all);
    EXPECT_TRUE(endPaletteReservations());
    EXPECT_FALSE(endPaletteReservations());
}

// The palette has 256 entries. a takes 200 and b gets the 56 left; once a is released, b fills its
// missing 144 and leaves 56 for a.
TEST_F(DisplayPaletteTest, TwoLargeReservationsShareThePaletteAndReleasedEntriesAreHandedOutAgain) {
    PaletteListener listener;
    setPaletteNotifyWindow(PaletteListener::kWindow);
    // Taken before anything is reserved, to compare with at the end.
    auto before = paletteNow();

    beginPaletteReservations();
    PaletteReservation a = newPaletteReservation(200), b = newPaletteReservation(200);
    ASSERT_TRUE(a && b);
    std::vector<ScreenRgb> colours(200);
    // The low byte 0x7F differs from the index in the high byte for the entry looked at below, so
    // a palette filled from the wrong byte would show.
    for (int i = 0; i < 200; ++i) colours[i] = {uint16_t(i << 8 | 0x7F), 0x1234, 0xFFFF};
    EXPECT_EQ(setReservationColours(a, 0, 200, colours.data()), 200);
    EXPECT_EQ(setReservationColours(b, 0, 200, colours.data()), 200);

    EXPECT_EQ(activatePaletteReservation(a), 200);
    EXPECT_TRUE(a->activated);
    EXPECT_EQ(listener.told, 1);
    EXPECT_EQ(activatePaletteReservation(b), 56) << "only the entries still free";
    // Places are filled from the front: 0 to 55 have entries and 56 is the first without one.
    EXPECT_EQ(reservationSlot(b, 56), kNoPaletteSlot);
    std::set<int16_t> sa = slotsOf(a), sb = slotsOf(b);
    EXPECT_EQ(sa.size(), 200u);
    EXPECT_EQ(sb.size(), 56u);
    for (int16_t s : sb) EXPECT_EQ(sa.count(s), 0u) << "entry " << s << " handed out twice";

    // The palette holds the high bytes of the colours, marked for animation.
    auto now = paletteNow();
    int16_t slot = reservationSlot(a, 37);
    // A palette entry has 8 bits per component: 37 << 8 | 0x7F gives 37, and 0x1234 gives 0x12.
    EXPECT_EQ(now[slot].red, 37);
    EXPECT_EQ(now[slot].green, 0x12);
    EXPECT_EQ(now[slot].blue, 0xFF);
    EXPECT_EQ(now[slot].flags, kPaletteReserved);

    EXPECT_EQ(releasePaletteReservation(a), 200);
    EXPECT_FALSE(a->activated);
    EXPECT_EQ(reservationSlot(a, 0), kNoPaletteSlot);
    // Activating a reservation that is already active adds entries for the places still empty and
    // returns just the number added.
    EXPECT_EQ(activatePaletteReservation(b), 144) << "b's remaining colours take a's entries";
    EXPECT_EQ(slotsOf(b).size(), 200u);
    EXPECT_EQ(activatePaletteReservation(a), 56);
    EXPECT_NE(slotsOf(a), sa) << "activated again, a holds other entries";
    // The four activations each told the window once; the release did not.
    EXPECT_EQ(listener.told, 4);

    // Both are still active here; disposing of them also gives back the entries they hold.
    disposePaletteReservation(a);
    disposePaletteReservation(b);
    EXPECT_TRUE(endPaletteReservations());
    EXPECT_TRUE(sameEntries(paletteNow(), before)) << "the palette is put back exactly";
}

TEST_F(DisplayPaletteTest, ColoursAreCopiedWithinTheReservationAndRefreshedIntoThePalette) {
    beginPaletteReservations();
    PaletteReservation r = newPaletteReservation(3);
    ScreenRgb in[4] = {{0x1100, 0x2200, 0x3300}, {0x4400, 0x5500, 0x6600}, {1, 2, 3}, {7, 8, 9}};
    // Three entries starting from index 1 have room for two colours. The other two are dropped,
    // yet the result is 1 + 4 and not the number stored.
    EXPECT_EQ(setReservationColours(r, 1, 4, in), 5) << "first + count";
    ScreenRgb out[3] = {};
    EXPECT_EQ(getReservationColours(r, 0, 3, out), 3);
    EXPECT_EQ(out[0], ScreenRgb{});
    EXPECT_EQ(out[1], in[0]);
    EXPECT_EQ(out[2], in[1]) << "colours past the end are left out";
    EXPECT_EQ(setReservationColours(nullptr, 0, 1, in), 0);
    // The result is 200 + 5 even though no part of the range lies in the reservation, so it cannot
    // be used as a count of colours copied.
    EXPECT_EQ(getReservationColours(r, 200, 5, out), 205);

    ASSERT_EQ(activatePaletteReservation(r), 3);
    ScreenRgb changed{0xAB00, 0xCD00, 0xEF00};
    // Changes the reservation's own copy; the palette keeps the old colour until the refresh.
    setReservationColours(r, 2, 1, &changed);
    EXPECT_NE(paletteNow()[reservationSlot(r, 2)].red, 0xAB) << "not before the refresh";
    refreshPaletteReservation(r);
    PaletteEntry e = paletteNow()[reservationSlot(r, 2)];
    EXPECT_EQ(e.red, 0xAB);
    EXPECT_EQ(e.green, 0xCD);
    EXPECT_EQ(e.blue, 0xEF);
    disposePaletteReservation(r);
    endPaletteReservations();
}

TEST_F(DisplayPaletteTest, RefreshRecoloursReservedEntriesOnAPaletteScreenAtOnce) {
    // At 8 bits a pixel holds a palette entry number and not a colour, which is what lets a
    // refresh recolour it without drawing.
    ASSERT_TRUE(DisplaySetPixelDepth(8));
    beginPaletteReservations();
    PaletteReservation r = newPaletteReservation(1);
    ScreenRgb teal{0x1000, 0x8000, 0x8000};
    setReservationColours(r, 0, 1, &teal);
    ASSERT_EQ(activatePaletteReservation(r), 1);
    HDC screen = DeviceContextForRaster(DisplayRaster(), 0);
    // The palette must be selected and realized on the screen before its entry numbers stand for
    // these colours in the raster.
    SelectPalette(screen, displayPalette(), false);
    RealizePalette(screen);  // as the main window does on the palette-changed message
    int16_t slot = reservationSlot(r, 0);
    // Writes the entry number itself, so the colour read back depends on the palette alone.
    DisplayRaster()->setRaw(7, 9, uint32_t(slot));
    EXPECT_EQ(GetPixel(screen, 7, 9), ColorRefOf(0x10, 0x80, 0x80));

    ScreenRgb orange{0xF000, 0x8000, 0x1000};
    setReservationColours(r, 0, 1, &orange);
    refreshPaletteReservation(r);
    EXPECT_EQ(DisplayRaster()->raw(7, 9), uint32_t(slot)) << "the pixel keeps its entry";
    EXPECT_EQ(GetPixel(screen, 7, 9), ColorRefOf(0xF0, 0x80, 0x10)) << "and shows the new colour";

    releasePaletteReservation(r);
    // A released reservation holds no entries, so the refresh must not touch colours that may now
    // belong to another one.
    refreshPaletteReservation(r);  // released: nothing to show
    EXPECT_EQ(GetPixel(screen, 7, 9), ColorRefOf(0xF0, 0x80, 0x10));
    // The palette is taken out of the context before the context is deleted.
    SelectPalette(screen, 0, false);
    DeleteDC(screen);
    disposePaletteReservation(r);
    endPaletteReservations();
}

TEST_F(DisplayPaletteTest, CurrentReservationsTellWhetherTheyAreActivated) {
    beginPaletteReservations();
    PaletteReservation r = newPaletteReservation(2);
    // The accessor returns a reference, so the current reservation is set by assigning to the
    // call.
    currentReservation2() = r;
    EXPECT_EQ(currentReservation2(), r);
    EXPECT_EQ(currentReservation1(), nullptr);
    EXPECT_FALSE(currentReservation2Activated());
    // Activation shows through the current reservation, while the other two, with no reservation
    // set, answer false and do not fail.
    activatePaletteReservation(r);
    EXPECT_TRUE(currentReservation2Activated());
    EXPECT_FALSE(currentReservation1Activated());
    EXPECT_FALSE(currentReservation3Activated());
    disposePaletteReservation(r);
    // Disposing also clears the current reservation, which would otherwise point to a deleted one.
    EXPECT_EQ(currentReservation2(), nullptr) << "a disposed reservation is no longer current";
    endPaletteReservations();
}

TEST_F(DisplayPaletteTest, DisplayStateFollowsDepthDeviceAndPreference) {
    // Depth decides first: 1 bit is never colour and more than 8 bits always is. Between them a
    // readable preference decides, and without one it takes 8 bits on a device other than type 2.
    struct Case {
        int16_t depth, deviceType;
        int preference;  // -1: cannot be read
        bool colour, monochrome, withColours;
        const char* why;
    };
    const Case cases[] = {
        {1, 0, 1, false, true, false, "one bit is never colour"},
        {32, 2, 0, true, false, true, "above 8 bits always colour"},
        {8, 0, -1, true, false, true, "8 bits without a preference: colour"},
        {8, 2, -1, false, false, true, "8 bits on a device of type 2: grey"},
        {4, 0, -1, false, false, true, "4 bits without a preference: grey"},
        {4, 0, 5, true, false, true, "the preference set"},
        {8, 0, 0, false, false, true, "the preference clear"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Forgets the last state seen, so that the first refresh of each case counts as a change
        // and calls the hook once.
        resetDisplayPalette();
        int refreshes = 0;
        uint32_t refreshFlags = 0;
        setPictureRefreshHook([&](uint32_t flags) {
            ++refreshes;
            refreshFlags = flags;
        });
        setDisplayPreferenceReader([&](int16_t number, uint32_t* value) {
            EXPECT_EQ(number, 147);
            // Returning false means that the preference cannot be read, which is different from
            // reading 0.
            if (c.preference < 0) return false;
            *value = uint32_t(c.preference);
            return true;
        });
        ASSERT_TRUE(DisplaySetPixelDepth(c.depth));
        DisplaySetDeviceType(c.deviceType);
        EXPECT_EQ(refreshDisplayState(), DisplayColourTableSeed());
        EXPECT_EQ(displayPixelDepth(), c.depth);
        EXPECT_EQ(displayColourTableSeed(), DisplayColourTableSeed());
        EXPECT_EQ(colourDisplay(), c.colour);
        // The drawing mode is the reverse of the colour answer: 0 for colour, 1 otherwise.
        EXPECT_EQ(drawingDisplayMode(), c.colour ? 0 : 1);
        EXPECT_EQ(monochromeDisplay(), c.monochrome);
        EXPECT_EQ(displayWithColours(), c.withColours);
        EXPECT_EQ(refreshes, 1);
        EXPECT_EQ(refreshFlags, kPictureRefreshDisplayChange);
        refreshDisplayState();
        EXPECT_EQ(refreshes, 1) << "nothing changed, nothing redrawn";
    }
}

// The state is compared by colour table seed as well as by depth. Realizing the palette changes
// the seed while the depth stays at 8, and that alone must cause a second redraw.
TEST_F(DisplayPaletteTest, ANewColourTableIsNoticedAtTheSameDepth) {
    ASSERT_TRUE(DisplaySetPixelDepth(8));
    int refreshes = 0;
    setPictureRefreshHook([&](uint32_t) { ++refreshes; });
    uint32_t seed = refreshDisplayState();
    HDC screen = DeviceContextForRaster(DisplayRaster(), 0);
    SelectPalette(screen, displayPalette(), false);
    RealizePalette(screen);
    SelectPalette(screen, 0, false);
    DeleteDC(screen);
    EXPECT_NE(refreshDisplayState(), seed);
    EXPECT_EQ(refreshes, 2);
}

TEST_F(DisplayPaletteTest, ShadePatternsFollowTheThresholdsOfTheDestination) {
    MemoryCanvas canvas(16, 16);
    DrawingPort* port = PortNew(canvas.dc);
    PortSetCurrent(port);
    // Counts the set bits of a pattern, which is how dark it is.
    auto ones = [](const Pattern& p) {
        int n = 0;
        for (uint8_t row : p.rows) n += __builtin_popcount(row);
        return n;
    };
    struct Case {
        int16_t destination;
        Fixed shade;
        int16_t index;
        const char* why;
    };
    // Off screen there are nine steps, 0 to 8, and on screen seven, 0 to 6, so one shade can give
    // different indexes. Shades are 16.16 fixed point: 0.04 is 2621.44, which puts 0xA3C, 2620,
    // just below the first step.
    const Case cases[] = {
        {kDrawingOffScreen, 0x8000, 3, "0.5 off screen"},
        {kDrawingOffScreen, 0x10000, 8, "full off screen"},
        {kDrawingOffScreen, 0, 0, "none off screen"},
        {kDrawingOffScreen, 0xA3C, 0, "just under 0.04"},
        {kDrawingOffScreen, 0xEB85, 7, "0.92 exactly"},
        {kDrawingToScreen, 0xCCC, 0, "0.05 on screen"},
        {kDrawingToScreen, 0x1999, 1, "0.1 on screen"},
        {kDrawingToScreen, 0x10000, 6, "full on screen"},
        {-1, 0x7000, 3, "another rendering uses the screen steps"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(shadePatternIndex(c.shade, c.destination), c.index);
    }

    setDrawingDestination(kDrawingOffScreen);
    // false sets the pen's pattern and true the fill pattern. 0x8000 has index 3 off screen, and
    // its pattern must equal the first 8 bytes of resource 123.
    setShadePattern(false, 0x8000);
    Handle resource = ResourceGet(kShadePatternResourceType, 123);
    ASSERT_TRUE(resource) << "the off-screen patterns ship with the program";
    EXPECT_EQ(std::memcmp(port->pen.pattern.rows, *resource, 8), 0);
    setShadePattern(true, 0x10000);
    EXPECT_EQ(port->fillPattern, kPatternBlack);
    setShadePattern(true, 0);
    EXPECT_EQ(port->fillPattern, kPatternWhite);
    // Darker shades take darker patterns.
    int last = -1;
    // One shade for each of the steps 1 to 8 off screen. Starting last at -1 lets the first
    // pattern pass whatever its bit count.
    for (Fixed shade : {0xA3D, 0x3851, 0x6666, 0x8F5C, 0xB333, 0xD1EB, 0xEB85, 0x10000}) {
        setShadePattern(false, shade);
        EXPECT_GT(ones(port->pen.pattern), last) << "shade " << shade;
        last = ones(port->pen.pattern);
    }

    setDrawingDestination(kDrawingToScreen);
    last = -1;
    // One shade for each of the seven steps on screen, from white to black.
    for (Fixed shade : {0, 0x1999, 0x3333, 0x6666, 0x9999, 0xCCCC, 0x10000}) {
        setShadePattern(true, shade);
        EXPECT_GT(ones(port->fillPattern), last) << "shade " << shade;
        last = ones(port->fillPattern);
    }
    EXPECT_EQ(port->fillPattern, kPatternBlack);
    setShadePattern(false, 0);
    EXPECT_EQ(port->pen.pattern, kPatternWhite);
    // The port is taken out of use before it is disposed of, so that no deleted port stays
    // current.
    PortSetCurrent(nullptr);
    PortDispose(port);
}

TEST_F(DisplayPaletteTest, StandardPensSetModePatternAndMarkColourExceptForPostScript) {
    MemoryCanvas canvas(16, 16);
    DrawingPort* port = PortNew(canvas.dc);
    PortSetCurrent(port);
    // The low bytes are filled with other values to show that they are dropped: the pen colour is
    // made of the high bytes 0x12, 0x34 and 0x56.
    currentMarkColour() = {0x12FF, 0x3400, 0x56AA};

    setDrawingDestination(kDrawingToPostScript);
    // With PostScript as destination the three calls change nothing, so the modes are still those
    // of a new port.
    for (int16_t which : {kMarkPen, kMarkFill, kMarkColourPen}) setStandardPen(which);
    EXPECT_EQ(port->pen.mode, kModePatCopy) << "nothing while PostScript is written";
    EXPECT_EQ(port->fillMode, kModePatCopy);

    setDrawingDestination(kDrawingToScreen);
    setStandardPen(kMarkPen);
    EXPECT_EQ(port->pen.mode, kMarkPenMode);
    Pattern first = port->pen.pattern;
    EXPECT_NE(first, kPatternBlack);
    setStandardPen(kMarkFill);
    EXPECT_EQ(port->fillMode, kMarkFillMode);
    EXPECT_NE(port->fillPattern, kPatternBlack);
    setStandardPen(kMarkColourPen);
    // The colour pen draws solid in the mark colour, unlike the mark pen before it, whose pattern
    // is not black.
    EXPECT_EQ(port->pen.pattern, kPatternBlack);
    EXPECT_EQ(PortGetForeColor(), ColorRefOf(0x12, 0x34, 0x56));
    PortSetCurrent(nullptr);
    PortDispose(port);
}

namespace {

// Paints the screen with a pattern of colours no swatch uses.
void paintBackground(HDC screen) {
    // Diagonal stripes, white on every third one and black between. Neighbouring pixels differ, so
    // a background put back at a shifted place would be noticed. The 60 by 60 area contains each
    // swatch position used below.
    for (int32_t y = 0; y < 60; ++y)
        for (int32_t x = 0; x < 60; ++x) SetPixel(screen, x, y, (x + y) % 3 ? ColorRefOf(0, 0, 0) : ColorRefOf(255, 255, 255));
}

}  // namespace

TEST_F(DisplayPaletteTest, FloatingSwatchCoversTheScreenAndPutsBackWhatLayBeneath) {
    // Run once with direct colours and once with a palette, where the swatch's red has to come
    // through palette entries.
    for (int16_t depth : {int16_t(32), int16_t(8)}) {
        SCOPED_TRACE(depth);
        DisplayReset();
        ASSERT_TRUE(DisplaySetPixelDepth(depth));
        resetDisplayPalette();
        refreshDisplayState();
        HDC screen = DeviceContextForRaster(DisplayRaster(), 0);
        // On the 8-bit screen the palette has to be realized before the background is painted, or
        // its pixels would not map to the palette's colours.
        if (depth == 8) {
            SelectPalette(screen, displayPalette(), false);
            RealizePalette(screen);
        }
        paintBackground(screen);
        // A copy of the pixels to compare with after the swatch has moved, been hidden and been
        // disposed of.
        Raster original = *DisplayRaster();

        FloatingSwatch swatch;
        // The corner is the point less the offset less 1: 20 - 4 - 1 = 15. With a size of 10 the
        // swatch covers 15 to 24 in both directions.
        swatch.offset = {4, 4};  // the corner lies 5 pixels up and left of the point
        ASSERT_TRUE(swatch.setUp({0xFF00, 0, 0}, 10));
        EXPECT_FALSE(swatch.shown());
        swatch.move(true, {20, 20});
        EXPECT_TRUE(swatch.shown());
        EXPECT_EQ(swatch.position().h, 15);
        EXPECT_EQ(swatch.position().v, 15);
        for (auto [x, y] : {std::pair{15, 15}, {24, 24}, {17, 20}})
            EXPECT_EQ(GetPixel(screen, x, y), ColorRefOf(255, 0, 0)) << x << "," << y;
        EXPECT_EQ(DisplayRaster()->raw(14, 15), original.raw(14, 15)) << "left of the swatch";
        Raster covered = *DisplayRaster();

        swatch.move(true, {20, 20});
        EXPECT_TRUE(DisplayRaster()->samePixels(covered)) << "the same place changes nothing";

        // The corner moves to h 18, v 21, so the swatch covers 18 to 27 across and 21 to 30 down.
        // Where the two places overlap, the saved background must be the original one and not the
        // old swatch's red.
        swatch.move(true, {26, 23});  // v 26, h 23: overlaps the old place
        EXPECT_EQ(GetPixel(screen, 27, 30), ColorRefOf(255, 0, 0));
        EXPECT_EQ(GetPixel(screen, 18, 21), ColorRefOf(255, 0, 0));
        EXPECT_EQ(DisplayRaster()->raw(15, 15), original.raw(15, 15)) << "the old place is put back";
        swatch.move(false, {26, 23});
        EXPECT_TRUE(DisplayRaster()->samePixels(original)) << "hidden, the screen is as before";

        // Shown again on purpose, so that dispose has something to hide; it also sets the position
        // back to 0.
        swatch.move(true, {40, 40});
        EXPECT_EQ(swatch.dispose(), 0);
        EXPECT_TRUE(DisplayRaster()->samePixels(original)) << "disposing hides it";
        EXPECT_EQ(swatch.position().h, 0);
        SelectPalette(screen, 0, false);
        DeleteDC(screen);
    }
}

TEST_F(DisplayPaletteTest, DialogItemDataIsReadWithinItsBlock) {
    Handle six = HandleNewClear(26);
    // Each byte holds its index plus 1. Six 4-byte values make 24 bytes, so the last one copied is
    // 24 and the two bytes after it stay out.
    for (int i = 0; i < 26; ++i) (*six)[i] = char(i + 1);
    std::array<uint8_t, 24> values{};
    EXPECT_EQ(dialogItemSixValues(six, values.data()), 1);
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(values[23], 24);
    EXPECT_EQ(dialogItemSixValues(six, nullptr), 1);
    int32_t first;
    std::memcpy(&first, *six, 4);
    EXPECT_EQ(dialogItemFirstValue(six), first);

    Handle colour = HandleNewClear(8);
    // The first word, 9, is not part of the colour; red, green and blue are words 1 to 3.
    uint16_t words[4] = {9, 0x1111, 0x2222, 0x3333};
    std::memcpy(*colour, words, 8);
    ScreenRgb rgb{};
    EXPECT_TRUE(dialogItemColour(colour, &rgb));
    EXPECT_EQ(rgb, (ScreenRgb{0x1111, 0x2222, 0x3333}));
    EXPECT_TRUE(dialogItemColour(colour, nullptr));

    // The 8-byte block is too short for six values. The call still returns 1 but clears the
    // output: values[0] becomes 0, neither the 0xEE filled in nor the block's own first byte.
    values.fill(0xEE);
    EXPECT_EQ(dialogItemSixValues(colour, values.data()), 1) << "a short block is not read past its end";
    EXPECT_EQ(values[0], 0);
    EXPECT_EQ(dialogItemFirstValue(0), 0);
    HandleDispose(six);
    HandleDispose(colour);
}

// The lock and unlock calls return the count after the call, or -1 when there is no handle or
// nothing to unlock. Both handles are locked when the count goes from 0 to 1 and unlocked when it
// returns to 0, so nested locks must be balanced.
TEST_F(DisplayPaletteTest, HandlePairsLockOnTheFirstLockAndUnlockOnTheLast) {
    Handle second = HandleNewClear(16);
    Handle record = HandleNewClear(sizeof(HandlePairHead) + 4);
    // The record refers to its partner through the head at its start, which is how one call
    // reaches both handles.
    HandleAs<HandlePairHead>(record)->second = second;
    EXPECT_EQ(lockHandlePair(0), -1);
    EXPECT_EQ(unlockHandlePair(0), -1);
    EXPECT_EQ(unlockHandlePair(record), -1) << "not locked";

    EXPECT_EQ(lockHandlePair(record), 1);
    EXPECT_TRUE(HandleGetState(record) & kHandleLocked);
    EXPECT_TRUE(HandleGetState(second) & kHandleLocked);
    EXPECT_EQ(lockHandlePair(record), 2);
    EXPECT_EQ(unlockHandlePair(record), 1);
    EXPECT_TRUE(HandleGetState(second) & kHandleLocked) << "still locked once";
    EXPECT_EQ(unlockHandlePair(record), 0);
    EXPECT_FALSE(HandleGetState(record) & kHandleLocked);
    EXPECT_FALSE(HandleGetState(second) & kHandleLocked);
    HandleDispose(record);
    HandleDispose(second);
}
