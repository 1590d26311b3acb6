#include "text/drawing/text_box_lines.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>

#include "colour/device_colours.h"
#include "document/layout_view.h"
#include "fonts/font_cache_entry.h"
#include "fonts/font_service.h"
#include "toolbox/font_registry.h"
#include "geometry/path_conversion.h"
#include "geometry/shape_handle.h"
#include "items/item_geometry.h"
#include "items/item_runaround.h"
#include "items/render_devices.h"
#include "items/item_stories.h"
#include "items/picture_box_contents.h"
#include "items/text_box_columns.h"
#include "items/text_box_item.h"
#include "text/composition/line_state.h"
#include "text/composition/recomposition_queue.h"
#include "text/drawing/line_output.h"
#include "text/drawing/story_lines_drawing.h"
#include "text/drawing/text_lines.h"
#include "text/drawing/text_path_glyphs.h"
#include "text/stories/run_format.h"
#include "text/stories/story.h"
#include "text/text_outlines.h"
#include "toolbox/path_object.h"
#include "toolbox/render_canvas.h"

CanvasColour canvasColourOf(ColourTable* table, int16_t colourId, Fixed shade) {
    const ColorRef c = portColourForDrawing(table, colourId, shade);
    return {double(c & 0xFF), double((c >> 8) & 0xFF), double((c >> 16) & 0xFF), 1.0};
}

namespace {
constexpr double kFixedUnit = 65536.0;

// One device pixel in canvas units.
double devicePixel(const RenderCanvas* canvas) {
    const CanvasMatrix m = canvas->matrix();
    const double scale = std::max(std::abs(m.a) + std::abs(m.b), std::abs(m.c) + std::abs(m.d));
    return scale > 0 ? 1.0 / scale : 1.0;
}
}  // namespace

void CanvasGlyphDrawingContext::drawGlyphs(const GlyphOutputRun& run) {
    const registry::FontObject* object = run.fontObject ? run.fontObject : run.font ? run.font->fontObject() : nullptr;
    if (!canvas_ || !object || run.count <= 0) return;
    const double upem = std::max(object->unitsPerEm(), 1);
    const double sx = pointsOfFixed(object->specSizeH()) / upem, sy = pointsOfFixed(object->specSizeV()) / upem;
    const CanvasColour colour = canvasColourOf(run.colours ? run.colours : view_.colours, run.colourId, run.shade);
    if (run.outlined) {
        PathObject path;
        for (int32_t i = 0; i < run.count; ++i)
            object->appendGlyphOutline(run.glyphs[i], run.positions[2 * i], run.positions[2 * i + 1], sx, sy, &path);
        canvas_->strokePath(path, colour, devicePixel(canvas_), {});
        return;
    }
    const uint16_t* glyphs = run.glyphs;
    const double* positions = run.positions;
    int32_t count = run.count;
    CanvasRect clip;
    if (drawingTarget == kDrawForScreen && canvas_->clipBounds(&clip)) {
        // On the screen a repaint's clip is often a band of rows (a line typed into): a glyph
        // whose outline box lies wholly above or below the clip's rows, by more than a device
        // pixel (smoothing and rounding reach less), changes no pixel and is left out of the
        // fill. Glyphs beside the clip stay: Cairo cuts a fill to a clip of any shape through
        // the edges met on the clip's rows, so leaving those out could move a pixel within.
        const CanvasMatrix m = canvas_->matrix();
        const auto rows = [&m](double left, double top, double right, double bottom, double* from, double* to) {
            const double ys[4] = {m.b * left + m.d * top, m.b * right + m.d * top, m.b * left + m.d * bottom,
                                  m.b * right + m.d * bottom};
            *from = *std::min_element(ys, ys + 4) + m.ty, *to = *std::max_element(ys, ys + 4) + m.ty;
        };
        double clipFrom, clipTo;
        rows(clip.left, clip.top, clip.right, clip.bottom, &clipFrom, &clipTo);
        keptGlyphs_.clear();
        keptPositions_.clear();
        for (int32_t i = 0; i < run.count; ++i) {
            GlyphBounds b;
            if (!object->glyphBounds(run.glyphs[i], &b)) continue;
            const double x = run.positions[2 * i], y = run.positions[2 * i + 1];
            double from, to;
            rows(x + b.left * sx, y - b.top * sy, x + b.right * sx, y - b.bottom * sy, &from, &to);
            if (to + 1 <= clipFrom || from - 1 >= clipTo) continue;
            keptGlyphs_.push_back(run.glyphs[i]);
            keptPositions_.insert(keptPositions_.end(), {x, y});
        }
        if (keptGlyphs_.empty()) return;
        glyphs = keptGlyphs_.data(), positions = keptPositions_.data(), count = int32_t(keptGlyphs_.size());
    }
    canvas_->fillGlyphs(*object, glyphs, positions, count, sx, sy, colour);
}

