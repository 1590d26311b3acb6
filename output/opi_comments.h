// OPI image comments for a picture box in a PostScript or EPS job (so that a prepress
// server can swap the picture's low-resolution data for the full image), the description
// of the picture handed to the job's OPI module, and the mapping of page points into the
// job's output space that modules use to place clip paths of their own. Window thread only.
#pragma once

#include <cstdint>

#include "output/print_settings.h"
#include "toolbox/memory.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"

class ItemObject;

// The OPI keyword texts: PostScript string list 805 (list 804 holds the text pieces).
constexpr int16_t kPsOpiComments = 805;

// Hooks raised for each picture: 157 before the comments, 248 whether a module writes the
// box's clip path itself (byte +12 non-zero), 42 a module may replace the file name (+12).
constexpr int16_t kHookOpiPicture = 157, kHookOpiClipPath = 248, kHookOpiFileName = 42;
#define OPI_HOOK_BLOCK_FIELDS(FIELD)     \
    FIELD(zero0, 0, int32_t, swap)       \
    FIELD(zero4, 4, int32_t, swap)       \
    FIELD(item, 8, uint32_t, swap)       \
    FIELD(answer, 12, uint32_t, swap)
GALLEY_RECORD(OpiHookBlock, 16, OPI_HOOK_BLOCK_FIELDS)
#define OPI_CLIP_HOOK_BLOCK_FIELDS(FIELD) \
    FIELD(zero0, 0, int32_t, swap)        \
    FIELD(zero4, 4, int32_t, swap)        \
    FIELD(item, 8, uint32_t, swap)        \
    FIELD(written, 12, uint8_t, keep)     \
    FIELD(byte13, 13, uint8_t, keep)      \
    FIELD(word14, 14, int16_t, swap)
GALLEY_RECORD(OpiClipHookBlock, 16, OPI_CLIP_HOOK_BLOCK_FIELDS)

// Module message 328 to the job's OPI module: the picture as the comments describe it.
constexpr int16_t kOpiPictureMessage = 328;
constexpr int32_t kOpiFileNameSize = 256;
#define OPI_PICTURE_MESSAGE_FIELDS(FIELD)              \
    FIELD(reserved, 0, uint8_t[12], keep)              \
    FIELD(item, 12, uint32_t, swap)                    \
    FIELD(height, 16, Fixed, swap)                     \
    FIELD(width, 20, Fixed, swap)                      \
    FIELD(colour, 24, int16_t, swap)                   \
    FIELD(backgroundColour, 26, int16_t, swap)         \
    FIELD(crop, 28, FixedRect, swap)                   \
    FIELD(fileName, 44, char[kOpiFileNameSize], keep)  \
    FIELD(asProcess, 300, uint8_t, keep)               \
    FIELD(fromTiff, 301, uint8_t, keep)                \
    FIELD(reserved2, 302, uint8_t[2], keep)
GALLEY_RECORD(OpiPictureMessage, 304, OPI_PICTURE_MESSAGE_FIELDS)

// The placement of reduced pages on a sheet that the mapping follows while it is active:
// offsets and scales, then flags (bit 0 swaps the axes, bit 0 ^ bit 1 mirrors across,
// bit 2 mirrors down). The job clears the flag at its end.
#define SHEET_TRANSFORM_FIELDS(FIELD)   \
    FIELD(offsetH, 0, Fixed, swap)      \
    FIELD(offsetV, 4, Fixed, swap)      \
    FIELD(scaleH, 8, Fixed, swap)       \
    FIELD(scaleV, 12, Fixed, swap)      \
    FIELD(flags, 16, uint32_t, swap)
GALLEY_RECORD(SheetTransform, 20, SHEET_TRANSFORM_FIELDS)
bool& sheetTransformActive();
SheetTransform& sheetTransform();

// What the comments read of the job in progress: the output area of the EPS file being
// written (the EPS options record, its area first), the job's OPI module (0 none) and the
// paper rectangle of a printed job. The jobs set them and clear them at their end.
EpsOptions& epsBoundsRect();
struct OpiJobState {
    uint32_t opiModule = 0;
    IntRect paper{};
};
OpiJobState& opiJobState();
void clearOpiJobState();

// printFlags bits the comments and the mapping read.
constexpr uint32_t kOpiSeparations = 1u << 1, kOpiSpotsAsProcess = 1u << 15;
constexpr uint32_t kOpiMirrorAcross = 1u << 19, kOpiMirrorDown = 1u << 20, kOpiUprightPage = 1u << 31;

// Maps count (v, h) points in place: through the sheet placement when active, then into
// the area's output space (upright, or turned a quarter), mirrored as printFlags say and
// multiplied by the scale.
void mapPointsToOutput(int32_t count, FixedPoint* points, const FixedRect& area, Fixed scale, bool upright,
                       uint32_t printFlags);
// Add-on slots 997 and 998: every point of a polygon block (its size read unsigned and
// held to the block's real size) or of every contour of a shape, into the current job's
// output space; nothing without a job. The error pair is left alone.
void mapPolygonToOutput(Handle polygon);
void mapShapeToOutput(Handle shape);

// The colour flags of a picture's colour (asProcess: it prints on the process plates;
// hasProperty104: colour property 104) and, with withComments, its colour, colour type,
// tint and overprint comments.
void psOpiColourComments(ItemObject* item, uint8_t withComments, uint8_t* asProcess, uint8_t* hasProperty104);
// A straight contour as a clip polygon: its point count, then each point and its end;
// a line that would pass 255 columns goes on after a line end and the continuation.
struct ShapeContour;
void psWriteClipPolygon(const ShapeContour* contour);
// The OPI comments of a picture box into the current stream, then message 328 to the
// job's OPI module. fromTiff: the current TIFF reader holds the picture's tags. The
// caller has made the picture's file current (its path is the box's file record's).
void psPicture(ItemObject* item, int16_t fromTiff, uint8_t withComments);
