// Reading the open raster picture as bands of output lines: the numbered import steps
// (each offered to add-on modules on hook 250 and announced on hook 251), the line
// accumulator that sums cells of source pixels into 16-bit words, and the tone table that
// turns those sums into 1-, 8- or 16-bit samples in the output colour space. One import
// runs at a time on the program-wide reader; window thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "colour/pixel_rows.h"
#include "toolbox/memory.h"
#include "toolbox/record_layout.h"

// What a caller asks of an import: zeroed, filled, then copied into the import by step 3.
#define TIFF_IMPORT_PARAMETERS_FIELDS(FIELD)     \
    FIELD(xResolution, 0, int32_t, swap)         \
    FIELD(yResolution, 4, int32_t, swap)         \
    FIELD(options, 8, uint32_t, swap)            \
    FIELD(colourSpace, 12, uint32_t, swap)       \
    FIELD(outputColourSpace, 16, uint32_t, swap) \
    FIELD(format, 20, PixelFormat, swap)         \
    FIELD(keptChannel, 112, int16_t, swap)       \
    FIELD(outputKind, 114, int16_t, swap)        \
    FIELD(deep, 116, int16_t, swap)              \
    FIELD(reserved1, 118, uint8_t[2], keep)      \
    FIELD(bandBudget, 120, int32_t, swap)        \
    FIELD(skipChainSetUp, 124, uint8_t, keep)    \
    FIELD(reserved2, 125, uint8_t[47], keep)
GALLEY_RECORD(TiffImportParameters, 172, TIFF_IMPORT_PARAMETERS_FIELDS)

// Bits of TiffImportParameters::options.
enum : uint32_t {
    kImportAtOrAbove = 0x01,       // cells keep the resolution at or above the target
    kImportWindow = 0x02,          // the caller may read a window of the picture
    kImportOneChannel = 0x04,      // keep only keptChannel after the conversion
    kImportGeneralSteps = 0x80000000,  // never the direct converters
};

// Output kinds.
enum : int16_t { kImportBilevel = 1, kImportGrey = 2, kImportColour = 3 };

// One entry of the conversion chain (kind 1: to the entry's colour space).
#define STEP_CHAIN_ENTRY_FIELDS(FIELD)     \
    FIELD(kind, 0, int32_t, swap)          \
    FIELD(colourSpace, 4, uint32_t, swap)  \
    FIELD(model, 8, uint32_t, swap)        \
    FIELD(entries, 12, int32_t, swap)      \
    FIELD(channels, 16, int32_t, swap)     \
    FIELD(dataBytes, 20, int32_t, swap)    \
    FIELD(reserved, 24, uint8_t[16], keep) \
    FIELD(data, 40, Handle, keep)
GALLEY_RECORD(StepChainEntry, 44, STEP_CHAIN_ENTRY_FIELDS)

constexpr int32_t kStepConvert = 1;
constexpr int16_t kStepChainCapacity = 8;

// The import's conversion chain: the picture's formats and the entries run over a band.
struct StepTable {
    uint32_t pictureColourSpace = 0;
    uint32_t colourSpace = 0;  // in effect
    PixelFormat source{};
    PixelFormat destination{};
    int16_t count = 0;
    // The entries hold handles: kept on a word boundary, after the 16-bit count.
    alignas(4) StepChainEntry entries[kStepChainCapacity]{};
    int32_t bandBytes = 0;  // bytes of the converted band
};
using StepChain = StepTable;

// The hooks around every step, and the block they carry. The step's argument travels as
// an address, so the block is the in-process form modules see, not a stored record.
constexpr int16_t kImportStepHook = 250;
constexpr int16_t kImportStepDoneHook = 251;
struct TiffImportStepBlock {
    uint8_t reserved[8];
    int32_t step;
    int32_t unused;
    void* argument;
    uint8_t done;  // out: a module did the step
    uint8_t pad;
    int16_t error;  // out
    uint8_t rest[4];
};

