#include "view/layout_window_proc.h"

#include <algorithm>
#include <string>

#include "document/current_document.h"
#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/document_save.h"
#include "document/document_table.h"
#include "document/layout_view.h"
#include "document/modified_state.h"
#include "document/project_object.h"
#include "document/project_registry.h"
#include "document/project_window_context.h"
#include "document/rulers.h"
#include "document/save/document_writer.h"
#include "document/save/save_options.h"
#include "document/ui/pages_palette.h"
#include "document/ui/project_windows.h"
#include "document/view_control.h"
#include "document/view_registry.h"
#include "items/current_item.h"
#include "items/item_copy.h"
#include "items/item_delete.h"
#include "items/item_accessors.h"
#include "items/item_object.h"
#include "items/line_frame_geometry.h"
#include "modules/hook_bus.h"
#include "toolbox/object_refs.h"
#include "modules/app_preferences.h"
#include "shell/commands/command_switch.h"
#include "shell/project_window_object.h"
#include "text/editing/text_selection.h"
#include "text/stories/box_stories.h"
#include "text/composition/recomposition_queue.h"
#include "toolbox/alerts.h"
#include "toolbox/clock.h"
#include "toolbox/drawing_port.h"
#include "toolbox/fixed_math.h"
#include "toolbox/interface_requests.h"
#include "toolbox/regions.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/port_clips.h"
#include "toolbox/ui/window_messages.h"
#include "toolbox/ui/windows.h"
#include "view/layout_content_control.h"
#include "view/layout_view_control.h"
#include "view/layout_view_geometry.h"
#include "view/view_selection.h"
#include "view/view_zoom.h"

LayoutEventRecord eventRecord;
uint8_t programQuitting = 0;
uint8_t closeWithoutAsking = 0;

