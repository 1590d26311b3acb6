#include "items/bitmap_frames.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "colour/device_colours.h"
#include "items/item_drawing_predicates.h"
#include "items/item_geometry.h"
#include "items/line_frame_geometry.h"
#include "items/item_object.h"
#include "items/render_devices.h"
#include "toolbox/memory.h"
#include "toolbox/path_object.h"
#include "toolbox/render_canvas.h"
#include "toolbox/resources.h"

namespace {

constexpr double kUnit = 65536.0;
constexpr double kPointsPerInch = 72.0;

int32_t wordAt(const uint8_t* data, size_t size, size_t word) {
    const size_t at = word * 2;
    if (at + 2 > size) return -1;
    return (int32_t(data[at]) << 8) | data[at + 1];
}

std::vector<uint8_t> programFrameData(int16_t styleId, Fixed) {
    std::vector<uint8_t> out;
    Handle h = ResourceGet(fourCC("FRAM"), styleId);
    if (h && *h && HandleSize(h) > 0) out.assign(*h, *h + HandleSize(h));
    return out;
}
FrameStyleDataSource dataSource = programFrameData;

// The piece's set pixels as one path, each pixel a cell of the rectangle (left, top, cell
// width, cell height), so that the frame colour is laid down once. A piece finer than the
// device's pixels (px, py per point) is sampled at one cell per device pixel: what cannot be
// shown is not drawn, and the work stays bounded by the pixels the piece covers.
void fillPiece(RenderCanvas& canvas, const uint8_t* data, const BitmapFramePiece& piece, double left, double top,
               double cellWidth, double cellHeight, double px, double py, const CanvasColour& colour) {
    const int32_t columns = std::clamp(int32_t(std::ceil(cellWidth * piece.width * px)), 1, piece.width);
    const int32_t lines = std::clamp(int32_t(std::ceil(cellHeight * piece.height * py)), 1, piece.height);
    const double sampleWidth = cellWidth * piece.width / columns, sampleHeight = cellHeight * piece.height / lines;
    auto set = [&](int32_t x, int32_t y) {
        return piece.pixel(data, int32_t(int64_t(x) * piece.width / columns), int32_t(int64_t(y) * piece.height / lines));
    };
    OwnedPath path(PathObjectNew(1));
    if (!path) return;
    bool any = false;
    for (int32_t y = 0; y < lines; ++y)
        for (int32_t x = 0; x < columns; ++x)
            if (set(x, y)) {
                // A run of set pixels in a row makes one rectangle.
                int32_t end = x + 1;
                while (end < columns && set(end, y)) ++end;
                const double r[4] = {left + x * sampleWidth, top + y * sampleHeight, left + end * sampleWidth,
                                     top + (y + 1) * sampleHeight};
                path->addRectangle(r);
                any = true;
                x = end - 1;
            }
    if (!any) return;
    path->setNonZeroFill(true);
    canvas.fillPath(*path, colour);
}

}  // namespace

bool readPieceHeader(const uint8_t* data, size_t size, int32_t n, BitmapFramePiece* out) {
    if (!data || !out || n < 1 || n > 8) return false;
    const int32_t offset = wordAt(data, size, size_t(n + 3));
    if (offset < 0) return false;
    const int32_t height = wordAt(data, size, size_t(offset)), width = wordAt(data, size, size_t(offset) + 1);
    if (height <= 0 || width <= 0) return false;
    const size_t rowBytes = (size_t(width) + 15) / 16 * 2;
    const size_t rows = (size_t(offset) + 2) * 2;
    if (rows > size || rowBytes * size_t(height) > size - rows) return false;
    *out = BitmapFramePiece{height, width, rows, rowBytes};
    return true;
}

int32_t bitmapFrameCornerSize(const uint8_t* data, size_t size) {
    const int32_t f = data ? wordAt(data, size, 0) : -1;
    return f > 0 ? f : 0;
}

FrameStyleDataSource setFrameStyleDataSource(FrameStyleDataSource source) {
    const FrameStyleDataSource previous = dataSource;
    dataSource = source ? source : programFrameData;
    return previous;
}

std::vector<uint8_t> frameStyleData(int16_t styleId, Fixed width) { return dataSource(styleId, width); }

void pieceRect(int32_t n, double t, double r, double s, const double outer[4], double out[4]) {
    const double L = outer[0], T = outer[1], R = outer[2], B = outer[3];
    double v[4] = {0, 0, 0, 0};
    switch (n) {
    case 1: v[0] = L, v[1] = T, v[2] = L + t + r, v[3] = T + t + s; break;
    case 2: v[0] = L + t + s, v[1] = T, v[2] = R - t - r, v[3] = T + t; break;
    case 3: v[0] = R - t - r, v[1] = T, v[2] = R, v[3] = T + t + s; break;
    case 4: v[0] = R - t, v[1] = T + t + s, v[2] = R, v[3] = B - t - r; break;
    case 5: v[0] = R - t - r, v[1] = B - t - s, v[2] = R, v[3] = B; break;
    case 6: v[0] = L + t + r, v[1] = B - t, v[2] = R - t - s, v[3] = B; break;
    case 7: v[0] = L, v[1] = B - t - s, v[2] = L + t + r, v[3] = B; break;
    case 8: v[0] = L, v[1] = T + t + r, v[2] = L + t, v[3] = B - t - s; break;
    default: break;
    }
    for (int i = 0; i < 4; ++i) out[i] = v[i];
}

