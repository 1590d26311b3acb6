// Markers: small pictures kept for an item by the marker service and drawn at the top-right
// corner of the item's anchor rectangle, laid out from right to left, at their pixel size
// whatever the view's scale. Window thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "toolbox/types.h"

class ItemObject;
class LayoutView;
class Raster;
class RenderDevice;

// Marker kinds: 0 a picture, 1 drawn by the canvas as a rectangle in the item's highlight colour.
constexpr int16_t kMarkerPicture = 0, kMarkerRectangle = 1;

struct ItemMarker {
    std::shared_ptr<const Raster> image;  // kind 0
    int16_t kind = kMarkerPicture;
    int16_t width = 0, height = 0;  // in device pixels
};

// The service that keeps markers. The default one keeps them by item until the item goes,
// anchors them to the item's bounds and shows them unless they are hidden program-wide.
class MarkerService {
public:
    virtual ~MarkerService() = default;
    virtual bool markersShown(const LayoutView* view) const;
    // The item's markers in order; null or empty for none.
    virtual const std::vector<ItemMarker>* markersOf(const ItemObject* item) const;
    // The rectangle whose top-right corner the markers start from; false for none.
    virtual bool anchorRect(const ItemObject* item, FixedRect* out) const;
};
// The service in use; installing null puts the default one back.
MarkerService& markerService();
void setMarkerService(MarkerService* service);
// The default service's store.
void addItemMarker(const ItemObject* item, const ItemMarker& marker);
void removeItemMarkers(const ItemObject* item);
void setMarkersHidden(bool hidden);

// The item's markers on the device's canvas, turned with the item about the anchor's
// top-right corner; nothing when the service hides them or the item has none.
void drawItemMarkers(RenderDevice& device, ItemObject* item);
