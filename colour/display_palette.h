// The screen side of colour: entries of the program's display palette reserved for
// exact swatch colours, the display state that the drawing code reads, the standard
// marks and shade patterns, the floating swatch that follows the mouse, and small
// accessors of the colour dialogs. Program-wide state, window thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "toolbox/memory.h"
#include "toolbox/platform_types.h"
#include "toolbox/types.h"

// A colour of three 16-bit components, as the colour dialogs keep it (6 bytes).
#pragma pack(push, 1)
struct ScreenRgb {
    uint16_t red, green, blue;
    friend bool operator==(const ScreenRgb&, const ScreenRgb&) = default;
};
#pragma pack(pop)
static_assert(sizeof(ScreenRgb) == 6);

// ---- Palette reservations --------------------------------------------------------

constexpr int kDisplayPaletteEntries = 256;
constexpr int16_t kNoPaletteSlot = -1;

// The block of a reservation: the colours asked for and the palette entries they hold.
struct PaletteReservationBlock {
    uint8_t activated = 0;
    uint16_t count = 0;
    std::vector<ScreenRgb> colours;      // 0 when made
    std::vector<uint8_t> second;         // count x 6 bytes, zero; kept for callers
    std::vector<int16_t> slots;          // kNoPaletteSlot when made
};
using PaletteReservation = PaletteReservationBlock*;

// The program's display palette (256 entries), made on first use.
HPALETTE displayPalette();
// Whether the screen's pixels go through the palette (depths up to 8).
bool displayUsesPalette();
// The window told with the palette-changed message when entries are reserved.
void setPaletteNotifyWindow(HWND window);

// Reservations are possible between these two; the end puts the palette back as it was.
void beginPaletteReservations();
bool endPaletteReservations();
// Null outside the bracket, for a count outside 1 to 256, or when memory fails.
PaletteReservation newPaletteReservation(uint16_t count);
void disposePaletteReservation(PaletteReservation r);
// Answers the entries newly reserved; colours left without a free entry keep no slot.
int16_t activatePaletteReservation(PaletteReservation r);
// Answers the entries given back. The palette keeps their colours.
int16_t releasePaletteReservation(PaletteReservation r);
// Copy count colours from index first on; colours past the reservation's end are left
// out. Both answer first + count (0 for a null reservation).
int32_t setReservationColours(PaletteReservation r, uint8_t first, int32_t count, const ScreenRgb* in);
int32_t getReservationColours(PaletteReservation r, uint8_t first, int32_t count, ScreenRgb* out);
// Shows the reservation's colours in its entries at once (palette animation).
void refreshPaletteReservation(PaletteReservation r);
// The entry a reservation's colour holds, or kNoPaletteSlot.
int16_t reservationSlot(PaletteReservation r, uint16_t index);

// The three reservations the colour dialogs share: get and set through the reference.
PaletteReservation& currentReservation1();
PaletteReservation& currentReservation2();
PaletteReservation& currentReservation3();
bool currentReservation1Activated();
bool currentReservation2Activated();
bool currentReservation3Activated();
// A dialog's or pane's reservation of count entries kept in one of the three variables
// while the dialog lives: made, activated and stored into slot (null outside the
// bracket); the end gives its entries back, clears slot when it still holds it and
// disposes of it.
PaletteReservation holdCurrentReservation(PaletteReservation& slot, uint16_t count);
void dropCurrentReservation(PaletteReservation& slot, PaletteReservation& held);

// ---- Display state ---------------------------------------------------------------

// Reads the main display's depth and colour-table seed; on a change redraws the
// pictures, works out the colour-display bit and the drawing display mode. Answers the seed.
uint32_t refreshDisplayState();
uint32_t displayColourTableSeed();  // as last seen
int16_t displayPixelDepth();        // as last seen
bool colourDisplay();
bool monochromeDisplay();           // depth 1
bool displayWithColours();          // depth 4 or more

