// The graphics layer that items are drawn through: drawing surfaces of three kinds (an
// image over an ARGB32 raster, a recording, and the sequence of output calls that a
// page-description writer takes) and the canvas of each, which draws in doubles (points,
// scaled by its transform). Images and recordings draw on Cairo; the output surface keeps
// each call as a line of text. The caller owns surfaces; a canvas is got with
// canvasOfSurface and given back with releaseCanvasRef. Window thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "toolbox/raster.h"

class PathObject;
namespace registry {
class FontObject;
}

// Red, green and blue from 0 to 255 and the opacity from 0 to 1 (the layout of the
// device colours that item drawing makes).
struct CanvasColour {
    double red = 0, green = 0, blue = 0, alpha = 0;
};

// x' = a x + c y + tx, y' = b x + d y + ty.
struct CanvasMatrix {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    friend bool operator==(const CanvasMatrix&, const CanvasMatrix&) = default;
};

// Left, top, right, bottom in canvas units.
struct CanvasRect {
    double left = 0, top = 0, right = 0, bottom = 0;
};

// The kinds a surface answers; only these three have a render device.
constexpr int32_t kImageSurfaceKind = 0;
constexpr int32_t kOutputSurfaceKind = 1;
constexpr int32_t kRecordingSurfaceKind = 4;

class DrawingSurface {
public:
    virtual ~DrawingSurface() = default;
    virtual int32_t surfaceKind() const = 0;
};

// Kind 0: an image over a 32-bit raster, its own or a window's.
// An operation an image applies to each of its pixels (0x00RRGGBB with the raster's
// fourth byte above), writing back what it answers.
class PixelOperation {
public:
    virtual ~PixelOperation() = default;
    virtual uint32_t operator()(uint32_t pixel) const = 0;
};

class ImageSurface : public DrawingSurface {
public:
    // A white image of its own; null when the size is not positive or lies beyond the
    // bound of one raster (Raster::fits).
    static std::unique_ptr<ImageSurface> create(int64_t width, int64_t height);
    // An image of its own holding the colours of a raster of any depth (its palette
    // applied); null when create would give none.
    static std::unique_ptr<ImageSurface> copyOf(const Raster& source);
    // Over a raster that outlives the surface (a window's); it must be 32 bits deep.
    explicit ImageSurface(Raster* borrowed) : raster_(borrowed) {}
    int32_t surfaceKind() const override { return kImageSurfaceKind; }

    // The surface's information interface: its size in pixels.
    uint32_t pixelWidth() const { return uint32_t(raster_->width()); }
    uint32_t pixelHeight() const { return uint32_t(raster_->height()); }
    Raster& raster() { return *raster_; }
    const Raster& raster() const { return *raster_; }
    // Whether paths are drawn anti-aliased (1, the default) or with hard edges.
    uint8_t smoothing = 1;
    // Runs the operation over every pixel of a 32-bit raster; nothing for another depth.
    void applyPixelOperation(const PixelOperation& operation);

private:
    ImageSurface() = default;
    std::unique_ptr<Raster> own_;
    Raster* raster_ = nullptr;
};

// A recording's transform recorder: while active, it keeps each text transform that it is
// handed, and the surface's target takes them over when the recorder is handed on.
class TransformRecorder {
public:
    bool active() const { return active_; }
    void setActive(bool on) { active_ = on; }
    void recordTransform(const CanvasMatrix& m) { pending_.push_back(m); }
    const std::vector<CanvasMatrix>& pending() const { return pending_; }
    std::vector<CanvasMatrix> takePending() { return std::move(pending_); }

private:
    bool active_ = false;
    std::vector<CanvasMatrix> pending_;
};

// What a kind-4 surface offers beyond the common interface.
class RecordingInterface {
public:
    virtual ~RecordingInterface() = default;
    virtual void beginSequence() = 0;
    virtual void endSequence() = 0;
    // Null when the surface has no recorder.
    virtual TransformRecorder* transformRecorder() = 0;
    // The recorder's transforms go to the surface's target.
    virtual void handRecorderToTarget() = 0;
};

// Kind 4: everything drawn is recorded (on a Cairo recording surface) and can be played
// into an image later, at any transform.
class RecordingSurface : public DrawingSurface, public RecordingInterface {
public:
    // The recording covers the rectangle; with a recorder when asked.
    RecordingSurface(const CanvasRect& extent, bool withRecorder);
    ~RecordingSurface() override;
    RecordingSurface(const RecordingSurface&) = delete;
    RecordingSurface& operator=(const RecordingSurface&) = delete;
    int32_t surfaceKind() const override { return kRecordingSurfaceKind; }

    void beginSequence() override { ++sequences_; ++depth_; }
    void endSequence() override {
        if (depth_ > 0) --depth_;
    }
    TransformRecorder* transformRecorder() override { return recorder_.get(); }
    void handRecorderToTarget() override;

    // Plays what was recorded into the image, through m (from recording units to pixels).
    void playInto(ImageSurface& image, const CanvasMatrix& m) const;
    int32_t sequencesBegun() const { return sequences_; }
    int32_t openSequences() const { return depth_; }
    // The transforms the recorder handed on, in order.
    const std::vector<CanvasMatrix>& targetTransforms() const { return targetTransforms_; }
    void* cairoSurface() const { return surface_; }

private:
    void* surface_ = nullptr;  // the Cairo recording surface
    std::unique_ptr<TransformRecorder> recorder_;
    std::vector<CanvasMatrix> targetTransforms_;
    int32_t sequences_ = 0, depth_ = 0;
};

