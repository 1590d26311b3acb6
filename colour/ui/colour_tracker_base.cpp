/*
 * Carries a colour drag: it follows the mouse, gathers modifier keys and shows a floating swatch
 * in place of the cursor. Beginning a drag opens the undo action and builds the swatch, whose
 * feedback object puts the replaced cursor back when it is destroyed. The modifier byte and the
 * last point are shared by the trackers, not kept in each one. The byte only gains bits here, so
 * clearing it is left to users of its reference.
 */
#include "colour/ui/colour_tracker_base.h"

#include "colour/output_colours.h"
#include "document/project_registry.h"
#include "document/ui/project_windows.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/interface_requests.h"
#include "toolbox/types.h"
#include "toolbox/ui/window_messages.h"
#include "toolbox/ui/windows.h"
#include "undo/undo_stack.h"

namespace {

uint8_t gDragModifiers = 0;
TrackerPoint gLastPoint;

// The undo detail of a drag's item group: every field.
constexpr int16_t kAllItemFields = 0x3FFF;

}  // namespace

ColourDragFeedback::~ColourDragFeedback() { SetCursorById(savedCursor); }

uint8_t& dragModifierByte() { return gDragModifiers; }

TrackerPoint lastTrackerPoint() { return gLastPoint; }

bool windowAcceptsColourDrag(HWND window) {
    return window && IsWindow(window) && IsWindowVisible(window) && IsWindowEnabled(window);
}

uint8_t heldDragModifiers() {
    struct Key {
        int vk;
        uint8_t bit;
    } const keys[] = {{VK_MENU, kDragModifierAlt}, {VK_SHIFT, kDragModifierShift}, {VK_CONTROL, kDragModifierControl}};
    uint8_t bits = 0;
    // The high bit tells that the key is down at this moment; the low bit is not used.
    for (const Key& k : keys)
        if (GetAsyncKeyState(k.vk) & 0x8000) bits |= k.bit;
    return bits;
}

ColourTrackerBase::ColourTrackerBase(void* view, HWND window, int16_t colourId, uint16_t flags, int16_t moveThreshold)
    : MouseTracker(static_cast<LayoutView*>(view), window, kEndWhenButtonUp, moveThreshold), colourId(colourId), flags(flags) {}

int16_t ColourTrackerBase::pollEnd() { return (GetAsyncKeyState(VK_LBUTTON) & 0x8000) ? 0 : kEndWhenButtonUp; }

bool ColourTrackerBase::probeWindow(HWND target) { return target && windowAcceptsColourDrag(target); }

const TrackerPoint* ColourTrackerBase::currentPoint(TrackerPoint* out) {
    SysPoint p{0, 0};
    // Screen coordinates become client coordinates of the window under the drag, so the same mouse
    // position gives another point once the target changes.
    GetCursorPos(&p);
    ScreenToClient(currentWindow ? currentWindow : window, &p);
    gLastPoint.v = int16_t(p.y);
    gLastPoint.h = int16_t(p.x);
    if (out) *out = gLastPoint;
    return out;
}

bool ColourTrackerBase::begin() {
    beginUndoAction(kColourDragUndoKind, 0);
    makeColourDragFeedback(*this);
    return true;
}

void ColourTrackerBase::showViewInTarget() {
    if (currentView && currentWindow) showViewInWindow(currentWindow, currentView);
}

void ColourTrackerBase::resetForNewTarget() {
    ownFlag = 0;
    SetCursorById(kColourDragCursor);
}

void ColourTrackerBase::readModifierKeys() {
    gDragModifiers |= heldDragModifiers();
    // Only the three modifier bits are replaced. With flags 0x0104 and the byte at 0x08, the mask
    // 0x2C leaves 0x0100 and the result is 0x0108.
    flags = uint16_t((flags & ~kDragModifierMask) | (gDragModifiers & kDragModifierMask));
}

bool ColourTrackerBase::isMinimised(HWND window) { return window && IsIconic(window); }

void ColourTrackerBase::touchItemForUndo(ItemObject* item) {
    // Inside an open group the item gets no group of its own from here.
    if (undoNestingDepth() > 0) return;
    beginUndoGroup(kColourDragUndoKind, kAllItemFields, item);
    endUndoGroup();
}

void makeColourDragFeedback(ColourTrackerBase& tracker) {
    // The old swatch goes first, and gives back the cursor it replaced.
    tracker.feedback.reset();
    uint16_t rgb[3] = {};
    // The none entry, -3, is shown with the display colour of id 0.
    displayColourOf(nullptr, tracker.colourId == -3 ? int16_t(0) : tracker.colourId, kFixedOne, rgb);
    auto feedback = std::make_unique<ColourDragFeedback>();
    feedback->swatch.setUp(ScreenRgb{rgb[0], rgb[1], rgb[2]}, kDragSwatchSize);
    // The current id must be read before the cursor is set to 0, or the destructor would restore 0
    // instead of the replaced cursor.
    feedback->savedCursor = CursorCurrentId();
    SetCursorById(0);
    tracker.feedback = std::move(feedback);
}