namespace {

std::vector<LayoutMessageFrame*> gFrames;

// Scroll-bar drag state: 0 none, 1 horizontal, 2 vertical.
int32_t gScrollDrag = 0;
int32_t gScrollStart = 0;
uint8_t gAltDuringScroll = 0;

const char* const kCloseQuestion = "Save changes to \"^0\" before closing?";

constexpr uint32_t kPageUpKey = 33, kPageDownKey = 34;
constexpr uint32_t kKeyRepeatBit = 1u << 30;
constexpr int32_t kNudgePreferenceByte = 68;   // Fixed: the arrow keys' step
constexpr int32_t kNudgeScalesPreference = 67; // set: the step follows the scale factor
constexpr uint8_t kWholePointSteps = 0x02;     // third byte of the settings block
enum : int32_t {
    kScrollLineUp = 0, kScrollLineDown = 1, kScrollPageUp = 2, kScrollPageDown = 3, kScrollThumbPosition = 4,
    kScrollThumbTrack = 5, kScrollTop = 6, kScrollBottom = 7, kScrollEnd = 8,
};

class FrameScope {
public:
    explicit FrameScope(LayoutMessageFrame* frame) { gFrames.push_back(frame); }
    ~FrameScope() { gFrames.pop_back(); }
    FrameScope(const FrameScope&) = delete;
    FrameScope& operator=(const FrameScope&) = delete;
};

uint16_t modifiersNow() { return EventModifierByte(); }

bool switchesDocument(uint32_t message) {
    switch (message) {
    case WM_DESTROY: case WM_PAINT: case WM_CLOSE: case WM_SETTINGCHANGE: case WM_SETCURSOR:
    case WM_WINDOWPOSCHANGING: case WM_WINDOWPOSCHANGED: case WM_NCACTIVATE: case WM_KEYDOWN: case WM_CHAR:
    case WM_SYSKEYDOWN: case WM_TIMER: case WM_HSCROLL: case WM_VSCROLL: case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN: case WM_LBUTTONUP:
        return true;
    default:
        return false;
    }
}

DocumentRecord* recordOfView(const LayoutView* view) { return view ? view->document() : nullptr; }

int32_t bandCount(const LayoutView& view) {
    return view.document() ? spreadCountOf(*view.document(), view.showingMaster != 0) : 0;
}

LRESULT validatePaint(HWND window) {
    PaintInfo paint{};
    BeginPaint(window, &paint);
    EndPaint(window, &paint);
    return 0;
}

// Paints the visible spreads: the range is worked out first, then each spread is made the
// controls' page while they draw; the first error of a spread is shown once. Answers false
// when a message sent during the paint closed the window (the view is gone with it).
bool paintLayout(HWND window, LayoutView* view, DrawingPort* windowPort) {
    ProjectWindowObject* object = windowObjectOf(window);
    if (!view) {
        if (object && object->rootControl()) paintControls(object->rootControl(), window);
        else validatePaint(window);
        return true;
    }
    // The port's clip is saved and put back around the paint.
    DrawingPort* paintPort = PortCurrent();
    HRGN savedClip = 0;
    if (paintPort) newRegionFromClip(&savedClip);
    visiblePageRange(*view);
    const uint8_t savedPaintFlag = pagePaintInProgress;
    pagePaintInProgress = 1;
    int32_t error = 0;
    bool windowLives = true;
    if (view->document()) mergeDocumentChangeFlags(*view->document());
    const int32_t last = view->lastVisibleRow;
    for (int32_t s = view->firstVisibleRow; s <= last; ++s) {
        const int32_t code = viewControlsSetPage(*view, s);
        if (code != 0 && error == 0) error = code;
        if (!IsWindow(window)) {
            windowLives = false;
            break;
        }
    }
    if (windowLives) {
        if (object && object->rootControl()) paintControls(object->rootControl(), window);
        else validatePaint(window);
    }
    pagePaintInProgress = savedPaintFlag;
    if (savedClip) {
        // The clip goes back to the port it came from, unless that port went with the window.
        if (windowLives || paintPort != windowPort) setClipOfCurrentPort(savedClip);
        DeleteObject(savedClip);
    }
    if (error != 0) ShowErrorMessage(error);
    return windowLives;
}

bool documentChanged(const DocumentRecord& record) {
    if ((documentModifiedState(record) & 0x03) == 0x03) return true;
    return record.project && record.project->projectModifiedState() != 0;
}

// Saves in place; a failed save is shown and keeps the window, and stops a quit: closing
// after it would lose the changes.
bool saveBeforeClose(DocumentRecord& record) {
    const int32_t error = record.project ? saveProject(record.project) : saveDocument(nullptr, 0, 0);
    if (error == 0) return true;
    // A save the user cancelled keeps the window without an error.
    if (error != kSaveCancelledCode) ShowErrorMessage(error);
    programQuitting = 0;
    return false;
}

// Whether the pages palette is open (the preference records it).
bool pagesPaletteOpen() { return (appPreferenceByte(kPrefPagesPaletteOpenByte) & kPrefPagesPaletteOpenBit) != 0; }

// The close question of message 16: whether the window closes.
bool layoutWindowMayClose(HWND window, WPARAM wParam, LayoutView* view) {
    DocumentRecord* record = recordOfView(view);
    if (!documentChanged(*record)) {
        // The pages palette shows the layout's pages up to its going.
        if (pagesPaletteOpen()) refreshPalettePane3();
        return true;
    }
    const auto mode = static_cast<int16_t>((wParam >> 16) & 0xFFFF);
    if (mode == 1) return saveBeforeClose(*record);
    if (closeWithoutAsking) return true;
    // A close that a message asks for without saving still asks while there are changes:
    // the mode comes from outside the window and must not lose them.
    if (mode == 0 && IsIconic(window) && mdiClientWindow) SendMessageA(mdiClientWindow, WM_MDIRESTORE, static_cast<WPARAM>(window), 0);
    const std::string name = record->project ? record->project->name.str() : std::string();
    AlertParamText(1000, 0, reinterpret_cast<intptr_t>(name.c_str()), 0, 0);
    const int32_t alert = programQuitting ? kCloseWhileQuittingAlert
                          : (record->interactionFlags & kInteractionTemplate) ? kCloseTemplateAlert
                                                                              : kCloseDocumentAlert;
    const int16_t answer = ShowAlertWithText(kCloseQuestion, 0, 0, alert, 0);
    if (answer == kCloseAnswerSave) return saveBeforeClose(*record);
    if (answer == kCloseAnswerKeep) {
        programQuitting = 0;
        return false;
    }
    return true;
}

int32_t pageBandTop(const LayoutView& view, int32_t spread) { return view.rowHeight * (spread - 1); }

// The smallest content a layout window keeps while it is made smaller (pixels), beside its
// rulers and scroll bars.
constexpr int32_t kMinimumViewContent = 100;

// The hooks through which a module's item (kind 5) hears of the window's timer and takes
// the keys typed into it with the content tool.
constexpr int16_t kHookModuleItemTimer = 114, kHookModuleItemKey = 117;

// Whether the program's current item is a module's item: one of the fifth kind (named
// kItemLine, though a line is an item of a line shape, whatever its kind).
ItemObject* currentModuleItem() {
    ItemObject* item = currentItem();
    return item && item->kind == kItemLine ? item : nullptr;
}

// Hook 114: the timer reaches the current module item.
void raiseModuleItemTimer() {
    if (ItemObject* item = currentModuleItem()) raiseItemHook(kHookModuleItemTimer, item);
}

// Hook 117: a key typed into the current module item; taken when a module sets the answer.
bool offerKeyToModuleItem(ItemObject* item) {
    if (countHookHandlers(kHookModuleItemKey) <= 0) return false;
    ModuleItemKeyBlock block{};
    block.item = ObjectRefOf(item);
    callHookHandlers(-1, kHookModuleItemKey, &block, 0, nullptr);
    return block.taken != 0;
}


Fixed nudgePreference() {
    uint32_t bits = 0;
    for (int i = 3; i >= 0; --i) bits = bits << 8 | appPreferenceByte(kNudgePreferenceByte + i);
    const auto step = static_cast<Fixed>(bits);
    return step > 0 ? step : kFixedOne;
}

// An arrow key with an item tool moves the current item by the nudge step.
bool nudgeKey(LayoutView& view, uint32_t key, uint16_t modifiers) {
    int dx = 0, dy = 0;
    switch (key) {
    case VK_LEFT: dx = -1; break;
    case VK_RIGHT: dx = 1; break;
    case VK_UP: dy = -1; break;
    case VK_DOWN: dy = 1; break;
    default: return false;
    }
    ItemObject* item = currentItem();
    if (!item || item->anchorNumber != 0) return false;  // anchored items move with their text
    Fixed step = 0;
    if (!nudgeStepOf(view, modifiers, &step)) return true;  // any other modifier cancels the nudge
    UndoActionScope undo(5);
    moveItemBy(item, dx * step, dy * step, true);
    return true;
}

// The cursor over the window's view follows the modifiers held now.
void updateModifierCursor(HWND window) {
    ProjectWindowObject* object = windowObjectOf(window);
    if (LayoutContentControl* content = object ? contentControlOf(object->rootControl()) : nullptr)
        content->updateModifierCursor();
}

// The focus goes from the front window to another window of the program (a palette): a
// caret shown in the current text box is taken away, as it would blink on unseen there.
void hideCaretLosingFocus(HWND window, WPARAM gaining, LayoutView* view) {
    const auto to = static_cast<HWND>(gaining);
    if (!view || !to || to == window || !IsWindow(to) || !IsWindowVisible(window) || !mdiClientWindow ||
        static_cast<HWND>(SendMessageA(mdiClientWindow, WM_MDIGETACTIVE, 0, 0)) != window)
        return;
    if (DocumentRecord* record = view->document())
        switchToDocumentIndex(static_cast<DocumentIndex>(record->documentIndex | kTemporarySwitchBit));
    ItemObject* item = currentItem();
    if (currentTool != kContentTool || !item || item->kind != kItemTextBox) return;
    const StoryRef story = storyRefOfTextBox(item);
    // Toggling a caret that is not shown would draw it.
    if (storyOf(story) && storySelectionIsEmpty(story) && textSelectionState().caretVisible) toggleTextCaret(nullptr);
}

// The key messages: answers whether the key was taken.
bool layoutKey(LayoutMessageFrame& f, LayoutView* view) {
    const auto key = static_cast<uint32_t>(f.wParam);
    const bool keyDown = f.message != WM_CHAR;
    if (keyDown && (f.modifiers & (kEventShift | kEventControl | kEventAlt)) && (f.lParam & kKeyRepeatBit)) {
        f.useDefault = false;
        return true;
    }
    eventRecord.window = f.window;
    eventRecord.message = static_cast<uint16_t>(f.message);
    eventRecord.modifiers = f.modifiers;
    eventRecord.key = key;
    eventRecord.ticks = TickCountMillis() * 3 / 50;
    if (!keyDown && key < 32 && key != 8 && key != 9 && key != 13) return false;  // to the default procedure
    // Control (without Alt) and the zoom tool change what a press does: the cursor says so.
    if (keyDown && (((f.modifiers & (kEventControl | kEventAlt)) == kEventControl) || currentTool == kZoomTool))
        updateModifierCursor(f.window);
    if (keyDown && (key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU)) return false;
    // Without Control only the page, arrow and editing keys are the layout's as key-downs;
    // a letter's key-down goes on (its character follows), and never beeps.
    const bool layoutKeyDown = key == VK_BACK || key == VK_TAB || (key >= kPageUpKey && key <= VK_DELETE);
    if (keyDown && !(f.modifiers & kEventControl) && !layoutKeyDown) return false;
    f.useDefault = false;
    f.result = 0;
    if (!view) return true;
    if (keyDown && (key == kPageUpKey || key == kPageDownKey)) {
        pageKeyScroll(*view, key, f.modifiers);
        return true;
    }
    // Control with keypad plus or minus zooms, unless the content tool edits a text box.
    if (keyDown && (f.modifiers & kEventControl) && (key == kKeypadPlusKey || key == kKeypadMinusKey) &&
        !(currentTool == 1 && currentItem() && currentItem()->kind == kItemTextBox)) {
        zoomByKey(eventRecord, *view);
        RequestUiUpdate(1);
        return true;
    }
    bool handled = false;
    // With the content tool a module's item takes the keys typed into it; a key, or a
    // character, that no module takes beeps.
    bool offered = false;
    if (currentTool == kContentTool)
        if (ItemObject* item = currentModuleItem()) {
            offered = true;
            handled = offerKeyToModuleItem(item);
        }
    if (currentTool != kContentTool && keyDown) {
        if (!currentItem() && (key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN)) {
            AlertBeep();
            return true;
        }
        handled = nudgeKey(*view, key, f.modifiers);
        if (!handled && key == VK_TAB && !f.modifiers) {
            storeCurrentItem(nullptr);
            view->setCurrentItem(nullptr);
            handled = true;
        }
        if (!handled && (key == VK_BACK || key == VK_DELETE) && currentItem()) {
            ItemObject* doomed = currentItem();
            // The item goes: it is not put back as the current item at the end.
            if (doomed == f.entryItem) f.entryItem = nullptr;
            deleteItemWithUndo(doomed);
            handled = true;
        }
    }
    RequestUiUpdate(1);
    if (!handled && (keyDown || offered)) AlertBeep();
    return true;
}

void scrollBarMessage(LayoutMessageFrame& f, LayoutView* view) {
    f.useDefault = false;
    // A scroll bar control's message goes on to the bar that sent it.
    if (const auto bar = static_cast<HWND>(f.lParam); bar && IsWindow(bar) && GetParent(bar) == f.window) {
        f.result = SendMessageA(bar, f.message, f.wParam, f.lParam);
        return;
    }
    if (!view) return;
    const bool vertical = f.message == WM_VSCROLL;
    const int32_t code = static_cast<int32_t>(f.wParam & 0xFFFF);
    const auto thumb = static_cast<uint16_t>((f.wParam >> 16) & 0xFFFF);  // 0 to 65535
    gAltDuringScroll = (f.modifiers & kEventAlt) ? 1 : 0;
    if (gScrollDrag == 0) {
        gScrollDrag = vertical ? 2 : 1;
        gScrollStart = vertical ? view->verticalScroll : view->horizontalScroll;
        if (vertical && showsOneSpreadAtATime(*view) && view->rowHeight > 0) gScrollStart %= view->rowHeight;
    }
    switch (code) {
    case kScrollThumbPosition:
        if (vertical) scrollViewToPosition(*view, view->horizontalScroll, thumb);
        else scrollViewToPosition(*view, thumb, view->verticalScroll);
        refreshCurrentDocumentViews();
        gAltDuringScroll = 0;
        break;
    case kScrollThumbTrack:
        break;
    case kScrollEnd:
        gScrollDrag = 0;
        resetArrowSteps();  // the arrow was let go
        break;
    default:
        scrollViewByArrow(*view, vertical, code);
        break;
    }
}

// The wheel: with Control it zooms; otherwise it is consumed. A window whose content
// control shows the view has zoomed already, about the mouse, when its controls took the
// wheel.
void wheelMessage(LayoutMessageFrame& f, LayoutView* view) {
    f.useDefault = false;
    f.result = 1;
    if (ProjectWindowObject* object = windowObjectOf(f.window); object && contentControlOf(object->rootControl())) return;
    const auto keys = static_cast<uint32_t>(f.wParam & 0xFFFF);
    const auto delta = static_cast<int16_t>((f.wParam >> 16) & 0xFFFF);
    if (!view || (keys & MK_SHIFT) || delta == 0 || !(keys & MK_CONTROL)) return;
    // The point under the mouse (the message gives it on the screen) stays there.
    SysPoint p{static_cast<int16_t>(f.lParam & 0xFFFF), static_cast<int16_t>((f.lParam >> 16) & 0xFFFF)};
    ScreenToClient(f.window, &p);
    const IntPoint at = viewPixelOrigin(*view);
    zoomAtPoint(*view, IntPoint{clampToShort(int64_t{p.y} - at.v), clampToShort(int64_t{p.x} - at.h)}, delta < 0,
                kAnchorPoint);
}

// The button came up: while the pages palette is open the interface is brought up to
// date, and changes to text still waiting for composition are composed now, so the lines
// the press left show before the next message, in the view and in the palette's pane.
void composePendingOnRelease(LayoutView* view) {
    DocumentRecord* record = recordOfView(view);
    if (!record) return;
    if (pagesPaletteOpen()) RequestUiUpdate(kInterfaceRefresh);
    if (recompositionQueueEmpty()) return;
    broadcastDocumentRefresh(*record);
    flushPendingRecomposition(0);
    refreshPalettePane3();
}

// Whether the document current on entry is still open (none counts as open).
bool entryDocumentOpen(const LayoutMessageFrame& f) {
    if (f.entryIndex == kNoDocument) return true;
    return f.entryIndex >= 0 && documentTableBuilt() && documentTable().isValidDocumentIndex(f.entryIndex) &&
           documentTable().documentAtIndex(f.entryIndex) == f.entryRecord;
}

// Puts back the document, current item and port that were current when the message came.
void restoreEntryState(const LayoutMessageFrame& f) {
    if (currentDocumentIndex != f.entryIndex && entryDocumentOpen(f)) {
        switchToDocumentIndex(f.entryIndex == kNoDocument ? kNoDocument
                                                          : static_cast<DocumentIndex>(f.entryIndex | kTemporarySwitchBit));
        setCurrentDocument(f.entryRecord);
    }
    if (currentItem() != f.entryItem) storeCurrentItem(f.entryItem);
    if (PortCurrent() != f.entryPort) PortSetCurrent(f.entryPort);
}

// After the window closed: the entry state comes back when its document is still open;
// what belonged to the closed window (its document, items and port) never does.
void restoreAfterClose(const LayoutMessageFrame& f, DrawingPort* closedPort) {
    if (entryDocumentOpen(f) && f.entryPort != closedPort) {
        restoreEntryState(f);
        return;
    }
    if (PortCurrent() == closedPort) PortSetCurrent(nullptr);
}

}  // namespace

