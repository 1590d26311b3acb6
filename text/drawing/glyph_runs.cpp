#include "text/drawing/glyph_runs.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "colour/colour_table_queries.h"
#include "colour/output_colours.h"
#include "fonts/font_cache_entry.h"
#include "fonts/font_service.h"
#include "items/text_box_item.h"
#include "text/composition/character_widths.h"
#include "text/composition/composition_context.h"
#include "toolbox/drawing_port.h"
#include "toolbox/fixed_math.h"
#include "toolbox/font_registry.h"
#include "toolbox/path_object.h"

namespace {

TextDrawingState gState;

// The font of a run for the item's document, with the adjustment value, the default font
// standing in when the attributes' font cannot be had. The entry is released once.
class RunFont {
public:
    RunFont(ItemObject* item, const CharacterAttributes& attributes, int32_t adjustment) {
        if (!fontServiceExists()) return;
        const int16_t document = item ? int16_t(item->itemDocumentId()) : int16_t(-1);
        record_ = FontStyleRecord(fontService().documentSettings(document), fontAttributesOf(attributes),
                                  Fixed(adjustment), 0);
        entry_ = acquireFontEntry(record_);
        if (!entry_) {
            record_.font = fontService().defaultFontNumber();
            entry_ = acquireFontEntry(record_);
        }
    }
    ~RunFont() {
        if (entry_) releaseFontEntry(record_);
    }
    RunFont(const RunFont&) = delete;
    RunFont& operator=(const RunFont&) = delete;
    FontCacheEntry* entry() const { return entry_; }

private:
    FontStyleRecord record_{0, 0};
    FontCacheEntry* entry_ = nullptr;
};

Fixed runShade(const CharacterAttributes& attributes) { return attributes.blockValue64; }

// The output call of glyphs at positions (one pair more than glyphs) in a run's colour.
GlyphOutputRun outputRunOf(const std::vector<uint16_t>& glyphs, const std::vector<double>& positions,
                           const CharacterAttributes& attributes, FontCacheEntry* font) {
    GlyphOutputRun run;
    run.glyphs = glyphs.data();
    run.positions = positions.data();
    run.count = int32_t(glyphs.size());
    run.attributes = &attributes;
    run.colourId = attributes.colourId;
    run.shade = runShade(attributes);
    run.font = font;
    return run;
}

}  // namespace

TextDrawingState& textDrawingState() { return gState; }
void resetTextDrawingState() { gState = TextDrawingState{}; }

double pointsOfFixed(Fixed value) { return double(value) / 65536.0; }

Fixed fixedOfPoints(double points) {
    const double v = std::round(points * 65536.0);  // halves away from zero
    if (v >= 2147483647.0) return 0x7FFFFFFF;
    if (v <= -2147483648.0) return int32_t(0x80000000);
    return Fixed(v);
}

// ---- The context

void GlyphDrawingContext::drawShadowedGlyphs(const GlyphOutputRun& run) {
    std::vector<double> shifted(run.positions, run.positions + 2 * (run.count + 1));
    for (size_t i = 0; i < shifted.size(); ++i) shifted[i] += 1.0;
    GlyphOutputRun shadow = run;
    shadow.positions = shifted.data();
    shadow.shade = run.shade / 2;
    drawGlyphs(shadow);
    drawGlyphs(run);
}

void GlyphDrawingContext::drawUnderline(double fromX, double toX, double baseline, uint16_t, FontCacheEntry* font,
                                        int16_t colourId, Fixed shade) {
    const double size = font ? pointsOfFixed(font->record().size) : 12.0;
    const double top = baseline + size / 10.0, thickness = std::max(size / 20.0, 0.5);
    fillBar(fromX, top, toX, top + thickness, colourId, shade);
}

void GlyphDrawingContext::drawStyleDecoration(double fromX, double toX, double baseline, FontCacheEntry* font,
                                              int16_t colourId, Fixed shade) {
    const double size = font ? pointsOfFixed(font->record().size) : 12.0;
    const double middle = baseline - size / 4.0, thickness = std::max(size / 20.0, 0.5);
    fillBar(fromX, middle - thickness / 2, toX, middle + thickness / 2, colourId, shade);
}

PortGlyphDrawingContext::PortGlyphDrawingContext(DrawingPort* port, const TextDrawingView& view, double originX,
                                                 double originY)
    : port_(port), view_(view), originX_(originX), originY_(originY) {}

