// Paths saved inside picture files: the Photoshop image resources ('8BIM' records) of a
// TIFF or EPS file hold named paths (ids 2000 to 2998) and the name of the picture's own
// clipping path (id 2999). The walk lists them into the clip source state's path list;
// a listed path becomes a shape in points at the picture's natural size. Nothing read is
// trusted: every field is checked against the block, and a record that runs past the
// block's end discards the list. Window thread only.
#pragma once

#include <cstdint>

#include "geometry/shape_handle.h"
#include "pictures/clip_source_state.h"

class ItemObject;

constexpr int32_t kMostEmbeddedPaths = 48;
constexpr uint16_t kFirstSavedPathId = 2000;
constexpr uint16_t kLastSavedPathId = 2998;
constexpr uint16_t kClippingPathNameId = 2999;
constexpr int32_t kPathRecordBytes = 26;

// Lists the saved paths of the state's resource block: for each, its name NUL-terminated
// and padded to an even length, then the data's offset and length (4 bytes each, the
// machine's order); after them the clipping path's name, whose place is the state's
// clippingNameOffset. A malformed block or no memory leaves no list (pathCount 0).
void readEmbeddedPaths(ClipSourceState* state);
// The name of listed path index, or null.
const char* embeddedPathName(const ClipSourceState& state, int32_t index);
// The clipping path's name, or null.
const char* clippingPathName(const ClipSourceState& state);
// The shape of listed path index (0-based) in points, or null (no such path, length 0).
// tolerance simplifies a clipping path of more than 3,000 points. A list without a
// resource block names paths that the picture's data does not hold: the modules are asked
// for the named path's records of the item's picture (hook 311, requestPicturePath).
ShapeHandle embeddedPathShape(ItemObject* item, int32_t index, ClipSourceState* state, Fixed tolerance);
// Path records (26 bytes each, big-endian; the rest of the length ignored) as a shape:
// knots scaled by width and height from fractions with 24 bits, each subpath one closed
// Bezier contour; with no contour of two knots or more, the picture's rectangle.
ShapeHandle shapeFromPathRecords(const uint8_t* records, int32_t byteLength, Fixed width, Fixed height,
                                 ClipSourceState* state, Fixed tolerance);
