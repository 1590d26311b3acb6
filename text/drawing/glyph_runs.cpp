/*
 * Draws runs of text through a GlyphDrawingContext, either from the metrics of a composed line
 * list or by measuring raw characters as it goes. Both ways build parallel arrays of glyphs, font
 * entries and point positions, split them wherever the font entry changes and pass each piece on
 * as a GlyphOutputRun. PortGlyphDrawingContext turns such runs, bars and hairlines into painted
 * paths in a drawing port. The output kind and tracking are read from the shared gState and must
 * be set before a run is drawn; the pen and the plate result are written back to it.
 */
#include "text/drawing/glyph_runs.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "colour/device_colours.h"
#include "colour/item_colour_targets.h"
#include "colour/output_colours.h"
#include "colour/output_item_colours.h"
#include "fonts/fallback_fonts.h"
#include "fonts/font_cache_entry.h"
#include "fonts/font_reference.h"
#include "fonts/font_service.h"
#include "geometry/glyph_record.h"
#include "items/item_object.h"
#include "items/item_queries.h"
#include "items/item_stories.h"
#include "items/text_box_item.h"
#include "modules/app_preferences.h"
#include "text/composition/attribute_test.h"
#include "text/composition/character_widths.h"
#include "text/composition/composition_context.h"
#include "text/composition/composition_text_state.h"
#include "text/composition/glyph_phases.h"
#include "text/composition/line_state.h"
#include "text/drawing/glyph_features.h"
#include "text/drawing/plate_test.h"
#include "text/stories/character_tables.h"
#include "text/stories/story.h"
#include "toolbox/char_classes.h"
#include "toolbox/drawing_port.h"
#include "toolbox/fixed_math.h"
#include "toolbox/font_registry.h"
#include "toolbox/path_object.h"