void CanvasGlyphDrawingContext::fillBar(double left, double top, double right, double bottom, int16_t colourId,
                                        Fixed shade) {
    if (canvas_) canvas_->fillRect({left, top, right, bottom}, canvasColourOf(view_.colours, colourId, shade));
}

void CanvasGlyphDrawingContext::strokeHairline(double x0, double y0, double x1, double y1) {
    if (canvas_) canvas_->drawHairline(x0, y0, x1, y1, CanvasColour{0, 0, 0, 1});
}

void CanvasGlyphDrawingContext::strokeOverflowMark(const double* rect) {
    if (!canvas_ || !rect) return;
    // The frame and both diagonals as one stroke of one device pixel.
    PathObject path;
    path.addRectangle(rect);
    const PathPoint topLeft{rect[0], rect[1]}, topRight{rect[2], rect[1]};
    const PathPoint bottomLeft{rect[0], rect[3]}, bottomRight{rect[2], rect[3]};
    path.beginFigure();
    path.addLine(&topLeft, &bottomRight);
    path.beginFigure();
    path.addLine(&topRight, &bottomLeft);
    canvas_->strokePath(path, CanvasColour{0, 0, 0, 1}, devicePixel(canvas_), {});
}

bool CanvasGlyphDrawingContext::mayShow(double left, double top, double right, double bottom) const {
    CanvasRect clip{};
    if (!canvas_ || !canvas_->clipBounds(&clip)) return true;
    // Hairlines and smoothing reach past the rectangle by a device pixel at most.
    const double slack = 2 * devicePixel(canvas_);
    return left - slack < clip.right && right + slack > clip.left && top - slack < clip.bottom &&
           bottom + slack > clip.top;
}

bool CanvasGlyphDrawingContext::drawRuleLine(ItemObject& rule) {
    if (!device_) return false;
    device_->deviceLine(&rule);
    return true;
}

TextDrawingView textDrawingViewOf(RenderDevice& device) {
    TextDrawingView view;
    if (const LayoutView* v = device.deviceView()) view.scale = v->viewScale();
    return view;
}

DrawnLineRecord& drawnLineRecord() {
    static DrawnLineRecord record;
    return record;
}

