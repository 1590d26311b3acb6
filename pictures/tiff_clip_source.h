// The TIFF file as a clipping source: its image resources (the saved paths) and its mask,
// read from the picture open in the raster reader. Window thread only.
#pragma once

#include <cstdint>

#include "geometry/shape_handle.h"
#include "pictures/clip_source_state.h"
#include "pictures/mask_edge_chains.h"

// Gives the state a private copy of the open TIFF's image resources (tag 681, else tag
// 34377) and lists their saved paths; a TIFF without them changes nothing.
void readTiffPhotoshopResources(ClipSourceState* state);
// Traces the open TIFF (channel 0: its ink) or an extra channel (its opaque pixels, the
// channel's mask turned over) at full size (marking the mask not reduced), scaled to the
// state's picture width when it has one; a tolerance in the parameters first cleans the
// mask with the 3x3 filter ('DTFT' 259). A side over 32,767 pixels answers null with
// pictureOperationError 80 before anything is read.
ShapeHandle traceOpenTiffMask(ClipSourceState* state, int16_t channel, int32_t threshold,
                              TraceParameters* parameters);
