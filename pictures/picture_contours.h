// The clipping and runaround contours of a picture box built from its picture: the
// picture's bounds moved by the set-up's offsets, an embedded path, or an outline traced
// from an alpha channel or the picture's own ink; pruning of small contours; and the
// rebuild of a box's runaround contour after its picture was placed or changed, which
// text wrap then follows. Window thread only.
//
// A ContourSpec's stored record keeps the layout older files carry (type at offset 0):
// the derivation's parameters live in its words after the contour reference, read and
// written only through the accessors below.
#pragma once

#include <cstdint>

#include "geometry/shape_handle.h"
#include "items/item_accessors.h"
#include "pictures/clip_source_state.h"

class ItemObject;
class PictureBoxItem;

// Contour types of a ContourSpec.
enum : uint8_t {
    kContourNone = 0,
    kContourItemShape = 1,
    kContourPictureBounds = 2,
    kContourEmbeddedPath = 3,
    kContourAlphaChannel = 4,
    kContourTraced = 5,
    kContourLineShape = 6,
    kContourFromClipping = 7,
    kContourTracedWithClipping = 8,
    kContourModule = 9,
};
// Bits of ContourSpec::flags.
enum : uint16_t {
    kContourHandEdited = 0x1,
    kContourCropped = 0x2,
};
// sourceIndex of the path that the picture names as its clipping path.
constexpr uint8_t kNamedClippingPath = 255;

// Mode bits of buildPictureContour.
enum : uint16_t {
    kBuildClipping = 0x01,      // the clipping set-up (else the runaround set-up)
    kBuildPrepareOnly = 0x02,   // analyse the source, make nothing
    kBuildFreshMask = 0x04,     // dispose the cached mask first
    kBuildStopAtMask = 0x08,
    kBuildReuseMask = 0x10,
    kBuildForModule = 0x20,
};

// The derivation's parameters in the stored record: the contour reference (word 0 of
// auxData) and the path number (word 1) stay where they were; noise, smoothness and
// threshold are Fixed in words 2 to 4; word 5 holds invert (bits 0 to 7) and sourceIndex
// (bits 8 to 15). allContours is the prune byte; the offsets are the four values.
Fixed contourNoise(const ContourSpec& setup);
Fixed contourSmoothness(const ContourSpec& setup);
Fixed contourThreshold(const ContourSpec& setup);
bool contourInvert(const ContourSpec& setup);
uint8_t contourSourceIndex(const ContourSpec& setup);
void setContourNoise(ContourSpec* setup, Fixed value);
void setContourSmoothness(ContourSpec* setup, Fixed value);
void setContourThreshold(ContourSpec* setup, Fixed value);
void setContourInvert(ContourSpec* setup, bool on);
void setContourSourceIndex(ContourSpec* setup, uint8_t index);
// A module type (type 9) names its module's key in word 1, where the other types keep the
// path number, and the module's type number in the high half of word 5.
int32_t moduleTypeKey(const ContourSpec& setup);
int16_t moduleTypeId(const ContourSpec& setup);
void setContourModuleType(ContourSpec* setup, int32_t key, int16_t typeId);

// The clipping set-up of a picture box (its picture state record); a stored type 0 reads
// as 1. Other items answer an empty set-up.
ContourSpec pictureClippingContour(const ItemObject& item);
void setPictureClippingContour(ItemObject& item, const ContourSpec& setup);

// A new shape of one closed Bezier contour round the box's picture rectangle (points at
// the picture's natural size, origin at its corner) moved out by the four offsets of the
// clipping or runaround set-up (top, left, bottom, right); null for another item or no
// memory.
ShapeHandle pictureBoundsShape(ItemObject* item, bool clipping);

// Drops contours smaller than minimumSize in width or height, and with dropFlagged the
// contours the tracer marks as inner or unwanted while more than one remains; a shape
// left with none becomes the picture's bounds of the item (when given).
void pruneSmallContours(ItemObject* item, ShapeHandle* shapeRef, Fixed minimumSize, bool dropFlagged);

// The contour of the item's clipping or runaround set-up (mode bit 0) in the picture's
// points, or null (types 0, 1, 6 and 7, preparing, or a module type no module answers).
// A traced outline that comes to nothing or is too complex falls back to the picture's
// bounds, or to the box's outline when the picture rectangle is empty. settingsItem holds
// the set-up being edited (the item itself when null).
ShapeHandle buildPictureContour(ItemObject* item, uint16_t mode, ClipSourceState* state, ItemObject* settingsItem,
                                ItemObject* extra);
// The same for the item palette's contour pane: a contour that could not be made at all
// (no such path, nothing to trace) stays null unless it was too complex; one that came to
// nothing falls back as above.
ShapeHandle buildPaneContour(ItemObject* item, uint16_t mode, ClipSourceState* state, ItemObject* settingsItem);

