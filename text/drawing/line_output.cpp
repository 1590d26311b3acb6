/*
 * Turns the steps of drawing a text line into calls on one glyph drawing context, with fixed-point
 * places converted to points where the context takes doubles. Methods that need font metrics look
 * the font up anew in each call. Tracking and decoration flags reach the run drawing through the
 * shared textDrawingState, and a rule that the context does not draw itself goes through the
 * current port, which is put back afterwards. A box's lines belong between beginBox and endBox,
 * whose saved clips are counted so that each restore has its save.
 */
#include "text/drawing/line_output.h"

#include <algorithm>
#include <cmath>

#include "colour/device_colours.h"
#include "colour/output_colours.h"
#include "fonts/font_cache_entry.h"
#include "fonts/font_service.h"
#include "geometry/fixed_values.h"
#include "items/frame_drawing.h"
#include "items/item_kinds.h"
#include "items/item_runaround.h"
#include "items/line_frame_geometry.h"
#include "items/text_box_item.h"
#include "text/composition/character_widths.h"
#include "toolbox/device_context.h"
#include "toolbox/drawing_port.h"
#include "toolbox/fixed_math.h"
#include "toolbox/memory.h"
#include "toolbox/object_refs.h"
#include "toolbox/regions.h"
#include "toolbox/window_services.h"

namespace {

// The font of a block for the drawing (the default font when its own cannot be had).
class AttributesFont : public FontEntryHolder {
public:
    explicit AttributesFont(const CharacterAttributes& attributes)
        : FontEntryHolder(FontStyleRecord(fontService().documentSettings(-1), fontAttributesOf(attributes), 0, 0)) {}
};

double points(Fixed v) { return pointsOfFixed(v); }

// Key events that stop a redraw: a character above 31, or backspace.
bool typedCharacterWaits() { return WindowCharacterWaiting(); }

}  // namespace

bool GlyphRunLineOutput::meetsUpdateArea(const FixedRect& r) const {
    if (!updateArea_) return true;
    const FixedRect& a = *updateArea_;
    // The comparisons are strict, so rectangles that only share an edge do not meet: a line whose
    // bottom is at 100 points does not meet an area whose top is at 100.
    return r.left < a.right && a.left < r.right && r.top < a.bottom && a.top < r.bottom;
}

GlyphRunLineOutput::~GlyphRunLineOutput() {
    if (madeRef_) ObjectRefRelease(&context_);
}

uint32_t GlyphRunLineOutput::contextRef() const {
    // The test must come before ObjectRefOf: madeRef_ is set only when the context had no
    // reference yet, so the destructor releases what this output caused and leaves an earlier
    // reference to its owner.
    if (!ObjectHasRef(&context_)) madeRef_ = true;
    return ObjectRefOf(&context_);
}

void GlyphRunLineOutput::beginBox(TextBoxItem* box) {
    DrawingPort* port = context_.port();
    if (!port || !box || !port->dc) return;
    // Clip to the box's text area, in the port's pixels.
    FixedRect area;
    ItemGetTextArea(box, &area);
    // Only a port context offers the pixel mapping used below. For another kind the method leaves
    // before SaveDC, clipDepth_ stays as it was, and the matching endBox has nothing to restore.
    const PortGlyphDrawingContext* portContext = dynamic_cast<const PortGlyphDrawingContext*>(&context_);
    if (!portContext) return;
    SaveDC(port->dc);
    ++clipDepth_;
    // Left and top round down, right and bottom round up, so that pixels the area covers in part
    // stay inside the clip: 10.3 to 50.2 becomes 10 to 51.
    IntersectClipRect(port->dc, int32_t(std::floor(portContext->pixelX(points(area.left)))),
                      int32_t(std::floor(portContext->pixelY(points(area.top)))),
                      int32_t(std::ceil(portContext->pixelX(points(area.right)))),
                      int32_t(std::ceil(portContext->pixelY(points(area.bottom)))));
}

