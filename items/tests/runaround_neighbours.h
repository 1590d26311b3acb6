// A spread for tests of text that flows round an item: two text boxes, one at the top
// left and one far from it, and in front of them a 40-point item with a runaround that
// meets only the first.
#pragma once

#include "items/item_accessors.h"
#include "items/item_geometry.h"
#include "items/item_object.h"
#include "items/text_box_item.h"

struct RunaroundNeighbours {
    RunaroundNeighbours() {
        near->shapeCode = far->shapeCode = 5;
        setItemSizeAndOrigin(*near, FixedPoint{0, 0}, ItemSize{100 << 16, 100 << 16});
        setItemSizeAndOrigin(*far, FixedPoint{400 << 16, 400 << 16}, ItemSize{100 << 16, 100 << 16});
        spread.appendItem(near);
        spread.appendItem(far);
        front->shapeCode = 5;
        setItemSizeAndOrigin(*front, FixedPoint{20 << 16, 20 << 16}, ItemSize{40 << 16, 40 << 16});
        ContourSpec contour{};
        contour.type = 1;
        setItemRunaroundContour(*front, contour);
        spread.appendItem(front);
    }
    SpreadRecord spread;
    TextBoxItem* near = new TextBoxItem;
    TextBoxItem* far = new TextBoxItem;
    PlainItem* front = new PlainItem;
};
