/*
 * Keeps a pair of extents on a spread, fills them from add-on modules on demand, and works out
 * from them how far the spread scrolls. Reading, setting and asking share one gate, extentsSpread,
 * which lets through a spread of an open layout with the extents flag. The scroll calculation
 * tests a different flag byte itself, then asks for the extents and widens the caller's two values
 * by them and by the spread's items, so it never shrinks what it was given.
 */
#include "items/spread_extents.h"

#include <algorithm>

#include "document/document_record.h"
#include "document/layout_type_settings.h"
#include "document/ruler_guides.h"
#include "geometry/fixed_values.h"
#include "items/item_geometry.h"
#include "items/item_object.h"
#include "items/line_frame_geometry.h"
#include "items/render_devices.h"
#include "modules/app_preferences.h"
#include "modules/hook_bus.h"
#include "toolbox/api_error.h"
#include "toolbox/fixed_math.h"
#include "toolbox/object_refs.h"

namespace {

// An index in 16-bit words, doubled to byte offset 150 when the preference is read.
constexpr int32_t kStartStepWord = 75, kDefaultStartStep = 16;

// The spread of an open layout that keeps module extents; null otherwise.
SpreadRecord* extentsSpread(ItemObject* item, DocumentRecord** document = nullptr) {
    // A null item casts to null and falls through to the null return; *document is written on
    // success alone.
    auto* spread = dynamic_cast<SpreadRecord*>(item);
    DocumentRecord* record = spread ? openDocumentRecord(spread->documentId) : nullptr;
    const LayoutTypeSettings* merged = record ? mergeDocumentChangeFlags(*record) : nullptr;
    if (!merged || !(merged->flags1 & kSpreadExtentsFlag)) return nullptr;
    if (document) *document = record;
    return spread;
}

// The sum is made in 64 bits, so it clamps at the Fixed limits instead of wrapping.
Fixed addFixed(Fixed a, Fixed b) { return saturateToFixed(int64_t{a} + b); }

}  // namespace

int32_t arrowStartStepPreference() {
    // The word is read as signed: 0 and values from 0x8000 up give the default of 16.
    const auto value = static_cast<int16_t>(preferenceWord(appPreferences(), kStartStepWord * 2));
    return value > 0 ? value : kDefaultStartStep;
}

int32_t apiGetSpreadExtents(ItemObject* item, int32_t* first, int32_t* second) {
    SpreadRecord* spread = extentsSpread(item);
    if (!spread || (!first && !second)) return kNoSpreadExtents;
    if (first) *first = spread->moduleExtents[0];
    if (second) *second = spread->moduleExtents[1];
    return 0;
}

int32_t apiSetSpreadExtents(ItemObject* item, int32_t first, int32_t second) {
    SpreadRecord* spread = extentsSpread(item);
    if (!spread) return kNoSpreadExtents;
    spread->moduleExtents[0] = first;
    spread->moduleExtents[1] = second;
    if (countHookHandlers(kHookSpreadExtentsSet) > 0) {
        const LentObjectRef lent(spread);
        SpreadExtentsSetBlock block{};
        block.documentId = static_cast<uint32_t>(spread->documentId);
        block.spread = lent.ref();
        block.first = first;
        block.second = second;
        callHookHandlers(kHookAllModules, kHookSpreadExtentsSet, &block, 0, nullptr);
    }
    return 0;
}

bool spreadExtents(ItemObject* item, int32_t* first, int32_t* second) {
    // One zero is enough to ask, and the answer then replaces both values: the block starts at 0
    // and does not carry the stored pair. While an answer leaves a 0, the next call asks again.
    if (SpreadRecord* spread = extentsSpread(item); spread && (spread->moduleExtents[0] == 0 || spread->moduleExtents[1] == 0)) {
        const LentObjectRef lent(spread);
        SpreadExtentsAskBlock block{};
        block.spread = lent.ref();
        callHookHandlers(kHookAllModules, kHookAskSpreadExtents, &block, 0, nullptr);
        // A handler may have closed the layout: the spread is looked at again.
        if ((spread = extentsSpread(item)) != nullptr) {
            spread->moduleExtents[0] = block.first;
            spread->moduleExtents[1] = block.second;
        }
    }
    return apiGetSpreadExtents(item, first, second) == 0;
}

int32_t apiScrollExtent(ItemObject* item, int32_t* first, int32_t* second, Fixed scale, uint8_t inPoints) {
    ApiCall call;
    if (!item) return call.fail(kApiNoObject);
    if (!first) return call.fail(kApiOutOfRange);
    if (!second) return call.fail(kApiMissingArgument1);
    auto* spread = dynamic_cast<SpreadRecord*>(item);
    DocumentRecord* document = spread ? openDocumentRecord(spread->documentId) : nullptr;
    const LayoutTypeSettings* merged = document ? mergeDocumentChangeFlags(*document) : nullptr;
    // An item that is no spread, or a layout that is not open, also ends here as success with both
    // values untouched.
    if (!merged || !(merged->flags0 & kScrollExtentFlags)) return 0;
    // Points are kept in 16.16 until the end, pixels as they are.
    const auto in = [&](int32_t v) { return inPoints ? saturateToFixed(int64_t{v} << 16) : Fixed(v); };
    Fixed right = in(*first), bottom = in(*second);
    const auto widen = [&](Fixed& to, Fixed points, Fixed pixelsExtra, Fixed pointsExtra) {
        // In pixels the extra is added after scaling, so it stays one device pixel at any zoom.
        const Fixed v = inPoints ? addFixed(points, pointsExtra) : addFixed(ScaleCoordinate(points, scale), pixelsExtra);
        to = std::max(to, v);
    };
    // These stay 0 when the layout keeps no module extents, and the page origin alone then counts.
    int32_t e1 = 0, e2 = 0;
    spreadExtents(spread, &e1, &e2);
    const FixedPoint origin = documentPageOrigin(*document);
    widen(right, addFixed(origin.h, e1), 1, kFixedOne);
    widen(bottom, addFixed(origin.v, e2), 0, 0);
    // In points, so in pixel mode it grows with the scale along with the item's edge.
    const Fixed margin = saturateToFixed(int64_t{arrowStartStepPreference()} << 16);
    // An item's edge that reaches past the extent so far moves it a point beyond.
    const auto reach = [&](Fixed& to, Fixed points) {
        // With a running value of 500 points, an edge at 520 gives 521; a later edge at 520.5
        // changes nothing.
        if (!inPoints) to = std::max(to, ScaleCoordinate(points, scale));
        else if (points > to) to = addFixed(points, kFixedOne);
    };
    for (ItemObject* at = spread->firstItem; at; at = at->next) {
        if (at->anchorNumber != 0 || (at->flagsWord & kItemHiddenFlag)) continue;
        FixedRect b;
        itemBounds(*at, &b);
        // Items with empty or inverted bounds are passed over, or the margin would still push the
        // bottom down.
        if (b.right <= b.left || b.bottom <= b.top) continue;
        reach(right, b.right);
        reach(bottom, addFixed(b.bottom, margin));
    }
    // Rounds to the nearest whole point, halves upwards: 520.5 becomes 521. The sum is 64-bit so
    // that adding the half cannot overflow.
    const auto out = [&](Fixed v) { return inPoints ? int32_t((int64_t{v} + 0x8000) >> 16) : int32_t(v); };
    *first = out(right);
    *second = out(bottom);
    return 0;
}