// The band a caller receives from step 20.
struct TiffBandRequest {
    uint8_t options = 0;  // bit 0: pass over one line
    Handle band;          // out
    int32_t lines = 0;    // out
};
constexpr uint8_t kBandPassOverLine = 0x01;

// A window of the output (step 16).
struct TiffImportWindow {
    int32_t firstColumn, firstLine, columns, lines;
};

// The import fields beside the reader's state.
struct TiffImport {
    bool active = false;
    std::vector<uint8_t> windowLine;  // empty when the window is the whole width
    Handle bandA, bandB;
    int32_t samplesPerLine = 0;
    int32_t linesPerBand = 0;
    int32_t bandLines = 0;
    int32_t nextLine = 0;
    int32_t firstColumn = 0, firstLine = 0, columns = 0, endLine = 0;
    int32_t outputWidth = 0, outputHeight = 0;
    int32_t samplesPerPixel = 0;
    int32_t cellWidth = 1, cellLength = 1;
    TiffImportParameters parameters{};
    StepChain chain;
    // The line accumulator's inputs (step 9, 10 and 12).
    std::vector<uint8_t> decodeLine;
    std::vector<int32_t> grayCurve;  // one grey level per sample value, or empty
    uint8_t inversionMask = 0;
    int32_t cellMaximum = 0;
    PixelFormat inputFormat{};  // the sums: 16 bits a sample
    std::vector<uint16_t> toneTable;  // one entry per shifted sum
    uint8_t toneEntryBytes = 1;
    uint8_t toneShift = 0;
    bool displayOutput = false;
};
TiffImport& tiffImport();

// Step 2: frees the import's buffers.
OSErr tiffImportStep2();
// Step 3: copies the parameters and runs the set-up steps; -108 without an open picture.
OSErr runTiffImport(const TiffImportParameters* parameters);
// Steps 15 and 16 (a window of output pixels), 17, 18 and 19.
OSErr insertTiffConversionEntry(const StepChainEntry* entry);
OSErr setTiffImportWindow(const TiffImportWindow* window);
OSErr addTiffGreyConversion();
OSErr keepTiffBandChannel();
OSErr convertTiffBand();
// Step 20: the next band of the window.
OSErr deliverTiffBand(TiffBandRequest* request);
// Step 21: ends the import (also reached through closeTiffReader while nested).
OSErr endTiffImport();

// Frees an import's buffers without its steps: the reader is closing under it.
void discardTiffImport();

// Fills the parameters of an import at a resolution into an output kind and runs step 3.
OSErr beginTiffImport(Fixed xResolution, Fixed yResolution, int16_t kind, int16_t deep);
// The same for a mask of an extra channel: its cells are chosen as for 8-bit samples also
// in a deep picture, whose channel rows take each sample's high byte.
OSErr beginTiffMaskCellImport(Fixed xResolution, Fixed yResolution, int16_t kind);
// Runs step 20 (one line passed over when destination is null) and copies the band into
// destination, which must hold the band's bytes.
OSErr readTiffBand(uint8_t* destination);
// The colour space of the open picture, 0 without one.
uint32_t tiffPictureColourSpace();
// The program's handler of hook 250: counts nested imports. Registered at start-up.
int32_t tiffNestingHandler(void* block, void* userData);
int32_t installTiffNestingHandler();

// Makes the next output line of sums into `sums` (samples per line words), or passes a
// line over when it is null.
OSErr accumulateTiffLine(uint16_t* sums);

// Reads the next source row of the open picture into the import's decode line, decoded
// or passed over; supplied is set when a module gave the row.
OSErr readTiffSourceRow(bool decode, bool* supplied);

// The cell size one axis gets for a target resolution.
int32_t chooseTiffCellSize(int32_t tagCell, Fixed resolution, Fixed target, bool atOrAbove, int32_t limit);
