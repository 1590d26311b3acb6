/*
 * Moves a tracked point onto nearby ruler guides. The entry point turns the point into one or two
 * edges per axis, then hands them, with each page's guide list and finally the pasteboard's, to a
 * search that keeps one best pick per axis. Both picks start empty and carry over from list to
 * list, so the winner is the nearest guide of the whole spread.
 */
#include "items/ui/track_snapping.h"

#include <cstdlib>

#include "document/document_record.h"
#include "document/layout_type_settings.h"
#include "document/layout_view.h"
#include "document/ruler_guides.h"
#include "items/item_object.h"
#include "geometry/fixed_values.h"
#include "toolbox/fixed_math.h"

namespace {

// The nearest visible guide of a kind to any of the edges (spread points), within reach:
// the distance to move by, or false.
struct SnapPick {
    bool found = false;
    // Signed, guide minus edge, so adding it to the point carries the edge onto the guide.
    int64_t by = 0;
    int64_t distance = 0;
};

void pickFromList(Handle list, int16_t kind, Fixed origin, const Fixed* edges, int32_t edgeCount, int64_t reach,
                  SnapPick* pick) {
    GuideCounts counts;
    if (!list || !guideListCounts(list, &counts)) return;
    const int32_t start = guideRunStart(counts, kind), count = guideRunCount(counts, kind);
    for (int32_t i = 0; i < count; ++i) {
        const GuideRecord r = guideRecordAt(list, start + i);
        if (uint16_t(r.flags) & kGuideHidden) continue;
        const int64_t at = int64_t{origin} + Fixed(r.position);
        for (int32_t e = 0; e < edgeCount; ++e) {
            const int64_t d = std::llabs(at - edges[e]);
            // At equal distance the earlier candidate stays, so a page's guide wins over the
            // pasteboard's.
            if (d <= reach && (!pick->found || d < pick->distance)) *pick = {true, at - edges[e], d};
        }
    }
}

}  // namespace

FixedPoint snapTrackPoint(const LayoutView& view, const SpreadRecord& spread, int16_t mode, FixedPoint point,
                          FixedPoint offset, FixedPoint size) {
    DocumentRecord* document = view.document();
    if (!document || !(view.displayFlags() & kViewGuidesShown)) return point;
    const uint8_t* settings = reinterpret_cast<const uint8_t*>(mergeDocumentChangeFlags(*document));
    if (!(settings[kSnapSettingsByte] & kSnapToGuidesBit)) return point;
    const Fixed scale = view.viewScale() > 0 ? view.viewScale() : kFixedOne;
    // Pixels become page points, so the pull looks equally strong at any zoom: at a scale of 2.0
    // the 6 pixels reach 3 points.
    const int64_t reach = FixedDivide(kGuideSnapPixels * kFixedOne, scale);
    const bool box = mode == kSnapBox;
    // The edges lie at the point less its offset, but the correction is added to the point itself.
    // With point.h 150, offset.h 50 and size.h 100 the edges are 100 and 200; at scale 1.0 a guide
    // at 203 moves the point to 153.
    const Fixed top = saturateToFixed(int64_t{point.v} - offset.v), left = saturateToFixed(int64_t{point.h} - offset.h);
    const Fixed across[2] = {left, saturateToFixed(int64_t{left} + (box ? size.h : 0))};
    const Fixed down[2] = {top, saturateToFixed(int64_t{top} + (box ? size.v : 0))};
    SnapPick h, v;
    SpreadRecord& walked = const_cast<SpreadRecord&>(spread);
    for (int16_t i = 0; i < spreadPageCount(spread); ++i) {
        FixedRect page{};
        if (!spreadPageRect(*document, spread, i, &page)) continue;
        Handle* list = guideListSlot(walked, i);
        pickFromList(list ? *list : Handle{}, kGuideVertical, page.left, across, box ? 2 : 1, reach, &h);
        pickFromList(list ? *list : Handle{}, kGuideHorizontal, page.top, down, box ? 2 : 1, reach, &v);
    }
    // The pasteboard's guides lie in spread coordinates.
    Handle* board = guideListSlot(walked, kPasteboardLocation);
    pickFromList(board ? *board : Handle{}, kGuideVertical, 0, across, box ? 2 : 1, reach, &h);
    pickFromList(board ? *board : Handle{}, kGuideHorizontal, 0, down, box ? 2 : 1, reach, &v);
    return {v.found ? saturateToFixed(int64_t{point.v} + v.by) : point.v,
            h.found ? saturateToFixed(int64_t{point.h} + h.by) : point.h};
}
