// The TIFF reader's state as the pixel pipeline sees it, and three conversion steps of
// that pipeline: 16-bit grey to one bit by the cell threshold, 16-bit samples to 8-bit
// display rows through the image's table (handing colour rows to the colour-management
// modules), and the in-place mapping of a row of 16-bit samples. Window thread only; the
// reader state is program-wide.
#pragma once

#include <cstdint>
#include <vector>

#include "colour/pixel_rows.h"
#include "toolbox/memory.h"


// Sample modes of the reader.
constexpr int16_t kTiffTableMapped = 2;  // samples are mapped through the reader's table
// Colour flags of the reader.
constexpr uint8_t kTiffRgbUnmanaged = 0x02;  // RGB images bypass colour management
// The colour-space code of the display target.
constexpr ColourModelCode kDisplayTarget = fourCC("VDSP");
// The hook on which colour-management modules receive converted rows.
constexpr int16_t kColourManageRowsHook = 225;

struct TiffReaderState {
    Handle strip;                 // the current strip's samples, rows x the row length
    int32_t rowWidth = 0;         // pixels in a row
    int32_t rows = 0;             // rows in the strip
    int16_t sampleMode = 0;
    bool extraSamples = false;    // an alpha sample follows each pixel's colour samples
    bool keepAlpha = false;
    uint8_t colourFlags = 0;
    uint8_t tableShift = 0;       // samples are shifted right by this before the lookup
    std::vector<uint16_t> table;  // the 16-bit lookup table
};
TiffReaderState& tiffReaderState();
// Frees the strip.
void resetTiffReaderState();
// Reads a strip of the picture open in the raster reader into the reader state, its rows
// decoded (16-bit samples in the machine's byte order). Answers the raster reader's code.
OSErr loadTiffStrip(int32_t strip);

// The block that hook 225 receives for every converted row.
struct ColourManagedRow {
    uint8_t* row;    // four bytes a pixel
    int32_t length;  // in bytes
    int16_t rgb;     // 0 CMYK, 1 RGB
};

// One step of the pipeline: the codes still to reach from `position` on (the target first,
// then the intermediate), the two row buffers (the step's result in the first), and the
// current and final pixel formats.
struct TiffStepContext {
    int16_t channels = 1;  // sample planes of the strip
    std::vector<ColourModelCode> codes;
    int16_t position = 0;
    Handle buffers[2];
    PixelFormat current{};
    PixelFormat final{};
};

bool thresholdGreyRows(TiffStepContext* step);
bool convertSixteenBitRows(TiffStepContext* step);
// Maps the row (the reader's row width of pixels) through the table in place unless keep
// is set; with extra samples each (value, alpha) pair becomes one sample. 1 when the step
// applies.
uint8_t mapSixteenBitSamples(uint16_t* row, bool keep);