namespace {

TextDrawingState gState;

// Preference byte 29, bit 2: text colours are not plate-tested.
constexpr int32_t kPrefNoTextPlateTestByte = 29;
constexpr uint8_t kPrefNoTextPlateTestBit = 0x04;
// The two-bit field of the style word that spares text the item's print test.
constexpr uint16_t kStyleShadowOutlineField = 0x18;
constexpr uint16_t kStyleFieldSparesPrintTest = 0x10;
// The mark of the space under the private mark.
constexpr uint16_t kPrivateSpaceMark = 0xF8FF;
constexpr uint16_t kSpaceMarkFallback = 0x00B7;
// The template size of the invisibles font, before the adjustment.
constexpr Fixed kInvisiblesSize = 12 * kFixedOne;
// Shape codes of the boxes drawn glyph by glyph through the drawing-state guard.
constexpr uint16_t kFirstLineShape = 1, kLastLineShape = 4;

// The record of a run's font for the item's document, with the adjustment value; its
// holder stands in the default font when the attributes' font cannot be had.
FontStyleRecord drawingFontRecord(ItemObject* item, const CharacterAttributes& attributes, int32_t adjustment) {
    // Without an item the settings are asked for document -1, and without a font service they are
    // default-constructed, so a record always comes out.
    const int16_t document = item ? int16_t(item->itemDocumentId()) : int16_t(-1);
    const FontDocumentSettings settings =
        fontServiceExists() ? fontService().documentSettings(document) : FontDocumentSettings{};
    return FontStyleRecord(settings, fontAttributesOf(attributes), Fixed(adjustment), 0);
}

// Holds the font entry of a run. Raw entry pointers from it are kept in per-glyph lists, so the
// holder has to stay in scope until the last group of the run is drawn.
class DrawingFont : public FontEntryHolder {
public:
    DrawingFont(ItemObject* item, const CharacterAttributes& attributes, int32_t adjustment)
        : FontEntryHolder(drawingFontRecord(item, attributes, adjustment)) {}
};

Fixed runShade(const CharacterAttributes& attributes) { return attributes.blockValue64; }

// The output call of glyphs at positions (one pair more than glyphs) in a run's colour.
GlyphOutputRun outputRunOf(const uint16_t* glyphs, const double* positions, int32_t count,
                           const CharacterAttributes& attributes, FontCacheEntry* font) {
    // The run only borrows the glyph, position and attribute memory, so it must be used up while
    // the caller's arrays are still there and unresized.
    GlyphOutputRun run;
    run.glyphs = glyphs;
    run.positions = positions;
    run.count = count;
    run.attributes = &attributes;
    run.colourId = attributes.colourId;
    run.shade = runShade(attributes);
    run.font = font;
    // PostScript output never sees outlined set here; it still has the style word through
    // run.attributes.
    run.outlined = (attributes.typeStyle & kStyleOutline) && gState.currentOutputKind != kOutputPostScript;
    return run;
}

bool onPostScript() { return gState.currentOutputKind == kOutputPostScript; }

// The baseline offset of the attributes' superscript, subscript and shift kinds, from the
// document's offsets in the font's record.
Fixed runBaselineOffset(const CharacterAttributes& attributes, const FontCacheEntry& font, int16_t version) {
    const FontStyleRecord& record = font.record();
    const BaselineOffsets offsets{record.superscriptOffset, record.subscriptOffset, 0};
    return baselineOffsetFor(CharacterPropertySet(attributes, 0, 0, version), offsets, record.size);
}

bool fontKnown(int32_t font) { return fontServiceExists() && fontService().fontExists(font); }

// A visible character its font has no glyph for (glyph 0) takes the entry and glyph of its
// fallback font, when there is one.
FontCacheEntry* withFallbackFont(FallbackFontEntries& fallbacks, FontCacheEntry* font, uint32_t c, uint16_t* glyph) {
    // Controls below 32 and spaces keep their font even with glyph 0. The space test takes 16
    // bits, so a character above 0xFFFF skips it instead of being cut down to some other
    // character.
    if (*glyph || !font || c < 32 || (c <= 0xFFFF && isSpaceCharacter(uint16_t(c)))) return font;
    FontCacheEntry* fallback = fallbacks.entryFor(*font, c);
    if (!fallback) return font;
    *glyph = fallback->glyphOfCharacter(c);
    // The glyph is overwritten together with the font: a glyph number means something only in the
    // entry it came from. It can still be 0 when the fallback lacks the character too.
    return fallback;
}

// The vertical place of the second decoration: a third of three quarters of the size.
Fixed decorationOffsetOf(const FontCacheEntry* font) {
    // A quarter of the size, the same as strikeUnit up to rounding: 12 points give 3.
    return font ? FixedMultiply(font->record().size, kFixedOne / 4) : 0;
}

// The underline of a stretch, or with word underline one per stretch of non-space
// characters; and the second decoration, from the run's first x to its end.
void drawRunDecorations(GlyphDrawingContext& context, const CharacterAttributes& attributes, FontCacheEntry* font,
                        const uint16_t* characters, const double* positions, int32_t count, double baseline) {
    const uint16_t style = attributes.typeStyle;
    // Positions are x, y pairs with a closing pair after the last glyph, so index 2 * count is the
    // x where the run ends: with 3 glyphs, index 6.
    const double from = positions[0], to = positions[2 * count];
    // Word underline wins over the plain underline when both bits are set.
    if (style & kDrawStyleWordUnderline) {
        for (int32_t i = 0; i < count;) {
            if (isSpaceCharacter(characters[i])) {
                ++i;
                continue;
            }
            // For the characters "ab cd" the loop finds the stretches 0..2 and 3..5 and draws two
            // bars. When j reaches count, positions[2 * j] reads the closing pair.
            int32_t j = i;
            while (j < count && !isSpaceCharacter(characters[j])) ++j;
            context.drawUnderlineBar(positions[2 * i], positions[2 * j], baseline, style, font, attributes.colourId,
                                  runShade(attributes));
            i = j;
        }
    } else if (style & kStyleUnderline) {
        context.drawUnderlineBar(from, to, baseline, style, font, attributes.colourId, runShade(attributes));
    }
    if (style & kDrawStyleDecoration)
        context.drawStrikeLines(from, to, baseline, font, attributes.colourId, runShade(attributes));
}

// Shadowed text has a drawing of its own, except on PostScript output.
void drawGlyphsOrShadow(GlyphDrawingContext& context, const GlyphOutputRun& run, uint16_t style) {
    if ((style & kStyleShadow) && !onPostScript()) context.drawGlyphsWithShadow(run);
    else context.drawGlyphs(run);
}

// What the characters of a run were set in: each glyph's font entry.
struct RunGlyphs {
    // Glyphs, fonts and characters run in parallel, one per character of the run; positions has
    // one pair more, since the end of a group is read from the pair after its last glyph.
    std::vector<uint16_t> glyphs;
    std::vector<FontCacheEntry*> fonts;
    std::vector<double> positions;  // count + 1 pairs, points
    std::vector<uint16_t> characters;
};

// The glyphs from..to-1 of a run drawn at once, in groups of one font entry, as the output
// in progress wants them.
void drawWholeRun(GlyphDrawingContext& context, const RunGlyphs& run, int32_t from, int32_t to,
                  const CharacterAttributes& attributes, FontCacheEntry* runFont, bool greeked, bool decorationsWanted,
                  ItemObject* item) {
    // The pair at index to must already be filled, because it ends the bar and the decorations.
    // The y of the first glyph serves as baseline for the whole stretch.
    if (to <= from) return;
    const double* positions = run.positions.data() + 2 * from;
    const int32_t count = to - from;
    const double baseline = positions[1];
    // Greeked text becomes one bar from ascent to descent in the view's greek colour, with no
    // glyphs and no decorations. Other outputs draw the real glyphs even when greeked is true.
    if (greeked && gState.currentOutputKind == kOutputScreen) {
        const TextDrawingView& view = context.view();
        context.fillBar(positions[0], baseline - pointsOfFixed(runFont->ascent()), positions[2 * count],
                        baseline + pointsOfFixed(runFont->descent()), view.greekColourId, view.greekShade);
        return;
    }
    // Lives on the stack until the loop is done; out.extra points to it, so a context may read it
    // only during the call.
    GlyphOutputExtra extra{gState.decorationFlags, decorationOffsetOf(runFont), decorationsWanted};
    if (onPostScript() && !textPrintsOnPlate(item, attributes)) return;
    for (int32_t i = from; i < to;) {
        // Only neighbours are grouped, which keeps the drawing order: fonts A A B A give the
        // groups 0..2, 2..3 and 3..4.
        int32_t j = i + 1;
        while (j < to && run.fonts[size_t(j)] == run.fonts[size_t(i)]) ++j;
        GlyphOutputRun out =
            outputRunOf(run.glyphs.data() + i, run.positions.data() + 2 * i, j - i, attributes, run.fonts[size_t(i)]);
        // PostScript output gets the decorations through extra, and also the characters when the
        // font service does not know the font number. The other outputs have their decorations
        // drawn as bars after the loop.
        if (onPostScript()) {
            out.extra = &extra;
            if (!fontKnown(attributes.fontNumber)) out.text.assign(run.characters.begin() + i, run.characters.begin() + j);
        }
        drawGlyphsOrShadow(context, out, attributes.typeStyle);
        i = j;
    }
    if (!onPostScript() && decorationsWanted)
        drawRunDecorations(context, attributes, runFont, run.characters.data() + from, positions, count, baseline);
}

// Fills a path with a colour in a port, whose current port and colour stay as they were.
// The path filled (strokeWidth 0) or stroked in the port's foreground colour set to the colour.
void paintInPort(DrawingPort* port, PathObject& path, ColorRef colour, double strokeWidth) {
    // The foreground colour belongs to the current port, so it is read after switching to the port
    // and put back before switching away. In the other order the colour of the previous port would
    // be overwritten.
    if (!port) return;
    DrawingPort* previous = nullptr;
    PortGetCurrent(&previous);
    PortSetCurrent(port);
    const ColorRef fore = PortGetForeColor();
    PortSetForeColor(colour);
    if (strokeWidth > 0)
        path.drawOutline(strokeWidth);
    else
        path.draw(0, 0);
    PortSetForeColor(fore);
    PortSetCurrent(previous);
}
void fillInPort(DrawingPort* port, PathObject& path, ColorRef colour) { paintInPort(port, path, colour, 0); }
void strokeInPort(DrawingPort* port, PathObject& path, ColorRef colour, double width) {
    paintInPort(port, path, colour, width);
}
// Outlined text is stroked one pixel wide.
constexpr double kOutlinedTextPixels = 1.0;

}  // namespace

