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
struct PictureColourTransform;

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
// The image's kind, which chooses its exporter.
inline int32_t imageKind(const ExportImage& image) { return image.kind; }

// Pixels per metre of a resolution (dots per inch, truncated to whole dots).
int32_t pixelsPerMetre(double dotsPerInch);
// The bitmap record of an image of kinds 0 to 3; null for another kind, an image whose rows
// are shorter than the output's, a size a record cannot hold, or failed memory.
Handle exportRgbPicture(const ExportImage& image);
// The 8-bit bitmap record of an indexed image (kind 4) with its colour table as the
// record's palette (1 to 256 entries); null for another kind, an index past the table, or
// as above.
Handle exportIndexedPicture(const ExportImage& image);

// The bitmap record with a 1-bit mask (kind 1) of an image of kind 0 or 3: 24-bit rows
// as in a plain record, then the mask rows ((width + 7) / 8 bytes padded to 4, the image's
// last row first, bit 0x80 >> (x mod 8) of byte x / 8 set for a present pixel). Absent
// pixels are white with a clear bit. Null for another kind or as above.
Handle exportMaskedRgbPicture(const ExportImage& image);
// Kinds 0 to 3: with the mask and a kind other than 2, the masked record, else the plain.
Handle exportRgbPictureMaybeMasked(const ExportImage& image, bool mask);
// 8-bit rows of indices (stride bytes apart, the first row on top) with a palette of
// entries 0x00RRGGBB (1 to 256) made into a record of the resolutions; with mask rows
// ((width + 7) / 8 bytes padded to 4, top first) a masked record of kind 1. Null for an
// index past the palette, sizes a record cannot hold, or failed memory.
Handle pictureDataFromIndexedPixels(const uint8_t* indices, int32_t stride, int32_t width, int32_t height,
                                    const uint32_t* palette, int32_t entries, double resolutionAcross,
                                    double resolutionDown, const uint8_t* mask);
// The index (width x height bytes) of each pixel of a direct-colour image: the first entry
// of the palette (red, green, blue, alpha) equal to it, comparing four bytes when the
// transform is active and asks for it, else three; 0 when none is. With a mask (rows as
// above, cleared) and a transform that asks for one, present pixels' bits are set.
void indexPixelsByPalette(const ExportImage& image, uint8_t* indices, const uint8_t palette[256][4],
                          const PictureColourTransform& transform, uint8_t* mask);
// The system's 256-colour palette (red, green, blue, 0): the six-level colour cube and
// 40 greys.
const uint8_t (&systemPalette())[256][4];
// The index (width x height bytes) of each pixel of a direct-colour image in the system
// palette, dithered along each row: what a pixel's choice misses of each component is
// carried to the next pixel, every row starting with an error of its own. The mask (rows
// as above, cleared) gets the bit of every pixel whose alpha is not 0.
void ditherToSystemPalette(const ExportImage& image, uint8_t* indices, uint8_t* mask);
// Kinds 0, 1 and 3 with option 1 or 2: an 8-bit record of the transform's colourisation
// palette (256 entries) indexing each pixel; with option 3 (no transform needed) of the
// system palette, dithered. Masked when the transform asks for a mask. Anything else: null.
Handle exportIndexedPictureWithOptions(const ExportImage& image, int32_t option,
                                       const PictureColourTransform* transform);
// Kind 4 with a palette of grey: count entries, descending when the image's first colour
// is entry 254 or 255 (the first equal entry from 0) of the transform's colourisation
// palette, ascending otherwise. With option 1 or 2 and an active transform only; else as
// exportIndexedPicture.
Handle exportIndexedPictureGreyRamp(const ExportImage& image, int32_t option, const PictureColourTransform* transform);

// A record of kind 1 holding a bitmap of 24 bits (or 8 bits with a palette of 256
// entries) and a 1-bit mask: its headers set, pixels per metre from the 16.16 resolution
// on both axes, rows and mask cleared. pixels and mask get where their rows begin (bottom
// row first). Null for other bits, sizes a record cannot hold, or failed memory.
Handle newMaskedPictureData(int32_t width, int32_t height, int32_t bits, Fixed resolution, uint8_t** pixels,
                            uint8_t** mask);

// The exporters of images: chosen by the image's kind, each answers a record or null. The
// option value and data (a PictureColourTransform, borrowed) choose among the records.
class ImageExporter {
public:
    ImageExporter(const ExportImage& image, int32_t option, const void* data)
        : option_(option), data_(data), image_(image) {}
    virtual ~ImageExporter() = default;
    virtual Handle exportPicture() = 0;
    virtual Handle exportPictureWithOptions() = 0;

protected:
    const PictureColourTransform* transform() const { return static_cast<const PictureColourTransform*>(data_); }
    int32_t option_;
    const void* data_;
    const ExportImage& image_;
};

// Kinds 0 to 3. With options, values 1 to 3 ask for indexed pixels; any other value a
// record masked when the transform's matching flag (four bytes) is clear, or it asks for a
// mask.
class ImageExporterKinds0to3 final : public ImageExporter {
public:
    explicit ImageExporterKinds0to3(const ExportImage& image, int32_t option = 0, const void* data = nullptr)
        : ImageExporter(image, option, data) {}
    Handle exportPicture() override;
    Handle exportPictureWithOptions() override;
};

// Kind 4: its colour table, or with options a grey ramp.
class ImageExporterKind4 final : public ImageExporter {
public:
    explicit ImageExporterKind4(const ExportImage& image, int32_t option = 0, const void* data = nullptr)
        : ImageExporter(image, option, data) {}
    Handle exportPicture() override;
    Handle exportPictureWithOptions() override;
};

// The picture data of an image by its kind: kinds 0 to 3 as a bitmap record of 24 or 32
// bits, kind 4 as an 8-bit record with its table; null for any other kind or where the
// exporter of the kind answers none.
Handle pictureHandleFromImage(const ExportImage& image);
// The same choice, the exporter made with the option value and data.
Handle pictureHandleFromImageWithOptions(const ExportImage& image, int32_t option, const void* data);
// The picture data of an image surface of the graphics layer: its raster holds opaque
// colour (no alpha), so the record is of 24 bits, at 72 dots per inch; null when the
// surface is empty, too large for a record, or memory fails.
Handle pictureHandleFromSurface(const ImageSurface& surface);
// Slot 3994: the picture data of an image surface handed by a module, the module owning
// it; 4 for no image, 5 for no place for the answer, 12 when no record could be made.
int32_t apiPictureHandleFromImage(ImageSurface* image, Handle* out);