void drawComposedLines(TextLineOutput& output, TextBoxItem* box, std::vector<ItemObject*>* anchored,
                       const std::function<void(int32_t)>& beforeLine) {
    if (!box) return;
    const LineItemList& lines = box->lines;
    const int32_t count = lines.lineCount();
    TextLineDrawState& s = textLineDrawState();
    const Fixed firstColumnLeft = beginBoxLineDrawing(box);
    // No line is being drawn once the walk ends, also when a drawing step throws.
    struct WalkEnd {
        TextLineDrawState& s;
        ~WalkEnd() {
            s.lineIndex = -1;
            drawnLineRecord().lineIndex = -1;
        }
    } walkEnd{s};

    Fixed columnOffset = 0;
    int32_t column = 0;
    Fixed minTop = 0x7FFFFFFF;
    bool first = true;
    auto draw = [&](int32_t i) {
        if (beforeLine) beforeLine(i);
        FixedRect drawn;
        const Fixed left = firstColumnLeft + columnOffset;
        return drawTextLine(output, box, i, left, left + s.columnWidth, anchored, &drawn);
    };
    for (int32_t i = 0; i < count; ++i) {
        const LineRecord& entry = *lines.line(i);
        s.lineIndex = isTextLineKind(entry.kind) ? i : -1;
        drawnLineRecord().lineIndex =
            drawingTarget > 0 && isTextLineKind(entry.kind) && i <= INT16_MAX ? static_cast<int16_t>(i) : -1;
        if (entry.kind == lineKindColumnEnd) {
            // Entries after the box's last column (a damaged list) lie outside it: the
            // offset stops before it could run past the coordinates and wrap into the box.
            if (++column >= s.columnCount) break;
            columnOffset += s.columnPitch;
            minTop = 0x7FFFFFFF;
            first = true;
            continue;
        }
        if (entry.kind == lineKindGap || (entry.kind == lineKindRule && entry.endsParagraph)) continue;
        if (i + 1 < count) {
            const LineRecord& next = *lines.line(i + 1);
            if (next.kind == lineKindRule && next.endsParagraph && next.top < minTop) draw(i + 1);
        }
        if (first || entry.top < minTop) {
            // A line the drawing could not show bounds the lines after it in its column.
            if (!draw(i)) {
                minTop = std::min(minTop, entry.top);
                first = false;
            }
        }
    }
}

namespace {

// How far the glyphs of the box's lines may reach past their line boxes, in points: a
// glyph set larger than its line's leading (an initial cap, a 720-point letter in a
// 10-point line) rises far above the line's top. Its ink lies within two ems of its
// baseline (accents, swashes and an italic's overhang among it), moved by the document's
// superscript and subscript offsets, which are fractions of the size or points.
double glyphReach(const TextBoxItem& box, const Story* story) {
    double largest = 0;
    if (story && !box.lines.lines.empty()) {
        const int32_t start = box.lines.textStart();
        int32_t from = INT32_MAX, to = INT32_MIN;
        for (const LineRecord& l : box.lines.lines) {
            if (l.firstItem < 0 || l.length <= 0) continue;
            from = std::min(from, start + l.position), to = std::max(to, start + l.position + l.length);
        }
        RunFormat run;
        for (int32_t p = std::max(from, 0); p < to && runFormatAt(story, p, &run);) {
            largest = std::max(largest, std::abs(double(run.attributes.fontSize)) / kFixedUnit);
            p = std::max(run.end, p + 1);
        }
    }
    double offsets = 0;
    if (fontServiceExists()) {
        const FontDocumentSettings settings = fontService().documentSettings(-1);
        offsets = (std::abs(double(settings.superscriptOffset)) + std::abs(double(settings.subscriptOffset))) /
                  kFixedUnit;
    }
    return largest * (2 + offsets) + offsets;
}

// On the screen only the lines near what the canvas may still paint are drawn: a repaint
// of two lines of a long box (a key typed) draws those, not every glyph of the box. The
// lines' boxes are in the canvas's units here; a line is drawn when its box, widened by
// the farthest its glyphs may reach, by the thickest paragraph rule and by the tallest
// line (a shadow, an underline), meets the clip. A box with a drop cap draws all its lines:
// the cap reaches down over the lines after its own.
void limitLinesToClip(GlyphRunLineOutput& output, const RenderCanvas& canvas, const TextBoxItem& box) {
    CanvasRect clip;
    if (!canvas.clipBounds(&clip) || !(clip.right > clip.left) || !(clip.bottom > clip.top)) return;
    double tallest = 0, thickest = 0;
    for (const LineRecord& l : box.lines.lines) {
        if (l.dropCapLines > 0) return;
        tallest = std::max(tallest, std::abs(double(l.bottom - l.top)) / kFixedUnit);
        thickest = std::max(thickest, std::abs(double(l.ruleThickness)) / kFixedUnit);
    }
    const double margin = tallest + thickest + glyphReach(box, storyOfTextBox(&box)) + 1;
    static constexpr double kLargest = 32767;  // points, the coordinates' limit: a clip beyond it limits nothing
    const auto fixed = [](double v) { return Fixed(std::clamp(v, -kLargest, kLargest) * kFixedUnit); };
    output.setUpdateArea(FixedRect{fixed(clip.top - margin), fixed(clip.left - margin), fixed(clip.bottom + margin),
                                   fixed(clip.right + margin)});
}

}  // namespace