void GlyphRunLineOutput::endBox(TextBoxItem*) {
    DrawingPort* port = context_.port();
    if (clipDepth_ == 0 || !port || !port->dc) return;
    // The -1 takes back the state saved last, which drops the clip of the matching beginBox.
    RestoreDC(port->dc, -1);
    --clipDepth_;
}

Fixed GlyphRunLineOutput::drawGlyphEntries(TextBoxItem* box, int32_t first, int32_t count, Fixed x, Fixed y,
                                           const CharacterAttributes& attributes, uint16_t decorations) {
    TextDrawingState& state = textDrawingState();
    // The flags stay in the shared state after the call, until the next call overwrites them;
    // PostScript output also gets them through extra.
    state.decorationFlags = decorations;
    GlyphOutputExtra extra;
    extra.decorationFlags = decorations;
    extra.decorationsWanted = decorations != 0;
    const bool postScript = state.currentOutputKind == kOutputPostScript;
    return drawComposedGlyphRun(context_, box, first, count, x, y, context_.view().colours, attributes, 0,
                                postScript ? &extra : nullptr)
        .x;
}

Fixed GlyphRunLineOutput::drawCharacters(TextBoxItem* box, const uint16_t* characters, int32_t count, Fixed x,
                                         Fixed y, const CharacterAttributes& attributes, int32_t position,
                                         Fixed tracking) {
    TextDrawingState& state = textDrawingState();
    const Fixed saved = state.drawTracking;
    // The former tracking returns after the call, so that later runs are not spaced by this one's.
    // DrawPosition takes the vertical place first, hence {y, x}.
    state.drawTracking = tracking;
    const DrawPosition end =
        drawCharacterRun(context_, box, characters, DrawPosition{y, x}, count, attributes, position, true, false, 0, 0);
    state.drawTracking = saved;
    return end.x;
}

Fixed GlyphRunLineOutput::characterWidth(uint16_t character, const CharacterAttributes& attributes) {
    AttributesFont font(attributes);
    return font.entry() ? font.entry()->characterWidth(character) : 0;
}

void GlyphRunLineOutput::drawInvisibles(TextBoxItem* box, int32_t first, int32_t count, Fixed x, Fixed y,
                                        const CharacterAttributes& attributes) {
    drawInvisiblesOfRange(context_, box, first, count, x, y, attributes, 0);
}

void GlyphRunLineOutput::drawInvisibleEntry(TextBoxItem* box, int32_t entry, Fixed x, Fixed y,
                                            const CharacterAttributes& attributes) {
    const double at[2] = {points(x), points(y)};
    drawInvisibleCharacters(context_, box, &entry, at, 1, !(attributes.typeStyle & kDrawStyleOwnInvisibles), 0);
}

bool GlyphRunLineOutput::isGreeked(const CharacterAttributes& attributes) {
    AttributesFont font(attributes);
    // Without a font entry the answer is false.
    return font.entry() && isTextGreeked(*font.entry(), context_.view().greekBelow, context_.view());
}

void GlyphRunLineOutput::drawGreekBar(Fixed fromX, Fixed toX, Fixed y, const CharacterAttributes& attributes) {
    AttributesFont font(attributes);
    // Without an entry the bar takes three quarters of the size above the baseline and a quarter
    // below: 12-point text gives 9 and 3. Vertical places grow downwards, so the ascent is
    // subtracted.
    const Fixed ascent = font.entry() ? font.entry()->ascent() : attributes.fontSize * 3 / 4;
    const Fixed descent = font.entry() ? font.entry()->descent() : attributes.fontSize / 4;
    context_.fillBar(points(fromX), points(y - ascent), points(toX), points(y + descent), greekColour_, greekShade_);
}