const std::vector<LayoutMessageFrame*>& layoutMessageFrames() { return gFrames; }

void windowMinimumTrackSize(const LayoutView* view, MinMaxInfo* info) {
    if (!info) return;
    // Room for the rulers (when shown), both scroll bars and some of the page, and never
    // less than a project window or what the window's own controls ask for.
    const int32_t rulers = view && (view->viewFlags & kViewRulers) ? GetUiMetric(kRulerThicknessMetric) : 0;
    const int32_t width = std::max(kMinimumProjectWindowSize, rulers + GetUiMetric(SM_CXVSCROLL) + kMinimumViewContent);
    const int32_t height = std::max(kMinimumProjectWindowSize, rulers + GetUiMetric(SM_CYHSCROLL) + kMinimumViewContent);
    info->minTrackSize = SysPoint{std::max<int32_t>(info->minTrackSize.x, width), std::max<int32_t>(info->minTrackSize.y, height)};
}

bool nudgeStepOf(LayoutView& view, uint16_t modifiers, Fixed* out) { return nudgeStepForDocument(view.document(), modifiers, out); }

bool nudgeStepForDocument(DocumentRecord* record, uint16_t modifiers, Fixed* out) {
    const bool wholePoints = record && (mergeDocumentChangeFlags(*record)->flags2[0] & kWholePointSteps);
    Fixed step = nudgePreference();
    const uint16_t held = modifiers & (kEventShift | kEventControl | kEventAlt);
    if (!wholePoints) {
        if (held == kEventAlt) step /= 10;
        else if (held) return false;
    }
    if (appPreferenceByte(kNudgeScalesPreference)) step = FixedMultiply(step, documentScaleFactor(record));
    if (wholePoints) {
        const int64_t whole = (int64_t{step} + 0x8000) & ~int64_t{0xFFFF};
        step = static_cast<Fixed>(std::clamp<int64_t>(whole, kFixedOne, int64_t{0x7FFF} << 16));
    }
    if (out) *out = step;
    return true;
}

