/*
 * Works with two clips: the one in force on the device, set and read through ClipSet and ClipGet,
 * and the region recorded in the current port. Some routines change both, others the device's
 * alone. The visibility tests go by a port's device context, first its clip box in logical
 * coordinates, then its clip region in device coordinates. PortClipScope saves both clips and the
 * current port and restores them in its destructor.
 */
#include "toolbox/ui/port_clips.h"

#include <algorithm>

#include "toolbox/device_context.h"
#include "toolbox/drawing_port.h"
#include "toolbox/regions.h"

namespace {

constexpr int32_t kWholePlane = 32767;

bool isEmptyBox(const SysRect& r) { return r.left >= r.right || r.top >= r.bottom; }

// The clip box of a device context in logical coordinates; false for none.
bool clipBoxOf(HDC dc, SysRect* box) {
    *box = SysRect{};
    if (!dc) return false;
    const int kind = GetClipBox(dc, box);
    // A failed query and an empty box are treated alike, and the box is zeroed so that callers
    // never see a partial one.
    if (kind == kRegionError || isEmptyBox(*box)) {
        *box = SysRect{};
        return false;
    }
    return true;
}

// The rectangle in device coordinates of the context.
SysRect toDevice(HDC dc, SysRect r) {
    // LPtoDP converts points, so the rectangle goes through as its two corners.
    SysPoint corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    LPtoDP(dc, corners, 2);
    return {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

}  // namespace

bool clipOfCurrentPort(HRGN* out) {
    const DrawingPort* port = PortCurrent();
    if (out) *out = port ? port->clipRegion : 0;
    return false;
}

void setClipOfCurrentPort(HRGN rgn) {
    ClipSet(rgn);
    DrawingPort* port = PortCurrent();
    // A null region changes the device only and leaves the recorded clip. The port's own region
    // needs no copy onto itself.
    if (!port || !rgn || rgn == port->clipRegion) return;
    // The port keeps its own region: the caller's stays the caller's to delete.
    if (!port->clipRegion) port->clipRegion = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(port->clipRegion, rgn, 0, kCombineCopy);
}

void setClipOfCurrentPortAlt(HRGN rgn) { setClipOfCurrentPort(rgn); }

void setPortClipRegion(HRGN rgn) { ClipSet(rgn); }

void newRegionFromClip(HRGN* out) {
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    ClipGet(rgn);
    *out = rgn;
}

bool clipBoxRegion(HRGN* out) {
    const DrawingPort* port = PortCurrent();
    // Stays all zero when there is no box, so the caller still gets a valid, empty region to
    // delete.
    SysRect box{};
    const bool hasBox = port && clipBoxOf(port->dc, &box);
    HRGN rgn = CreateRectRgnIndirect(&box);
    if (hasBox) {
        HRGN clip = CreateRectRgn(0, 0, 0, 0);
        ClipGet(clip);
        // The box is only the bounds of the clip; the intersection brings back its real shape, for
        // instance an L.
        CombineRgn(rgn, rgn, clip, kCombineAnd);
        DeleteObject(clip);
    }
    *out = rgn;
    return true;
}

void portClipBox(const DrawingPort* port, IntRect* out) {
    SysRect box{};
    *out = IntRect{};
    if (!port || !clipBoxOf(port->dc, &box)) return;
    // A box beyond 16 bits is an error, answered as no box rather than a cut one.
    for (int32_t v : {box.left, box.top, box.right, box.bottom})
        if (v < INT16_MIN || v > INT16_MAX) return;
    *out = {static_cast<int16_t>(box.left), static_cast<int16_t>(box.top), static_cast<int16_t>(box.right),
            static_cast<int16_t>(box.bottom)};
}

bool portRectVisible(const DrawingPort* port, const IntRect& rect) {
    SysRect box{};
    if (!port || !clipBoxOf(port->dc, &box)) return false;
    SysRect r{rect.left, rect.top, rect.right, rect.bottom};
    if (isEmptyBox(r)) return false;
    const SysRect meet{std::max(r.left, box.left), std::max(r.top, box.top), std::min(r.right, box.right),
                       std::min(r.bottom, box.bottom)};
    if (isEmptyBox(meet)) return false;
    HRGN clip = CreateRectRgn(0, 0, 0, 0);
    // GetClipRgn answers 1 when the context has a clip region. Without one, overlapping the clip
    // box is enough to be visible.
    const bool clipped = GetClipRgn(port->dc, clip) == 1;
    const SysRect device = toDevice(port->dc, meet);
    const bool visible = !clipped || RectInRegion(clip, &device);
    DeleteObject(clip);
    return visible;
}

bool portPointVisible(const DrawingPort* port, IntPoint point) {
    const IntRect pixel{point.h, point.v, static_cast<int16_t>(point.h + 1), static_cast<int16_t>(point.v + 1)};
    // At 32767 the pixel's far edge would not fit into 16 bits, so such a point counts as not
    // visible.
    if (point.h == INT16_MAX || point.v == INT16_MAX) return false;
    return portRectVisible(port, pixel);
}

bool offsetRegionUnlessWhole(HRGN rgn, int32_t dh, int32_t dv) {
    SysRect box{};
    const int kind = GetRgnBox(rgn, &box);
    // The bounds alone do not decide: a complex region with the same box is still moved.
    if (kind != kRegionComplex && box.left == -kWholePlane && box.top == -kWholePlane && box.right == kWholePlane &&
        box.bottom == kWholePlane)
        return false;
    // The casts keep the low 16 bits, so an offset of 65537 moves the region by 1.
    OffsetRgn(rgn, static_cast<int16_t>(dh), static_cast<int16_t>(dv));
    return true;
}

void emptyRoutine() {}

PortClipScope::PortClipScope(DrawingPort* port, HRGN clip) : previous_(PortCurrent()), port_(port) {
    if (!port_) return;
    // Must come first: the calls below that read and set the clip work on the current port.
    PortSetCurrent(port_);
    newRegionFromClip(&savedClip_);
    // Without a recorded clip savedRecorded_ stays 0, which tells the destructor to remove a
    // region recorded in the meantime.
    if (port_->clipRegion) {
        savedRecorded_ = CreateRectRgn(0, 0, 0, 0);
        CombineRgn(savedRecorded_, port_->clipRegion, 0, kCombineCopy);
    }
    if (clip) setClipOfCurrentPort(clip);
}

PortClipScope::~PortClipScope() {
    if (port_) {
        // Code inside the scope may have switched ports, and ClipSet must reach this one. The port
        // has to outlive the scope.
        PortSetCurrent(port_);
        ClipSet(savedClip_);
        if (savedRecorded_) {
            // The old shape is copied back into the port's region, so the port keeps its handle
            // and the saved copy can be deleted.
            CombineRgn(port_->clipRegion, savedRecorded_, 0, kCombineCopy);
            DeleteObject(savedRecorded_);
        } else if (port_->clipRegion) {
            DeleteObject(port_->clipRegion);
            port_->clipRegion = 0;
        }
        DeleteObject(savedClip_);
    }
    PortSetCurrent(previous_);
}
