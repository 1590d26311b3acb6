// Bitmap frames: a rectangular box's frame drawn from small one-bit pictures of its frame
// style, four corner pieces and four side pieces tiled along the edges, in the frame colour
// over the gap colour. The style's data (16-bit big-endian words): word 0 the corner size
// f, the piece pixels that stand for the frame's thickness; word n + 3 piece n's
// offset in words from the data's start (pieces 1, 3, 5, 7 the corners from the top left
// clockwise, 2, 4, 6, 8 the sides top, right, bottom, left); a piece is its height and
// width, then its rows, each a whole number of words with the first pixel in the high
// bit. Every offset, size and row is checked against the data's length: a piece that does
// not fit draws nothing. Window thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "toolbox/types.h"

class ItemObject;
class RenderDevice;
struct DeviceColour;

// A piece read from style data: its size and where its rows start in the data.
struct BitmapFramePiece {
    int32_t height = 0, width = 0;
    size_t rows = 0;      // offset of the first row in the data
    size_t rowBytes = 0;  // bytes of a row, a whole number of words
    bool pixel(const uint8_t* data, int32_t x, int32_t y) const {
        return (data[rows + size_t(y) * rowBytes + size_t(x) / 8] >> (7 - x % 8)) & 1;
    }
};
// Piece n (1 to 8) of the data: false when its offset, size or rows lie outside the data.
bool readPieceHeader(const uint8_t* data, size_t size, int32_t n, BitmapFramePiece* out);
// The corner size f of the data; 0 when the data is too short or f is not above 0.
int32_t bitmapFrameCornerSize(const uint8_t* data, size_t size);

// The style data of a bitmap frame style for a frame width: the program's 'FRAM' resource
// of the style's id unless a source is set in its place (a test's); empty for none.
using FrameStyleDataSource = std::vector<uint8_t> (*)(int16_t styleId, Fixed width);
FrameStyleDataSource setFrameStyleDataSource(FrameStyleDataSource source);
std::vector<uint8_t> frameStyleData(int16_t styleId, Fixed width);

// The rectangle {left, top, right, bottom} of piece n in the outer rectangle, for the
// frame thickness t and the corner's extra lengths r and s (points); zeros for another n.
void pieceRect(int32_t n, double t, double r, double s, const double outer[4], double out[4]);
// How many tiles of length u a side of length L takes: (L + u / 2) / u, at least 1.
int32_t sideTileCount(double length, double tile);

// Draws the box's frame from its style's data onto the device's canvas (already cut to the
// frame's ring): the gap colour over the ring, then the corner and side pieces in the frame
// colour. False (nothing drawn) when the data cannot be had or holds no corner size.
bool drawBitmapFrame(RenderDevice& device, ItemObject* item, const DeviceColour& frame, const DeviceColour& gap);
