// Which anchor, handle or segment of a shape being edited lies under the pointer: the hit
// record, the search with its tolerances, the display points of tiny or missing handles,
// the closest point on a cubic segment, and the bounds that include shown handles.
#pragma once

#include <cstdint>

#include "geometry/cubic_segment.h"
#include "geometry/shape_handle.h"

enum : uint8_t { kHitControlBefore = 0, kHitControlAfter = 1, kHitAnchorOrSegment = 2 };
// The mode that turns the handles-only rule off.
constexpr uint8_t kHitModeAllParts = 0x50;

// Owned by the caller; both the request and the answer.
struct ShapeHit {
    void* owner = nullptr;   // passed through
    ShapeHandle shape;       // in: the shape to test; out: the shape of the best hit
    int16_t contour = -1;
    int16_t vertex = -1;     // for a segment: its first vertex
    Fixed t = -kFixedOne;    // parameter of a segment hit, -1.0 for anchors and handles
    int32_t best = 0;        // distance of the best hit
    uint8_t part = kHitAnchorOrSegment;
    uint8_t mode = 0;
};

struct HitCandidate {
    void* owner;
    ShapeHandle shape;
    int16_t contour, vertex;
};

// The input state bits that the layout window records from each input message; with both
// of kHitInputHandlesOnly set, only handles are hit.
constexpr uint16_t kHitInputHandlesOnly = 0x000C;
void setShapeHitInputState(uint16_t state);
uint16_t shapeHitInputState();

void hitTestShape(ShapeHit* hit, Fixed v, Fixed h, Fixed radius);
void hitTestShapeSegments(ShapeHit* hit, Fixed v, Fixed h, Fixed radius);
void hitTestSegment(Fixed v, Fixed h, const FixedPoint* segment, Fixed radius, ShapeHit* hit,
                    const HitCandidate& candidate);
void closestPointOnSegment(const FixedPoint* segment, Fixed v, Fixed h, Fixed tolerance, Fixed* t, Fixed* distance,
                           int16_t depth);
void recordHandleHit(const HitCandidate& candidate, ShapeHit* hit, int which, Fixed hv, Fixed hh, Fixed v, Fixed h);
void contourBoundsWithHandles(FixedRect* out, ShapeHandle s, int16_t c);
void shapeBoundsWithHandles(ShapeHandle s, FixedRect* out);
// Add-on entry (no error pair): whether a segment of the shape lies within radius.
bool shapeSegmentsWithin(Fixed v, Fixed h, Fixed radius, ShapeHandle s, void* owner);