double PortGlyphDrawingContext::pixelsPerPoint() const { return pointsOfFixed(view_.scale); }
double PortGlyphDrawingContext::pixelX(double x) const { return originX_ + x * pixelsPerPoint(); }
double PortGlyphDrawingContext::pixelY(double y) const { return originY_ + y * pixelsPerPoint(); }

namespace {
// The display colour of a colour id at a shade; black when the table cannot say.
ColorRef displayColour(ColourTable* table, int16_t colourId, Fixed shade) {
    uint16_t rgb[3] = {0, 0, 0};
    if (!displayColourOf(table, colourId, shade, rgb)) return 0;
    return ColorRefOf(rgb[0] >> 8, rgb[1] >> 8, rgb[2] >> 8);
}

// Fills a path with a colour in a port, which stays current afterwards as it was.
void fillInPort(DrawingPort* port, PathObject& path, ColorRef colour) {
    if (!port) return;
    DrawingPort* previous = nullptr;
    PortGetCurrent(&previous);
    PortSetCurrent(port);
    const ColorRef fore = PortGetForeColor();
    PortSetForeColor(colour);
    path.draw(0, 0);
    PortSetForeColor(fore);
    PortSetCurrent(previous);
}
}  // namespace

void PortGlyphDrawingContext::drawGlyphs(const GlyphOutputRun& run) {
    if (!run.font || !run.font->fontObject() || run.count <= 0) return;
    const registry::FontObject* object = run.font->fontObject();
    const double upem = std::max(object->unitsPerEm(), 1);
    const double sx = pointsOfFixed(object->specSizeH()) * pixelsPerPoint() / upem;
    const double sy = pointsOfFixed(object->specSizeV()) * pixelsPerPoint() / upem;
    PathObject path;
    for (int32_t i = 0; i < run.count; ++i)
        object->appendGlyphOutline(run.glyphs[i], pixelX(run.positions[2 * i]), pixelY(run.positions[2 * i + 1]), sx,
                                   sy, &path);
    path.setNonZeroFill(true);
    fillInPort(port_, path, displayColour(view_.colours, run.colourId, run.shade));
}

void PortGlyphDrawingContext::fillBar(double left, double top, double right, double bottom, int16_t colourId,
                                      Fixed shade) {
    PathObject path;
    const double r[4] = {pixelX(left), pixelY(top), pixelX(right), pixelY(bottom)};
    path.addRectangle(r);
    fillInPort(port_, path, displayColour(view_.colours, colourId, shade));
}

void PortGlyphDrawingContext::strokeHairline(double x0, double y0, double x1, double y1) {
    // A 1-point line at the view scale: a band of that width along the segment.
    const double ax = pixelX(x0), ay = pixelY(y0), bx = pixelX(x1), by = pixelY(y1);
    const double dx = bx - ax, dy = by - ay, length = std::hypot(dx, dy);
    if (length <= 0) return;
    const double half = std::max(pixelsPerPoint(), 1.0) / 2.0;
    const double nx = -dy / length * half, ny = dx / length * half;
    PathObject path;
    const PathPoint p[4] = {{ax + nx, ay + ny}, {bx + nx, by + ny}, {bx - nx, by - ny}, {ax - nx, ay - ny}};
    path.beginFigure();
    for (int i = 0; i < 4; ++i) path.addLine(&p[i], &p[(i + 1) % 4]);
    path.closeFigure();
    fillInPort(port_, path, port_ ? port_->fore : 0);
}

// ---- Glyph runs

DrawPosition glyphRunPositions(const LineListView& view, int32_t first, int32_t count, std::vector<uint16_t>* glyphs,
                               std::vector<double>* positions, float x, float y, DrawPosition* start) {
    LineItemList* list = view.list();
    const int32_t total = list ? list->itemCount() : 0;
    first = std::clamp(first, 0, total);
    count = std::clamp(count, 0, total - first);
    if (glyphs) glyphs->assign(size_t(count), 0);
    if (positions) positions->assign(size_t(2 * (count + 1)), 0.0);
    const Fixed x0 = fixedOfPoints(x), y0 = fixedOfPoints(y);
    if (start) *start = {y0, x0};
    Fixed pen = 0, lastOffset = 0;
    for (int32_t i = 0; i < count; ++i) {
        const GlyphMetric* m = list->metricAt(first + i);
        const Fixed offset = m ? m->offset : 0;
        if (glyphs) (*glyphs)[size_t(i)] = list->glyphId(first + i);
        if (positions) {
            (*positions)[size_t(2 * i)] = pointsOfFixed(pen);
            (*positions)[size_t(2 * i + 1)] = pointsOfFixed(offset);
        }
        lastOffset = offset;
        pen += m ? m->advance : 0;
    }
    if (positions) {
        (*positions)[size_t(2 * count)] = pointsOfFixed(pen);
        (*positions)[size_t(2 * count + 1)] = pointsOfFixed(lastOffset);
    }
    return {y0 + lastOffset, x0 + pen};
}

