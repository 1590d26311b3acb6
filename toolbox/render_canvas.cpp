/*
 * Draws shapes, glyph runs, images and recordings through one canvas interface onto three kinds of
 * surface. canvasOfSurface chooses the implementation: a Cairo context over an image's own pixels
 * or over a Cairo recording, or a writer that turns drawing calls into lines of text. On a Cairo
 * canvas a shape becomes the context's current path, and shared helpers then set the colour and
 * fill or stroke it. Glyph runs take a faster way through ready-made masks where matrix, clip and
 * smoothing allow, and fall back to outlines elsewhere. A canvas borrows its surface, so it has to
 * be released before that surface goes away.
 */
#include "toolbox/render_canvas.h"

#include <cairo.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <new>

#include "toolbox/cairo_path_trace.h"
#include "toolbox/font_registry.h"
#include "toolbox/glyph_masks.h"
#include "toolbox/path_object.h"

std::unique_ptr<ImageSurface> ImageSurface::create(int64_t width, int64_t height) {
    // The size is tested while still 64 bits wide, so the narrowing casts below see only sizes
    // that fits accepts.
    if (!Raster::fits(width, height, 32)) return nullptr;
    std::unique_ptr<ImageSurface> s(new (std::nothrow) ImageSurface);
    if (!s) return nullptr;
    // make_unique throws where the nothrow new above answers null; the catch turns both failures
    // into the same null result.
    try {
        s->own_ = std::make_unique<Raster>(int32_t(width), int32_t(height), 32);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    s->own_->fillRaw(0xFFFFFF);
    // own_ keeps the pixels alive, while drawing code reaches them through raster_.
    s->raster_ = s->own_.get();
    return s;
}

// Reads each pixel as RGB and writes it in the new raster's raw form, so the source may have
// another depth or row order. Null when the size is refused or memory runs out.
std::unique_ptr<ImageSurface> ImageSurface::copyOf(const Raster& source) {
    std::unique_ptr<ImageSurface> s = create(source.width(), source.height());
    if (!s) return nullptr;
    Raster& r = *s->raster_;
    for (int32_t y = 0; y < r.height(); ++y)
        for (int32_t x = 0; x < r.width(); ++x) r.setRaw(x, y, r.rawOfRgb(source.rgb(x, y)));
    return s;
}

// Rewrites each raw 32-bit pixel in place, top byte included. A raster of another depth is left
// unchanged, since the operation works on 32-bit values.
void ImageSurface::applyPixelOperation(const PixelOperation& operation) {
    Raster& r = *raster_;
    if (r.depth() != 32) return;
    for (int32_t y = 0; y < r.height(); ++y)
        for (int32_t x = 0; x < r.width(); ++x) r.setRaw(x, y, operation(r.raw(x, y)));
}

RecordingSurface::RecordingSurface(const CanvasRect& extent, bool withRecorder) {
    // Cairo wants origin and size where CanvasRect holds corners: 10, 20, 110, 70 becomes origin
    // 10, 20 and size 100 by 50.
    const cairo_rectangle_t box{extent.left, extent.top, extent.right - extent.left, extent.bottom - extent.top};
    surface_ = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &box);
    if (withRecorder) recorder_ = std::make_unique<TransformRecorder>();
}

RecordingSurface::~RecordingSurface() { cairo_surface_destroy(static_cast<cairo_surface_t*>(surface_)); }

// Appends the recorder's pending transforms, in their order, behind those already listed for the
// target. A surface made without a recorder has nothing to hand over.
void RecordingSurface::handRecorderToTarget() {
    if (!recorder_) return;
    for (const CanvasMatrix& m : recorder_->takePending()) targetTransforms_.push_back(m);
}

namespace {
// The fields go over in Cairo's order, so x' = a*x + c*y + tx and y' = b*x + d*y + ty. With a = 2,
// d = 3, tx = 10, ty = 20 and no skew, the point (5, 5) lands on (20, 35).
cairo_matrix_t cairoMatrix(const CanvasMatrix& m) {
    cairo_matrix_t c;
    cairo_matrix_init(&c, m.a, m.b, m.c, m.d, m.tx, m.ty);
    return c;
}
}  // namespace

