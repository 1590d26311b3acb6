// Picture data made from an image of the graphics layer: a plain bitmap record of 24 bits
// (an image of three bytes a pixel), 32 bits, or 8 bits with a palette for an indexed
// image, the image's last row first, with the
// image's resolution as pixels per metre. Premultiplied pixels are un-multiplied, and
// absent pixels (all four bytes 0) become white. Sizes are worked out in 64 bits and an
// image too large for a record gives none. Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/memory.h"

class ImageSurface;

// Kinds of image: 0 to 3 direct colour (1 and 0 with an alpha that says whether a pixel is
// present, 2 without alpha, 3 premultiplied), 4 indexed.
enum ExportImageKind : int16_t {
    kExportImagePresence = 0,
    kExportImagePresenceOther = 1,
    kExportImageRgb = 2,
    kExportImagePremultiplied = 3,
    kExportImageIndexed = 4,
};

// An image as the exporters read it: rows from the top, each rowBytes long (at least the
// output's padded row: 3 x width rounded up to 4 for kind 2, 4 x width otherwise), the
// colour bytes of a pixel first and its alpha last.
struct ExportImage {
    int32_t width = 0;
    int32_t height = 0;
    double resolutionAcross = 72;  // dots per inch
    double resolutionDown = 72;
    int16_t kind = kExportImagePresence;
    const uint8_t* pixels = nullptr;
    int32_t rowBytes = 0;
    // Kind 4: one byte a pixel indexing the colour table (entries 0x00RRGGBB).
    const uint32_t* colourTable = nullptr;
    int32_t colourCount = 0;
};

// Pixels per metre of a resolution (dots per inch, truncated to whole dots).
int32_t pixelsPerMetre(double dotsPerInch);
// The bitmap record of an image of kinds 0 to 3; null for another kind, an image whose rows
// are shorter than the output's, a size a record cannot hold, or failed memory.
Handle exportRgbPicture(const ExportImage& image);
// The 8-bit bitmap record of an indexed image (kind 4) with its colour table as the
// record's palette (1 to 256 entries); null for another kind, an index past the table, or
// as above.
Handle exportIndexedPicture(const ExportImage& image);

// The picture data of an image by its kind: kinds 0 to 3 as a bitmap record of 24 or 32
// bits, kind 4 as an 8-bit record with its table; null for any other kind or where the
// exporter of the kind answers none.
Handle pictureHandleFromImage(const ExportImage& image);
// The picture data of an image surface of the graphics layer: its raster holds opaque
// colour (no alpha), so the record is of 24 bits, at 72 dots per inch; null when the
// surface is empty, too large for a record, or memory fails.
Handle pictureHandleFromSurface(const ImageSurface& surface);
// Slot 3994: the picture data of an image surface handed by a module, the module owning
// it; 4 for no image, 5 for no place for the answer, 12 when no record could be made.
int32_t apiPictureHandleFromImage(ImageSurface* image, Handle* out);
