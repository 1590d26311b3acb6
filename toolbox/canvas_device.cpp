/*
 * Turns device-context drawing calls into fills, strokes and images on a RenderCanvas. Points go
 * through the context's toDevice first, whereas clip and paint regions are used as they come,
 * already in device units. Primitives that reach the canvas or the text sink do so while a Clipped
 * object holds the context's clip in place, and its destructor takes the clip off again. Text is
 * not drawn here but handed to the optional sink. What the canvas has no counterpart for, such as
 * patterns, most raster operations and partial coverage, is reduced to plain colours and copies.
 */
#include "toolbox/canvas_device.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <pixman.h>

#include "toolbox/drawing_device.h"
#include "toolbox/path_object.h"
#include "toolbox/render_canvas.h"

namespace {

CanvasColour canvasColourOf(ColorRef c) {
    return {double(ColorRefRed(c)), double(ColorRefGreen(c)), double(ColorRefBlue(c)), 1.0};
}

// A pattern brush paints its ink: the canvas has no patterns.
CanvasColour paintColour(const PatternPaint& p) { return canvasColourOf(p.colourPattern ? p.colours[0] : p.ink); }

class CanvasDevice final : public DrawingDevice {
public:
    // Sizes below 1 become 1, so the device never reports an empty surface.
    CanvasDevice(RenderCanvas& canvas, int32_t width, int32_t height, CanvasTextSink* textSink)
        : canvas_(canvas), width_(std::max(width, 1)), height_(std::max(height, 1)), textSink_(textSink) {}