TextDrawingState& textDrawingState() { return gState; }
// Puts back the defaults of all fields at once, so values that a caller has set, such as the
// output kind or the tracking, are gone as well.
void resetTextDrawingState() { gState = TextDrawingState{}; }

// Fixed holds 16 bits of fraction: 98304 is 1.5 points.
double pointsOfFixed(Fixed value) { return double(value) / 65536.0; }

// Rounds to the nearest 1/65536 point and holds at the ends of the range before the cast, since
// converting a double outside the integer range is undefined. 40000 points come back as
// 0x7FFFFFFF.
Fixed fixedOfPoints(double points) {
    const double v = std::round(points * 65536.0);  // halves away from zero
    if (v >= 2147483647.0) return 0x7FFFFFFF;
    if (v <= -2147483648.0) return int32_t(0x80000000);
    return Fixed(v);
}

// ---- The context

Fixed textShadowOffset[2] = {20 * kFixedOne, 20 * kFixedOne};

void GlyphDrawingContext::drawGlyphsWithShadow(const GlyphOutputRun& run) {
    // Copies the closing pair too, hence count + 1 pairs; the run's own positions stay as they are
    // for the second drawing.
    std::vector<double> shifted(run.positions, run.positions + 2 * (run.count + 1));
    // The offsets are stored in twentieths of a point, so the initial 20 in each direction moves
    // the shadow by 1 point across and 1 point down.
    const double across = pointsOfFixed(textShadowOffset[0]) / 20.0, down = pointsOfFixed(textShadowOffset[1]) / 20.0;
    for (size_t i = 0; i + 1 < shifted.size(); i += 2) shifted[i] += across, shifted[i + 1] += down;
    GlyphOutputRun shadow = run;
    shadow.positions = shifted.data();
    if (run.outlined) {
        // Outlined text casts a solid shadow in its own colour.
        shadow.outlined = false;
    } else {
        // Text that is not outlined gets a black shadow at the fixed shadow shade, whatever its
        // own colour.
        shadow.colourId = kBlackColourId;
        shadow.shade = kTextShadowShade;
    }
    // The shadow goes first so that the text lies over it. Its positions point into the local
    // vector and are valid only until this method returns.
    drawGlyphs(shadow);
    drawGlyphs(run);
}

// Works out top and thickness of the underline in points. Measures finer than a pixel are raised
// to one pixel, and only a bar still thicker than a pixel is centred on its offset. At 1 pixel per
// point a thickness of 0.5 becomes 1 and hangs from the offset, while a thickness of 2 starts 1
// point higher.
DecorationBar underlineBar(double baseline, FontCacheEntry* font, double pixelsPerPoint) {
    const Fixed size = font ? font->record().size : 12 * kFixedOne;
    Fixed offsetFixed = 0, thicknessFixed = 0;
    underlineMeasures(TextRuleSettings{}, size, &offsetFixed, &thicknessFixed);
    double offset = pointsOfFixed(offsetFixed), thickness = pointsOfFixed(thicknessFixed);
    if (pixelsPerPoint > 0) {
        const double pixel = 1.0 / pixelsPerPoint;
        if (thickness * pixelsPerPoint < 1.0) thickness = pixel;
        if (offset * pixelsPerPoint < 1.0) offset = pixel;
        // Tests the thickness after the raise above, so a bar that was just raised to one pixel is
        // not moved by half of it.
        if (thickness * pixelsPerPoint > 1.0) offset -= thickness / 2;
    } else {
        // Without pixels every bar is thicker than one.
        offset -= thickness / 2;
    }
    return {baseline + offset, thickness};
}

// A third of three quarters of the size, 12 points without a font: 12 - 3 = 9, a third of it 3.
// The shift and the division round down to whole units of 1/65536 point.
Fixed strikeUnit(const FontCacheEntry* font) {
    const Fixed size = font ? font->record().size : 12 * kFixedOne;
    return (size - (size >> 2)) / 3;
}

// Fills at most two bars and answers how many are valid; entries past that number stay as the
// caller had them. Three units are handed on, which is three quarters of the size again.
int32_t strikeBars(double baseline, FontCacheEntry* font, DecorationBar bars[2]) {
    RuleBand bands[2];
    const int32_t n = strikeLineBands(TextRuleSettings{}, 3 * strikeUnit(font), fixedOfPoints(baseline), bands);
    for (int32_t i = 0; i < n; ++i) bars[i] = {pointsOfFixed(bands[i].top), pointsOfFixed(bands[i].thickness)};
    return n;
}

