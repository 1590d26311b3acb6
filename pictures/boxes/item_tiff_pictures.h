// A picture box's raster picture read through the raster reader: opening the file that
// the box's content names, and the visible part of the picture as a bitmap record at an
// output resolution, for the output of pictures. Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/memory.h"
#include "toolbox/types.h"

class ItemObject;
class PictureBoxItem;

// The answer when nothing is read: the output was cancelled or no part of the picture
// shows in its box.
constexpr OSErr kItemPictureNothingRead = 0x7FFF;

// Opens the raster file of the item's content in the reader (the item's own picture type
// when it has one, else fileType, else the file record's); the file stays open until
// closeItemTiffPicture. fnfErr when the content names no regular file.
OSErr openItemTiffPicture(ItemObject* item, int32_t fileBase, int32_t widthHint, int32_t ignored, uint32_t fileType);
// Opens a raster file for mask reading: with an item as openItemTiffPicture does; without
// one, the file of fileOwner's content read from fileOffset on, no further than fileLength
// bytes when that is above 0 (a TIFF preview inside an EPS file), as fileType, owned by no item.
OSErr importTiffPicture(ItemObject* item, ItemObject* fileOwner, int32_t fileOffset, uint32_t fileType,
                        uint32_t fileLength = 0);
// Closes the reader and the file it was opened on.
void closeItemTiffPicture();

// The part of the output the box shows, in output pixels of the whole picture.
struct ItemPicturePart {
    int32_t firstColumn = 0, firstLine = 0;  // of the part
    int32_t outputWidth = 0, outputHeight = 0;  // of the whole picture
    uint32_t colourModel = 0;  // the file's own colour model, as the reader found it
    // Nothing was read since the picture the box holds is of the output's kind and at
    // least as fine: the caller prints that.
    bool viewSuffices = false;
};
// Reads the visible part of the box's picture at the output resolution (dots per inch)
// times the content's scales into a bitmap record (the caller owns it), of the kind of the
// picture the box holds (else the file's): 1 bit for bilevel, 8 for grey and for the
// standard palette (a palette of a picture up to 8 bits a pixel), 24 for colour. The
// scales out are the effective resolution over the one asked for. -108 for a part past
// 32767 pixels or no memory; kItemPictureNothingRead when no part shows, the user cancels
// (outputCancelled), or the held picture suffices (part->viewSuffices: not grey, of the
// output's kind, and at least the output's resolution both ways). Of a turned, skewed or
// flipped picture the part is the bounds of the box's rectangle in the picture's units.
// mostResolution, when above 0, holds each axis's resolution (after the scales) at most.
OSErr readItemPictureForOutput(PictureBoxItem& box, Fixed resolution, Fixed* scaleAcross, Fixed* scaleDown,
                               Handle* record, ItemPicturePart* part, Fixed mostResolution = 0);
