// The colour drag tracker: while a colour dragged out of the Colours palette's list is
// held over a page item, the item shows it (its frame, or its background or blend);
// the item gets its exact values back when the mouse leaves it, and keeps the colour
// where the button is released. Control keeps the colour on every item passed, Shift
// targets the second set (the blend's colour, or the frame's second set), Alt sets shade
// and second shade to 100 % too. The preview lives in the drag's pending undo action.
// Also the colour readers and writers of an item the tracker uses, and the palette's
// start of a drag. Window thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "colour/ui/colour_tracker_base.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"

class ItemObject;

// Bits of the program's modifier byte that the tracker follows: Shift, Control and Alt.
enum : uint32_t {
    kDragSecondSet = kDragModifierShift,
    kDragKeepEach = kDragModifierControl,
    kDragFullShades = kDragModifierAlt,
};
constexpr uint32_t kDragModifierBits = kDragSecondSet | kDragKeepEach | kDragFullShades;
// The tracker's state word.
enum : uint32_t {
    kDragStateSecond = 0x01,
    kDragStateFullShade = 0x02,
    kDragStateFullSecondShade = 0x04,
    kDragStateFrame = 0x08,
    kDragStateLocked = 0x10,
};
// The colour-lock bit of an item's property record.
constexpr uint32_t kItemColourLocked = 0x80000;

// Hook 128: a module may apply the dragged colour to, or restore, an item itself.
constexpr int16_t kHookColourDrag = 128;
#define COLOUR_DRAG_BLOCK_FIELDS(FIELD)       \
    FIELD(reserved, 0, uint32_t[2], swap)     \
    FIELD(apply, 8, int16_t, swap)            \
    FIELD(appliedAnswer, 10, int16_t, swap)   \
    FIELD(restoredAnswer, 12, int16_t, swap)  \
    FIELD(colour, 14, int16_t, swap)          \
    FIELD(frame, 16, int16_t, swap)           \
    FIELD(dropped, 18, int16_t, swap)         \
    FIELD(item, 20, uint32_t, swap)           \
    FIELD(v, 24, int16_t, swap)               \
    FIELD(h, 26, int16_t, swap)               \
    FIELD(second, 28, int16_t, swap)          \
    FIELD(fullShade, 30, int16_t, swap)       \
    FIELD(fullSecondShade, 32, int16_t, swap) \
    FIELD(fill, 34, uint8_t[6], keep)
GALLEY_RECORD(ColourDragBlock, 40, COLOUR_DRAG_BLOCK_FIELDS)

// What lies under the mouse in the view: the item that can take a colour, and whether
// the mouse is over its frame rather than inside its outline. Without a test set here the
// drag asks the layout window under the mouse (its view's own hit test); tests set one.
struct ColourDragHit {
    ItemObject* item = nullptr;
    bool onFrame = false;
};
using ColourDragHitTest = ColourDragHit (*)(void* view, HWND window, TrackerPoint point);
void setColourDragHitTest(ColourDragHitTest test);

// Readers and writers of the target: the frame (onFrame, or any line) or the background;
// second the second set (the frame's second set, or the blend's second colour).
int16_t itemColourOf(ItemObject* item, bool onFrame, bool second);
Fixed itemShadeOf(ItemObject* item, bool onFrame, bool second);
Fixed itemSecondShadeOf(ItemObject* item, bool onFrame, bool second);
void setItemColour(ItemObject* item, bool onFrame, bool second, int16_t colour);
void setItemShade(ItemObject* item, bool onFrame, bool second, Fixed shade);
void setItemSecondShade(ItemObject* item, bool onFrame, bool second, Fixed secondShade);
// Low byte 1 when the target's colour is held: a background by the item's blend, a frame
// by its property record (flag bits 0x10 and 0x20; the record's high byte and index
// above the low byte).
uint32_t itemColourLockOf(ItemObject* item, bool onFrame);

class ColourDragTracker : public ColourTrackerBase {
public:
    // flags: the modifier bits (kDragModifierBits) held when the drag starts.
    ColourDragTracker(void* view, HWND window, uint32_t flags, int16_t colourId, int16_t listValue);
    ~ColourDragTracker() override;

    // Follows the modifier keys, moves the swatch and finds the item under the mouse.
    void step() override;
    // The drop: the last preview stays as the change and the action closes.
    int32_t end() override;

    void findItemUnderMouse();
    void trackItemUnderMouse(ItemObject* item, bool onFrame);
    void redrawColouredItem();

    int16_t listValue;
    ItemObject* item = nullptr;
    int16_t savedColour = -4;
    Fixed savedShade = 0x10000;
    Fixed savedSecondShade = 0x10000;
    uint32_t state = 0;
    uint8_t kept = 0;
    uint8_t dropDone = 0;

private:
    bool offerDragHook(ItemObject* target, bool apply);
    void redrawAround();

    // Where the swatch was last moved to, in screen coordinates.
    int16_t swatchV_ = 0, swatchH_ = 0;
};

// A press on the palette's list that moved more often than this became a drag.
constexpr int16_t kPaletteDragMoves = 5;
// The palette's side of a drag: the colour of the pressed row and the count of move
// reports since the press.
struct PaletteDragState {
    uint16_t colourId = 0;
    int16_t moveCounter = 0;
};
// A move report while the palette's list is pressed: the first six only count; then a
// tracker runs the drag to its end. True when the report was handled (the drag ran).
bool startPaletteDrag(PaletteDragState& palette, HWND listWindow, int16_t listValue);