bool pageKeyScroll(LayoutView& view, uint32_t key, uint16_t modifiers) {
    if (key != kPageUpKey && key != kPageDownKey) return false;
    const bool down = key == kPageDownKey;
    const uint16_t held = modifiers & (kEventShift | kEventControl | kEventAlt);
    if (!held) {
        scrollViewByArrow(view, true, down ? kScrollPageDown : kScrollPageUp);
        return true;
    }
    if (view.showingMaster) {
        AlertBeep();
        return false;
    }
    const int32_t n = std::max(bandCount(view), 1);
    const int32_t pitch = std::max<int32_t>(view.rowHeight, 1);
    if (held == kEventAlt) {
        // One band up or down; showing one spread at a time, not past the last spread.
        const int64_t v = int64_t{view.verticalScroll} + (down ? pitch : -pitch);
        int64_t limit = verticalScrollLimitOf(view);
        if (showsOneSpreadAtATime(view)) limit = std::min<int64_t>(limit, pageBandTop(view, n));
        scrollViewToPosition(view, view.horizontalScroll, static_cast<int32_t>(std::clamp<int64_t>(v, 0, std::max<int64_t>(limit, 0))));
        return true;
    }
    if (held != kEventShift && held != kEventControl) return true;  // other combinations: nothing
    // The previous or next page, or the first or the last: the top of its spread's band.
    DocumentRecord* record = view.document();
    const int32_t last = record ? documentPageCount(*record) : 0;
    if (last < 1) return true;
    const int32_t current = std::clamp<int32_t>(currentPageNumberOfView(view), 1, last);
    const int32_t page = held == kEventControl ? (down ? last : 1) : std::clamp(current + (down ? 1 : -1), 1, last);
    const PageLocation at = locatePage(*record, page, false, false);
    if (at.spread == kPageNotFound || at.spread < 1) return true;
    scrollViewToPosition(view, view.horizontalScroll, pageBandTop(view, std::min<int32_t>(at.spread, n)));
    return true;
}