void GlyphRunLineOutput::drawDecorations(Fixed fromX, Fixed toX, Fixed y, uint16_t decorations,
                                         const CharacterAttributes& attributes) {
    AttributesFont font(attributes);
    if (decorations & kDecorationUnderline)
        context_.drawUnderlineBar(points(fromX), points(toX), points(y), attributes.typeStyle, font.entry(),
                               attributes.colourId, attributes.blockValue64);
    if (decorations & kDecorationSecond)
        context_.drawStrikeLines(points(fromX), points(toX), points(y), font.entry(), attributes.colourId,
                                     attributes.blockValue64);
}

void GlyphRunLineOutput::drawOverflowMark(const FixedRect& r) {
    // A framed square with its two diagonals, one hairline of the view each.
    const double left = points(r.left), top = points(r.top), right = points(r.right), bottom = points(r.bottom);
    // A scroll's band seldom reaches a box's corner.
    if (!context_.mayShow(std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)))
        return;
    const double rect[4] = {left, top, right, bottom};
    context_.strokeOverflowMark(rect);
}

void GlyphRunLineOutput::drawRule(TextBoxItem* box, Fixed fromX, Fixed toX, Fixed y, Fixed width, int16_t colour,
                                  Fixed shade, int16_t lineStyle) {
    if (fromX >= toX || width <= 0) return;
    // A temporary line item from the rule's left to its right (a style from 16000 on is the
    // document's stripe of id style - 16000), drawn as a line of the context's device, or by
    // the item drawing in the port.
    PlainItem rule;
    rule.documentId = box ? box->documentId : -1;
    rule.shapeCode = 1;
    // The order is top, left, bottom, right; equal top and bottom make the line horizontal at y.
    rule.outline[0] = y, rule.outline[1] = fromX, rule.outline[2] = y, rule.outline[3] = toX;
    FrameFields f = frameFieldsOf(rule);
    f.frameWidth = width;
    f.lineStyleId = lineStyle >= kStripeCommandBase ? int16_t(lineStyle - kStripeCommandBase) : lineStyle;
    f.lineStyleKind = lineStyle >= kStripeCommandBase ? kLineStyleStripe : kLineStyleDash;
    f.frameColour = colour;
    f.frameShade = shade;
    f.frameValue = kFixedOne;
    putFrameFields(rule.geometry, f);
    // This comes before the lift below, so a context that draws the rule itself gets the outline
    // at the unshifted y.
    if (context_.drawRuleLine(rule)) return;
    // The port's item drawing strokes the centre line with the port's pen, whose top-left
    // follows the line: the pen is the rule's width and the line lies half of it higher.
    const Fixed scale = context_.view().scale;
    // The width in pixels is rounded to the nearest whole one, but never below 1: 1.5 points at
    // scale 2 give a pen of 3, and 0.25 points at scale 1 would round to 0 and give 1.
    const int16_t pen = int16_t(std::max<int32_t>(1, (FixedMultiply(width, scale) + 0x8000) >> 16));
    // Shifting by 15 instead of 16 gives half the pen as a Fixed, and the division by the scale
    // brings it back to points: a pen of 3 at scale 2 lifts the line by 1.5 pixels, or 0.75
    // points.
    const Fixed lifted = y - FixedDivide(Fixed(pen) << 15, scale);
    rule.outline[0] = rule.outline[2] = lifted;
    DrawingPort* port = context_.port();
    DrawingPort* previous = nullptr;
    // The pen and the fore colour belong to the current port, so they are read after the switch
    // and restored before the previous port returns. Another order would put this port's pen and
    // colour into the other one.
    PortGetCurrent(&previous);
    if (port) PortSetCurrent(port);
    PenState saved;
    PenStateSave(&saved);
    const ColorRef fore = PortGetForeColor();
    PortSetForeColor(portColourForDrawing(context_.view().colours, colour, shade));
    PenSetSize(pen, pen);
    drawDashedLine(&rule, &scale, true);
    PortSetForeColor(fore);
    PenStateRestore(&saved);
    PortSetCurrent(previous);
}

bool GlyphRunLineOutput::typingPending() const { return typedCharacterWaits(); }
