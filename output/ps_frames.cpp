#include "output/ps_frames.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "colour/device_colours.h"
#include "geometry/cubic_measures.h"
#include "geometry/path_conversion.h"
#include "items/item_canvas_drawing.h"
#include "items/item_object.h"
#include "items/line_frame_geometry.h"
#include "output/ps_draw_procs.h"
#include "output/ps_render_device.h"
#include "output/ps_stream.h"
#include "toolbox/path_object.h"

namespace {

constexpr int16_t kLineCap = 90, kLineJoin = 91, kSolidDash = 93, kDashArrayEnd = 148;
constexpr int16_t kRoundCap = 1, kSquareCap = 2, kExtendedRoundCap = 3;

struct PathDeleter {
    void operator()(PathObject* p) const { ShapeDispose(p); }
};
using FramePath = std::unique_ptr<PathObject, PathDeleter>;

bool writesNothing() {
    const DrawProcState& s = drawProcState();
    return s.inkScanActive || s.portDrawingSuppressed || postScriptErrorWord() != 0;
}

int16_t capOf(int16_t style) {
    if (style == kExtendedRoundCap) return kRoundCap;
    return style >= 0 && style <= kSquareCap ? style : 0;
}

bool isLineItem(const ItemObject* item) {
    const uint16_t code = item->shapeCode & kShapeCodeMask;
    return code >= 1 && code <= 4;
}

// An array shows when one of its entries reaches the shortest visible dash; an array of
// zeros is no dash pattern at all (setdash refuses it).
bool dashArrayShows(const DashArray& a) {
    return std::any_of(a.entries, a.entries + a.count, [](Fixed e) { return e >= kMinimumVisibleDash; });
}

CanvasColour canvasColourOf(const DeviceColour& c) { return {c.red, c.green, c.blue, c.alpha}; }

// A negative slot becomes 0, half its deficit taken from each neighbour (around the ring
// of the repeat).
void levelNegativeSlots(Fixed* slots, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        if (slots[i] >= 0) continue;
        const int64_t deficit = -int64_t(slots[i]);
        slots[i] = 0;
        if (count < 2) continue;
        const int32_t before = (i + count - 1) % count, after = (i + 1) % count;
        slots[before] = Fixed(std::max<int64_t>(0, slots[before] - deficit / 2));
        slots[after] = Fixed(std::max<int64_t>(0, slots[after] - (deficit - deficit / 2)));
    }
}

}  // namespace

void psWriteLineJoin(int16_t style) {
    psWriteInteger(style >= 0 && style <= 2 ? style : 0);
    psWriteString(kPsProcedures, kLineJoin, kPsSpaceAfter);
}

void psWriteLineCap(int16_t style) {
    psWriteInteger(capOf(style));
    psWriteString(kPsProcedures, kLineCap, kPsSpaceAfter);
}

DashArray dashArrayOf(const DashStripeRecord& definition, Fixed width, Fixed pathLength) {
    DashArray out;
    DashStripeRecord dash = definition;
    if (dashElementsUsed(dash) < 2 || dash.kind == kStripe) return out;
    if (dash.stretchToCorners && pathLength > 0 && pathLength < kFixedMax) {
        fitDashPattern(&dash, pathLength, width, 0, 4, nullptr, kFixedOne);
        mergeShortGaps(&dash, width, kFixedOne);
    }
    const int32_t used = dashElementsUsed(dash);
    if (used < 2) return out;
    // A path shorter than the first gap prints solid.
    if (pathLength < dashSegmentLength(dash, 1, width)) return out;
    std::vector<int64_t> lengths;
    for (int32_t i = 0; i < used; ++i) lengths.push_back(dashSegmentLength(dash, int16_t(i), width));
    // An odd pattern ends on a dash that runs on into the first: the two make one entry and
    // the array starts that far into it.
    if (used % 2 == 1) {
        out.offset = Fixed(std::min<int64_t>(lengths.back(), kFixedMax));
        lengths.front() += lengths.back();
        lengths.pop_back();
    }
    // Longer patterns fold their remaining lengths into the last entry.
    while (int32_t(lengths.size()) > kDashArrayEntries) {
        lengths[kDashArrayEntries - 1] += lengths.back();
        lengths.pop_back();
    }
    // Round and square caps reach half the width past each end of a dash.
    const int64_t reach = capOf(dash.capStyle) != 0 ? width : 0;
    out.count = int32_t(lengths.size());
    for (int32_t i = 0; i < out.count; ++i) {
        const int64_t v = i % 2 == 0 ? lengths[size_t(i)] - reach : lengths[size_t(i)] + reach;
        out.entries[i] = Fixed(std::clamp<int64_t>(v, kFixedMin, kFixedMax));
    }
    levelNegativeSlots(out.entries, out.count);
    if (!dashArrayShows(out)) out = DashArray{};
    return out;
}