int32_t verticalScrollLimitOf(LayoutView& view) {
    if (view.verticalScrollLimit > 0) return view.verticalScrollLimit;
    const IntRect r = viewVisibleRect(view);
    const int64_t extent = int64_t{view.rowHeight} * std::max(bandCount(view), 0) - (r.bottom - r.top);
    return static_cast<int32_t>(std::clamp<int64_t>(extent, 0, INT32_MAX));
}

void scrollViewToPosition(LayoutView& view, int32_t h, int32_t v) {
    v = std::clamp(v, 0, verticalScrollLimitOf(view));
    h = std::clamp(h, 0, std::max(view.horizontalScrollLimit, 0));
    // The move is by the negated delta; from a position below 0 it may not fit in 32 bits,
    // and then goes in two steps.
    int64_t dh = int64_t{view.horizontalScroll} - h, dv = int64_t{view.verticalScroll} - v;
    while (dh != 0 || dv != 0) {
        const auto stepH = static_cast<int32_t>(std::clamp<int64_t>(dh, INT32_MIN, INT32_MAX));
        const auto stepV = static_cast<int32_t>(std::clamp<int64_t>(dv, INT32_MIN, INT32_MAX));
        uint8_t changed = 0;
        scrollViewBy(view, stepH, stepV, &changed, 0);
        dh -= stepH, dv -= stepV;
    }
}

