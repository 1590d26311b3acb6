// The common part of the trackers that follow the mouse while a colour is dragged from
// the Colours palette: the colour and its flags, the floating swatch that shows it (with
// the cursor to restore), and the tracking operations they share. Window thread only; a
// tracker lives for one drag.
#pragma once

#include <cstdint>
#include <memory>

#include "colour/display_palette.h"
#include "colour/ui/mouse_tracker.h"

class ItemObject;
class LayoutView;

// The swatch that follows the mouse, and the cursor it replaced.
struct ColourDragFeedback {
    FloatingSwatch swatch;
    int32_t savedCursor = 0;
    ~ColourDragFeedback();
};

// Bits of the program's modifier byte that a colour drag reads.
enum : uint8_t { kDragModifierShift = 0x04, kDragModifierControl = 0x08, kDragModifierAlt = 0x20 };
constexpr uint8_t kDragModifierMask = kDragModifierShift | kDragModifierControl | kDragModifierAlt;
// The undo kind of a colour drag, and the cursor shown over a new target.
constexpr int16_t kColourDragUndoKind = 8;
constexpr int32_t kColourDragCursor = 32;
constexpr int16_t kDragSwatchSize = 16;

// The modifier keys held since the drag began, kept by the program for the drag.
uint8_t& dragModifierByte();
// The modifier keys of a drag held now, as bits of the modifier byte.
uint8_t heldDragModifiers();
// The last mouse point a tracker read, in its port's coordinates.
TrackerPoint lastTrackerPoint();
// Whether a window takes a dragged colour: a live, visible and enabled window.
bool windowAcceptsColourDrag(HWND window);

class ColourTrackerBase : public MouseTracker {
public:
    // colourId: -3 for the none entry.
    ColourTrackerBase(void* view, HWND window, int16_t colourId, uint16_t flags,
                      int16_t moveThreshold = kEveryStepMoves);

    // 0 while the button is down, else 514.
    int16_t pollEnd() override;
    bool probeWindow(HWND target) override;
    // The mouse in the coordinates of the current target (else the tracker's window).
    const TrackerPoint* currentPoint(TrackerPoint* out) override;
    // Opens the drag's undo action and makes the swatch: true.
    bool begin() override;

    // Makes the tracker's view the one shown in the current target.
    void showViewInTarget();
    // A new target: the tracker's own flag clears and the drag cursor shows.
    void resetForNewTarget();
    // ORs the held modifier keys into the program's byte (never clears) and takes the
    // tracker's flags from it.
    void readModifierKeys();
    static bool isMinimised(HWND window);
    // Outside an undo group, opens one of the drag's kind for the item and closes it.
    static void touchItemForUndo(ItemObject* item);

    int16_t colourId;
    uint16_t flags;
    uint8_t ownFlag = 0;
    std::unique_ptr<ColourDragFeedback> feedback;
};

// Replaces the tracker's feedback with a new swatch of its colour at full shade (the
// old one restores its cursor first) and shows the arrow.
void makeColourDragFeedback(ColourTrackerBase& tracker);