void GlyphDrawingContext::drawUnderlineBar(double fromX, double toX, double baseline, uint16_t, FontCacheEntry* font,
                                        int16_t colourId, Fixed shade) {
    // The view scale is the number of pixels per point, which lets the bar be held to at least one
    // device pixel while its coordinates stay in points.
    const DecorationBar bar = underlineBar(baseline, font, pointsOfFixed(view().scale));
    fillBar(fromX, bar.top, toX, bar.top + bar.thickness, colourId, shade);
}

void GlyphDrawingContext::drawStrikeLines(double fromX, double toX, double baseline, FontCacheEntry* font,
                                              int16_t colourId, Fixed shade) {
    DecorationBar bars[2];
    for (int32_t i = 0, n = strikeBars(baseline, font, bars); i < n; ++i)
        fillBar(fromX, bars[i].top, toX, bars[i].top + bars[i].thickness, colourId, shade);
}

PortGlyphDrawingContext::PortGlyphDrawingContext(DrawingPort* port, const TextDrawingView& view, double originX,
                                                 double originY)
    : port_(port), view_(view), originX_(originX), originY_(originY) {}

double PortGlyphDrawingContext::pixelsPerPoint() const { return pointsOfFixed(view_.scale); }
// The origin is in pixels and the argument in points, so only the argument is scaled: origin 100
// and scale 2 put x = 10 at 120.
double PortGlyphDrawingContext::pixelX(double x) const { return originX_ + x * pixelsPerPoint(); }
double PortGlyphDrawingContext::pixelY(double y) const { return originY_ + y * pixelsPerPoint(); }

void PortGlyphDrawingContext::drawGlyphs(const GlyphOutputRun& run) {
    // An object set on the run itself goes before the one of its font entry; that is how outlined
    // text gets its plain face. Without either one nothing is drawn.
    const registry::FontObject* object = run.fontObject ? run.fontObject : run.font ? run.font->fontObject() : nullptr;
    if (!object || run.count <= 0) return;
    // At least 1, since the scales below divide by it. With a size of 12, 2 pixels per point and
    // 1000 units per em, a font unit is 12 * 2 / 1000 = 0.024 pixels.
    const double upem = std::max(object->unitsPerEm(), 1);
    const double sx = pointsOfFixed(object->specSizeH()) * pixelsPerPoint() / upem;
    const double sy = pointsOfFixed(object->specSizeV()) * pixelsPerPoint() / upem;
    PathObject path;
    for (int32_t i = 0; i < run.count; ++i)
        object->appendGlyphOutline(run.glyphs[i], pixelX(run.positions[2 * i]), pixelY(run.positions[2 * i + 1]), sx,
                                   sy, &path);
    // All glyphs of the run share one path. Under an even-odd rule the places where neighbouring
    // glyphs overlap would come out as holes.
    path.setNonZeroFill(true);
    // The run's own colour table goes before the view's, so a caller can draw in the colours of
    // another table without changing the view.
    const ColorRef colour = portColourForDrawing(run.colours ? run.colours : view_.colours, run.colourId, run.shade);
    if (run.outlined)
        strokeInPort(port_, path, colour, kOutlinedTextPixels);
    else
        fillInPort(port_, path, colour);
}

void PortGlyphDrawingContext::fillBar(double left, double top, double right, double bottom, int16_t colourId,
                                      Fixed shade) {
    PathObject path;
    const double r[4] = {pixelX(left), pixelY(top), pixelX(right), pixelY(bottom)};
    path.addRectangle(r);
    fillInPort(port_, path, portColourForDrawing(view_.colours, colourId, shade));
}

void PortGlyphDrawingContext::strokeHairline(double x0, double y0, double x1, double y1) {
    // A 1-point line at the view scale (at least a pixel): a band of that width along the
    // segment, in the port's pen colour.
    const double ax = pixelX(x0), ay = pixelY(y0), bx = pixelX(x1), by = pixelY(y1);
    const double dx = bx - ax, dy = by - ay, length = std::hypot(dx, dy);
    // A segment without length has no direction, and the division below would be by zero. The port
    // is tested here because its pen colour is read directly at the end.
    if (length <= 0 || !port_) return;
    // Half the band's width: at scale 3 the line is 3 pixels wide and this is 1.5; at scale 0.25
    // the width is held at 1 and this is 0.5.
    const double half = std::max(pixelsPerPoint(), 1.0) / 2.0;
    // The direction turned by a right angle and scaled to half the width. For a horizontal line
    // with half = 0.5 this is (0, 0.5), so the band reaches half a pixel to either side.
    const double nx = -dy / length * half, ny = dx / length * half;
    const PathPoint p[4] = {{ax + nx, ay + ny}, {bx + nx, by + ny}, {bx - nx, by - ny}, {ax - nx, ay - ny}};
    PathObject path;
    path.beginFigure();
    // The modulo joins the last corner back to the first: the edges are 0-1, 1-2, 2-3 and 3-0.
    for (int i = 0; i < 4; ++i) path.addLine(&p[i], &p[(i + 1) % 4]);
    path.closeFigure();
    fillInPort(port_, path, port_->fore);
}

// ---- Glyph runs