    DeviceFacts facts(const DcState&) const override {
        DeviceFacts f;
        f.hasSurface = true;
        f.width = width_, f.height = height_;
        return f;
    }
    void polyline(const DcState& s, const ResolvedPen& pen, const SysPoint* points, int32_t count,
                  bool closed) override {
        // One point makes no line. A pen width of 0 still strokes, one unit wide.
        if (pen.none || count < 2) return;
        PathObject path;
        figure(path, s, points, count, closed);
        Clipped clip(*this, s);
        canvas_.strokePath(path, canvasColourOf(pen.color), std::max(pen.width, 1), {});
    }
    void rectangle(const DcState& s, const ResolvedPen& pen, const PatternPaint* fill, const SysRect& r) override {
        const SysPoint a = s.toDevice({r.left, r.top}), b = s.toDevice({r.right, r.bottom});
        const CanvasRect at{double(a.x), double(a.y), double(b.x), double(b.y)};
        Clipped clip(*this, s);
        if (fill) canvas_.fillRect(at, paintColour(*fill));
        // The pen's frame lies inside the rectangle.
        if (!pen.none) {
            // A stroke is centred on its path, so the path moves in by half the width. With a pen
            // of 3 and a left edge at 10, the path runs at 11.5 and the ink covers 10 to 13.
            const double half = std::max(pen.width, 1) / 2.0;
            canvas_.strokeRect({at.left + half, at.top + half, at.right - half, at.bottom - half},
                               canvasColourOf(pen.color), std::max(pen.width, 1));
        }
    }
    void polyPolygon(const DcState& s, const ResolvedPen& pen, const PatternPaint* fill, const SysPoint* points,
                     const int32_t* counts, int32_t polygons) override {
        // All polygons share one path so that the fill rule works across them: with the alternate
        // rule, a polygon inside another cuts a hole.
        PathObject path;
        path.setNonZeroFill(s.polyFill == kFillWinding);
        for (int32_t i = 0; i < polygons; ++i) {
            if (counts[i] >= 2) figure(path, s, points, counts[i], true);
            // The points of a skipped polygon must still be stepped over, or the next one would
            // start at the wrong point; a negative count steps nowhere.
            points += std::max(counts[i], 0);
        }
        Clipped clip(*this, s);
        if (fill) canvas_.fillPath(path, paintColour(*fill));
        if (!pen.none) canvas_.strokePath(path, canvasColourOf(pen.color), std::max(pen.width, 1), {});
    }
    void paintRegion(const DcState& s, const PixelRegion& area, const PatternPaint& paint, int rop2) override {
        if (rop2 == kRopNop) return;
        // Black and white ignore the paint; the remaining operations paint its colour as a plain
        // overwrite, without combining it with what is on the canvas.
        const CanvasColour colour = rop2 == kRopBlack   ? canvasColourOf(0)
                                    : rop2 == kRopWhite ? canvasColourOf(0xFFFFFF)
                                                        : paintColour(paint);
        Clipped clip(*this, s);
        forEachRect(area, [&](const CanvasRect& r) { canvas_.fillRect(r, colour); });
    }
    bool transfer(const DcState& s, int32_t x, int32_t y, int32_t w, int32_t h, const BlitSource& src,
                  const PatternPaint* brush, uint32_t rop) override {
        if (w == 0 || h == 0) return true;
        const SysPoint at = s.toDevice({x, y});
        // Only the origin is mapped; w and h are added as device units. A negative size leaves
        // right below left or bottom above top, until ordered swaps them.
        CanvasRect into{double(at.x), double(at.y), double(at.x + w), double(at.y + h)};
        Clipped clip(*this, s);
        if (!src.raster || !ropUsesSource(rop)) {
            // Without a source, blackness and whiteness have fixed colours; any other operation
            // fills with the brush's ink, or black when there is no brush.
            const ColorRef c = rop == kBlackness ? 0 : rop == kWhiteness ? 0xFFFFFF : brush ? brush->ink : 0;
            canvas_.fillRect(ordered(into), canvasColourOf(c));
            return true;
        }
        // The source's rectangle as an image of its own; a mirrored source or target is
        // turned by the canvas.
        const int32_t sw = std::abs(src.w), sh = std::abs(src.h);
        // A negative size reaches back from the start: x 10 with w -4 reads columns 6 to 9.
        const int32_t sx = src.w < 0 ? src.x + src.w : src.x, sy = src.h < 0 ? src.y + src.h : src.y;
        // Nothing is drawn for these sizes, yet the call counts as handled.
        if (sw == 0 || sh == 0 || !Raster::fits(sw, sh, 32)) return true;
        Raster part(sw, sh, 32);
        for (int32_t row = 0; row < sh; ++row)
            for (int32_t col = 0; col < sw; ++col) {
                const int32_t fx = sx + col, fy = sy + row;
                const bool inside = fx >= 0 && fy >= 0 && fx < src.raster->width() && fy < src.raster->height();
                // Pixels outside the source raster come out white, so part is filled completely.
                part.setRaw(col, row, part.rawOfRgb(inside ? src.raster->rgb(fx, fy) : 0xFFFFFF));
            }
        // Mirroring both source and target cancels out; only one negative size turns the image.
        const bool mirrorX = (w < 0) != (src.w < 0), mirrorY = (h < 0) != (src.h < 0);
        into = ordered(into);
        canvas_.save();
        // The origin goes to the far edge before the axis is flipped. For a target from 10 to 30
        // mirrored in x, local 0 lands on 30 and local 20 on 10, so the image still fills the
        // target.
        canvas_.translate(mirrorX ? into.right : into.left, mirrorY ? into.bottom : into.top);
        canvas_.scale(mirrorX ? -1 : 1, mirrorY ? -1 : 1);
        canvas_.drawRaster(part, {0, 0, into.right - into.left, into.bottom - into.top});
        canvas_.restore();
        return true;
    }
    void blendMask(const DcState& s, const CoverageMask& mask, SysPoint at, ColorRef color) override {
        // Each covered pixel as a square of the colour: the canvas blends no masks.
        const SysPoint d = s.toDevice(at);
        Clipped clip(*this, s);
        // Coverage is cut at 128: a pixel of 127 is left alone and one of 128 gets the full
        // colour, so edges are not graded.
        for (int32_t y = 0; y < mask.height; ++y)
            for (int32_t x = 0; x < mask.width; ++x)
                if (mask.data[size_t(y) * size_t(mask.stride) + size_t(x)] >= 128)
                    canvas_.fillRect({double(d.x + x), double(d.y + y), double(d.x + x + 1), double(d.y + y + 1)},
                                     canvasColourOf(color));
    }
    // The canvas draws no device text: the sink writes it, or it is left out.
    int32_t text(const DcState& s, SysPoint at, std::string_view text) override {
        return positionedText(s, at, text, nullptr);
    }
    int32_t positionedText(const DcState& s, SysPoint at, std::string_view text, const int32_t* advances) override {
        if (!textSink_ || text.empty()) return 0;
        CanvasTextCall call;
        // Without a font object selected, call.font keeps its default.
        if (const FontObject* font = GdiObjectAs<FontObject>(s.font)) call.font = font->logical;
        call.align = s.align;
        call.colour = s.text;
        call.at = s.toDevice(at);
        call.text = text;
        // Null advances mean that the caller gave no positions, as when text calls this. The text
        // and advances still belong to the caller.
        call.advances = advances;
        Clipped clip(*this, s);
        return textSink_->canvasText(call);
    }
    // Measuring gives zero for any text, even when a sink is there to write it.
    SysSize textExtent(const DcState&, std::string_view) override { return {0, 0}; }
    TextMetrics textMetrics(const DcState&) override { return {}; }

private:
    // The context's clip on the canvas while a primitive is drawn.
    class Clipped {
    public:
        // Declare one as a local before drawing: its scope is how long the clip lasts. Without a
        // clip it neither saves nor restores, so the canvas's saves stay paired.
        Clipped(CanvasDevice& device, const DcState& s) : canvas_(device.canvas_), on_(s.hasClip) {
            if (!on_) return;
            canvas_.save();
            // The rectangles are gathered in one path because clipping to each in turn would keep
            // only what they have in common.
            PathObject path;
            forEachRect(s.clip, [&](const CanvasRect& r) {
                const double edges[4] = {r.left, r.top, r.right, r.bottom};
                path.addRectangle(edges);
            });
            canvas_.clipPath(path);
        }
        ~Clipped() {
            if (on_) canvas_.restore();
        }
        // A copy would restore a second time for a single save.
        Clipped(const Clipped&) = delete;
        Clipped& operator=(const Clipped&) = delete;

