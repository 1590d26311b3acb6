// Shapes handed to the drawing layer: filled on the current port, painted into one-bit
// mask bitmaps, polygons made shapes at the view's scale, shapes made system regions held
// in a small handle, and a scoped private copy of a shape. Window thread only.
#pragma once

#include "geometry/fixed_matrix.h"
#include "geometry/offscreen_bitmap.h"
#include "geometry/shape_handle.h"
#include "toolbox/platform_types.h"

// Add-on entries (no error pair).
// Fills the shape (even-odd by default: the context's fill mode) with the current port's
// brush; false when it has no contours or memory ran out.
bool fillShapeOnPort(ShapeHandle s);
// A one-bit mask (flags 0x1041): the shape's pixels white on black, over its rounded
// bounds (cut to the port's clip box with clipToPort) grown by 2 on each side, the width
// rounded up to a multiple of 16. The shape goes through m, then with applyScale through
// a uniform scaling by scale. An empty shape gives a mask over an empty rectangle.
OffscreenBitmap shapeMaskBitmap(ShapeHandle s, const FixedMatrix* m, bool applyScale, bool clipToPort, Fixed scale);
OffscreenBitmap shapeMaskBitmapAtViewScale(ShapeHandle s, const FixedMatrix* m, bool applyScale, bool clipToPort);
ShapeHandle polygonToShapeAtViewScale(Handle polygon, const FixedMatrix* m, bool applyScale, bool knownSimple);

// A new handle of two 32-bit words {system region, 0}: the shape (normalised even-odd
// first unless known simple) through m and the view's scale, cut to clip when given;
// null for a shape without contours or when memory runs out.
Handle regionHandleFromShape(ShapeHandle s, const FixedMatrix* m, bool applyScale, bool spare, HRGN clip);

// Holds a private copy of a shape (null from null) for a scope and disposes it.
class ShapeCopyHolder {
public:
    explicit ShapeCopyHolder(ShapeHandle s);
    ~ShapeCopyHolder();
    ShapeCopyHolder(const ShapeCopyHolder&) = delete;
    ShapeCopyHolder& operator=(const ShapeCopyHolder&) = delete;
    ShapeHandle shape() const { return copy_; }
    // The memory check's code after the copy was made.
    OSErr error() const { return error_; }

private:
    ShapeHandle copy_;
    OSErr error_ = noErr;
};
