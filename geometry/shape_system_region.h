// Shapes as system regions of whole pixels, for drawing, clipping and window updates, and
// the lists of system regions that some records hold.
#pragma once

#include <vector>

#include "geometry/fixed_matrix.h"
#include "geometry/offscreen_bitmap.h"
#include "geometry/shape_handle.h"
#include "toolbox/platform_types.h"

class ItemObject;

// Header bit read only here: open contours are closed by repeating their first anchor.
constexpr uint16_t kShapeCloseForRegion = 0x0800;

// The current layout view's scale, 1.0 when no document or view is current: the one place
// where the geometry reads the view.
Fixed currentViewScale();

// The shape through m (when given) and then, with useViewScale, the current view's scale
// about the unit point, filled even-odd. A missing or empty shape gives an empty region;
// a rectangle with nothing to transform gives the rectangle of its rounded bounds. When
// memory runs out the region holds the contours completed so far. flag, when given, is
// set to false.
HRGN shapeToSystemRegion(uint8_t* flag, const FixedMatrix* m, ShapeHandle s, bool useViewScale);
// The same filled by winding: a point lies inside when the contours around it turn a net
// number of times, so overlapping outlines that turn alike fill their union.
HRGN shapeToWindingRegion(const FixedMatrix* m, ShapeHandle s);
// The whole-pixel polygons of s through m (curves flattened): all points, and the count of
// each contour. False when memory ran out; the contours completed by then are kept.
bool shapePixelPolygons(ShapeHandle s, const FixedMatrix& m, std::vector<SysPoint>* points,
                        std::vector<int32_t>* counts);
// Add-on entry (no error pair).
HRGN shapeToSystemRegionPlain(ShapeHandle s, const FixedMatrix* m, bool useViewScale);

// A one-bit bitmap (flags 0x1481) over the region's box: the region black on white;
// null when the bitmap cannot be made.
OffscreenBitmap regionToBitmap(HRGN region);
// The region traced into a shape by the bitmap tracer of the clipping paths (through the
// geometry context): tolerance and minimum size as given, curves fitted, inner outlines
// kept unless invert; placed at the region's box. Null without a bitmap or a tracer.
ShapeHandle shapeFromRegion(HRGN region, Fixed tolerance, Fixed minimumSize, bool invert);
// The outline traced from what the item's picture draws (mode 2), or null.
ShapeHandle pictureOutlineShape(ItemObject* item);

// A region list: a Handle holding a null-terminated array of system regions.
// Frames each region in the current port, in order; answers null.
Handle drawRegionList(Handle list);
// Deletes each region and the list and clears the field (the first field of a record).
void disposeRegionList(Handle* listField);
