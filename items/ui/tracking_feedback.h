// The outline a tracker shows while the mouse moves an item: the tracked bounds as four
// one-pixel edges in a view's port, clipped to the view's content area, drawn inverted so
// that drawing the same feedback again puts the pixels back. A tracker refreshes it for
// the bounds it shows and draws it twice, to show and to take away; taken away it is the
// same edges in the same view, wherever the mouse is by then. Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/platform_types.h"
#include "toolbox/types.h"

class LayoutView;

class TrackingFeedback {
public:
    // The edges of the bounds (page points of the spread, a page number in the view) in
    // the view's port, clipped to its content area.
    TrackingFeedback(LayoutView& view, const FixedRect& bounds, int16_t spread);
    // The same for new bounds, or in another view.
    void refresh(LayoutView& view, const FixedRect& bounds, int16_t spread);
    // Inverts the edges into the view's port: nothing without a port or edges.
    void draw() const;
    // No edges: drawing shows nothing.
    void clear();

    LayoutView* view() const { return view_; }
    // The outline's rectangle in the view's content pixels (unclipped): the rulers mark
    // its extent.
    IntRect extent() const { return extent_; }
    int32_t edgeCount() const { return count_; }
    const SysRect& edge(int32_t i) const { return edges_[i]; }

private:
    LayoutView* view_ = nullptr;
    SysRect edges_[4]{};
    int32_t count_ = 0;
    IntRect extent_{};
};