void psWriteDashArray(const DashArray& array) {
    if (array.count <= 0) {
        psWriteString(kPsProcedures, kSolidDash, kPsLineEndAfter);
        return;
    }
    psWriteNumber(array.offset, 3);
    for (int32_t i = 0; i < array.count; ++i) psWriteNumber(std::max<Fixed>(array.entries[i], 0), 4);
    psWriteInteger(array.count);
    psWriteString(kPsPieces, kDashArrayEnd, kPsLineEndAfter);
}

bool psItemFrame(RenderDevice& device, ItemObject* item) {
    auto* canvas = dynamic_cast<PostScriptCanvas*>(device.deviceCanvas());
    if (!canvas || !item || isLineItem(item)) return false;
    const FrameFields f = frameFieldsOf(*item);
    if (f.lineStyleKind != kFrameStyleDashOrStripe || (f.styleFlags & kFrameSuppressedOnOutput)) return false;
    // A missing style prints solid.
    DashStripeRecord dash{};
    if (f.lineStyleId != 0 && !frameStyleRecord(item->documentId, f.lineStyleId, false, &dash)) dash = DashStripeRecord{};
    if (dash.kind == kStripe && dashElementsUsed(dash) >= 2) return false;
    if (postScriptErrorWord() != 0) return true;
    const Fixed width = f.frameWidth <= 0 ? kNarrowestPrintedFrame : f.frameWidth;
    std::unique_ptr<DeviceColour> frame = frameColourOf(item), gap = gapColourOf(item);
    if (!frame || !gap) return true;
    // The frame lies inside the outline: its middle is half its width in.
    FramePath middle(itemPathOnCanvas(item, width / 2));
    if (!middle) return true;
    const bool dashed = dashElementsUsed(dash) >= 2;
    const bool quiet = writesNothing();
    const double w = width / 65536.0;
    canvas->save();
    if (!quiet) psWriteLineJoin(dash.joinStyle);
    // The gaps first, as one solid stroke in the gap colour, then the dashes over it.
    if (dashed && gap->alpha > 0) canvas->strokeClosedPath(*middle, canvasColourOf(*gap), w);
    if (dashed && !quiet) {
        ShapeHandle shape = pathToShape(middle.get());
        const Fixed length = shape ? shapeLength(shape) : kFixedMax;
        disposeHandleRef(&shape);
        DashArray array = dashArrayOf(dash, width, length);
        // Canvas lengths on the page.
        array.offset = canvas->pageLength(array.offset / 65536.0);
        for (int32_t i = 0; i < array.count; ++i) array.entries[i] = canvas->pageLength(array.entries[i] / 65536.0);
        // A canvas drawn small can take every entry below the shortest visible one.
        if (!dashArrayShows(array)) array = DashArray{};
        psWriteLineCap(array.count > 0 ? dash.capStyle : 0);
        psWriteDashArray(array);
    }
    canvas->strokeClosedPath(*middle, canvasColourOf(*frame), w);
    canvas->restore();
    return true;
}