DrawPosition glyphRunPositions(const LineListView& view, int32_t first, int32_t count, std::vector<uint16_t>* glyphs,
                               std::vector<double>* positions, float x, float y, DrawPosition* start) {
    LineItemList* list = view.list();
    const int32_t total = list ? list->itemCount() : 0;
    // Holds the range inside the list: first 8 and count 5 in a list of 10 items leave count 2.
    // The vectors get the clamped size, so callers have to take the count from them and not from
    // their own argument.
    first = std::clamp(first, 0, total);
    count = std::clamp(count, 0, total - first);
    if (glyphs) glyphs->assign(size_t(count), 0);
    if (positions) positions->assign(size_t(2 * (count + 1)), 0.0);
    const Fixed x0 = fixedOfPoints(x), y0 = fixedOfPoints(y);
    if (start) *start = {y0, x0};
    // The pen starts at 0 and not at x, so the stored positions are relative to the origin.
    // Callers add x and y themselves; only start and the returned end include them.
    Fixed pen = 0, lastOffset = 0;
    for (int32_t i = 0; i < count; ++i) {
        const GlyphMetric* m = list->metricAt(first + i);
        if (glyphs) (*glyphs)[size_t(i)] = list->glyphId(first + i);
        if (positions) {
            (*positions)[size_t(2 * i)] = pointsOfFixed(pen);
            (*positions)[size_t(2 * i + 1)] = pointsOfFixed(m->offset);
        }
        // Kept for the closing pair and the end position, which have no metric of their own and
        // take the offset of the last glyph. For an empty range it stays 0 and the end equals the
        // start.
        lastOffset = m->offset;
        // A module may store advances anywhere in the 16.16 range: the pen holds at its ends.
        pen = saturateToFixed(int64_t{pen} + m->advance);
    }
    if (positions) {
        (*positions)[size_t(2 * count)] = pointsOfFixed(pen);
        (*positions)[size_t(2 * count + 1)] = pointsOfFixed(lastOffset);
    }
    return {saturateToFixed(int64_t{y0} + lastOffset), saturateToFixed(int64_t{x0} + pen)};
}

namespace {
// The font object of outlined text on the screen: when the face lacks the bold it is set
// in, the plain object of the same sizes, so that the outline is the face's own.
class OutlineFontObject {
public:
    OutlineFontObject(const FontCacheEntry* font, uint16_t style) {
        // In these cases the reference stays empty and object() answers null, so the run is drawn
        // with the object of its font entry.
        if (!(style & kStyleOutline) || onPostScript() || !font || !font->fontObject() || !fontServiceExists())
            return;
        const registry::FontObject* object = font->fontObject();
        if ((object->synthesisedStyle() & kFontStyleBold) == (font->style() & kFontStyleBold) &&
            !(object->synthesisedStyle() & kFontStyleBold))
            return;
        // A copy of the whole specification with only the bold bit cleared, so the sizes and the
        // other styles stay as they were.
        FontSpec plainFace = object->fontSpec();
        plainFace.style &= ~kFontStyleBold;
        reference_.emplace(fontService(), plainFace);
        font_ = plainFace.font;
    }
    // Null when the plain face could not be had: the reference then holds the default
    // font's, whose glyphs are not the run's, and the run keeps its own face.
    const registry::FontObject* object() const {
        return reference_ && reference_->fontSpec().font == font_ ? reference_->fontObject() : nullptr;
    }

private:
    std::optional<FontReference> reference_;  // held for the run
    int32_t font_ = 0;
};
}  // namespace

// Draws a range of the item's composed line list. The end position is worked out before anything
// is drawn, so each exit returns the same value and the caller can advance even when the run is
// empty, has no positive blockValue68 or does not print on the plate.
DrawPosition drawComposedGlyphRun(GlyphDrawingContext& context, ItemObject* item, int32_t first, int32_t count,
                                  Fixed x, Fixed y, ColourTable* colours, const CharacterAttributes& attributes,
                                  int32_t fontAdjustment, const GlyphOutputExtra* extra) {
    LineListView view;
    itemLineListView(item, &view);
    std::vector<uint16_t> glyphs;
    std::vector<double> positions;
    const DrawPosition end =
        glyphRunPositions(view, first, count, &glyphs, &positions, float(pointsOfFixed(x)), float(pointsOfFixed(y)));
    // From here on count is the number of glyphs the list really has in the range.
    count = int32_t(glyphs.size());
    if (count == 0 || attributes.blockValue68 <= 0) return end;
    const double px = pointsOfFixed(x), py = pointsOfFixed(y);
    // Moves all pairs to the origin, the closing one included, as the positions come back relative
    // to 0.
    for (size_t i = 0; i < positions.size(); i += 2) positions[i] += px, positions[i + 1] += py;
    if (onPostScript() && !textPrintsOnPlate(item, attributes)) return end;

    // Under small caps the case-mapped letters are set in the run's (reduced) font and the
    // other glyphs in the font of the same block without small caps: a sub-run per font.
    const CharacterAttributes plain = secondFontAttributes(attributes, false);
    const bool smallCaps = attributes.typeStyle & kDrawStyleSmallCaps;
    DrawingFont runFont(item, attributes, fontAdjustment);
    std::optional<DrawingFont> plainFont;
    // Made only for small caps, and the loop below reads it only then. It is declared outside the
    // loop because its entry is stored in fonts for the later grouping.
    if (smallCaps) plainFont.emplace(item, plain, fontAdjustment);
    LineItemList* list = view.list();
    const Story* story = storyOfTextBox(item);
    // The font of each glyph: a character the list holds no glyph for is drawn in its
    // fallback font, as composition measured it.
    const TextBoxPropertyIndexHolder property(item);
    FallbackFontEntries fallbacks;
    std::vector<FontCacheEntry*> fonts(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k) {
        // Without small caps each glyph counts as mapped and takes the run's font. With them, the
        // mark that composition left on the item decides, so the letters are not classified again
        // here.
        const bool mapped = !smallCaps || list->itemFlag(first + k, kGlyphCaseMapped);
        FontCacheEntry* font = mapped ? runFont.entry() : plainFont->entry();
        // Only letters and marks, as composition measured them; spaces, controls and
        // format characters keep their glyphs.
        const bool shown = (list->itemFlag(first + k, kGlyphBase) || list->itemFlag(first + k, kGlyphMark)) &&
                           !list->itemFlag(first + k, kGlyphSpace) && !list->itemFlag(first + k, kGlyphInvisible);
        if (story && !glyphs[size_t(k)] && shown)
            font = withFallbackFont(fallbacks, font,
                                    property.shownCharacter(story->characterAt(list->itemStart(first + k))),
                                    &glyphs[size_t(k)]);
        fonts[size_t(k)] = font;
    }
    for (int32_t i = 0; i < count;) {
        int32_t j = i + 1;
        while (j < count && fonts[size_t(j)] == fonts[size_t(i)]) ++j;
        FontCacheEntry* font = fonts[size_t(i)];
        // Made anew for each group, since the plain face depends on the group's font. It has to
        // outlive the draw call because run.fontObject points to the object it holds.
        OutlineFontObject outline(font, attributes.typeStyle);
        GlyphOutputRun run = outputRunOf(glyphs.data() + i, positions.data() + 2 * i, j - i, attributes, font);
        run.fontObject = outline.object();
        run.colours = colours;
        run.extra = extra;
        if (onPostScript()) {
            // A group in a fallback font is tested by the number of that font, not by the one in
            // the attributes.
            if (!fontKnown(font ? font->record().font : attributes.fontNumber)) {
                // The story's characters of the sub-run, one per glyph as the font gives
                // them back, for an output that cannot name the font.
                run.text.resize(size_t(j - i));
                for (int32_t k = i; k < j; ++k) {
                    // The font's own answer for the glyph comes first, then the story character
                    // where the glyph's item starts, and a question mark when there is no story.
                    // The text therefore keeps exactly one character per glyph.
                    const int32_t c = font ? font->characterOfGlyph(glyphs[size_t(k)]) : -1;
                    run.text[size_t(k - i)] =
                        c > 0 ? char16_t(c) : story ? char16_t(story->characterAt(list->itemStart(first + k))) : u'?';
                }
            }
        }
        drawGlyphsOrShadow(context, run, attributes.typeStyle);
        i = j;
    }
    return end;
}