namespace {
// The page's entry in the view's pages and where it lies; null when there is none.
const PageEntry* pageEntryInView(LayoutView& view, int32_t page, PageLocation* at, bool* master) {
    DocumentRecord* record = view.document();
    if (!record || page == 0) return nullptr;
    // A negative number names a page of the master set while the view shows one.
    *master = page < 0 && view.showingMaster;
    *at = locatePage(*record, std::abs(page), false, *master);
    const SpreadRecord* spread = at->spread == kPageNotFound ? nullptr
                                 : *master                  ? spreadAtIndex(*record, at->spread)
                                                            : documentSpreadAt(*record, at->spread);
    return spread ? spreadPageEntry(*spread, at->position) : nullptr;
}
}  // namespace

bool viewHasPage(LayoutView& view, int32_t page) {
    PageLocation at{};
    bool master = false;
    return pageEntryInView(view, page, &at, &master) != nullptr;
}

int16_t scrollViewToPage(LayoutView& view, int32_t page) {
    PageLocation at{};
    bool master = false;
    const PageEntry* entry = pageEntryInView(view, page, &at, &master);
    if (!entry) return kPageNotFound;
    // The page's spread row from the top (a master spread is the one row), and its left
    // edge at the window's left.
    const int64_t v = master ? 0 : int64_t{at.spread - 1} * std::max<int16_t>(view.rowHeight, 0);
    const int64_t h = ScaleCoordinate(entry->leftEdge, view.viewScale());
    const auto toH = static_cast<int32_t>(std::clamp<int64_t>(h, 0, INT32_MAX));
    const auto toV = static_cast<int32_t>(std::clamp<int64_t>(v, 0, INT32_MAX));
    // A master spread is not one band among others: its scroll fields are set as they are.
    if (view.showingMaster) setViewScrollFields(view, toH, toV);
    else scrollViewToPosition(view, toH, toV);
    view.setScrollPage(std::abs(page));
    return 0;
}