// Kind 1: the output calls in the order made, one line of text each, for the
// page-description writer to replace.
class OutputSurface : public DrawingSurface {
public:
    int32_t surfaceKind() const override { return kOutputSurfaceKind; }
    std::vector<std::string> calls;
    // Whether EPS and PDF pictures go between picture brackets on this output.
    bool bracketsPictures = false;
};

// The checked down-cast to the kind-4 interface; null for another kind.
RecordingInterface* recordingInterfaceOf(DrawingSurface* surface);

class RenderCanvas {
public:
    virtual ~RenderCanvas() = default;
    // Drawing states nest; restore gives back the last saved one (nothing when none is).
    virtual void save() = 0;
    virtual void restore() = 0;
    virtual int32_t saveDepth() const = 0;
    virtual void translate(double dx, double dy) = 0;
    virtual void scale(double sx, double sy) = 0;
    virtual void setMatrix(const CanvasMatrix& m) = 0;
    virtual CanvasMatrix matrix() const = 0;
    // Clips narrow the current clip until the state is restored.
    virtual void clipRect(const CanvasRect& r) = 0;
    virtual void clipPath(PathObject& path) = 0;
    virtual void fillRect(const CanvasRect& r, const CanvasColour& c) = 0;
    virtual void strokeRect(const CanvasRect& r, const CanvasColour& c, double width) = 0;
    virtual void fillOval(const CanvasRect& r, const CanvasColour& c) = 0;
    // Fills by the path's fill rule.
    virtual void fillPath(PathObject& path, const CanvasColour& c) = 0;
    // Fills the outlines of count glyphs of a font as one path by the non-zero rule, each
    // with its origin at its (x, y) pair of positions and its design units times the
    // scales: the pixels of those outlines appended to a path and filled. By default
    // through such a path. An image's smoothed canvas with neither turn nor skew draws
    // each glyph from a kept coverage mask at its quarter-pixel phase instead
    // (toolbox/glyph_masks.h): glyphs move by at most 1/8 pixel, touching glyphs' coverages add.
    virtual void fillGlyphs(const registry::FontObject& font, const uint16_t* glyphs, const double* positions,
                            int32_t count, double scaleX, double scaleY, const CanvasColour& c);
    // dashes: on and off lengths in canvas units, none for a solid stroke.
    virtual void strokePath(PathObject& path, const CanvasColour& c, double width,
                            const std::vector<double>& dashes) = 0;
    virtual void drawLine(double x0, double y0, double x1, double y1, const CanvasColour& c, double width) = 0;
    // A line one device pixel wide whatever the transform.
    virtual void drawHairline(double x0, double y0, double x1, double y1, const CanvasColour& c) = 0;
    // Plays a recording so that its extent fills the rectangle.
    virtual void drawRecording(const RecordingSurface& recording, const CanvasRect& extent, const CanvasRect& into) = 0;
    // Draws a raster's pixels so that they fill the rectangle.
    virtual void drawRaster(const Raster& raster, const CanvasRect& into) = 0;
    // A grid of columns by rows cells spread over the rectangle, each filled in the colour
    // with its alpha multiplied by the cell's coverage (0 to 1, row by row): a shadow's
    // fade in one drawing. Cells larger than a device pixel may be smoothed into each other.
    // By default each covered cell is a rectangle of its own.
    virtual void fillCoverage(const CanvasRect& into, int32_t columns, int32_t rows, const double* coverage,
                              const CanvasColour& c);
    // A translucent layer: what is drawn from beginLayer on, cut to the rectangle (and the
    // clip), is put down by endLayer with its alpha multiplied by the opacity (0 to 1). A
    // canvas without layers draws straight through them. False (no layer begun, nothing to
    // end) when the layer cannot be made.
    virtual bool beginLayer(const CanvasRect& r) {
        save();
        clipRect(r);
        return true;
    }
    virtual void endLayer(double) { restore(); }
    // The bounds of the current clip in canvas units; false when the canvas cannot tell
    // (everything may then show).
    virtual bool clipBounds(CanvasRect*) const { return false; }
    // Inverts the colour of every pixel the path covers (within the clip), as a text
    // selection shows on the window; a canvas of no pixels draws nothing.
    virtual void invertPath(PathObject&) {}
};

// Null for a null surface or one of another kind.
RenderCanvas* canvasOfSurface(DrawingSurface* surface, int32_t options);
void releaseCanvasRef(RenderCanvas* canvas);

// Holds a saved state of a canvas for a scope.
class CanvasStateGuard {
public:
    explicit CanvasStateGuard(RenderCanvas* canvas) : canvas_(canvas) {
        if (canvas_) canvas_->save();
    }
    ~CanvasStateGuard() {
        if (canvas_) canvas_->restore();
    }
    CanvasStateGuard(const CanvasStateGuard&) = delete;
    CanvasStateGuard& operator=(const CanvasStateGuard&) = delete;

private:
    RenderCanvas* canvas_;
};
