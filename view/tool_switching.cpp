#include "view/tool_switching.h"

#include "document/current_document.h"
#include "document/document_record.h"
#include "document/item_notification.h"
#include "document/layout_view.h"
#include "document/startup_stage.h"
#include "document/view_control.h"
#include "document/view_registry.h"
#include "items/current_item.h"
#include "items/group_structure.h"
#include "items/ui/item_create_tracker.h"
#include "items/item_hit_testing.h"
#include "items/item_object.h"
#include "items/item_queries.h"
#include "items/ui/tracker_base.h"
#include "modules/hook_bus.h"
#include "text/composition/box_overflow.h"
#include "text/editing/text_selection.h"
#include "text/text_composition.h"
#include "toolbox/interface_requests.h"
#include "toolbox/object_refs.h"
#include "view/layout_content_control.h"
#include "view/layout_window_proc.h"
#include "view/link_tools.h"
#include "view/ruler_marks.h"
#include "view/selection_marks.h"
#include "view/view_click_tests.h"
#include "view/view_selection.h"

uint8_t leavingContentTool = 0;

namespace {

bool isTextBoxTool(int16_t tool) { return tool == kLinkTool || tool == kUnlinkTool; }

// Tools that leave no group current: the text-box tools, 62 and 63, and negative codes.
bool dropsGroup(int16_t tool) { return isTextBoxTool(tool) || tool == 62 || tool == 63 || tool < 0; }

// Marks every box of the text box's chain for drawing again (the box itself too unless
// othersOnly).
void redrawChain(LayoutView* view, ItemObject* box, bool othersOnly) {
    for (ItemObject* b = firstBoxOfChain(box); b; b = b->nextBox)
        if (!othersOnly || b != box) redrawItem(view, b, 0, 0);
}

// The box marked for drawing again with the marks around it, which reach beyond it: the
// paint draws the marks back over the box.
void redrawItemAndMarks(LayoutView* view, ItemObject* box) {
    invalidateItemMarks(*view, box);
    invalidateItemInView(view, box);
}

void raiseContentToolHook(int16_t hook, ItemObject* item) {
    if (countHookHandlers(hook) <= 0) return;
    ContentToolHookBlock block{};
    block.item = ObjectRefOf(item);
    callHookHandlers(-1, hook, &block, 0, nullptr);
}

// What leaving the old tool and entering the new one do to the current text box.
void switchTextBoxTool(LayoutView* view, ItemObject* box, int16_t oldTool, int16_t newTool) {
    currentTool = oldTool;
    if (oldTool == kContentTool) {
        showTextSelection(box);
        deactivateTextSelection(box);
        redrawChain(view, box, true);
    } else if (isTextBoxTool(oldTool) && !isTextBoxTool(newTool)) {
        redrawItemAndMarks(view, box);
        redrawChain(view, box, true);
    }
    currentTool = newTool;
    if (newTool == kContentTool) {
        activateTextSelection(box);
        hideTextSelection(box);
        redrawChain(view, box, false);
    } else if (isTextBoxTool(newTool)) {
        bool kept = false;
        if (countHookHandlers(kHookTextBoxToolStarts) > 0) {
            TextBoxToolHookBlock block{};
            block.item = ObjectRefOf(box);
            block.tool = newTool;
            callHookHandlers(-1, kHookTextBoxToolStarts, &block, 0, nullptr);
            kept = block.keepSelection != 0;
        }
        if (!kept && !isTextBoxTool(oldTool)) {
            redrawChain(view, box, true);
            redrawItemAndMarks(view, box);
        }
    }
}

// The tools after which the ruler marks that follow the mouse for the creation tools go.
bool hidesRulerMarks(int16_t oldTool, int16_t newTool) {
    const bool fromCreation = oldTool >= 4 && !isTextBoxTool(oldTool) && oldTool != 62 && oldTool != 63;
    const bool toPlain = newTool == kItemTool || newTool == kContentTool || newTool == kZoomTool || isTextBoxTool(newTool);
    return fromCreation && toPlain;
}

// A box, text box or picture whose drawing differs with the content tool: its views draw it
// again, knowing whether the content tool is the one being left.
void refreshForContentTool(ItemObject* item, int16_t oldTool, int16_t newTool) {
    if (oldTool != kContentTool && newTool != kContentTool) return;
    const uint16_t shape = item->shapeCode & kShapeSelectorMask;
    if (!itemTypeMask(item).answer || (shape >= 1 && shape <= 4)) return;
    leavingContentTool = oldTool == kContentTool ? 1 : 0;
    broadcastItemToDocument(item);
    leavingContentTool = 0;
}

}  // namespace

void setViewTool(LayoutView* view, int16_t tool, int16_t flag) {
    const int16_t old = currentTool;
    // Another tool ends the shape being placed point by point.
    if (old != tool) finishBezierPlacement(false);
    DocumentRecord* document = view ? view->document() : nullptr;
    if (!view || startupStage != kStartupFinished || !currentDocument() || !document) {
        currentTool = tool;
        return;
    }
    currentTool = tool;
    if (tool == kItemTool || tool == kContentTool || tool == kZoomTool || (heldModifiers() & kModifierOption))
        toolToRestore = tool;
    else if (toolToRestore != kItemTool && toolToRestore != kContentTool)
        toolToRestore = kContentTool;
    uint16_t& state = document->settings.stateFlags;
    state = static_cast<uint16_t>((state & ~kStateToolFlag) | ((flag & 1) ? kStateToolFlag : 0));
    if (flag != 0 && isTextBoxTool(old)) {
        // Leaving the link tools stops the outline around the link source.
        if (linkingActive(*document)) endLinking(view, *document);
        state &= static_cast<uint16_t>(~kStateToolFlag);
    }
    if (hidesRulerMarks(old, tool)) updateViewMarker(*view, kMarkerHide);

    if (old != tool) {
        ItemObject* item = view->currentItem();
        if (item) {
            viewControlsSetPage(*view, itemRowInView(*view, item));
            refreshForContentTool(item, old, tool);
            switch (item->kind) {
            case kItemTextBox:
                switchTextBoxTool(view, item, old, tool);
                break;
            case 5:
                if (old == kContentTool) raiseContentToolHook(kHookContentToolStops, item);
                if (tool == kContentTool) raiseContentToolHook(kHookContentToolStarts, item);
                break;
            case kItemGroup:
                if (dropsGroup(tool)) selectItemInView(*view, nullptr);
                break;
            default:
                break;
            }
        }
        // The item tool works on whole groups: a member gives way to its group.
        item = view->currentItem();
        if (tool == kItemTool && item && item->parent && item->parent->kind == kItemGroup) {
            ItemObject* group = item->parent;
            if (itemClickAllowed(group)) {
                recalcGroupBounds(group, true, false);
                selectItemInView(*view, group);
            } else {
                selectItemInView(*view, nullptr);
            }
        }
        RefreshMeasurements(0);
    }
    RequestUiUpdate(1);
}

int32_t selectTool(int16_t tool, int16_t flag) {
    DocumentRecord* document = currentDocument();
    LayoutView* view = document ? layoutViewOfDocument(document) : nullptr;
    if (view)
        setViewTool(view, tool, flag);
    else
        currentTool = tool;
    return 0;
}
