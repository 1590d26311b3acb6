// What tracing a contour needs of a placed EPS file: its bounding box, where its TIFF
// preview lies and how large it is, and the Photoshop image resources it carries (the
// saved paths). Every offset, count and length the file gives is checked against the
// file. Window thread only.
#pragma once

#include <cstdint>

#include "output/eps_comments.h"
#include "toolbox/memory.h"
#include "toolbox/types.h"

class ItemObject;

struct EpsInformation {
    // As the comment scanner holds them: lower y, lower x, upper y, upper x.
    Fixed boundingBox[4] = {};
    uint32_t tiffPreviewOffset = 0;  // 0: no TIFF preview
    uint32_t tiffPreviewLength = 0;
    int32_t previewWidth = 0, previewHeight = 0;  // the TIFF preview's pixels, 0 when unknown
    Handle photoshopResources;                    // the owner's; null when the file has none
    Fixed width() const { return Fixed(int64_t(boundingBox[3]) - boundingBox[1]); }
    Fixed height() const { return Fixed(int64_t(boundingBox[2]) - boundingBox[0]); }
};

// The scan mode that asks for the Photoshop resources with the rest.
constexpr uint16_t kEpsInformationMode = kEpsScanFirstHex;

// Reads the source. 0; -39 for a DOS binary header whose checksum or PostScript section is
// wrong, or the comment scan's error. A TIFF preview that does not lie inside the file is
// taken as none. A failure leaves *out empty.
int16_t readEpsInformation(EpsByteSource& source, uint16_t mode, EpsInformation* out);
// The same for the EPS file of a picture box (a regular file only): -43 when the box has
// no EPS file or it cannot be opened.
int16_t readEpsInformationOfBox(ItemObject* box, uint16_t mode, EpsInformation* out);
void freeEpsInformation(EpsInformation* info);
