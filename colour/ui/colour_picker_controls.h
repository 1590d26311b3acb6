// The colour dialogs' three picker controls, user items of the dialog manager: the colour
// wheel (hue around the circle counter-clockwise from 3 o'clock, saturation outwards from
// the centre, brightness set apart), the swatch (the new colour over the old one) and the
// colour-book view (three pages of a colour book side by side, columns of named cells).
// On a palette display each draws through its reservation of the display palette
// (wheel: reservation 2, 146 entries; swatch: 3, 2 entries; book view: 1, 30 entries),
// which the dialogs make and activate. Window thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "toolbox/bitmaps.h"

// The wheel's bitmap: pixels for an item of a size, built for the palette mode it was
// built in (8-bit indexes into the 146 palette indexes that follow the header, or 32-bit
// colours).
struct WheelBitmap {
    int16_t uses = 1;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> info;  // the header, then in palette mode 146 16-bit indexes
    int32_t width = 0, height = 0;
    bool paletteMode = false;
    const DibHeader& header() const { return *reinterpret_cast<const DibHeader*>(info.data()); }
};

constexpr int32_t kWheelPaletteEntries = 146;
constexpr int32_t kBookViewPaletteEntries = 30;
constexpr int32_t kBookViewColumns = 3;

// Builds (or, for the same palette mode, rebuilds in place) the bitmap of a wheel of the
// size at the HSB value; null when memory fails or the wheel's radius would be below 2
// (the record given is then freed).
WheelBitmap* buildWheelBitmap(const uint16_t* hsb, WheelBitmap* bitmap, int32_t width, int32_t height);
void disposeWheelBitmap(WheelBitmap* bitmap);

// The wheel.
void installColourWheel(int16_t item);
int32_t drawColourWheel(int16_t item);
// Stores the value (null: keeps it) and shows it: 1.
int32_t setWheelColour(int16_t item, const uint16_t* hsb);
// The wheel's HSB value.
void wheelColour(int16_t item, uint16_t* hsbOut);

// The swatch: the new colour over the old one; a press on the lower half (on either half
// with clickAnywhere, for a swatch that shows one colour in both) is the item's click.
void installColourSwatch(int16_t item, bool clickAnywhere = false);
// The two colours shown (either out may be null); false for an item that is no swatch.
bool swatchColours(int16_t item, uint16_t* firstRgb, uint16_t* secondRgb);
int32_t drawColourSwatch(int16_t item);
// Either colour may be null (kept).
int32_t setSwatchColours(int16_t item, const uint16_t* firstRgb, const uint16_t* secondRgb);

// The colour-book view: model, page count, colours per page, selected page, selected
// position, first visible page.
struct BookViewState {
    uint32_t model = 0;
    int32_t pageCount = 0;
    int32_t perPage = 0;
    int32_t selectedPage = -1;
    int32_t selectedPosition = -1;
    int32_t firstPage = 0;
    friend bool operator==(const BookViewState&, const BookViewState&) = default;
};
// The view item's record: the values, the values as last drawn, and what the control
// around the view keeps (colour_book_view.h).
struct BookViewRecord {
    BookViewState now;
    BookViewState drawn;
    bool everDrawn = false;
    int32_t tracked = 0;
    int16_t scrollItem = 0;
    int16_t viewItem = 0;
    char typed[256] = {};
    uint32_t typedAt = 0;
};
// What a change tells the dialog (the item hit's value).
enum : int32_t { kBookViewSelectionChanged = 1, kBookViewScrolled = 2 };
void installColourBookView(int16_t item);
void drawColourBookView(int16_t item, bool fullRedraw);
void setColourBookView(int16_t item, const BookViewState& state, bool notify);
BookViewState colourBookView(int16_t item);
void selectBookColour(int16_t item, int32_t page, int32_t position, bool scroll);
void selectBookPage(int16_t item, int32_t page, bool notify);
void setColourBookModel(int16_t item, uint32_t model);
// The value of the selected cell; false when there is none.
bool selectedBookColour(int16_t item, char* valueOut);