DrawPosition drawComposedGlyphRun(GlyphDrawingContext& context, ItemObject* item, int32_t first, int32_t count,
                                  Fixed x, Fixed y, ColourTable*, const CharacterAttributes& attributes,
                                  int32_t fontAdjustment, const GlyphOutputExtra* extra) {
    LineListView view;
    itemLineListView(item, &view);
    std::vector<uint16_t> glyphs;
    std::vector<double> positions;
    const DrawPosition end =
        glyphRunPositions(view, first, count, &glyphs, &positions, float(pointsOfFixed(x)), float(pointsOfFixed(y)));
    count = int32_t(glyphs.size());
    if (count == 0 || attributes.blockValue68 <= 0) return end;
    const double px = pointsOfFixed(x), py = pointsOfFixed(y);
    for (size_t i = 0; i < positions.size(); i += 2) positions[i] += px, positions[i + 1] += py;
    RunFont font(item, attributes, fontAdjustment);
    GlyphOutputRun run = outputRunOf(glyphs, positions, attributes, font.entry());
    run.extra = extra;
    const bool postScript = gState.currentOutputKind == kOutputPostScript;
    if ((attributes.typeStyle & kStyleShadow) && !postScript) context.drawShadowedGlyphs(run);
    else if (!postScript || textPrintsOnPlate(item, attributes)) context.drawGlyphs(run);
    return end;
}

bool isTextGreeked(const FontCacheEntry& font, Fixed greekBelow, const TextDrawingView& view) {
    if (!view.greeking) return false;
    const Fixed shown = FixedMultiply(font.record().size, view.scale);
    const Fixed factor = view.documentScale > 0 ? view.documentScale : kFixedOne;
    return FixedDivide(shown, factor) < greekBelow;
}

bool textPrintsOnPlate(ItemObject*, const CharacterAttributes& attributes) {
    return attributes.blockValue68 > 0 || (attributes.typeStyle & kStyleOutline) || gState.platePrints;
}

void applyNonBreakingFeature(FontCacheEntry*, uint16_t*) {}

DrawPosition drawCharacterRun(GlyphDrawingContext& context, ItemObject* item, const uint16_t* characters,
                              DrawPosition origin, int32_t count, const CharacterAttributes& attributes, int32_t,
                              bool, bool, int32_t fontAdjustment, Fixed verticalOffset) {
    gState.drawPen = origin;
    RunFont font(item, attributes, fontAdjustment);
    if (!font.entry() || !characters || count <= 0) return origin;
    std::vector<uint16_t> glyphs(static_cast<size_t>(count));
    std::vector<double> positions(static_cast<size_t>(2 * (count + 1)));
    const Fixed y = origin.y + verticalOffset;
    for (int32_t i = 0; i < count; ++i) {
        glyphs[size_t(i)] = font.entry()->glyphOfCharacter(characters[i]);
        positions[size_t(2 * i)] = pointsOfFixed(gState.drawPen.x);
        positions[size_t(2 * i + 1)] = pointsOfFixed(y);
        gState.drawPen.x += font.entry()->glyphWidth(glyphs[size_t(i)]) + gState.drawTracking;
    }
    positions[size_t(2 * count)] = pointsOfFixed(gState.drawPen.x);
    positions[size_t(2 * count + 1)] = pointsOfFixed(y);
    context.drawGlyphs(outputRunOf(glyphs, positions, attributes, font.entry()));
    return {y, gState.drawPen.x};
}

void drawInvisibleCharacters(GlyphDrawingContext&, ItemObject*, const int32_t*, const double*, int32_t, bool,
                             int32_t) {}

void drawInvisiblesOfRange(GlyphDrawingContext&, ItemObject*, int32_t, int32_t, Fixed, Fixed,
                           const CharacterAttributes&, int32_t) {}

void drawOverflowCross(const double* rect, GlyphDrawingContext& context) {
    if (!rect) return;
    context.strokeHairline(rect[0], rect[1], rect[2], rect[3]);
    context.strokeHairline(rect[2], rect[1], rect[0], rect[3]);
}