namespace {
LRESULT handleLayoutMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    LayoutMessageFrame f{window, message, wParam, lParam, true, 0, currentDocumentIndex, currentItem(),
                         currentDocumentRecord, PortCurrent()};
    FrameScope scope(&f);
    f.modifiers = modifiersNow();
    // While output to a device is in progress the window does nothing of its own.
    if (drawingTarget > 0 || drawingTarget == kDrawToDevice) {
        if (message == WM_PAINT) return validatePaint(window);
        return projectWindowMessage(window, message, wParam, lParam, true);
    }
    LayoutView* view = layoutViewOfWindow(window);
    if (view && switchesDocument(message)) {
        if (DocumentRecord* record = view->document())
            switchToDocumentIndex(static_cast<DocumentIndex>(record->documentIndex | kTemporarySwitchBit));
        f.viewPort = viewPort(view);
    }

    bool restore = true;
    // The window's controls take a message first.
    ProjectWindowObject* object = windowObjectOf(window);
    LRESULT routed = 0;
    if (object && object->rootControl() && message != WM_PAINT &&
        routeControlMessage(object->rootControl(), window, message, wParam, lParam, &routed)) {
        f.useDefault = false;
        f.result = routed;
        message = WM_NULL;
    }
    switch (message) {
    case WM_PAINT: {
        DrawingPort* windowPort = object ? object->port() : nullptr;
        if (!paintLayout(window, view, windowPort)) {
            restore = false;
            restoreAfterClose(f, windowPort);
        }
        f.useDefault = false;
        break;
    }
    case WM_CLOSE:
        // A window that shows no layout closes as its project does, with the project's
        // question.
        if (!recordOfView(view)) break;
        f.result = 1;  // kept
        f.useDefault = false;
        // A window does not go while one of its own messages is under way (a close sent
        // from inside its paint): the close waits in the queue until that message ends.
        if (std::any_of(gFrames.begin(), gFrames.end() - 1, [window](const LayoutMessageFrame* outer) {
                return outer->window == window;
            })) {
            PostMessageA(window, WM_CLOSE, wParam, lParam);
            break;
        }
        if (layoutWindowMayClose(window, wParam, view)) {
            DrawingPort* closingPort = object ? object->port() : nullptr;
            // The layout's question stands for the project's: the window closes as asked.
            if (closeProjectWindow(window, kCloseDiscard)) {
                f.result = 0;
                restore = false;
                restoreAfterClose(f, closingPort);
            }
        }
        break;
    case WM_DESTROY:
        restore = false;
        break;
    case WM_ERASEBKGND:
        f.result = 1;
        f.useDefault = false;
        break;
    case WM_KILLFOCUS:
        hideCaretLosingFocus(window, wParam, view);
        break;
    case WM_KEYDOWN: case WM_SYSKEYDOWN: case WM_CHAR:
        layoutKey(f, view);
        break;
    case WM_KEYUP: case WM_SYSKEYUP:
        updateModifierCursor(window);
        if (wParam == static_cast<WPARAM>(VK_MENU)) {
            f.useDefault = false;  // releasing Alt does not open the menu
            f.result = 0;
        }
        break;
    case WM_TIMER:
        if (view) viewControlsQueryAll(*view);
        raiseModuleItemTimer();
        f.useDefault = false;
        break;
    case WM_HSCROLL: case WM_VSCROLL:
        scrollBarMessage(f, view);
        break;
    case WM_MOUSEWHEEL:
        wheelMessage(f, view);
        break;
    case WM_GETMINMAXINFO:
        windowMinimumTrackSize(view, reinterpret_cast<MinMaxInfo*>(lParam));
        f.useDefault = false;
        break;
    default:
        break;
    }
    if (f.message == WM_LBUTTONUP) composePendingOnRelease(view);
    // The project window's procedure sees the state the message found and puts it back
    // itself (its own messages hand the current document over on purpose).
    if (f.useDefault) {
        restoreEntryState(f);
        const LRESULT result = projectWindowMessage(window, message, wParam, lParam, false);
        // Unless it handed the current document over, the item and port come back too.
        if (message != WM_DESTROY && currentDocumentIndex == f.entryIndex) restoreEntryState(f);
        return result;
    }
    if (restore) restoreEntryState(f);
    return f.result;
}

}  // namespace