    private:
        RenderCanvas& canvas_;
        bool on_;
    };

    template <class Visit>
    static void forEachRect(const PixelRegion& area, Visit visit) {
        int count = 0;
        // The boxes belong to the region: they are not freed here, and visit must not change the
        // area while they are walked.
        const pixman_box32_t* boxes = pixman_region32_rectangles(const_cast<pixman_region32_t*>(area.get()), &count);
        for (int i = 0; i < count; ++i)
            visit(CanvasRect{double(boxes[i].x1), double(boxes[i].y1), double(boxes[i].x2), double(boxes[i].y2)});
    }
    static CanvasRect ordered(const CanvasRect& r) {
        return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                std::max(r.top, r.bottom)};
    }
    // Appends one figure of count - 1 lines in device units; closing adds the last side, so four
    // points give three lines and a closing one. Callers leave out counts below 2, which would
    // give a figure without lines.
    static void figure(PathObject& path, const DcState& s, const SysPoint* points, int32_t count, bool closed) {
        path.beginFigure();
        for (int32_t i = 1; i < count; ++i) {
            const SysPoint a = s.toDevice(points[i - 1]), b = s.toDevice(points[i]);
            const PathPoint from{double(a.x), double(a.y)}, to{double(b.x), double(b.y)};
            path.addLine(&from, &to);
        }
        if (closed) path.closeFigure();
    }

    RenderCanvas& canvas_;
    int32_t width_, height_;
    CanvasTextSink* textSink_;
};

}  // namespace

// The context takes over the device, but the device only refers to the canvas and the sink, so
// both must outlive the context.
HDC DeviceContextForCanvas(RenderCanvas& canvas, int32_t width, int32_t height, CanvasTextSink* textSink) {
    return DeviceContextForDevice(std::make_unique<CanvasDevice>(canvas, width, height, textSink));
}