// Where the drawing in progress goes: 0 the screen, 3 PostScript output, other positive
// values other output devices, -1 and -2 off-screen renderings.
constexpr int16_t kDrawingToScreen = 0;
constexpr int16_t kDrawingToPostScript = 3;
constexpr int16_t kDrawingOffScreen = -2;
int16_t drawingDestination();
void setDrawingDestination(int16_t destination);
// The drawing layer's display mode: 1 draws in greys, 0 in colour.
int16_t drawingDisplayMode();

// Services of other subsystems that the display state calls: the refresh of the
// pictures of the current document after a display change, and the stored display
// preference (true with its value when it could be read). Unset, neither does anything.
constexpr uint32_t kPictureRefreshDisplayChange = 0x1000;
constexpr int16_t kDisplayPreference = 147;
void setPictureRefreshHook(std::function<void(uint32_t flags)> hook);
void setDisplayPreferenceReader(std::function<bool(int16_t number, uint32_t* value)> reader);

// ---- Marks and shade patterns ----------------------------------------------------

// Pens of the program's marks: 0 the first mark pattern, 1 the fill of the second, 2
// black in the current mark colour. Nothing while PostScript is written.
enum : int16_t { kMarkPen = 0, kMarkFill = 1, kMarkColourPen = 2 };
constexpr int16_t kMarkPenMode = 33;
constexpr int16_t kMarkFillMode = 30;
void setStandardPen(int16_t which);
ScreenRgb& currentMarkColour();

// Sets the pattern of a shade (16.16, 0 to 1.0) as the pen pattern or the fill pattern.
void setShadePattern(bool fill, Fixed shade);
// The pattern index that a shade takes for a destination (see setShadePattern).
int16_t shadePatternIndex(Fixed shade, int16_t destination);
// The first pattern resource of off-screen shades; index i is resource base + i.
constexpr int16_t kShadePatternResourceBase = 120;
constexpr FourCharCode kShadePatternResourceType = fourCC("PAT\0");

// ---- The floating swatch ---------------------------------------------------------

// A square of a colour that follows the mouse over the screen and puts back what lay
// beneath it. Set offset before setUp: the swatch's corner lies at point + ~offset.
class FloatingSwatch {
public:
    FloatingSwatch() = default;
    ~FloatingSwatch() { dispose(); }
    FloatingSwatch(const FloatingSwatch&) = delete;
    FloatingSwatch& operator=(const FloatingSwatch&) = delete;

    bool setUp(ScreenRgb colour, int16_t size);
    void move(bool show, IntPoint point);
    int16_t dispose();

    IntPoint offset{};
    IntPoint position() const { return position_; }
    bool shown() const { return shown_; }

private:
    HDC memory_ = 0;
    HBITMAP swatch_ = 0, under_ = 0;
    IntPoint position_{};
    int16_t size_ = 0;
    bool shown_ = false;
};

// ---- Dialog item data and handle pairs -------------------------------------------

// The data block of a dialog item, through its handle word: 24 bytes of six values, or
// of a colour item a 16-bit word and the colour. A block too short is not read.
constexpr int32_t kDialogItemSixValuesBytes = 24;
int32_t dialogItemSixValues(Handle itemData, void* out24);
int32_t dialogItemFirstValue(Handle itemData);
bool dialogItemColour(Handle itemData, ScreenRgb* out);

// The head of a record locked with a second handle: the lock count first.
#pragma pack(push, 1)
struct HandlePairHead {
    int16_t count;
    int16_t reserved;
    Handle second;
};
#pragma pack(pop)
static_assert(sizeof(HandlePairHead) == 8);
static_assert(offsetof(HandlePairHead, second) == 4);
// Count the locks of a record: the first lock locks it and its second handle, the last
// unlock unlocks both. Answer the count, -1 for null (and for unlocking at 0).
int16_t lockHandlePair(Handle h);
int16_t unlockHandlePair(Handle h);

// Back to the state at start-up (between tests): reservations ended, palette and hooks gone.
void resetDisplayPalette();
