// The layout window procedure: the one entry through which the window system reaches the
// layout a project window shows. Every message first makes the window's document current,
// is handled (painting the visible spreads, closing with the save question, keys, scroll
// bars, the wheel, timers), and then puts back the document, current item and port that
// were current when it began, so that nested messages leave the program as they found
// it. What the layout does not handle goes to the project window's own procedure
// (document/ui/project_windows.h), which ends in the MDI child's default procedure.
#pragma once

#include <cstdint>
#include <vector>

#include "document/document_index.h"
#include "toolbox/platform_types.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"
#include "toolbox/ui/input_timeline.h"
#include "undo/box_contents.h"
#include "view/view_scrolling.h"  // scrollViewByArrow  // the modifier bits kEventShift, kEventControl, kEventAlt

class DocumentRecord;
class ItemObject;
class LayoutView;
struct DrawingPort;
struct MinMaxInfo;

// The last window event, read by the mouse tests and trackers.
struct LayoutEventRecord {
    HWND window = 0;
    uint16_t message = 0;
    uint16_t modifiers = 0;  // Shift 0x04, Control 0x08, Alt 0x20
    uint32_t key = 0;
    uint32_t ticks = 0;      // 1/60 s
    int16_t x = 0, y = 0;
};
extern LayoutEventRecord eventRecord;

// One message being handled: pushed on entry and popped on every exit.
struct LayoutMessageFrame {
    HWND window;
    uint32_t message;
    WPARAM wParam;
    LPARAM lParam;
    bool useDefault = true;
    LRESULT result = 0;
    DocumentIndex entryIndex;
    ItemObject* entryItem;
    DocumentRecord* entryRecord;
    DrawingPort* entryPort;
    DrawingPort* viewPort = nullptr;
    uint16_t modifiers = 0;
};
// The frames of the messages in progress, innermost last.
const std::vector<LayoutMessageFrame*>& layoutMessageFrames();

// The tool code in force: 1 content tool, 3 the tool a click on a selection handle forces,
// 4 and above creation, others item tools. One variable with the model's `pendingTool`,
// which the undo and text code read.
inline int16_t& currentTool = pendingTool;
// Set while the program quits: the close question is alert 546. A save that fails there
// clears it, which stops the quit.
extern uint8_t programQuitting;
// Set to close windows without asking (batch closing).
extern uint8_t closeWithoutAsking;
constexpr uint8_t kInteractionTemplate = 0x04;  // DocumentRecord::interactionFlags
// The alerts of the close question: of a document, of a template, while quitting.
constexpr int32_t kCloseDocumentAlert = 514, kCloseTemplateAlert = 515, kCloseWhileQuittingAlert = 546;
// Answers of the close question.
enum : int16_t { kCloseAnswerSave = 1, kCloseAnswerKeep = 2 };

// Hook 117's block, offered for a key typed into a module's item (kind 5) with the content
// tool: the module sets taken when it took the key.
#define MODULE_ITEM_KEY_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)   \
    FIELD(item, 8, uint32_t, swap)          \
    FIELD(taken, 12, uint8_t, keep)         \
    FIELD(pad, 13, uint8_t[3], keep)
GALLEY_RECORD(ModuleItemKeyBlock, 16, MODULE_ITEM_KEY_BLOCK_FIELDS)

// A layout window's timer: it blinks the caret, steps the linking outline and lets a
// module's item and the view's controls do their idle work. Started as the window is
// made; the window's timers go with it.
constexpr uintptr_t kLayoutWindowTimer = 1;
constexpr uint32_t kLayoutWindowTimerMillis = 100;

LRESULT layoutWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
// Message 36: the smallest size the window can be made, at least what the controls of the
// window asked for already (info's minimum tracking size).
void windowMinimumTrackSize(const LayoutView* view, MinMaxInfo* info);

// Scrolls the view to (h, v), kept within 0 and its limits, and tells its controls.
void scrollViewToPosition(LayoutView& view, int32_t h, int32_t v);
// Shows a document page (a negative number counts as its absolute value) at the window's
// top-left, within the scroll limits; answers 0, or 2001 for a page the layout lacks.
int16_t scrollViewToPage(LayoutView& view, int32_t page);
// Whether scrollViewToPage finds the page in the view.
bool viewHasPage(LayoutView& view, int32_t page);
// The distance of one arrow click of the window's scroll bars.
constexpr int16_t kScrollLineStep = 16;
// The largest vertical scroll: the view's limit, else the bands less the visible height.
int32_t verticalScrollLimitOf(LayoutView& view);

// Page Up (33) and Page Down (34): a screen; with Alt a band (showing one spread at a time,
// not past the last); with Shift the previous or next page, with Control the first or
// last (the top of its spread's band); within the limits. With another modifier held while
// a master page is shown it beeps and answers false; any other key answers false.
bool pageKeyScroll(LayoutView& view, uint32_t key, uint16_t modifiers);
// The arrow keys' step: the preference's nudge distance, a tenth with Alt alone, times the
// document's scale factor when the preference asks, a whole number of points (and no
// modifier looked at) when the document asks; false when the modifiers cancel the nudge.
bool nudgeStepOf(LayoutView& view, uint16_t modifiers, Fixed* step);
// The same for a document (null: none), as the palette's nudge buttons step.
bool nudgeStepForDocument(DocumentRecord* record, uint16_t modifiers, Fixed* step);

// Redraws the views of the document at the index (-1: of every open document): each
// control of its view, and the window its port belongs to.
void invalidateLayoutViewsOf(int32_t documentIndex, int32_t flag);
// Installs it as the answer to InvalidateDocumentViews (shell/interface_seams.cpp).
void installDocumentViewsInvalidator();