void drawTextBoxLines(TextBoxItem* box, RenderDevice& device, GlyphDrawingContext* given) {
    RenderCanvas* canvas = device.deviceCanvas();
    if (!box || !canvas || !documentComposes(*box)) return;
    recomposeTextBox(box);
    // A box whose composition waits for its chain holds its lines back.
    if (box->lines.lines.empty() || box->lines.lineListState() == kLineListToRecompose) return;
    // A story without text shows no lines, whatever entries are left from text since
    // removed; on the screen a box whose last entry marks an overflow still draws them.
    if (const Story* story = storyOfTextBox(box); story && story->characterCount() == 0) {
        const bool overflowMark = box->lines.lines.back().kind == lineKindOverflow;
        if (!(overflowMark && drawingTarget == kDrawForScreen)) return;
    }
    {
        const TextDrawingView view = textDrawingViewOf(device);
        CanvasStateGuard guard(canvas);
        CanvasGlyphDrawingContext own(canvas, view, &device);
        GlyphDrawingContext& context = given ? *given : own;
        // Text on a path runs along it glyph by glyph, wherever the path goes; other text
        // stays inside its text area and the box's outline.
        std::optional<PathGlyphDrawingContext> onPath;
        if (isTextPathBox(box)) {
            onPath.emplace(context, canvas, box);
        } else {
            // The lines are laid out in the box's own frame: the canvas turns with the box
            // first, so that its text area and outline clip there, then with the text's own
            // angle and skew inside it.
            composeItemTransform(*canvas, *box);
            FixedRect area;
            ItemGetTextArea(box, &area);
            if (area.right > area.left && area.bottom > area.top)
                canvas->clipRect(
                    {area.left / kFixedUnit, area.top / kFixedUnit, area.right / kFixedUnit, area.bottom / kFixedUnit});
            // The outline in the box's own frame, where its text area and lines are: a turned
            // box's outline on the page would cut its lines a second time.
            if ((box->shapeCode & kShapeCodeMask) != 5) {
                ShapeHandle shape = itemOutlineShape(*box);
                std::unique_ptr<PathObject> outline(shape ? shapeToRegion(&shape) : nullptr);
                disposeHandleRef(&shape);
                if (outline) canvas->clipPath(*outline);
            }
            FixedMatrix text;
            ItemGetTextMatrix(box, &text);
            if (classifyMatrix(text) != kMatrixIdentity)
                canvas->setMatrix(multiplyCanvasMatrix(canvas->matrix(), canvasMatrixOf(text)));
        }
        GlyphRunLineOutput output(onPath ? static_cast<GlyphDrawingContext&>(*onPath) : context);
        if (!onPath) limitLinesToClip(output, *canvas, *box);
        std::vector<ItemObject*> anchored;
        output.beginBox(box);
        drawComposedLines(output, box, &anchored);
        output.drawAnchoredItems(box, anchored);
        output.endBox(box);
    }
    // The selection goes over the lines within the spread's clip, as the window's
    // highlight does, not cut to the text area or the outline.
    drawTextBoxSelection(box, device);
}
