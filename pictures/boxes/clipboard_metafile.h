// A picture box's picture as a metafile picture for the clipboard and for drags: a
// metafile record's own metafile with its extents in 0.01 mm, or a bitmap record drawn
// into a new metafile that stretches it to its printed size. Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/memory.h"

class PictureBoxItem;

// The metafile picture (a MetafilePict block, toolbox/ole_objects.h) of a picture data
// record, or null for a record of neither kind, one whose sizes do not hold, or sizes
// past what the picture's fields can carry. A bitmap's packed form goes out through
// bitmap when given (it becomes the caller's). A bitmap that gives no pixels per metre
// is taken at 2835 (72 per inch).
Handle renderPictureDataMetafile(Handle record, Handle* bitmap);
// The same for the box's picture; null for a box whose display colour answer is not 0
// or that holds no picture data. format becomes 3 (a metafile picture).
Handle renderClipboardMetafile(PictureBoxItem* box, uint16_t* format, Handle* bitmap);