// Wraps the image's own pixels in a temporary Cairo surface, so the recording is painted straight
// into the raster without a copy. What the image already shows stays visible wherever the
// recording is transparent.
void RecordingSurface::playInto(ImageSurface& image, const CanvasMatrix& m) const {
    Raster& r = image.raster();
    cairo_surface_t* target =
        cairo_image_surface_create_for_data(r.bits(), CAIRO_FORMAT_RGB24, r.width(), r.height(), r.rowBytes());
    cairo_t* cr = cairo_create(target);
    const cairo_matrix_t cm = cairoMatrix(m);
    // The matrix has to be set before the source: Cairo fixes a source to the user space in force
    // when it is set, and a later matrix would not move the recording.
    cairo_set_matrix(cr, &cm);
    cairo_set_source_surface(cr, static_cast<cairo_surface_t*>(surface_), 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Completes any drawing Cairo still holds back, so the raster can be read directly afterwards.
    cairo_surface_flush(target);
    cairo_surface_destroy(target);
}

// Null for a null surface and for one that does not implement the recording interface.
RecordingInterface* recordingInterfaceOf(DrawingSurface* surface) { return dynamic_cast<RecordingInterface*>(surface); }

namespace {

// Images and recordings: a Cairo context over the surface.
class CairoCanvas : public RenderCanvas {
public:
    // maskGlyphs: glyph runs are drawn from the screen's glyph masks where the matrix lets.
    CairoCanvas(cairo_surface_t* surface, bool ownSurface, bool smooth, bool maskGlyphs)
        : surface_(surface), ownSurface_(ownSurface), maskGlyphs_(maskGlyphs), cr_(cairo_create(surface)) {
        // Without smoothing, edges are hard, and fillGlyphsFromMasks sees this same setting and
        // declines, since its masks hold graded coverage.
        cairo_set_antialias(cr_, smooth ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    }
    // The context goes first, then the flush brings the finished pixels to memory, and only then
    // is an owned surface dropped. A borrowed surface must still exist here, because it is flushed
    // too.
    ~CairoCanvas() override {
        cairo_destroy(cr_);
        cairo_surface_flush(surface_);
        if (ownSurface_) cairo_surface_destroy(surface_);
    }
    // Two copies would each destroy the same context and surface.
    CairoCanvas(const CairoCanvas&) = delete;
    CairoCanvas& operator=(const CairoCanvas&) = delete;
    // An error stays with a Cairo context once it has occurred, and drawing after it has no
    // effect.
    bool ok() const { return cairo_status(cr_) == CAIRO_STATUS_SUCCESS; }

    void save() override {
        // depth_ mirrors the saves made on the context, including the one beginLayer makes for
        // itself.
        cairo_save(cr_);
        ++depth_;
    }
    void restore() override {
        // A restore never reaches past the open layer's own state.
        if (depth_ == 0 || (!layerDepths_.empty() && depth_ <= layerDepths_.back())) return;
        // A layer opened at depth 2 is listed with depth 3. A save inside it goes to 4 and its
        // restore back to 3; a further restore is ignored until endLayer has run.
        cairo_restore(cr_);
        --depth_;
    }
    int32_t saveDepth() const override { return depth_; }
    void translate(double dx, double dy) override { cairo_translate(cr_, dx, dy); }
    void scale(double sx, double sy) override {
        // A zero factor would leave the matrix without an inverse and put the context into an
        // error state, so such a call changes nothing.
        if (sx != 0 && sy != 0) cairo_scale(cr_, sx, sy);
    }
    void setMatrix(const CanvasMatrix& m) override {
        // Cairo refuses a matrix without an inverse and stops drawing; keep the old one.
        const cairo_matrix_t c = cairoMatrix(m);
        // The inversion overwrites its argument, so it is tried on a copy and serves only as a
        // test.
        cairo_matrix_t inverse = c;
        if (cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS) return;
        cairo_set_matrix(cr_, &c);
    }
    CanvasMatrix matrix() const override {
        cairo_matrix_t c;
        cairo_get_matrix(cr_, &c);
        return {c.xx, c.yx, c.xy, c.yy, c.x0, c.y0};
    }
    // Clips only ever narrow: the new one is the overlap with the old, and a wider clip comes back
    // only through a restore. Starting a new path keeps leftover segments from joining the
    // rectangle.
    void clipRect(const CanvasRect& r) override {
        cairo_new_path(cr_);
        cairo_rectangle(cr_, r.left, r.top, r.right - r.left, r.bottom - r.top);
        cairo_clip(cr_);
    }
    void clipPath(PathObject& path) override {
        cairo_new_path(cr_);
        // The clip reads the fill rule when it is applied, so the path's own rule has to be in
        // place by then.
        setRule(path);
        tracePath(cr_, &path);
        cairo_clip(cr_);
    }
    // The bounds come back in the current user space, not in device pixels. False is answered only
    // for a missing out pointer.
    bool clipBounds(CanvasRect* out) const override {
        if (!out) return false;
        cairo_clip_extents(cr_, &out->left, &out->top, &out->right, &out->bottom);
        return true;
    }
    void invertPath(PathObject& path) override {
        // White through the difference operator gives each covered pixel its inverse.
        cairo_save(cr_);
        // Difference leaves |source - destination| in each channel, so a red of 200 becomes 55 and
        // a second inversion restores 200. The surrounding save keeps operator and source from
        // leaking into later drawing.
        cairo_new_path(cr_);
        setRule(path);
        tracePath(cr_, &path);
        cairo_set_operator(cr_, CAIRO_OPERATOR_DIFFERENCE);
        cairo_set_source_rgb(cr_, 1, 1, 1);
        cairo_fill(cr_);
        cairo_restore(cr_);
    }
    void fillRect(const CanvasRect& r, const CanvasColour& c) override {
        cairo_new_path(cr_);
        cairo_rectangle(cr_, r.left, r.top, r.right - r.left, r.bottom - r.top);
        fill(c);
    }
    void strokeRect(const CanvasRect& r, const CanvasColour& c, double width) override {
        cairo_new_path(cr_);
        cairo_rectangle(cr_, r.left, r.top, r.right - r.left, r.bottom - r.top);
        stroke(c, width, {});
    }
    void fillOval(const CanvasRect& r, const CanvasColour& c) override {
        const double w = r.right - r.left, h = r.bottom - r.top;
        // An empty or reversed rectangle draws nothing; a zero width or height would also make the
        // scale below impossible to invert.
        if (w <= 0 || h <= 0) return;
        cairo_new_path(cr_);
        // A unit circle is stretched into the ellipse: for 10, 20 to 50, 40 the centre is 30, 30
        // and the scales are 20 and 10. Cairo does not count the path as saved state, so it
        // survives the restore and is filled under the original matrix.
        cairo_save(cr_);
        cairo_translate(cr_, r.left + w / 2, r.top + h / 2);
        cairo_scale(cr_, w / 2, h / 2);
        cairo_arc(cr_, 0, 0, 1, 0, 6.283185307179586);
        cairo_restore(cr_);
        fill(c);
    }
    void fillPath(PathObject& path, const CanvasColour& c) override {
        cairo_new_path(cr_);
        setRule(path);
        tracePath(cr_, &path);
        fill(c);
    }
    // positions holds an x, y pair for each glyph, 2 * count values in all. The mask route answers
    // false only before it has drawn anything, so falling through to the outlines never paints a
    // run twice.
    void fillGlyphs(const registry::FontObject& font, const uint16_t* glyphs, const double* positions,
                    int32_t count, double scaleX, double scaleY, const CanvasColour& c) override {
        if (!glyphs || !positions || count <= 0) return;
        if (maskGlyphs_ && fillGlyphsFromMasks(font, glyphs, positions, count, scaleX, scaleY, c)) return;
        fillGlyphOutlines(font, glyphs, positions, count, scaleX, scaleY, c);
    }
    void strokePath(PathObject& path, const CanvasColour& c, double width, const std::vector<double>& dashes) override {
        cairo_new_path(cr_);
        // No fill rule is set here, since stroking does not use one.
        tracePath(cr_, &path);
        stroke(c, width, dashes);
    }
    void drawLine(double x0, double y0, double x1, double y1, const CanvasColour& c, double width) override {
        cairo_new_path(cr_);
        cairo_move_to(cr_, x0, y0);
        cairo_line_to(cr_, x1, y1);
        stroke(c, width, {});
    }
    void drawHairline(double x0, double y0, double x1, double y1, const CanvasColour& c) override {
        // Finds how long one device pixel is in user units and uses that as the line width. At
        // scales of 2 and 4 the lengths are 0.5 and 0.25; the larger is taken, so the line does
        // not fall below a pixel on either axis.
        double ux = 1, uy = 1;
        cairo_device_to_user_distance(cr_, &ux, &uy);
        drawLine(x0, y0, x1, y1, c, std::max(std::abs(ux), std::abs(uy)));
    }
    void fillCoverage(const CanvasRect& into, int32_t columns, int32_t rows, const double* coverage,
                      const CanvasColour& c) override {
        // The negated comparisons turn away NaN edges along with empty and reversed rectangles.
        if (!coverage || columns < 1 || rows < 1 || !(into.right > into.left) || !(into.bottom > into.top)) return;
        // The cells as premultiplied pixels of one small image, smoothed onto the rectangle;
        // a grid too large for an image is filled cell by cell.
        cairo_surface_t* image = columns <= 4096 && rows <= 4096
                                     ? cairo_image_surface_create(CAIRO_FORMAT_ARGB32, columns, rows)
                                     : nullptr;
        // Null here means the grid was too large. Cairo reports its own failure through a surface
        // in an error state, which still has to be released before the fallback runs.
        if (!image || cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
            if (image) cairo_surface_destroy(image);
            RenderCanvas::fillCoverage(into, columns, rows, coverage, c);
            return;
        }
        // Cairo asks for a flush before its pixels are touched directly; fillWithImage does the
        // matching mark_dirty.
        cairo_surface_flush(image);
        uint8_t* bits = cairo_image_surface_get_data(image);
        const int stride = cairo_image_surface_get_stride(image);
        for (int32_t y = 0; y < rows; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(bits + size_t(y) * size_t(stride));
            for (int32_t x = 0; x < columns; ++x) {
                // The grid is stored row by row. Clamping keeps the product within what one alpha
                // byte can hold.
                const double a = std::clamp(c.alpha * coverage[size_t(y) * size_t(columns) + size_t(x)], 0.0, 1.0);
                // Premultiplied form: with alpha 0.5 and coverage 0.5, a is 0.25, so red 200 is
                // stored as 50 and the alpha byte as 64. Limiting v to 255 keeps a colour part
                // from exceeding its alpha.
                auto part = [a](double v) { return uint32_t(std::lround(std::clamp(v, 0.0, 255.0) * a)); };
                row[x] = uint32_t(std::lround(a * 255)) << 24 | part(c.red) << 16 | part(c.green) << 8 | part(c.blue);
            }
        }
        // The image is handed over here: the helper destroys it.
        fillWithImage(image, into, CAIRO_FILTER_BILINEAR);
    }
    // Redirects drawing into a separate group until endLayer blends it back as a whole. Only a
    // true answer opens a layer that endLayer must close; an empty rectangle or a failed context
    // answers false.
    bool beginLayer(const CanvasRect& r) override {
        if (!ok() || !(r.right > r.left) || !(r.bottom > r.top)) return false;
        cairo_save(cr_);
        cairo_new_path(cr_);
        cairo_rectangle(cr_, r.left, r.top, r.right - r.left, r.bottom - r.top);
        cairo_clip(cr_);
        // The layer covers the clip's extents: never more than the surface.
        cairo_push_group_with_content(cr_, CAIRO_CONTENT_COLOR_ALPHA);
        if (!ok()) return false;
        // The count covers the save made above. Cairo's own save for the group is undone when the
        // group is popped, so it is not counted.
        layerDepths_.push_back(++depth_);
        return true;
    }
    // Without an open layer this does nothing, so a stray call leaves the context alone.
    void endLayer(double opacity) override {
        if (layerDepths_.empty()) return;
        // Saves left open inside the layer are closed first: the group must be on top.
        while (depth_ > layerDepths_.back()) {
            cairo_restore(cr_);
            --depth_;
        }
        layerDepths_.pop_back();
        --depth_;
        // Popping brings back the state from before the group, with the layer's rectangle still
        // clipping, so the paint stays inside it. The final restore then undoes beginLayer's save,
        // and with it that clip and the group source.
        cairo_pop_group_to_source(cr_);
        cairo_paint_with_alpha(cr_, std::clamp(opacity, 0.0, 1.0));
        cairo_restore(cr_);
    }
    void drawRecording(const RecordingSurface& recording, const CanvasRect& extent, const CanvasRect& into) override {
        const double w = extent.right - extent.left, h = extent.bottom - extent.top;
        // An empty extent has nothing to show and would lead to a division by zero below.
        if (w <= 0 || h <= 0) return;
        cairo_save(cr_);
        // Cairo applies the latest call first: the extent's corner moves to zero, is scaled, then
        // moves to the target. From extent 10, 10 to 110, 60 into 0, 0 to 200, 100, the point (60,
        // 35) goes through (50, 25) to (100, 50).
        cairo_translate(cr_, into.left, into.top);
        cairo_scale(cr_, (into.right - into.left) / w, (into.bottom - into.top) / h);
        cairo_translate(cr_, -extent.left, -extent.top);
        cairo_set_source_surface(cr_, static_cast<cairo_surface_t*>(recording.cairoSurface()), 0, 0);
        cairo_paint(cr_);
        cairo_restore(cr_);
    }
    void drawRaster(const Raster& raster, const CanvasRect& into) override {
        const int32_t w = raster.width(), h = raster.height();
        if (!raster.valid() || !(into.right > into.left) || !(into.bottom > into.top)) return;
        // The pixels in Cairo's own form, whatever the raster's depth and row order.
        cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
        if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(image);
            return;
        }
        cairo_surface_flush(image);
        uint8_t* bits = cairo_image_surface_get_data(image);
        const int stride = cairo_image_surface_get_stride(image);
        for (int32_t y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(bits + size_t(y) * size_t(stride));
            // Reading through rgb() hides depth and row order, so y counts from the top here
            // whichever way the raster is stored.
            for (int32_t x = 0; x < w; ++x) row[x] = raster.rgb(x, y) & 0xFFFFFFu;
        }
        fillWithImage(image, into, CAIRO_FILTER_GOOD);
    }

private:
    // A glyph of a run at its phase.
    struct Placed {
        uint16_t glyph;
        // The phase picks which variant of the glyph's mask is used, while x and y say where that
        // mask goes.
        int32_t quarterX, quarterY;
        int64_t x, y;  // the whole pixel of the glyph's origin
        // Relative to the origin pixel: the mask's first device column is x + box.left.
        GlyphMaskBox box;
    };
    // The outlines of the glyphs as one path, filled by the non-zero rule.
    void fillGlyphOutlines(const registry::FontObject& font, const uint16_t* glyphs, const double* positions,
                           int32_t count, double scaleX, double scaleY, const CanvasColour& c) {
        CairoGlyphSink sink(cr_);
        cairo_new_path(cr_);
        // All glyphs share one path, so where they overlap a translucent colour is laid down once
        // instead of twice.
        cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
        for (int32_t i = 0; i < count; ++i)
            sink.trace(font, glyphs[i], positions[2 * i], positions[2 * i + 1], scaleX, scaleY);
        fill(c);
    }
    // On a smoothed canvas with neither turn nor skew: each glyph's kept mask at its
    // quarter-pixel phase, added into one mask for the run (coverages saturate where glyphs
    // touch), composited once with the colour through the clip. Glyphs too large for a mask
    // are filled as outlines. False, having drawn nothing, where the masks do not serve.
    bool fillGlyphsFromMasks(const registry::FontObject& font, const uint16_t* glyphs, const double* positions,
                             int32_t count, double scaleX, double scaleY, const CanvasColour& c) {
        const CanvasMatrix m = matrix();
        // Masks are upright pictures, so any turn or skew rules them out. A quarter turn is caught
        // as well, having a and d at zero.
        if (m.b != 0 || m.c != 0 || m.a == 0 || m.d == 0 || cairo_get_antialias(cr_) == CAIRO_ANTIALIAS_NONE)
            return false;
        // From font units to device pixels in one factor per axis; it may be negative when the
        // matrix mirrors.
        const double deviceScaleX = m.a * scaleX, deviceScaleY = m.d * scaleY;
        if (!std::isfinite(deviceScaleX) || !std::isfinite(deviceScaleY)) return false;
        double clipLeft, clipTop, clipRight, clipBottom;
        cairo_save(cr_);
        // Under the identity matrix Cairo reports the clip in device pixels, the space in which
        // the masks are placed.
        cairo_identity_matrix(cr_);
        cairo_clip_extents(cr_, &clipLeft, &clipTop, &clipRight, &clipBottom);
        cairo_rectangle_list_t* clipRects = cairo_copy_clip_rectangle_list(cr_);
        cairo_restore(cr_);
        // A fill is cut to the clip's own edges, a mask's coverage only multiplied by the
        // clip's: the two agree where the clip covers whole pixels. A clip of other shapes
        // than rectangles keeps the path fill; glyphs met by a rectangle's edge within a
        // pixel are filled as outlines.
        const bool rectangular = clipRects->status == CAIRO_STATUS_SUCCESS;
        // Only rectangles with an edge inside a pixel are listed. A clip from 0 to 10.5 is kept
        // because its edge splits column 10, one from 0 to 10 is not.
        partClip_.clear();
        if (rectangular)
            for (int i = 0; i < clipRects->num_rectangles; ++i) {
                const cairo_rectangle_t& r = clipRects->rectangles[i];
                const double right = r.x + r.width, bottom = r.y + r.height;
                if (r.x != std::floor(r.x) || r.y != std::floor(r.y) || right != std::floor(right) ||
                    bottom != std::floor(bottom))
                    partClip_.push_back({r.x, r.y, right, bottom});
            }
        // The list has to be released in the error case too, hence before the early return.
        cairo_rectangle_list_destroy(clipRects);
        if (!rectangular) return false;
        // The clip's pixels: within the surface, so within 32 bits.
        const int64_t runLeftLimit = int64_t(std::floor(clipLeft)), runTopLimit = int64_t(std::floor(clipTop));
        // Rounding outwards keeps pixels the clip covers in part: a right edge at 10.5 gives the
        // limit 11.
        const int64_t runRightLimit = int64_t(std::ceil(clipRight)), runBottomLimit = int64_t(std::ceil(clipBottom));
        // An empty clip leaves nothing to draw, which counts as done; answering false would send
        // the whole run through the outlines for no result.
        if (runRightLimit <= runLeftLimit || runBottomLimit <= runTopLimit) return true;

        GlyphMaskCache& cache = GlyphMaskCache::screen();
        // These lists still hold the previous run. Clearing them empties them but keeps their
        // memory.
        placed_.clear();
        largeGlyphs_.clear();
        largePositions_.clear();
        // The box of the run starts inside out, so the first glyph placed sets all four sides. It
        // is read only if some glyph was placed.
        int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
        for (int32_t i = 0; i < count; ++i) {
            // The full transform without its b and c terms, which were found to be zero above.
            const double x = m.a * positions[2 * i] + m.tx, y = m.d * positions[2 * i + 1] + m.ty;
            // Written as a negation so that NaN is skipped too. The limit also keeps the
            // whole-pixel values, and the sums with box offsets below, well within 64 bits.
            if (!(std::abs(x) < 1e15 && std::abs(y) < 1e15)) continue;  // nowhere near the surface
            const GlyphPhase px = glyphPhaseOf(x), py = glyphPhaseOf(y);
            Placed p{glyphs[i], px.quarter, py.quarter, px.pixel, py.pixel, {}};
            // Only the box is needed at this stage; masks are fetched once the size of the run is
            // known. Inside the switch, continue moves on to the next glyph, while break merely
            // leaves the switch.
            switch (GlyphMaskCache::boxOf(font, glyphs[i], deviceScaleX, deviceScaleY, p.quarterX, p.quarterY, &p.box)) {
            case GlyphMaskCache::kDrawsNothing: continue;
            case GlyphMaskCache::kTooLarge:
                largeGlyphs_.push_back(glyphs[i]);
                // The untransformed position is kept, because fillGlyphOutlines draws through the
                // matrix and would otherwise apply it twice.
                largePositions_.insert(largePositions_.end(), {positions[2 * i], positions[2 * i + 1]});
                continue;
            case GlyphMaskCache::kFits: break;
            }
            if (meetsPartPixelClip(p)) {
                largeGlyphs_.push_back(glyphs[i]);
                largePositions_.insert(largePositions_.end(), {positions[2 * i], positions[2 * i + 1]});
                continue;
            }
            // Cuts the mask's box to the clip: origin column 100, box.left -2 and width 12 span
            // columns 98 to 110, and a clip starting at 100 leaves 100 to 110.
            const int64_t l = std::max(p.x + p.box.left, runLeftLimit), t = std::max(p.y + p.box.top, runTopLimit);
            const int64_t r = std::min(p.x + p.box.left + p.box.width, runRightLimit);
            const int64_t b = std::min(p.y + p.box.top + p.box.height, runBottomLimit);
            if (r <= l || b <= t) continue;  // wholly outside the clip
            left = std::min(left, l), top = std::min(top, t), right = std::max(right, r), bottom = std::max(bottom, b);
            placed_.push_back(p);
        }
        if (!placed_.empty()) {
            // Each box was cut to the clip's limits, so their union is no larger than the clip and
            // fits 32 bits.
            const int32_t width = int32_t(right - left), height = int32_t(bottom - top);
            // Cairo pads mask rows to its own alignment, so a width of 10 takes 12 bytes. Rows
            // must be stepped by stride, never by width.
            const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, width);
            // Coverage is added up below, so each byte has to start from zero and not from the
            // previous run.
            runCoverage_.assign(size_t(stride) * size_t(height), 0);
            for (const Placed& p : placed_) {
                // The mask pointer is used only within this pass of the loop and not kept.
                const GlyphMask* mask = cache.mask(font, p.glyph, deviceScaleX, deviceScaleY, p.quarterX, p.quarterY);
                if (!mask) continue;
                // The mask's rows and columns within the run's box.
                const int64_t maskLeft = p.x + mask->box.left, maskTop = p.y + mask->box.top;
                // Source and target are both limited to the overlap, which keeps the offsets below
                // from going negative or past the end of a row.
                const int64_t fromX = std::max(maskLeft, left), toX = std::min(maskLeft + mask->box.width, right);
                const int64_t fromY = std::max(maskTop, top), toY = std::min(maskTop + mask->box.height, bottom);
                // A mask beside the run's box would give a negative width, which would turn into a
                // huge count as a size_t.
                const size_t span = size_t(std::max<int64_t>(toX - fromX, 0));
                for (int64_t y = fromY; y < toY; ++y) {
                    uint8_t* into = runCoverage_.data() + size_t(y - top) * size_t(stride) + size_t(fromX - left);
                    const uint8_t* from = mask->coverage.data() + size_t(y - maskTop) * size_t(mask->box.width) +
                                          size_t(fromX - maskLeft);
                    for (size_t k = 0; k < span; ++k) {
                        // Added in a wider type: 200 and 100 make 300 and are held at 255, where a
                        // byte would have wrapped round to 44.
                        const unsigned sum = unsigned(into[k]) + from[k];
                        into[k] = uint8_t(sum > 255 ? 255 : sum);
                    }
                }
            }
            cairo_surface_t* run =
                cairo_image_surface_create_for_data(runCoverage_.data(), CAIRO_FORMAT_A8, width, height, stride);
            cairo_save(cr_);
            // The mask is already in device pixels, and left and top are whole numbers, so each
            // coverage byte falls on exactly one pixel.
            cairo_identity_matrix(cr_);
            source(c);
            cairo_mask_surface(cr_, run, double(left), double(top));
            cairo_restore(cr_);
            // The surface only borrows runCoverage_, so it is released before a later run resizes
            // or refills that memory.
            cairo_surface_destroy(run);
        }
        // Glyphs set aside as too large or cut within a pixel follow as one outline path, under
        // the caller's matrix and clip.
        if (!largeGlyphs_.empty())
            fillGlyphOutlines(font, largeGlyphs_.data(), largePositions_.data(), int32_t(largeGlyphs_.size()), scaleX,
                              scaleY, c);
        return true;
    }
    // Whether a clip rectangle's edge crosses a pixel of the glyph's mask: the rectangle
    // neither misses the mask's pixels nor covers them whole.
    bool meetsPartPixelClip(const Placed& p) const {
        // Take a clip from 0 to 10.5, with the rows wholly inside. Mask columns 2 to 8 are
        // covered, 11 to 15 are missed, and 8 to 12 are neither, so that glyph is drawn as an
        // outline.
        const double left = double(p.x + p.box.left), top = double(p.y + p.box.top);
        const double right = left + p.box.width, bottom = top + p.box.height;
        for (const CanvasRect& r : partClip_) {
            const bool misses = std::floor(r.left) >= right || std::ceil(r.right) <= left ||
                                std::floor(r.top) >= bottom || std::ceil(r.bottom) <= top;
            // Rounded inwards, unlike the test above, so a pixel the clip covers only in part does
            // not count as covered.
            const bool covers = std::ceil(r.left) <= left && std::floor(r.right) >= right &&
                                std::ceil(r.top) <= top && std::floor(r.bottom) >= bottom;
            if (!misses && !covers) return true;
        }
        return false;
    }
    // Fills the rectangle with an image stretched over it, smoothed by the filter, and
    // destroys the image. Only the image's own rectangle is covered: smoothing an enlarged
    // image would otherwise blur its edge pixels out beyond it, onto what lies around.
    void fillWithImage(cairo_surface_t* image, const CanvasRect& into, cairo_filter_t filter) {
        // The callers wrote the pixels directly, and Cairo has to be told before it uses the
        // surface as a source.
        cairo_surface_mark_dirty(image);
        const int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
        cairo_save(cr_);
        cairo_new_path(cr_);
        cairo_translate(cr_, into.left, into.top);
        // One image pixel becomes one user unit: four columns over a width of 100 are scaled by
        // 25.
        cairo_scale(cr_, (into.right - into.left) / w, (into.bottom - into.top) / h);
        cairo_set_source_surface(cr_, image, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr_), filter);
        // Filter samples beyond the border repeat the edge pixels instead of blending with
        // transparency, so the edges keep their full strength. Filter and extend belong to the
        // pattern just made, so they have to follow the source call.
        cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
        cairo_rectangle(cr_, 0, 0, w, h);
        cairo_fill(cr_);
        // Restoring drops the context's hold on the image, after which the caller's reference can
        // go as well.
        cairo_restore(cr_);
        cairo_surface_destroy(image);
    }
    // The rule stays on the context until it is set again. Rectangles and ovals need not set it,
    // since a single simple outline fills the same under either rule.
    void setRule(PathObject& path) {
        cairo_set_fill_rule(cr_, path.nonZeroFill() ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    }
    void source(const CanvasColour& c) {
        // Colour parts run from 0 to 255 but alpha from 0 to 1, so only the former are divided.
        cairo_set_source_rgba(cr_, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha);
    }
    void fill(const CanvasColour& c) {
        source(c);
        cairo_fill(cr_);
    }
    void stroke(const CanvasColour& c, double width, const std::vector<double>& dashes) {
        // Zero, negative and NaN widths draw nothing.
        if (!(width > 0)) return;
        source(c);
        cairo_set_line_width(cr_, width);
        // The dash pattern stays on the context too, so an empty list is passed on to switch off
        // the one from an earlier stroke. Width and dashes are measured in user units.
        cairo_set_dash(cr_, dashes.empty() ? nullptr : dashes.data(), int(dashes.size()), 0);
        cairo_stroke(cr_);
    }

    cairo_surface_t* surface_;
    bool ownSurface_;
    bool maskGlyphs_;
    cairo_t* cr_;
    int32_t depth_ = 0;
    std::vector<int32_t> layerDepths_;  // the save depth of each open layer, innermost last
    // A glyph run's placed glyphs and its mask, kept between runs to spare their memory.
    std::vector<Placed> placed_;
    std::vector<uint8_t> runCoverage_;
    std::vector<CanvasRect> partClip_;  // the clip's rectangles (device pixels) not on whole pixels
    std::vector<uint16_t> largeGlyphs_;
    std::vector<double> largePositions_;
};

// The output surface: each call as a line of text, coordinates through the transform.
class OutputCanvas : public RenderCanvas {
public:
    // The surface is borrowed and receives the lines, so it must outlive the canvas.
    explicit OutputCanvas(OutputSurface* surface) : surface_(surface) {}
    // The transform is the only state kept here; clips are merely written out, so there is nothing
    // else to bring back.
    void save() override {
        states_.push_back(m_);
        call("save");
    }
    void restore() override {
        // A restore without a matching save writes no line.
        if (states_.empty()) return;
        m_ = states_.back();
        states_.pop_back();
        call("restore");
    }
    int32_t saveDepth() const override { return int32_t(states_.size()); }
    // The offset goes through the present scale and turn: at scale 2, moving by 5 adds 10 to tx.
    // Like scale and setMatrix it writes no line; the effect shows in the coordinates of later
    // calls.
    void translate(double dx, double dy) override {
        m_.tx += m_.a * dx + m_.c * dy;
        m_.ty += m_.b * dx + m_.d * dy;
    }
    void scale(double sx, double sy) override {
        // Scaling happens about the current origin, so tx and ty stay as they are.
        m_.a *= sx, m_.b *= sx, m_.c *= sy, m_.d *= sy;
    }
    void setMatrix(const CanvasMatrix& m) override { m_ = m; }
    CanvasMatrix matrix() const override { return m_; }
    void clipRect(const CanvasRect& r) override { call("clip", r); }
    void clipPath(PathObject&) override { call("clip path"); }
    void fillRect(const CanvasRect& r, const CanvasColour& c) override { call("fill", r, &c); }
    void strokeRect(const CanvasRect& r, const CanvasColour& c, double) override { call("stroke", r, &c); }
    void fillOval(const CanvasRect& r, const CanvasColour& c) override { call("fill oval", r, &c); }
    void fillPath(PathObject& p, const CanvasColour& c) override { call("fill path", bounds(p), &c); }
    void strokePath(PathObject& p, const CanvasColour& c, double, const std::vector<double>&) override {
        call("stroke path", bounds(p), &c);
    }
    void drawLine(double x0, double y0, double x1, double y1, const CanvasColour& c, double) override {
        // The two ends travel as the corners of a rectangle, and call transforms each as a
        // separate point, so the direction of the line is preserved.
        call("line", {x0, y0, x1, y1}, &c);
    }
    void drawHairline(double x0, double y0, double x1, double y1, const CanvasColour& c) override {
        call("hairline", {x0, y0, x1, y1}, &c);
    }
    // Only the target rectangle is written; the recording's contents are not expanded into lines.
    void drawRecording(const RecordingSurface&, const CanvasRect&, const CanvasRect& into) override {
        call("picture", into);
    }
    void drawRaster(const Raster&, const CanvasRect& into) override { call("image", into); }

private:
    static CanvasRect bounds(PathObject& p) {
        CanvasRect r;
        p.bounds(&r.left, &r.top, &r.right, &r.bottom);
        return r;
    }
    // Transforms the top left and bottom right corners and writes them in that order. With scale 2
    // and tx 10, filling 0, 0, 5, 5 gives "fill 10.000 0.000 20.000 10.000" followed by the
    // colour. Under a turn these are two moved corners, not a bounding box.
    void call(const char* what, const CanvasRect& r = {}, const CanvasColour* c = nullptr) {
        // snprintf cuts a longer line to fit and still ends it properly.
        char text[200];
        const double l = m_.a * r.left + m_.c * r.top + m_.tx, t = m_.b * r.left + m_.d * r.top + m_.ty;
        const double rr = m_.a * r.right + m_.c * r.bottom + m_.tx, b = m_.b * r.right + m_.d * r.bottom + m_.ty;
        if (c)
            std::snprintf(text, sizeof text, "%s %.3f %.3f %.3f %.3f rgb %.0f %.0f %.0f %.3f", what, l, t, rr, b, c->red,
                          c->green, c->blue, c->alpha);
        else
            std::snprintf(text, sizeof text, "%s %.3f %.3f %.3f %.3f", what, l, t, rr, b);
        surface_->calls.emplace_back(text);
    }
    OutputSurface* surface_;
    CanvasMatrix m_;
    std::vector<CanvasMatrix> states_;
};

}  // namespace