// Compares the size as shown with the limit, with the document's scale divided out. At size 12,
// scale 0.5 and document scale 1 the result is 6, which is greeked below a limit of 7; with a
// document scale of 0.5 it is 12 and is not. A size equal to the limit is drawn in full, and a
// document scale of 0 or less counts as 1.
bool isTextGreeked(const FontCacheEntry& font, Fixed greekBelow, const TextDrawingView& view) {
    if (!view.greeking) return false;
    const Fixed shown = FixedMultiply(font.record().size, view.scale);
    const Fixed factor = view.documentScale > 0 ? view.documentScale : kFixedOne;
    return FixedDivide(shown, factor) < greekBelow;
}

bool textPrintsOnPlate(ItemObject* item, const CharacterAttributes& attributes) {
    // The colour is tested only while separations are written and the preference bit is clear.
    // Otherwise gState.platePrints keeps the value it had and still counts in the result below.
    const bool separations = outputWritesSeparations();
    if (separations && !(appPreferenceByte(kPrefNoTextPlateTestByte) & kPrefNoTextPlateTestBit))
        gState.platePrints = colourPrintsOnPlate(attributes.colourId);
    int32_t printTest = 0;
    // The two-bit field must equal 0x10 exactly, that is bit 0x10 set and bit 0x08 clear; both
    // bits set spare nothing.
    const bool spared = separations && (attributes.typeStyle & kStyleShadowOutlineField) == kStyleFieldSparesPrintTest &&
                        separationPlate().plateKind == 1;
    // Off PostScript the item is not asked and printTest stays 0, which leaves the decision to
    // blockValue68, the outline style and the stored plate result.
    if (onPostScript() && !spared) printTest = itemPlatePrintTest(item, 1, 2);
    return (attributes.blockValue68 > 0 && printTest == 0) || (attributes.typeStyle & kStyleOutline) ||
           gState.platePrints;
}

// Swaps the glyph for the first one the 'nbrk' feature gives back; with no result the glyph stays
// as it was.
void applyNonBreakingFeature(FontCacheEntry* font, uint16_t* glyph) {
    if (!font || !glyph) return;
    const std::vector<uint16_t> result = applySingleFeature(font, *glyph, fourCC("nbrk"));
    if (!result.empty()) *glyph = result.front();
}