// A contour type that follows the picture shows it without the box's background: a box
// whose background is white (colour 0) or at shade 0, outside a constrained group and with
// no colour override, takes no background colour then (field 18). Lines keep theirs.
bool contourTypeClearsBackground(const ItemObject& item);
// The no-colour byte the item takes for a new contour type (clippingType: the box's
// clipping type, for type 7): 1 where contourTypeClearsBackground says so for a type other
// than the item's shape; for the item's shape (or type 7 over it) with giveBack, 0 unless
// the user chose no colour (colour -3); otherwise the byte as it is.
uint8_t noColourByteForContourType(const ItemObject& item, uint8_t type, uint8_t clippingType, uint8_t current,
                                   bool giveBack);
// Sets the item's no-colour byte through its field setter when it differs (undo sees it);
// an edit-locked item keeps its byte.
void setItemNoColourByte(ItemObject* item, uint8_t value);

// Rebuilds a picture box's runaround contour from its picture after the picture was
// placed or changed, and recomposes the text that runs around it. A contour that cannot
// be made leaves the runaround as the item's outline (type 1), and so does an outset that
// fails (286: it leaves nothing), whose message is shown. With keepOnFailedOutset (a change
// of the set-up) such an outset keeps the contour as it was before it instead and shows
// nothing: the caller reports the code answered (0 when the outset held).
int16_t rebuildPictureBoxContours(ItemObject* item, ClipSourceState* state, ItemObject* settingsItem,
                                  ItemObject* extra, bool keepOnFailedOutset = false);

// Rebuilds a picture box's clipping path from its clipping set-up: the contour of types
// 2 to 5 and 9, pruned, outset and inverted as the set-up says; none for the other types
// or when no contour can be made (the picture is then cut to the box). An outset that
// fails (286: it leaves nothing) keeps the contour as it was before the outset and
// answers the failure's code, which the caller reports; else 0.
int16_t rebuildPictureBoxClipping(ItemObject* item, ClipSourceState* state);
// Turns a box's clipping path inside out within the picture's bounds (a hand-edited path
// kept as edited when its set-up's invert changes); nothing without a path.
void invertPictureBoxClipping(ItemObject* item);

// The contour in the box's page space (before the item's own transform): from the
// picture's points onto the rectangle the picture covers in the box, and through the
// picture's angle, skew and flips when it has them.
void contourToPage(PictureBoxItem& box, ShapeHandle contour);
// The inverse: a shape of the box's page space (as a runaround contour is held) moved
// into the picture's points, in place.
void contourFromPage(PictureBoxItem& box, ShapeHandle shape);
// The box's outline in the picture's points (a new shape, null none): taken back through
// the item's own transform and then as contourFromPage.
ShapeHandle outlineInPicture(PictureBoxItem& box);
// A traced runaround path (in the picture's points, in place) made as the box holds it:
// moved out by the set-up's outset in the page's points whatever the picture's scale
// (types above 2), and with invert the box's own shape less the path; the result is
// taken back into the picture's points, where the contour tabs preview it and from which
// contourToPage places it. The answer is the outset's code; a failed outset keeps the
// path as it was with keepOnFailedOutset, else drops it. Every road that makes a traced
// runaround (the box's rebuild, its first use, the tabs and the palette) goes through here.
OSErr placeRunaroundPath(PictureBoxItem& box, const ContourSpec& setup, ShapeHandle* path, bool keepOnFailedOutset);
// Cuts a contour in the picture's points to the box's outline, in place (the handle
// stays); false when the cut cannot be made, the contour then as it was.
bool cropShapeToBoxOutline(ShapeHandle contour, PictureBoxItem& box);

// The picture's bounds (of the clipping or runaround set-up's offsets) minus the contour,
// in place; the contour is kept when the difference cannot be made.
void invertContour(ItemObject* item, ShapeHandle* contour, bool clipping);
// Stores a contour made elsewhere (taken; in the picture's points) as the box's clipping
// path or runaround contour with its set-up; a runaround that needs a contour and has
// none becomes the item's outline. Another item only drops the contour.
void storePictureBoxContour(ItemObject* item, const ContourSpec& setup, ShapeHandle contour, bool clipping);
// A runaround path traced from the box's picture by its runaround set-up, in the box's
// page space as a runaround path is held: pruned, placed where the picture is drawn, moved
// out by its outset in page points, and with invert the box's shape less the path; null for another item, a box without a picture, or when
// nothing can be traced. The caller owns it.
ShapeHandle runaroundPathFromPicture(ItemObject* item);
// A runaround path made from the box's clipping path (runaround type 7): a copy reduced
// first by the smoothness of the context's runaround set-up when it holds more than 200
// points in all (or, in files after format 10, when the path is marked for it), moved
// out by the box's runaround outset, in the box's page space; null without a clipping
// path. The caller owns it.
ShapeHandle runaroundPathFromClipping(ItemObject* item, const ItemObject* context);
// Normalises a path and reduces its points within the tolerance (the traced shapes'
// tolerance when 0).
void simplifyPath(ShapeHandle* ref, Fixed tolerance);

// The contours built so far (preparing a source does not count), so that callers can see
// how often a picture was derived again.
uint32_t pictureContourBuildCount();