LRESULT layoutWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    // No error leaves the window: what a tool, a key or a module threw is shown here.
    try {
        if (message == WM_CREATE) SetTimer(window, kLayoutWindowTimer, kLayoutWindowTimerMillis, nullptr);
        return handleLayoutMessage(window, message, wParam, lParam);
    } catch (...) {
        showCaughtCommandError();
        return 0;
    }
}

namespace {
void invalidateViewsOfDocument(DocumentRecord* record) {
    LayoutView* view = record ? layoutViewOfDocument(record) : nullptr;
    if (!view) return;
    viewControlsBroadcast9(*view);
    DrawingPort* port = viewPort(view);
    if (!port && record->project) projectWindowPort(record->project, &port);
    if (port && port->window && IsWindow(port->window)) InvalidateRect(port->window, nullptr, false);
}
}  // namespace

void invalidateLayoutViewsOf(int32_t documentIndex, int32_t) {
    if (documentIndex < 0) {
        forEachOpenDocument([](DocumentRecord& record) { invalidateViewsOfDocument(&record); });
        return;
    }
    if (documentTableBuilt() && documentTable().isValidDocumentIndex(static_cast<DocumentIndex>(documentIndex)))
        invalidateViewsOfDocument(documentTable().documentAtIndex(static_cast<DocumentIndex>(documentIndex)));
}

void installDocumentViewsInvalidator() { setDocumentViewsInvalidator(invalidateLayoutViewsOf); }