// Draws raw characters without a line list, choosing font, glyph and advance for each one as the
// pen moves. The glyphs are either collected and drawn together at the end or, when
// gState.glyphAtATime is not negative, drawn singly inside the loop.
DrawPosition drawCharacterRun(GlyphDrawingContext& context, ItemObject* item, const uint16_t* characters,
                              DrawPosition origin, int32_t count, const CharacterAttributes& attributes,
                              int32_t /*textPosition: the update test of the context knows its line*/,
                              bool openTypeAllowed, bool decorationsWanted,
                              int32_t fontAdjustment, Fixed verticalOffset) {
    // Set before the early return, so the shared pen stands at the origin even when nothing is
    // drawn.
    gState.drawPen = origin;
    DrawingFont font(item, attributes, fontAdjustment);
    if (!font.entry() || !characters || count <= 0) return origin;
    const TextDrawingView& view = context.view();
    const bool greeked = isTextGreeked(*font.entry(), view.greekBelow, view);
    const CaseMappingTables caseMaps(view.compositionVersion);
    const uint16_t style = attributes.typeStyle;
    const CharacterAttributes plain = secondFontAttributes(attributes, false);
    std::optional<DrawingFont> plainFont;

    GlyphFeatures features(font.entry(), attributes, openTypeAllowed);
    const Fixed baseline = origin.y + runBaselineOffset(attributes, *font.entry(), view.compositionVersion);
    RunGlyphs run;
    run.glyphs.resize(size_t(count));
    run.fonts.resize(size_t(count));
    run.characters.assign(characters, characters + count);
    run.positions.assign(size_t(2 * (count + 1)), 0.0);
    const bool oneByOne = gState.glyphAtATime >= 0;
    FallbackFontEntries fallbacks;
    // The y values carry the baseline offset and the vertical offset; drawPen.y keeps the plain y
    // of the origin.
    Fixed lastY = baseline + verticalOffset;
    for (int32_t i = 0; i < count; ++i) {
        uint16_t c = characters[i];
        FontCacheEntry* glyphFont = font.entry();
        // Letters that are mapped to upper case stay in the run's font. Under small caps the other
        // characters go to the font without small caps, so digits, for example, are not reduced;
        // under all caps alone they stay in the run's font too.
        const bool caseMapped = (style & (kDrawStyleSmallCaps | uint16_t(kStyleAllCaps))) &&
                                isClassByCodePage(c, view.compositionVersion);
        if (caseMapped) {
            c = uint16_t(mappedCharacter(caseMaps, c, kMapUpperCase));
        } else if (style & kDrawStyleSmallCaps) {
            // Made at the first character that needs it and kept until the function ends, because
            // run.fonts holds its entry.
            if (!plainFont) plainFont.emplace(item, plain, fontAdjustment);
            if (plainFont->entry()) glyphFont = plainFont->entry();
        }
        uint16_t glyph = glyphFont->glyphOfCharacter(c);
        // The order matters: the fallback settles which font the glyph belongs to, substitution
        // then works on that font's glyph number, and positioning and width are asked for the
        // glyph that is finally drawn.
        glyphFont = withFallbackFont(fallbacks, glyphFont, c, &glyph);
        features.substitute(glyphFont, &glyph);
        Fixed offset = 0, advance = 0;
        const bool positioned = features.position(glyphFont, glyph, &offset, &advance);
        // Without positioning a space takes the width of its character and any other character the
        // width of its glyph, which may be a substituted one.
        if (!positioned) advance = isSpaceCharacter(c) ? glyphFont->characterWidth(c) : glyphFont->glyphWidth(glyph);
        advance += gState.drawTracking;
        lastY = baseline + offset + verticalOffset;
        run.glyphs[size_t(i)] = glyph;
        run.fonts[size_t(i)] = glyphFont;
        run.positions[size_t(2 * i)] = pointsOfFixed(gState.drawPen.x);
        run.positions[size_t(2 * i + 1)] = pointsOfFixed(lastY);
        // The closing pair of this glyph is filled in at once, since drawWholeRun reads it as the
        // end. The next round overwrites it with that glyph's own start.
        if (oneByOne) {
            run.positions[size_t(2 * i + 2)] = pointsOfFixed(gState.drawPen.x + advance);
            run.positions[size_t(2 * i + 3)] = pointsOfFixed(lastY);
            // The update test gets the middle of the advance: pen 100 and advance 8 ask about 104.
            // A glyph outside the area is not drawn, but the pen still moves on below.
            const double centre = pointsOfFixed(gState.drawPen.x + advance / 2);
            if (context.glyphInUpdateArea(centre, pointsOfFixed(lastY), pointsOfFixed(advance))) {
                // Each single glyph gets its own begin and end on PostScript output; the drawing
                // of the whole run after the loop calls neither.
                if (onPostScript()) context.beginPostScriptText();
                drawWholeRun(context, run, i, i + 1, attributes, font.entry(), greeked, decorationsWanted, item);
                if (onPostScript()) context.endPostScriptText();
            }
        }
        gState.drawPen.x += advance;
    }
    run.positions[size_t(2 * count)] = pointsOfFixed(gState.drawPen.x);
    run.positions[size_t(2 * count + 1)] = pointsOfFixed(lastY);
    if (!oneByOne) drawWholeRun(context, run, 0, count, attributes, font.entry(), greeked, decorationsWanted, item);
    // The y is that of the last glyph with its offsets, not the y of the origin, so a caller that
    // goes on along the same line has to keep its own baseline.
    return {lastY, gState.drawPen.x};
}

void drawInvisiblesOfRange(GlyphDrawingContext& context, ItemObject* item, int32_t first, int32_t count, Fixed x,
                           Fixed y, const CharacterAttributes& attributes, int32_t fontAdjustment) {
    LineListView view;
    itemLineListView(item, &view);
    LineItemList* list = view.list();
    // Clamped here as well as in glyphRunPositions, so that first + i names the same item as
    // position i.
    first = std::max(first, 0);
    std::vector<double> positions;
    glyphRunPositions(view, first, count, nullptr, &positions, float(pointsOfFixed(x)), float(pointsOfFixed(y)));
    std::vector<int32_t> entries;
    std::vector<double> marks;
    // One pair more than glyphs comes back, so this is the clamped count. Without a list it is 0.
    const int32_t drawn = int32_t(positions.size() / 2) - 1;
    for (int32_t i = 0; list && i < drawn; ++i)
        if (list->itemFlag(first + i, kGlyphInvisible)) {
            entries.push_back(first + i);
            // Two values are pushed for each entry, so entry k has its mark at 2 * k and 2 * k +
            // 1.
            marks.push_back(positions[size_t(2 * i)] + pointsOfFixed(x));
            marks.push_back(positions[size_t(2 * i + 1)] + pointsOfFixed(y));
        }
    if (entries.empty()) return;
    drawInvisibleCharacters(context, item, entries.data(), marks.data(), int32_t(entries.size()),
                            !(attributes.typeStyle & kDrawStyleOwnInvisibles), fontAdjustment);
}

