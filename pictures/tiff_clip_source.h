// The picture file as a clipping source: a TIFF, or the TIFF preview of an EPS file, opened
// in the raster reader for its mask, and the image resources (the saved paths) of either.
// Window thread only.
#pragma once

#include <cstdint>

#include "geometry/shape_handle.h"
#include "pictures/clip_source_state.h"
#include "pictures/mask_edge_chains.h"

class ItemObject;

// Analyses the source of a picture box's picture: its natural size from the picture
// rectangle, both scales 1.0; a TIFF (any type the reader reads as TIFF) opened in the
// reader with its saved paths listed; an EPS file holding a picture read for its bounding
// box, TIFF preview and saved paths. Marks the state analysed; answers the open's error
// (the state then not readable), 0 for other types.
OSErr prepareClipSource(ClipSourceState* state, ItemObject* item);
// Opens the picture's file for the state: a TIFF in the reader (no item owning the read);
// an EPS file's information read (its resources copied into the state, the size the
// bounding box times the content's size factors, flags 0x40 and 0x20 for its TIFF preview)
// and its TIFF preview opened in the reader. *opened tells whether the reader holds the
// file. An EPS file without a TIFF preview answers 0 with nothing open.
OSErr openClipSource(ItemObject* item, ClipSourceState* state, bool* opened);

// Gives the state a private copy of the open TIFF's image resources (tag 681, else tag
// 34377) and lists their saved paths; a TIFF without them changes nothing.
void readTiffPhotoshopResources(ClipSourceState* state);
// Reads mask row `row` of the open TIFF (row 0 starts the reader's row output at the
// picture's own resolution): its ink for channel 0, else the extra channel's pixels below
// the threshold; with invert every one of the row's wordCount 32-bit words is turned
// over. Rows are read in order, one a call.
OSErr readMaskRow(int32_t row, int16_t channel, uint8_t* buffer, int32_t wordCount, int32_t threshold, bool invert,
                  ClipSourceState* state);
// Traces the open TIFF (channel 0: its ink) or an extra channel (its opaque pixels, the
// channel's mask turned over) at the picture's resolution over factor (1.0 or more; above
// 1.0 the mask is marked reduced, else not), its pixels scaled to the
// state's picture width when it has one (at full size across to its width and down to its
// height apart); a tolerance in the parameters first cleans the
// mask with the 3x3 filter ('DTFT' 259). At full size the rows are traced as they are read,
// never held whole. A side over 32,767 pixels answers null with pictureOperationError 80
// before anything is read.
ShapeHandle traceOpenTiffMask(ClipSourceState* state, int16_t channel, int32_t threshold,
                              TraceParameters* parameters, Fixed factor = 0x10000);
