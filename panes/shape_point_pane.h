// The shape point pane of the item palette (dialog 507): the kinds of the selected points
// of the item's edited outline and of the selected segments (radios, mixed where they
// differ), and six fields: the points' x and y and the angle and length of the handle
// before and after. A typed value moves every selected point, one undo step each; a value
// the item's limits refuse is taken back. Window thread only.
#pragma once

#include <cstdint>
#include <string>

#include "panes/item_property_pane.h"
#include "panes/shape_points.h"

class LayoutView;

constexpr int16_t kShapePointPaneDialogId = 507;
enum : int16_t {
    kPointSymmetricRadio = 1, kPointSmoothRadio = 2, kPointCornerRadio = 3, kSegmentStraightRadio = 4,
    kSegmentCurvedRadio = 5,
    kPointXField = 7, kPointYField = 9, kAngleBeforeField = 11, kLengthBeforeField = 13, kAngleAfterField = 15,
    kLengthAfterField = 17,
};
// The program-wide resource context of the pane's dialog, kept while a pane is open.
extern Handle shapePointPaneResourceContext;

// The view whose point editing the palette follows: the front layout view, else the view
// of the item's layout.
LayoutView* pointEditingView(const ItemObject* item);

class ShapePointPane final : public ItemPropertySubPane {
public:
    ShapePointPane() : ItemPropertySubPane(kShapePointPaneDialogId) {}
    int32_t handleEvent(DialogEvent& event) override;
    void refresh(int16_t code, int16_t force) override;
    // Enables the fields and radios by whether the view may edit the shown item's points.
    void pointPaneStates(const LayoutView* view);

private:
    int32_t pointKindHit(int16_t item);
    int32_t pointValueEntered(int16_t item);

    ShapePointSummary shown_;
    std::string shownText_[kPointValueCount];
};
