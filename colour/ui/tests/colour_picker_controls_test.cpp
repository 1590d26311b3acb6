/*
 * Runs the colour wheel, the swatch and the colour book view as user items of a real dialog on an
 * emulated screen. Tests set a control's colours or state, or play scripted mouse input into it,
 * then look at three things: the value read back, the hits that reached the dialog, and the pixels
 * drawn. The fixture fixes the screen depth, item rectangles and clock, so the expected
 * coordinates and colours are exact. It is a template so that the book view can run on a base that
 * provides library books.
 */
#include "colour/ui/colour_picker_controls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "colour/colour_model.h"
#include "colour/colour_model_calls.h"
#include "colour/colour_value_text.h"
#include "colour/display_palette.h"
#include "colour/tests/colour_test_support.h"
#include "colour/tests/library_books.h"
#include "toolbox/clock.h"
#include "toolbox/device_context.h"
#include "toolbox/ui/dialog_manager.h"
#include "toolbox/display.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/raster.h"
#include "toolbox/ui/windows.h"
#include "toolbox/tests/temp_file.h"

namespace {

constexpr int16_t kWheel = 20, kSwatch = 21, kBook = 22;

// The dialog of the controls records the hits of its items.
struct PickerPane : DialogPane {
    PickerPane() : DialogPane(2100) {}
    int32_t handleEvent(DialogEvent& e) override {
        // Hits pile up in order until a test clears the list, so tests clear it just before the
        // action they check; setting a colour from code also adds hits.
        if (e.code == kDlgEventItemHit) hits.push_back({e.item, e.detail, int32_t(e.value)});
        return 0;
    }
    struct Hit {
        int16_t item;
        // For a change of the wheel, value is 1 when the user made it and 0 when code did. For the
        // book view it tells what changed.
        int32_t detail, value;
        friend bool operator==(const Hit&, const Hit&) = default;
    };
    std::vector<Hit> hits;
};

// A dialog with the wheel at (0, 0)-(100, 100), the swatch below it and the book view to
// its right; the screen in true colour, a virtual clock.
template <class Base>
class PickerFixture : public Base {
protected:
    void SetUp() override {
        // The base goes first here and last in TearDown, so the colour data it provides outlives
        // the dialog and its controls.
        Base::SetUp();
        DisplayReset();
        ASSERT_TRUE(DisplaySetPixelDepth(32));
        refreshDisplayState();
        // With a virtual clock the scripted times are met exactly, whatever the speed of the
        // machine.
        ClockSetVirtual(true);
        pane = new PickerPane;
        dialog = DlgOpenModeless(pane);
        previous = DlgSetCurrent(dialog);
        installColourWheel(kWheel);
        DlgSetItemRect(kWheel, IntRect{0, 0, 100, 100});
        installColourSwatch(kSwatch);
        DlgSetItemRect(kSwatch, IntRect{0, 110, 40, 150});
        installColourBookView(kBook);
        DlgSetItemRect(kBook, IntRect{120, 0, 270, 105});
        screen = GetDC(0);
    }
    void TearDown() override {
        ReleaseDC(0, screen);
        DlgSetCurrent(previous);
        DlgClose(dialog);
        InputScriptClear();
        ClockSetVirtual(false);
        DisplayReset();
        Base::TearDown();
    }
    // A press at the point, released at once; the wheel's value afterwards.
    std::vector<uint16_t> clickWheel(SysPoint at) {
        const uint32_t now = TickCountMillis();
        // The second entry releases the button 30 ms later at the same point, which ends the
        // tracking, so the press returns and the value can be read.
        InputScriptSet({{now, at, kButtonLeft, 0, {}}, {now + 30, at, 0, 0, {}}});
        DlgPressUserItem(kWheel);
        uint16_t hsb[3];
        wheelColour(kWheel, hsb);
        return {hsb[0], hsb[1], hsb[2]};
    }

