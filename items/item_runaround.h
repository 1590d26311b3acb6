// The runaround region of a page item: the area it keeps free of text, computed from its
// kind, outline, frame, transform and runaround contour, united over a group's
// members, and kept in the item (runaroundShapeCache, runaroundRegionCache) for the next request.
// Also the test of whether an item can be drawn the simple way, and the text area of a
// text box. Window thread only.
#pragma once

#include <cstdint>

#include "geometry/region_ref.h"
#include "toolbox/types.h"

class ItemObject;

// scaled: the region is for a scaled rendering at `scale`: the cache is neither read nor
// written. outlineMode is the outline-mode byte for the call. wanted: kRegionFlagSystem
// or kRegionFlagShape.
struct RunaroundRequest {
    ItemObject* item = nullptr;
    uint8_t scaled = 0;
    uint8_t outlineMode = 0;
    uint16_t wanted = kRegionFlagSystem;
    Fixed scale = 0x10000;
};

// The outline-mode byte, set from each request for its duration.
extern uint8_t runaroundOutlineMode;

// Runaround types of the item's ContourSpec.
enum : uint8_t { kRunaroundNone = 0, kRunaroundItem = 1, kRunaroundPictureShape = 6, kRunaroundLastType = 9 };

// The region in the wanted representation; the caller owns it. Types 0 to 9 give a region
// (empty where there is nothing to keep free); a type above 9 gives none (kind 0).
RegionRef itemRunaroundRegion(RunaroundRequest request);
// The region the item would keep free with another runaround contour (the item's own is
// neither read nor changed); the cache is neither read nor written.
struct ContourSpec;
RegionRef itemRunaroundRegionOfContour(RunaroundRequest request, const ContourSpec& contour);
// A private copy of what the cache holds in the wanted representation, or none.
RegionRef cachedRunaroundRegion(const ItemObject& item, uint16_t wanted);
// Gives the cache a system region or shape (which it takes) and answers a private copy;
// another kind is answered as it is.
RegionRef cacheRunaroundRegion(ItemObject& item, RegionRef result);
// Disposes the cached shape and region.
void discardRunaroundCache(ItemObject& item);

// Whether the item needs the full drawing path: a transform, a flip, or text-box settings
// that the simple path does not draw.
bool needsComplexDrawing(const ItemObject* item);

// The rectangle inside a text box's outline and insets, before its transform.
void ItemGetTextArea(const ItemObject* box, FixedRect* out);