// Gives the visible sign for a character that has no shape of its own. Other characters come back
// unchanged, the space among them; drawInvisibleCharacters replaces that one itself when the
// private mark is wanted.
uint16_t invisibleMarkOf(uint16_t character) {
    switch (character) {
    case 9: return 0x2192;                 // tab: an arrow to the right
    case 13: return 0x00B6;                // paragraph end: the pilcrow
    case 11: case 0x2028: return 0x21B5;   // line break: a return arrow
    case 12: return 0x2193;                // column break: an arrow down
    case 7: return 0x21E3;                 // box break: a dashed arrow down
    case 29: case 31: case 0xAD: return 0x00AC;  // discretionary breaks: a not sign
    case 30: return 0x2502;                // indent here: a bar
    default: return character;
    }
}

int16_t invisiblesFontNumber() {
    if (!fontServiceExists()) return 0;
    const int32_t own = fontService().privateFontIndex();
    // An index of 0 or less means there is no private font, and the service's default font is
    // taken.
    return own > 0 ? int16_t(own) : fontService().ResolveDefaultObject();
}

void drawInvisibleCharacters(GlyphDrawingContext& context, ItemObject* item, const int32_t* entries,
                             const double* positions, int32_t count, bool privateMark, int32_t fontAdjustment) {
    if (!entries || !positions || count <= 0 || !fontServiceExists()) return;
    // Value-initialised, so style bits and offsets are zero: the marks take no style, colour or
    // baseline shift from the text around them. Size, blockValue64 and blockValue68 are then the
    // fields that must not stay zero.
    CharacterAttributes marksFormat{};
    marksFormat.fontNumber = invisiblesFontNumber();
    marksFormat.fontSize = kInvisiblesSize;
    marksFormat.blockValue64 = kFixedOne;
    marksFormat.blockValue68 = kFixedOne;
    DrawingFont font(item, marksFormat, fontAdjustment);
    if (!font.entry() || isTextGreeked(*font.entry(), context.view().greekBelow, context.view())) return;
    LineListView view;
    itemLineListView(item, &view);
    LineItemList* list = view.list();
    const Story* story = storyOfTextBox(item);
    const TextBoxPropertyIndexHolder holder(item);
    // Shape selectors 1 to 4 have each mark sent to the context in a call of its own; other items,
    // and a null item, get one call for all marks.
    const bool eachAtOnce = item && (item->shapeCode & kShapeSelectorMask) >= kFirstLineShape &&
                            (item->shapeCode & kShapeSelectorMask) <= kLastLineShape;
    std::vector<uint16_t> glyphs;
    std::vector<double> at;
    for (int32_t i = 0; i < count; ++i) {
        // Entries outside the list are skipped one by one, so one bad index does not drop the
        // other marks.
        if (!list || entries[i] < 0 || entries[i] >= list->itemCount()) continue;
        const uint16_t stored = story ? story->characterAt(list->itemStart(entries[i])) : 0;
        // The stored character is first turned into the one shown and only then into its mark, so
        // a substitution by the box's properties takes effect before the choice.
        uint16_t mark = invisibleMarkOf(uint16_t(holder.shownCharacter(stored)));
        if (privateMark && mark == 32) mark = kPrivateSpaceMark;
        uint16_t glyph = font.entry()->glyphOfCharacter(mark);
        // A font without a glyph for the private mark shows the space as the raised dot 0x00B7.
        if (!glyph && mark == kPrivateSpaceMark) glyph = font.entry()->glyphOfCharacter(kSpaceMarkFallback);
        if (!privateMark && isSpaceCharacter(mark)) applyNonBreakingFeature(font.entry(), &glyph);
        const double x = positions[2 * i], y = positions[2 * i + 1];
        // Marks that start beyond the line are left out, as trailing spaces can be. With
        // columnLeft 10 and lineWidth 100, x = 110.4 gives 110 - 10 = 100 and is skipped, while x
        // = 109.9 gives 99 and is drawn.
        if (std::floor(x) - pointsOfFixed(gState.columnLeft) >= pointsOfFixed(gState.lineWidth)) continue;
        const double advance = pointsOfFixed(font.entry()->glyphWidth(glyph));
        if (eachAtOnce) {
            // The pair of the glyph and its closing pair, one advance further on the same
            // baseline.
            const double one[4] = {x, y, x + advance, y};
            context.drawGlyphs(outputRunOf(&glyph, one, 1, marksFormat, font.entry()));
            continue;
        }
        glyphs.push_back(glyph);
        at.push_back(x);
        at.push_back(y);
    }
    if (glyphs.empty()) return;
    // Repeats the last mark's x and y as the closing pair. Both lines read the second value from
    // the end: first that is the last x, and after the push it is the last y.
    at.push_back(at[at.size() - 2]);
    at.push_back(at[at.size() - 2]);
    context.drawGlyphs(outputRunOf(glyphs.data(), at.data(), int32_t(glyphs.size()), marksFormat, font.entry()));
}

// Strokes the four sides of the rectangle, given as left, top, right, bottom, and then its
// diagonals. The lines go through the virtual strokeHairline, so each context draws the mark in
// its own way.
void GlyphDrawingContext::strokeOverflowMark(const double* rect) {
    if (!rect) return;
    const double left = rect[0], top = rect[1], right = rect[2], bottom = rect[3];
    strokeHairline(left, top, right, top);
    strokeHairline(right, top, right, bottom);
    strokeHairline(right, bottom, left, bottom);
    strokeHairline(left, bottom, left, top);
    drawOverflowCross(rect, *this);
}

// Draws only the two diagonals, from top left to bottom right and from top right to bottom left.
void drawOverflowCross(const double* rect, GlyphDrawingContext& context) {
    if (!rect) return;
    context.strokeHairline(rect[0], rect[1], rect[2], rect[3]);
    context.strokeHairline(rect[2], rect[1], rect[0], rect[3]);
}