    PickerPane* pane = nullptr;
    DialogRecord* dialog = nullptr;
    DialogRecord* previous = nullptr;
    HDC screen = 0;
};

using ColourPickerTest = PickerFixture<ColourTest>;

TEST_F(ColourPickerTest, ClicksOnTheWheelGiveHueAndSaturation) {
    const uint16_t start[3] = {0, 0, 0x8000};
    setWheelColour(kWheel, start);
    pane->hits.clear();
    // The centre is (50, 50), the radius 48.
    EXPECT_EQ(clickWheel({50, 50}), (std::vector<uint16_t>{uint16_t(90 * 65535 / 360), 0, 0x8000}));
    // 24 pixels above the centre is half of the radius 48, so saturation is 24 * 65535 / 48, cut
    // to 0x7FFF. Straight up is 90 degrees, a quarter of the hue range. Brightness is not touched
    // by a click.
    EXPECT_EQ(clickWheel({50, 26}), (std::vector<uint16_t>{16383, 0x7FFF, 0x8000})) << "straight above";
    // 150 pixels out is far beyond the rim: saturation stops at full, while the direction still
    // gives the hue, 0.
    EXPECT_EQ(clickWheel({200, 50}), (std::vector<uint16_t>{0, 0xFFFF, 0x8000})) << "outside, to the right";
    ASSERT_FALSE(pane->hits.empty());
    // Only the first hit is compared, since three clicks were made and each may report.
    EXPECT_EQ(pane->hits.front(), (PickerPane::Hit{kWheel, kHitItemChanged, 1})) << "the user's change";
    pane->hits.clear();
    setWheelColour(kWheel, start);
    EXPECT_EQ(pane->hits, (std::vector<PickerPane::Hit>{{kWheel, kHitItemChanged, 0}}));
}

TEST_F(ColourPickerTest, TheWheelShowsItsBrightnessAndMarker) {
    for (uint16_t brightness : {uint16_t(0xFFFF), uint16_t(0)}) {
        SCOPED_TRACE(brightness);
        const uint16_t hsb[3] = {0, 0xFFFF, brightness};
        ASSERT_EQ(setWheelColour(kWheel, hsb), 1);
        const ColorRef centre = brightness ? ColorRefOf(0xFF, 0xFF, 0xFF) : ColorRefOf(0, 0, 0);
        EXPECT_EQ(GetPixel(screen, 50, 50), centre);
        // The corner lies 49 pixels from the centre both ways, about 69 in all, well outside the
        // radius of 48.
        EXPECT_EQ(GetPixel(screen, 1, 1), GetSysColor(kSysColourDialog)) << "outside the circle";
        // The marker at 3 o'clock on the rim, kept 2 pixels inside: the complement of the
        // wheel there (hue step 0, saturation step 62 of 64 at 47 pixels out).
        uint16_t rgb[3];
        // The step follows from the distance: 47 * 64 / 48 is 62.67, cut to 62.
        hsbFromWheelSteps(0xFFFF, 0, 62, rgb);
        // The steps are worked out at full brightness, so the black wheel is put in by hand as
        // zeros; its marker then comes out white.
        const uint8_t wheel[3] = {uint8_t(brightness ? rgb[0] >> 8 : 0), uint8_t(brightness ? rgb[1] >> 8 : 0),
                                  uint8_t(brightness ? rgb[2] >> 8 : 0)};
        // The complement is an int after promotion, so each one is cut back to a byte before it
        // goes into the colour.
        EXPECT_EQ(GetPixel(screen, 97, 50), ColorRefOf(uint8_t(~wheel[0]), uint8_t(~wheel[1]), uint8_t(~wheel[2])));
    }
}

TEST_F(ColourPickerTest, TheWheelBitmapFollowsThePaletteMode) {
    const uint16_t hsb[3] = {0, 0, 0xFFFF};
    EXPECT_EQ(buildWheelBitmap(hsb, nullptr, 5, 5), nullptr) << "a radius below 2";
    WheelBitmap* bitmap = buildWheelBitmap(hsb, nullptr, 100, 100);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_FALSE(bitmap->paletteMode);
    EXPECT_EQ(bitmap->header().bitCount, 32);

    ASSERT_TRUE(DisplaySetPixelDepth(8));
    // The old bitmap is handed in and the result replaces it, so the old pointer is not used
    // again.
    bitmap = buildWheelBitmap(hsb, bitmap, 100, 100);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_TRUE(bitmap->paletteMode) << "rebuilt for the palette";
    EXPECT_EQ(bitmap->header().bitCount, 8);
    // 4 rings of 36 sectors make entries 0 to 143; white is 144 and the background 145. An entry
    // is ring * 36 + sector, with ring 0 at the rim and sectors of 10 degrees running
    // anticlockwise from 3 o'clock.
    EXPECT_EQ(bitmap->header().clrUsed, 146u);
    // One byte per pixel, top row first. A width of 100 is a multiple of 4, so rows need no
    // padding and y * 100 + x is exact.
    auto at = [&](int32_t x, int32_t y) { return bitmap->pixels[size_t(y) * 100 + size_t(x)]; };
    EXPECT_EQ(at(50, 50), 144) << "white at the centre";
    EXPECT_EQ(at(1, 1), 145) << "the background outside";
    EXPECT_EQ(at(96, 50), 0) << "full saturation, first hue sector";
    EXPECT_EQ(at(50, 4), 8) << "straight up: the last sector of the first quadrant";
    EXPECT_EQ(at(49, 4), 9) << "and just left of it the first of the second";
    // 10 pixels from the centre falls in ring 3, and straight up is sector 8, which gives 116.
    EXPECT_EQ(at(50, 40), 3 * 36 + 8) << "the innermost ring";
    EXPECT_EQ(at(4, 51), 18) << "just below 9 o'clock: the third quadrant";
    disposeWheelBitmap(bitmap);
}

TEST_F(ColourPickerTest, TheSwatchShowsBothColoursAndAnswersClicksBelow) {
    const uint16_t red[3] = {0xFF00, 0, 0}, blue[3] = {0, 0, 0xFF00};
    setSwatchColours(kSwatch, red, blue);
    EXPECT_EQ(GetPixel(screen, 20, 115), ColorRefOf(0xFF, 0, 0));
    EXPECT_EQ(GetPixel(screen, 20, 145), ColorRefOf(0, 0, 0xFF));
    EXPECT_EQ(GetPixel(screen, 0, 110), ColorRefOf(0, 0, 0)) << "the frame";
    // A null colour leaves that half as it was, so one half can change without knowing the other.
    setSwatchColours(kSwatch, nullptr, red);
    EXPECT_EQ(GetPixel(screen, 20, 115), ColorRefOf(0xFF, 0, 0)) << "kept";
    EXPECT_EQ(GetPixel(screen, 20, 145), ColorRefOf(0xFF, 0, 0));

    pane->hits.clear();
    // The press alone is scripted, with no release. The item runs from y 110 to 150, so 115 lies
    // in the upper half and 145 in the lower.
    InputScriptSet({{TickCountMillis(), {20, 115}, kButtonLeft, 0, {}}});
    DlgPressUserItem(kSwatch);
    EXPECT_TRUE(pane->hits.empty()) << "the upper half";
    InputScriptSet({{TickCountMillis(), {20, 145}, kButtonLeft, 0, {}}});
    DlgPressUserItem(kSwatch);
    EXPECT_EQ(pane->hits, (std::vector<PickerPane::Hit>{{kSwatch, kHitClick, 0}}));
}

using ColourBookViewTest = PickerFixture<LibraryBooksTest>;

TEST_F(ColourBookViewTest, TheViewShowsTheBookAndTellsOfSelectionAndScrolling) {
    setColourBookModel(kBook, kCoated);
    const BookViewState state = colourBookView(kBook);
    int32_t pages = 0, perPage = 0;
    ASSERT_EQ(callColourModel505(kCoated, &pages, &perPage), 0);
    EXPECT_EQ(state.pageCount, pages);
    EXPECT_EQ(state.perPage, perPage);
    // A newly set book has no selection, shown by page -1, and asking for the selected colour then
    // returns false.
    EXPECT_EQ(state.selectedPage, -1);
    char value[kColourValueTextBytes] = {};
    EXPECT_FALSE(selectedBookColour(kBook, value));

    selectBookColour(kBook, 0, 1, true);
    ASSERT_TRUE(selectedBookColour(kBook, value));
    char expected[kColourValueTextBytes] = {};
    ASSERT_EQ(callColourModel504(kCoated, 0, 1, expected), 0);
    EXPECT_STREQ(value, expected);
    EXPECT_EQ(colourBookView(kBook).firstPage, 0);

    pane->hits.clear();
    BookViewState moved = colourBookView(kBook);
    // Only the position changes, from 1 to 0 on the same page, so the hit must report a selection
    // change and no scrolling.
    moved.selectedPosition = 0;
    setColourBookView(kBook, moved, true);
    EXPECT_EQ(pane->hits, (std::vector<PickerPane::Hit>{{kBook, kHitItemChanged, kBookViewSelectionChanged}}));
    pane->hits.clear();
    // Setting an equal state must stay silent, or a dialog that answers a hit by setting the view
    // again could go round in circles.
    setColourBookView(kBook, moved, true);
    EXPECT_TRUE(pane->hits.empty()) << "nothing changed";
    // The selected cell is framed in black at the top left of the first column.
    EXPECT_EQ(GetPixel(screen, 121, 1), ColorRefOf(0, 0, 0));
}

TEST_F(ColourBookViewTest, TheThreeControlsAreWrittenAsAPicture) {
    const uint16_t hsb[3] = {0x2000, 0xC000, 0xFFFF};
    setWheelColour(kWheel, hsb);
    const uint16_t red[3] = {0xFF00, 0, 0}, blue[3] = {0, 0, 0xFF00};
    setSwatchColours(kSwatch, red, blue);
    // The book needs the library books of this fixture's base, which is why the picture of all
    // three controls is made here.
    setColourBookModel(kBook, kCoated);
    selectBookColour(kBook, 0, 0, true);
    const std::string path = tempPath("colour-pickers.png");
    ASSERT_EQ(RasterWritePng(*DisplayRaster(), path.c_str()), noErr);
    Raster back;
    ASSERT_EQ(RasterReadPng(path.c_str(), &back), noErr);
    // Reading the file back shows that it is a valid PNG of the screen's width.
    EXPECT_EQ(back.width(), DisplayRaster()->width());
}

}  // namespace