// For canvases without glyph drawing of their own: the run is gathered into one path and passed to
// fillPath. On the output canvas a whole run therefore appears as a single "fill path" line.
void RenderCanvas::fillGlyphs(const registry::FontObject& font, const uint16_t* glyphs, const double* positions,
                              int32_t count, double scaleX, double scaleY, const CanvasColour& c) {
    if (!glyphs || !positions || count <= 0) return;
    PathObject path;
    for (int32_t i = 0; i < count; ++i)
        font.appendGlyphOutline(glyphs[i], positions[2 * i], positions[2 * i + 1], scaleX, scaleY, &path);
    // Set before the fill, which reads the rule from the path; under the even-odd rule overlapping
    // glyphs would cut holes in each other.
    path.setNonZeroFill(true);
    fillPath(path, c);
}

// Draws the grid as one rectangle per cell, with hard cell borders. Cairo canvases come here only
// when they cannot make an image for the grid.
void RenderCanvas::fillCoverage(const CanvasRect& into, int32_t columns, int32_t rows, const double* coverage,
                                const CanvasColour& c) {
    if (!coverage || columns < 1 || rows < 1) return;
    // A width of 100 over 4 columns gives 25, so column 1 runs from 25 to 50 past the left edge.
    // Both edges are worked out from the left side, not summed up cell by cell, so rounding does
    // not build up.
    const double w = (into.right - into.left) / columns, h = (into.bottom - into.top) / rows;
    for (int32_t y = 0; y < rows; ++y)
        for (int32_t x = 0; x < columns; ++x) {
            const double a = coverage[size_t(y) * size_t(columns) + size_t(x)];
            // Zero, negative and NaN coverage leaves no rectangle, and on the output canvas no
            // line.
            if (!(a > 0)) continue;
            CanvasColour cell = c;
            cell.alpha = c.alpha * a;
            fillRect({into.left + x * w, into.top + y * h, into.left + (x + 1) * w, into.top + (y + 1) * h}, cell);
        }
}