int32_t sideTileCount(double length, double tile) {
    if (!(tile > 0) || !(length > 0)) return 1;
    const double n = std::floor((length + tile / 2) / tile);
    return n < 1 ? 1 : n > 100000 ? 100000 : int32_t(n);
}

bool drawBitmapFrame(RenderDevice& device, ItemObject* item, const DeviceColour& frame, const DeviceColour& gap) {
    RenderCanvas* canvas = device.deviceCanvas();
    if (!canvas || !item) return false;
    const FrameFields fields = frameFieldsOf(*item);
    const std::vector<uint8_t> bytes = frameStyleData(fields.lineStyleId, fields.frameWidth);
    const uint8_t* data = bytes.data();
    const size_t size = bytes.size();
    const int32_t f = bitmapFrameCornerSize(data, size);
    if (f == 0) return false;

    // The thickness in whole device pixels.
    int32_t rx = 72, ry = 72;
    deviceResolution(device, &rx, &ry);
    snapToResolutionGrid(&rx, &ry);
    // A view scale well below one snaps to no resolution at all: such a device still shows
    // one pixel per point, not one per inch.
    const double dx = (rx > 0 ? rx : kPointsPerInch) / kPointsPerInch;
    const double dy = (ry > 0 ? ry : kPointsPerInch) / kPointsPerInch;
    const double t = std::max(1.0, std::round(fields.frameWidth / kUnit * dx)) / dx;
    FixedRect box;
    itemBounds(*item, &box);
    const double outer[4] = {box.left / kUnit, box.top / kUnit, box.right / kUnit, box.bottom / kUnit};
    if (!(outer[2] > outer[0]) || !(outer[3] > outer[1])) return false;
    const CanvasColour frameColour{frame.red, frame.green, frame.blue, frame.alpha};
    const CanvasColour gapColour{gap.red, gap.green, gap.blue, gap.alpha};
    CanvasStateGuard guard(canvas);
    if (gap.alpha > 0) canvas->fillRect({outer[0], outer[1], outer[2], outer[3]}, gapColour);
    const double cell = t / f;  // one piece pixel, in points

    // The corners: each piece's image into its rectangle; r and s of the first corner that
    // reads serve the sides.
    double r = 0, s = 0;
    bool haveCorner = false;
    for (const int32_t n : {1, 3, 5, 7}) {
        BitmapFramePiece piece;
        if (!readPieceHeader(data, size, n, &piece)) continue;
        const double pr = std::max(0.0, std::trunc((t * piece.height + f / 2.0) / f) - t);
        const double ps = std::max(0.0, std::trunc((t * piece.width + f / 2.0) / f) - t);
        if (!haveCorner) r = pr, s = ps, haveCorner = true;
        double rect[4];
        pieceRect(n, t, pr, ps, outer, rect);
        if (!(rect[2] > rect[0]) || !(rect[3] > rect[1])) continue;
        fillPiece(*canvas, data, piece, rect[0], rect[1], (rect[2] - rect[0]) / piece.width,
                  (rect[3] - rect[1]) / piece.height, dx, dy, frameColour);
    }

    // The sides: the top's and the right's tiles along them, the same turned by a half
    // turn along the bottom and the left.
    for (const int32_t n : {2, 4}) {
        BitmapFramePiece piece;
        if (!readPieceHeader(data, size, n, &piece)) continue;
        const bool across = n == 2;
        const double tile = (across ? piece.width : piece.height) * cell;
        for (const int32_t side : {n, n + 4}) {
            double rect[4];
            pieceRect(side, t, r, s, outer, rect);
            const double length = across ? rect[2] - rect[0] : rect[3] - rect[1];
            if (!(length > 0)) continue;
            // No more tiles than the side has device pixels: a tile narrower than a pixel
            // cannot be seen, and a style's tiny tile must not make the work unbounded.
            const int32_t pixels = int32_t(std::min(1e6, std::ceil(length * (across ? dx : dy))));
            const int32_t count = std::min(sideTileCount(length, tile), std::max(1, pixels));
            const double step = length / count;
            CanvasStateGuard turn(canvas);
            canvas->clipRect({rect[0], rect[1], rect[2], rect[3]});
            if (side != n) {
                // A half turn about the rectangle's centre.
                const double cx = (rect[0] + rect[2]) / 2, cy = (rect[1] + rect[3]) / 2;
                canvas->translate(cx, cy);
                canvas->scale(-1, -1);
                canvas->translate(-cx, -cy);
            }
            for (int32_t k = 0; k < count; ++k) {
                if (across)
                    fillPiece(*canvas, data, piece, rect[0] + k * step, rect[1], step / piece.width,
                              (rect[3] - rect[1]) / piece.height, dx, dy, frameColour);
                else
                    fillPiece(*canvas, data, piece, rect[0], rect[1] + k * step, (rect[2] - rect[0]) / piece.width,
                              step / piece.height, dx, dy, frameColour);
            }
        }
    }
    return true;
}
