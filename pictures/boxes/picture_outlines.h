// The outlines of a picture box: the area its picture covers and its runaround outline
// (kept in the item's runaround caches until the item changes). A refused item gets the
// empty outline, a value of kind 0 that holds nothing and so can never be freed by
// mistake. Window thread only.
#pragma once

#include <cstdint>

#include "geometry/fixed_matrix.h"
#include "geometry/region_ref.h"
#include "toolbox/render_canvas.h"
#include "toolbox/types.h"

class ItemObject;
class PictureBoxItem;

// The shared empty result.
constexpr RegionRef kNoPictureOutline{};

// The area that the picture covers: its extent at the content's scales, placed at the
// box's corner plus the picture's offsets, through the item's transform and the view
// scale. flags: kRegionFlagSystem or kRegionFlagShape.
RegionRef pictureAreaRegion(PictureBoxItem& box, Fixed viewScale, uint16_t flags);
// How a clipping type cuts the picture: by the box and the picture's own area (0, 1), by
// the clipping path (2 to 5, 8, 9), or not at all (6, 7 and above 9).
enum class ClippingGroup { box, path, none };
ClippingGroup clippingGroupOf(uint8_t clippingType);

// The picture matrix: from the picture's own coordinates (its natural size, origin at its
// corner) to the page, as the box draws it: the content's scales, its angle and skew and
// the box's flips about the scaled picture's centre, then the item's transform.
CanvasMatrix pictureCanvasMatrix(PictureBoxItem& box);
// The same without the item's transform: onto the box's own, untransformed, page space.
CanvasMatrix pictureMatrixInBox(PictureBoxItem& box);
// Either in 16.16; false when a value does not fit.
bool pictureMatrixOfBox(PictureBoxItem& box, FixedMatrix* out, bool withItemTransform = true);
// The picture's own extent: its natural size, from 0, 0.
CanvasRect pictureNaturalExtent(PictureBoxItem& box);
// The picture's rectangle in screen pixels at the view scale: the pixel rectangle for an
// upright picture (no turn or skew, flips allowed), else the bounds of its transformed
// extent, each side held within the 16-bit range.
void pictureScreenRect(PictureBoxItem& box, IntRect* out, Fixed viewScale);
// The content clip of a picture box at the view scale of its document's view (100 %
// without one): for the box group the item's outline cut to the picture's area, for the
// path group the clipping path through the picture matrix cut to that area (none when
// the box has no path), none for the others. flags: kRegionFlagSystem (pixels) or
// kRegionFlagShape. A non-picture item or a box without a picture gets the empty outline.
RegionRef contentClipOfBox(ItemObject* item, uint16_t flags);
// The same at a given scale (0x10000: a shape in page points, as the view places regions).
RegionRef contentClipAtScale(ItemObject* item, uint16_t flags, Fixed scale);
// The clipping path for the renderer at a resolution (dots per inch, 16.16): the path
// group's clipping path moved to the picture's place in the box at its scales and moved
// inward by a hair that shrinks as the resolution and the scale grow (none below a
// minimum, nor for paths of 200 contours or more); the empty outline for other groups.
RegionRef renderClipPath(ItemObject* item, uint16_t flags, Fixed resolution);

// The bounds of what the item's picture draws within its outline (its silhouette); false
// when it draws nothing of its own (no picture, one that cannot be prepared or draws
// nothing).
bool pictureDrawnBounds(ItemObject* item, FixedRect* out);

// The runaround outline of a picture box by its runaround type: the item's outline for 0
// and 1 (none for 1 with a background colour), the runaround path for 2 to 5, 8 and 9 (traced
// from the picture on first use when the runaround's flags ask for it; while never edited
// by hand, cut to the box grown by its outset), for 7 the item's outline when the picture is
// clipped by the box, else the path made from the clipping path on first use (reduced by
// the context's smoothness when large; cut to the box's outline for an active picture box), none for 6 and above 9. The caller owns it; it is
// kept in the item's caches too. context: whose runaround smoothness reduces a path made
// from the clipping path (the box itself when null).
RegionRef pictureBoxRunaroundOutline(ItemObject* item, bool rebuild, bool skipEmptyCheck, uint16_t flags,
                                     const ItemObject* context = nullptr);
// Whether the box shows no background colour.
bool backgroundNone(const ItemObject& item);
// Clears the stored number of the item's runaround path, so that the next save writes the
// path again.
void forgetRunaroundPathNumber(ItemObject* item);
// Drops the runaround caches and, for a picture box whose path has a stored number, that
// number.
void discardRunaroundOutline(ItemObject* item);
// Releases a box's runaround path (the one it owns), forgets
// the path's number, turns a runaround of a type other than 0 and 7 into the item's
// outline (1) and drops the caches.
void dropRunaroundPath(ItemObject* item);
// Drops both runaround caches of items whose shape code is 1 to 4 or whose kind is 0, 3, 4
// or 5; answers the item (null for null).
ItemObject* discardRunaroundCaches(ItemObject* item);
// The same for every picture box directly in a group (not in groups inside it), or for
// the item itself when it is a picture box.
void discardGroupRunaroundCaches(ItemObject* item);