// Makes a new canvas on each call, which the caller gives back through releaseCanvasRef. Null for
// a null surface, an unknown kind, a raster Cairo cannot draw on, or lack of memory. The second
// argument is not used.
RenderCanvas* canvasOfSurface(DrawingSurface* surface, int32_t) {
    if (!surface) return nullptr;
    switch (surface->surfaceKind()) {
    case kImageSurfaceKind: {
        auto* image = static_cast<ImageSurface*>(surface);
        Raster& r = image->raster();
        // Cairo works directly in the raster's memory, so the layout must match its own: 32 bits a
        // pixel, top row first, and exactly the row length it expects.
        if (!r.valid() || r.depth() != 32 || r.bottomUp() ||
            r.rowBytes() != cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, r.width()))
            return nullptr;
        cairo_surface_t* s =
            cairo_image_surface_create_for_data(r.bits(), CAIRO_FORMAT_RGB24, r.width(), r.height(), r.rowBytes());
        // The canvas takes over the wrapper surface, but not the pixels, which stay with the
        // image. Smoothing is read once here, so changing it later does not affect this canvas.
        auto* canvas = new (std::nothrow) CairoCanvas(s, true, image->smoothing != 0, true);
        if (!canvas) cairo_surface_destroy(s);
        return canvas;
    }
    case kRecordingSurfaceKind: {
        auto* recording = static_cast<RecordingSurface*>(surface);
        // The recording goes on owning its surface. Glyphs are recorded as outlines, since masks
        // are made for one pixel scale and a recording may be played at another.
        return new (std::nothrow) CairoCanvas(static_cast<cairo_surface_t*>(recording->cairoSurface()), false, true, false);
    }
    case kOutputSurfaceKind: return new (std::nothrow) OutputCanvas(static_cast<OutputSurface*>(surface));
    default: return nullptr;
    }
}

// For a Cairo canvas this is also what flushes the drawing to its surface. Null is accepted.
void releaseCanvasRef(RenderCanvas* canvas) { delete canvas; }
