#include "output/ps_frames.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "colour/colour_space_stack.h"
#include "colour/colour_table_queries.h"
#include "colour/device_colours.h"
#include "colour/output_item_colours.h"
#include "geometry/cubic_measures.h"
#include "geometry/path_conversion.h"
#include "geometry/shape_handle.h"
#include "geometry/stroke_dashes.h"
#include "items/frame_drawing.h"
#include "items/item_canvas_drawing.h"
#include "items/item_object.h"
#include "items/item_queries.h"
#include "items/line_frame_geometry.h"
#include "modules/hook_bus.h"
#include "output/item_outlines.h"
#include "output/ps_draw_procs.h"
#include "output/ps_render_device.h"
#include "output/ps_stream.h"
#include "toolbox/object_refs.h"
#include "toolbox/path_object.h"

namespace {

constexpr int16_t kLineCap = 90, kLineJoin = 91, kSolidDash = 93, kDashArrayEnd = 148;
constexpr int16_t kRoundCap = 1, kSquareCap = 2, kExtendedRoundCap = 3;

struct PathDeleter {
    void operator()(PathObject* p) const { ShapeDispose(p); }
};
using FramePath = std::unique_ptr<PathObject, PathDeleter>;

bool writesNothing() { return psDrawingWritesNothing(); }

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

// A shape this writer made, disposed when it goes.
struct PageShape {
    explicit PageShape(ShapeHandle shape) : s(shape) {}
    ~PageShape() { disposeHandleRef(&s); }
    PageShape(PageShape&& o) noexcept : s(o.s) { o.s = nullptr; }
    PageShape(const PageShape&) = delete;
    PageShape& operator=(const PageShape&) = delete;
    ShapeHandle get() const { return s; }
    explicit operator bool() const { return bool(s); }
    ShapeHandle s;
};

bool isStripe(const DashStripeRecord& dash) { return dash.kind == kStripe && dashElementsUsed(dash) >= 2; }

// The bands of a stripe across its width w, from its outer side in: where each line's middle
// lies (its distance from the outer side) and its width. An even count leaves its last
// element (a gap) out. Bands of no width are left out; sums are held in 64 bits, so a
// record of huge elements gives huge distances, never wrapped ones.
struct StripeBand {
    int64_t middle;
    int64_t width;
};
std::vector<StripeBand> stripeBands(const DashStripeRecord& dash, Fixed w) {
    std::vector<StripeBand> bands;
    const int32_t n = dashElementsUsed(dash);
    const int32_t walked = n % 2 == 1 ? n : n - 1;
    int64_t at = 0;
    for (int32_t i = 0; i < walked; ++i) {
        const int64_t e = std::max<int64_t>(0, (int64_t(dash.elements[i]) * w) >> 16);
        if (i % 2 == 0 && e >= 1) bands.push_back({at + e / 2, e});
        at += e;
    }
    return bands;
}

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

DashStripeRecord itemDashRecord(const ItemObject* item) {
    DashStripeRecord dash{};
    if (!item) return dash;
    const FrameFields f = frameFieldsOf(*item);
    if (f.lineStyleId != 0 && !frameStyleRecord(item->documentId, f.lineStyleId, false, &dash)) dash = DashStripeRecord{};
    return dash;
}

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

namespace {

// The dash pattern of a dashed stroke of the width along a path of the length, with the cap
// it strokes with, or the solid form when no entry would show. With a canvas, width and length
// are in its units and the entries are written as lengths on the page.
void psWriteDashPattern(const DashStripeRecord& dash, Fixed width, Fixed length,
                        const PostScriptCanvas* canvas = nullptr) {
    DashArray array = dashArrayOf(dash, width, length);
    if (canvas) {
        array.offset = canvas->pageLength(array.offset / 65536.0);
        for (int32_t i = 0; i < array.count; ++i) array.entries[i] = canvas->pageLength(array.entries[i] / 65536.0);
    }
    // A canvas drawn small can take every entry below the shortest visible one.
    if (!dashArrayShows(array)) array = DashArray{};
    psWriteLineCap(array.count > 0 ? dash.capStyle : 0);
    psWriteDashArray(array);
}

// A pattern stretched to its corners is fitted to each stretch between two corners, its
// dashes centred on them (and on a line, fitted to its length as the screen fits it); one
// dash array along the whole path cannot follow that, so such a frame or line prints as the
// screen draws it.
bool printsAsDrawn(const DashStripeRecord& dash) {
    return !isStripe(dash) && dashElementsUsed(dash) >= 2 && dash.stretchToCorners != 0;
}

Fixed pageShapeLength(ShapeHandle shape) { return shape ? shapeLength(shape) : kFixedMax; }

// The stripe's lines of a box: each band stroked inside the outline moved in to its outer
// side, at the band's width.
void strokeBoxStripes(PostScriptCanvas& canvas, ItemObject* item, const DashStripeRecord& dash, Fixed width,
                      const CanvasColour& colour) {
    for (const StripeBand& band : stripeBands(dash, width)) {
        // A band the writer's numbers cannot hold stops the job (never a band cut to the range).
        Fixed inset = 0, bandWidth = 0;
        if (!psFixedOrStop(band.middle - band.width / 2, &inset) || !psFixedOrStop(band.width, &bandWidth)) return;
        canvas.strokeItemOutline(item, colour, inset, bandWidth);
    }
}

}  // namespace

namespace {

// The overhangs modules add to a constrained group's line (hook 483), in item units; none
// without handlers or for other lines.
void lineOverhangs(ItemObject* item, const FrameFields& f, Fixed* start, Fixed* end) {
    *start = *end = 0;
    if (countHookHandlers(kHookLineOverhangs) <= 0 || !isLineInConstrainedGroup(item)) return;
    const LentObjectRef ref(item);
    LineOverhangHookBlock block{};
    block.item = ref.ref();
    block.plateColour = currentPlate();
    ColourTable* table = currentColourTable();
    block.colourTest = table && colourHasProperty(table, f.frameColour, kRegistrationColourProperty) == 1 ? 1 : 0;
    callHookHandlers(kHookAllModules, kHookLineOverhangs, &block, 0, nullptr);
    *start = block.startOverhang;
    *end = block.endOverhang;
}

}  // namespace

namespace {
// Made at a frame's start and disposed at its end.
std::unique_ptr<FrameOutputState> gFrameOutput;
// How many frames are being written, one within another.
int32_t gFrameScopes = 0;
}  // namespace

void setFrameOutputValue(Fixed value, int16_t kind, int16_t pass) {
    if (!gFrameOutput) gFrameOutput = std::make_unique<FrameOutputState>();
    FrameOutputState& s = *gFrameOutput;
    switch (kind) {
        case kFrameCapOverhang: s.capOverhang = value; break;
        case kFrameStartOverhang: s.startOverhang = value; break;
        case kFrameEndOverhang: s.endOverhang = value; break;
        case kFrameStartTrim: (pass == 0 ? s.startTrim : s.innerStartTrim) = value; break;
        case kFrameEndTrim: s.endTrim = value; break;
        default: break;
    }
}

Fixed frameOutputValue(int16_t kind) {
    if (!gFrameOutput) return 0;
    const FrameOutputState& s = *gFrameOutput;
    switch (kind) {
        case kFrameStartTrim: return (s.flags & kFrameInnerPass) ? s.innerStartTrim : s.startTrim;
        case kFrameEndTrim: return s.endTrim;
        case kFrameCapOverhang: return s.capOverhang;
        case kFrameStartOverhang: return s.startOverhang;
        case kFrameEndOverhang: return s.endOverhang;
        default: return 0;
    }
}

const FrameMetrics* frameOutputMetrics() { return gFrameOutput ? gFrameOutput->metrics : nullptr; }

bool frameOutputStateExists() { return gFrameOutput != nullptr; }

FrameOutputScope::FrameOutputScope(const FrameMetrics& metrics)
    : outer_(gFrameScopes > 0 ? gFrameOutput.release() : nullptr) {
    ++gFrameScopes;
    gFrameOutput = std::make_unique<FrameOutputState>();
    gFrameOutput->metrics = &metrics;
}

FrameOutputScope::~FrameOutputScope() {
    --gFrameScopes;
    gFrameOutput.reset(outer_);
}

void lineOverhangsOfHalfFrame(Fixed v, int16_t arrowStyle, Fixed* start, Fixed* end) {
    const Fixed minusV = v == kFixedMin ? kFixedMax : -v;
    if (v >= 0 || arrowStyle == 0) {
        *start = *end = v;
    } else if (arrowStyle == 1) {
        *start = v, *end = minusV;
    } else if (arrowStyle == 2) {
        *start = minusV, *end = v;
    } else if (arrowStyle >= 3 && arrowStyle <= 5) {
        *start = *end = minusV;
    } else {
        *start = *end = 0;
    }
}

void computeFrameMetrics(ItemObject* item, FrameMetrics* out) {
    *out = FrameMetrics{};
    if (!item) return;
    const FrameFields f = frameFieldsOf(*item);
    out->outputOptions = &drawProcState().outputOptions;
    if (f.styleFlags & kFrameSuppressedOnOutput) out->flags |= kFrameNoOuterPart;
    if (!isLineItem(item) || !frameOutputStateExists()) return;
    Fixed start = 0, end = 0, addStart = 0, addEnd = 0;
    lineOverhangsOfHalfFrame(out->halfFrameOffset, int16_t(arrowStyleOf(f)), &start, &end);
    lineOverhangs(item, f, &addStart, &addEnd);
    // Overhangs the writer's numbers cannot hold (a module's answers added) stop the job.
    Fixed value = 0;
    if (psFixedOrStop(int64_t(start) + addStart, &value)) setFrameOutputValue(value, kFrameStartOverhang, 0);
    if (psFixedOrStop(int64_t(end) + addEnd, &value)) setFrameOutputValue(value, kFrameEndOverhang, 0);
    if (psFixedOrStop(2 * int64_t(out->capOverhang), &value)) setFrameOutputValue(value, kFrameCapOverhang, 0);
}

bool psItemFrame(RenderDevice& device, ItemObject* item) {
    auto* canvas = dynamic_cast<PostScriptCanvas*>(device.deviceCanvas());
    if (!canvas || !item || isLineItem(item)) return false;
    const FrameFields f = frameFieldsOf(*item);
    if (f.lineStyleKind == kFrameStyleModule || f.lineStyleKind == kFrameStyleBitmap ||
        (f.styleFlags & kFrameSuppressedOnOutput))
        return false;
    // A missing style prints solid.
    const DashStripeRecord dash = itemDashRecord(item);
    if (outputErrorWord() != 0) return true;
    FrameMetrics metrics;
    const FrameOutputScope frameState(metrics);
    computeFrameMetrics(item, &metrics);
    if ((metrics.flags & (kFrameNoOuterPart | kFrameNoInnerPart)) == (kFrameNoOuterPart | kFrameNoInnerPart))
        return true;
    const Fixed width = f.frameWidth <= 0 ? kNarrowestPrintedFrame : f.frameWidth;
    std::unique_ptr<DeviceColour> frame = frameColourOf(item), gap = gapColourOf(item);
    if (!frame || !gap) return true;
    const bool striped = isStripe(dash);
    const bool dashed = !striped && dashElementsUsed(dash) >= 2;
    if (printsAsDrawn(dash)) return false;
    const bool quiet = writesNothing();
    canvas->save();
    if (!quiet) psWriteLineJoin(dash.joinStyle);
    // The gaps first, as one solid stroke of the whole width in the gap colour, then the
    // dashes or the stripe's lines over it.
    if ((dashed || striped) && gap->alpha > 0) {
        const DocumentColourScope inGap(f.gapColour, f.gapShade);
        canvas->strokeItemOutline(item, canvasColourOf(*gap), 0, width);
    }
    const DocumentColourScope inFrame(f.frameColour, f.frameShade);
    if (striped) {
        strokeBoxStripes(*canvas, item, dash, width, canvasColourOf(*frame));
        canvas->restore();
        return true;
    }
    if (dashed && !quiet) {
        // The dashes run along the frame's middle, which the stroke follows.
        FramePath middle(itemPathOnCanvas(item, width / 2));
        ShapeHandle shape = middle ? pathToShape(middle.get()) : ShapeHandle{};
        const Fixed length = pageShapeLength(shape);
        disposeHandleRef(&shape);
        psWriteDashPattern(dash, width, length, canvas);
    }
    canvas->strokeItemOutline(item, canvasColourOf(*frame), 0, width);
    canvas->restore();
    return true;
}

Fixed printedLineWidth(Fixed width) {
    if (width <= 0) return kNarrowestPrintedFrame;
    return width < kNarrowestPrintedLine ? kNarrowestPrintedLine : width;
}

namespace {

// From a to b in points, taken in double: ends far apart would overflow an int.
double pointsBetween(Fixed a, Fixed b) { return (double(b) - a) / 65536.0; }

// The segment between two page points moved across it by d (positive to its left as it
// runs from a to b on the page, whose v axis runs down).
PageShape offsetSegment(FixedPoint a, FixedPoint b, double d) {
    const double dh = pointsBetween(a.h, b.h), dv = pointsBetween(a.v, b.v);
    const double length = std::hypot(dh, dv);
    if (!(length > 0)) return PageShape(lineSegmentShape(a, b));
    const double nh = dv / length * d * 65536.0, nv = -dh / length * d * 65536.0;
    // Ends the writer's numbers cannot hold stop the job: no segment.
    FixedPoint from, to;
    if (!psFixedOfUnitsOrStop(a.v + nv, &from.v) || !psFixedOfUnitsOrStop(a.h + nh, &from.h) ||
        !psFixedOfUnitsOrStop(b.v + nv, &to.v) || !psFixedOfUnitsOrStop(b.h + nh, &to.h))
        return PageShape(ShapeHandle{});
    return PageShape(lineSegmentShape(from, to));
}

// The first and last anchors of a one-contour Bezier path.
bool pathEnds(ShapeHandle path, FixedPoint* a, FixedPoint* b) {
    if (!path || contourCount(path) < 1) return false;
    const ShapeContour* c = shapeContour(path, 0);
    const int32_t n = c ? contourPointCount(c) : 0;
    if (n < 6) return false;
    const FixedPoint* p = contourPoints(c);
    *a = p[1], *b = p[n - 2];
    return true;
}

// The segment's ends moved along its direction: the start back by start, the end on by end.
void lengthenSegment(FixedPoint* a, FixedPoint* b, double start, double end) {
    const double dh = pointsBetween(a->h, b->h), dv = pointsBetween(a->v, b->v);
    const double length = std::hypot(dh, dv);
    if (!(length > 0) || (start == 0 && end == 0)) return;
    const double uh = dh / length, uv = dv / length;
    // An end the writer's numbers cannot hold stops the job; the ends stay where they were.
    FixedPoint from, to;
    if (psFixedOfUnitsOrStop(a->h - uh * start * 65536.0, &from.h) && psFixedOfUnitsOrStop(a->v - uv * start * 65536.0, &from.v) &&
        psFixedOfUnitsOrStop(b->h + uh * end * 65536.0, &to.h) && psFixedOfUnitsOrStop(b->v + uv * end * 65536.0, &to.v))
        *a = from, *b = to;
}

}  // namespace

bool psItemLine(RenderDevice& device, ItemObject* item) {
    auto* canvas = dynamic_cast<PostScriptCanvas*>(device.deviceCanvas());
    if (!canvas || !item || !isLineItem(item)) return false;
    const FrameFields f = frameFieldsOf(*item);
    if (f.lineStyleKind == kFrameStyleModule || f.lineStyleKind == kFrameStyleBitmap) return false;
    const DashStripeRecord dash = itemDashRecord(item);
    if (outputErrorWord() != 0) return true;
    if (printsAsDrawn(dash)) return false;
    std::unique_ptr<DeviceColour> frame = frameColourOf(item), gap = gapColourOf(item);
    if (!frame || !gap) return true;
    // The line's ends through its transform, on the page.
    FixedPoint start, end;
    lineEndPoints(item, &start, &end);
    FixedPoint a = canvas->pagePoint(start.h / 65536.0, start.v / 65536.0);
    FixedPoint b = canvas->pagePoint(end.h / 65536.0, end.v / 65536.0);
    // The overhangs of its ends, as the frame state holds them for the line.
    FrameMetrics metrics;
    const FrameOutputScope frameState(metrics);
    computeFrameMetrics(item, &metrics);
    lengthenSegment(&a, &b, canvas->pageLength(frameOutputValue(kFrameStartOverhang) / 65536.0) / 65536.0,
                    canvas->pageLength(frameOutputValue(kFrameEndOverhang) / 65536.0) / 65536.0);
    const Fixed width = canvas->pageLength(printedLineWidth(f.frameWidth) / 65536.0);
    PageShape segment(lineSegmentShape(a, b));
    if (!segment) return true;
    // Arrowheads are filled; the line runs into them from its trimmed ends.
    const int16_t arrows = int16_t(arrowStyleOf(f));
    PageShape heads(arrows > 0 ? newEmptyShape() : ShapeHandle{});
    PageShape trimmed(arrows > 0 ? trimForArrowheads(segment.get(), 0, arrows, width, heads.get(), &dash) : ShapeHandle{});
    ShapeHandle path = trimmed && contourCount(trimmed.get()) > 0 ? trimmed.get() : segment.get();
    const bool striped = isStripe(dash);
    const bool dashed = !striped && dashElementsUsed(dash) >= 2;
    const bool quiet = writesNothing();
    canvas->save();
    if (!quiet) {
        psWriteLineJoin(dash.joinStyle);
        psWriteLineCap(0);
    }
    if ((dashed || striped) && gap->alpha > 0) {
        const DocumentColourScope inGap(f.gapColour, f.gapShade);
        canvas->strokePageShape(path, canvasColourOf(*gap), width, false);
    }
    const DocumentColourScope inFrame(f.frameColour, f.frameShade);
    if (striped) {
        FixedPoint from, to;
        if (pathEnds(path, &from, &to))
            for (const StripeBand& band : stripeBands(dash, width)) {
                // The first band lies on the line's left as it runs.
                PageShape line = offsetSegment(from, to, (width / 2.0 - double(band.middle)) / 65536.0);
                Fixed bandWidth = 0;
                if (!line || !psFixedOrStop(band.width, &bandWidth)) break;
                canvas->strokePageShape(line.get(), canvasColourOf(*frame), bandWidth, false);
            }
    } else {
        if (dashed && !quiet) psWriteDashPattern(dash, width, pageShapeLength(path));
        canvas->strokePageShape(path, canvasColourOf(*frame), width, false);
    }
    canvas->restore();
    if (heads && contourCount(heads.get()) > 0) canvas->fillPageShape(heads.get(), canvasColourOf(*frame));
    return true;
}
