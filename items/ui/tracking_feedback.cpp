/*
 * Turns page bounds into pixel rectangles and inverts them in a view's port. refresh does the
 * geometry and stores the cut edges with their view; draw only replays what is stored, so a second
 * draw takes the outline away only if no refresh or clear came between the two.
 */
#include "items/ui/tracking_feedback.h"

#include <algorithm>

#include "document/layout_view.h"
#include "toolbox/device_context.h"
#include "toolbox/drawing_port.h"
#include "toolbox/fixed_math.h"
#include "view/layout_view_geometry.h"

namespace {
constexpr Fixed kOne = 0x10000;
// Adding 0x8000 before the shift rounds to the nearest pixel: 10.5 (0xA8000) at scale 1.0 becomes
// 0xB0000, which is 11. The 64-bit sum cannot overflow before the clamp.
int32_t pixelOf(Fixed value, Fixed scale) { return clampToShort((int64_t{FixedMultiply(value, scale)} + 0x8000) >> 16); }
}  // namespace

TrackingFeedback::TrackingFeedback(LayoutView& view, const FixedRect& bounds, int16_t spread) {
    refresh(view, bounds, spread);
}

void TrackingFeedback::refresh(LayoutView& view, const FixedRect& bounds, int16_t spread) {
    view_ = &view;
    // The spread's origin in view pixels, moved to the content's place in the port.
    IntPoint origin{0, 0};
    pageOriginInView(view, spread, &origin);
    const IntRect content = viewContentRect(view);
    const int32_t oh = int32_t{origin.h} + content.left, ov = int32_t{origin.v} + content.top;
    const Fixed s = view.viewScale() > 0 ? view.viewScale() : kOne;
    const int32_t left = oh + pixelOf(bounds.left, s), right = oh + pixelOf(bounds.right, s);
    const int32_t top = ov + pixelOf(bounds.top, s), bottom = ov + pixelOf(bounds.bottom, s);
    // Empty or inverted bounds still get one pixel each way: left and right both at 40 give r =
    // 41.
    const int32_t r = std::max(right, left + 1), b = std::max(bottom, top + 1);
    extent_ = {clampToShort(int64_t{left} - content.left), clampToShort(int64_t{top} - content.top),
               clampToShort(int64_t{r} - content.left), clampToShort(int64_t{b} - content.top)};
    // Four one-pixel edges, each cut to the content area so that nothing is inverted over
    // the rulers or the scroll bars.
    const SysRect edges[4] = {{left, top, r, top + 1}, {left, b - 1, r, b}, {left, top + 1, left + 1, b - 1},
                              {r - 1, top + 1, r, b - 1}};
    // The side edges leave out the top and bottom rows, which the horizontal edges cover, because
    // a corner inverted twice would look untouched.
    count_ = 0;
    for (const SysRect& e : edges) {
        const SysRect cut{std::max<int32_t>(e.left, content.left), std::max<int32_t>(e.top, content.top),
                          std::min<int32_t>(e.right, content.right), std::min<int32_t>(e.bottom, content.bottom)};
        if (cut.right > cut.left && cut.bottom > cut.top) edges_[count_++] = cut;
    }
}

void TrackingFeedback::draw() const {
    DrawingPort* port = view_ ? view_->port() : nullptr;
    if (!port || !port->dc) return;
    for (int32_t i = 0; i < count_; ++i) InvertRect(port->dc, &edges_[i]);
}

void TrackingFeedback::clear() { count_ = 0; }
