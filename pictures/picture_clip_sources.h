// Where the mask of a picture comes from when its source is no TIFF that the tracer reads
// row by row: the picture as the program draws it, rendered into a one-bit mask in the
// picture's own coordinates (set bits the picture), with the state's mode scale bringing
// mask pixels back to the picture's points. Window thread only.
#pragma once

#include <cstdint>

#include "geometry/offscreen_bitmap.h"
#include "pictures/clip_source_state.h"
#include "toolbox/types.h"

class ItemObject;

// The picture is drawn reduced, one pixel a point of its size at 100 %, once its size
// factor across exceeds this.
constexpr Fixed kMaskReductionFactor = 0x20000;

// A mask of the box's picture as drawn (threshold: a percentage counted from white; a
// pixel darker than it is the picture). The box's background colour is 0 while it draws,
// and for type 5 (non-white areas) its picture option is off; both come back. A size
// factor across above 2.0 draws at its inverse and makes it the mode's scale, else the
// scale is 1.0. Answers the picture's display error with no mask, -108 when nothing could
// be drawn; *out is the caller's. settingsItem holds the set-up (the item when null).
OSErr renderPictureMask(ItemObject* item, OffscreenBitmap* out, int32_t threshold, ClipSourceState* state,
                        ItemObject* settingsItem, ItemObject* extra);
// The same at 72 dpi and factor 1.0 whatever the size factor, for converting the clipping
// of an older document.
OSErr renderPictureMaskForConversion(ClipSourceState* state, ItemObject* item, OffscreenBitmap* out);
// The mask of a picture that is no readable TIFF source: without a channel the picture as
// drawn (marking the mask reduced); a channel, which only a TIFF has, gives no mask (0
// answered, *out null).
OSErr renderPictureForTrace(ItemObject* item, OffscreenBitmap* out, int32_t threshold, int16_t channel,
                            ClipSourceState* state, ItemObject* settingsItem);
