#include "items/item_view_drawing.h"

#include "document/display_toggles.h"
#include "document/layout_view.h"
#include "items/document_switch.h"
#include "items/frame_drawing.h"
#include "items/item_hit_testing.h"
#include "items/item_object.h"
#include "items/item_structure.h"
#include "items/line_frame_geometry.h"
#include "items/render_devices.h"
#include "toolbox/drawing_port.h"

namespace {

ItemMarksDrawer gMarksDrawer = nullptr;

bool hasFrame(const ItemObject* item) { return frameFieldsOf(*item).frameWidth != 0; }

}  // namespace

void setItemMarksDrawer(ItemMarksDrawer drawer) { gMarksDrawer = drawer; }

void drawItemInView(LayoutView& view, ItemObject* item, int16_t /*outlineAlways*/, int16_t /*eraseFirst*/) {
    if (!item || displayToggle(0)) return;
    DocumentSwitch documentSwitch = DocumentSwitch::forId(item->documentId);
    if (!itemVisibleInMode(&view, item) || !itemShownInView(&view, item) || (item->flagsWord & kItemHiddenFlag))
        return;
    PortStateGuard portState;
    if (DrawingPort* port = viewPort(&view)) PortSetCurrent(port);
    if (!PortCurrent()) return;
    // The frame, for an item other than a spread that has one and is not a line shape.
    if (item->kind != kItemSpread && !hasLineShape(item) && hasFrame(item)) drawItemFrame(item, 0);
    // The selection marks, on screen.
    if (drawingTarget == kDrawForScreen && gMarksDrawer) gMarksDrawer(view, item);
}
