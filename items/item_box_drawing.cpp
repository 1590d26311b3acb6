#include "items/item_box_drawing.h"

#include "document/layout_view.h"
#include "items/item_geometry.h"
#include "items/item_object.h"
#include "items/item_part_stream.h"

void drawSpreadItems(const SpreadRecord& spread, const LayoutView& view, PictureDevice& device) {
    constexpr double kFixedUnit = 65536.0;
    const double scale = view.viewScale() / kFixedUnit;
    for (ItemObject* item : spreadItemsInOrder(spread)) {
        FixedRect b;
        itemBounds(*item, &b);
        if (b.right <= b.left || b.bottom <= b.top) continue;
        const DoubleRect box{b.left / kFixedUnit * scale, b.top / kFixedUnit * scale, b.right / kFixedUnit * scale,
                             b.bottom / kFixedUnit * scale};
        device.drawStyledRect(box, item->kind == kItemPictureBox ? kPictureBoxStyle : kItemBoxStyle);
    }
}
