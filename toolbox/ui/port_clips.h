// Small operations on the current port's clip that all drawing code of the layout view
// shares: reading and setting the recorded clip, regions from the device clip, the clip
// box and visibility tests of a port's device context, and moving a region unless it is
// the whole plane. Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/platform_types.h"
#include "toolbox/types.h"

struct DrawingPort;

// The current port's recorded clip region (the port's own, not a copy) into out; answers
// false: no region was made. Null without a current port.
bool clipOfCurrentPort(HRGN* out);
// Sets the device's clip from the region and records a copy of it as the port's clip.
void setClipOfCurrentPort(HRGN rgn);
void setClipOfCurrentPortAlt(HRGN rgn);
// Sets the device's clip only.
void setPortClipRegion(HRGN rgn);
// A new region holding the current clip; the caller deletes it.
void newRegionFromClip(HRGN* out);
// A new region of the current port's clip box (empty when there is none), cut by the
// current clip; answers true.
bool clipBoxRegion(HRGN* out);
// The clip box of the port's device context; empty when there is none.
void portClipBox(const DrawingPort* port, IntRect* out);
bool portRectVisible(const DrawingPort* port, const IntRect& rect);
bool portPointVisible(const DrawingPort* port, IntPoint point);
// Offsets the region by (dh, dv) as 16-bit values, unless it is the simple whole-plane
// rectangle (-32767, -32767, 32767, 32767); answers whether it moved.
bool offsetRegionUnlessWhole(HRGN rgn, int32_t dh, int32_t dv);
void emptyRoutine();

// A port made current for a while with a clip of its own (port coordinates; null keeps
// the port's clip): the device's clip, the port's recorded clip (or that it had none) and
// the port that was current come back at the end. A null port keeps only the current one.
class PortClipScope {
public:
    PortClipScope(DrawingPort* port, HRGN clip);
    ~PortClipScope();
    PortClipScope(const PortClipScope&) = delete;
    PortClipScope& operator=(const PortClipScope&) = delete;

private:
    DrawingPort* previous_;
    DrawingPort* port_;
    HRGN savedClip_ = 0, savedRecorded_ = 0;
};
