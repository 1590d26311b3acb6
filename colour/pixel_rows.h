// Pixel buffers in handles described by a PixelFormat record: completing a record and
// deriving its layout, comparing layouts, and converting a buffer into another format of
// the same colour model (depth, layout, extra channels, polarity). Window thread only.
#pragma once

#include <cstdint>

#include "colour/colour_model.h"
#include "toolbox/memory.h"

// The caller fills width to table; preparePixelFormat derives the rest. `table` is an
// object reference (toolbox/object_refs.h) to the caller's lookup table.
#define PIXEL_FORMAT_FIELDS(FIELD)               \
    FIELD(width, 0, int32_t, swap)               \
    FIELD(height, 4, int32_t, swap)              \
    FIELD(model, 8, uint32_t, keep)              \
    FIELD(depth, 12, uint8_t, keep)              \
    FIELD(channels, 13, uint8_t, keep)           \
    FIELD(extraChannels, 14, uint8_t, keep)      \
    FIELD(extraPlacement, 15, uint8_t, keep)     \
    FIELD(maskChannel, 16, uint8_t, keep)        \
    FIELD(leadBytes, 17, uint8_t, keep)          \
    FIELD(trailBytes, 18, uint8_t, keep)         \
    FIELD(rowAlignment, 19, uint8_t, keep)       \
    FIELD(tableKind, 20, uint8_t, keep)          \
    FIELD(tableShift, 21, uint8_t, keep)         \
    FIELD(inverted, 22, uint8_t, keep)           \
    FIELD(fillMode, 23, uint8_t, keep)           \
    FIELD(reserved1, 24, uint8_t[8], keep)       \
    FIELD(extraKinds, 32, uint8_t[8], keep)      \
    FIELD(table, 40, ObjectRef, swap)            \
    FIELD(reserved2, 44, uint8_t[8], keep)       \
    FIELD(channelKinds, 52, uint8_t[8], keep)    \
    FIELD(bytesPerPixel, 60, int32_t, swap)      \
    FIELD(rowBytes, 64, int32_t, swap)           \
    FIELD(colourOffset, 68, int32_t, swap)       \
    FIELD(totalBytes, 72, int32_t, swap)         \
    FIELD(extraBlockOffset, 76, int32_t, swap)   \
    FIELD(extraBlockBytes, 80, int32_t, swap)    \
    FIELD(plainKind, 84, uint8_t, keep)          \
    FIELD(sameChannelKinds, 85, uint8_t, keep)   \
    FIELD(sameExtraKinds, 86, uint8_t, keep)     \
    FIELD(reserved3, 87, uint8_t[5], keep)
GALLEY_RECORD(PixelFormat, 92, PIXEL_FORMAT_FIELDS)

// Extra sample placement.
constexpr uint8_t kExtraBeforeColour = 0;
constexpr uint8_t kExtraAfterColour = 1;
constexpr uint8_t kExtraSeparateBlock = 2;
// Sample kinds.
constexpr uint8_t kSamplePlain = 0;
constexpr uint8_t kSampleCentred = 1;
constexpr uint8_t kSampleTwoState = 2;
// Table kinds.
constexpr uint8_t kNoTable = 0;
constexpr uint8_t kByteTable = 1;
constexpr uint8_t kWordTable = 2;
// Fill modes of a destination.
constexpr uint8_t kFillNone = 0;
constexpr uint8_t kFillWhite = 1;
constexpr uint8_t kFillBlack = 2;

// Asks the colour model of a colour space (a model's own code names that model) to fill
// its data of a pixel format, the kinds of its channels, at address: 0, 4 for an unknown
// model, 5 for a null address, else the model's failure. reserved is 0.
int32_t colourModelFormatData(uint32_t colourSpace, uint8_t* address, int32_t reserved);
// Completes the record; false when the model was 0 (now JGRY), and false with the sizes
// 0 when the buffer would be negative or larger than a handle can hold.
bool preparePixelFormat(PixelFormat* format);
// True when a buffer laid out by preparePixelFormat cannot hold the format.
bool pixelFormatRefused(const PixelFormat& format);
bool pixelFormatsDiffer(const PixelFormat* a, const PixelFormat* b);
// Converts the rows that both buffers hold; 1 when done, 0 when a format is refused, a
// handle is missing or the destination cannot be grown.
int32_t convertPixelRows(PixelFormat* source, Handle sourceData, PixelFormat* destination, Handle destinationData);
