// The drawing of composed text run by run: a run of characters turned into glyphs while it
// is drawn (hyphens at line ends, tab leaders), a run of glyph entries of a text box's
// LineItemList, the marks of invisible characters and the overflow cross, and the two
// questions the line drawing asks (is the text greeked, does it print on the plate in
// progress). Everything draws through a GlyphDrawingContext; the program-wide pen, tracking
// and mode of the line in progress are the TextDrawingState. Window thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "resources/resource_records.h"
#include "toolbox/types.h"

namespace registry {
class FontObject;
}
class ColourTable;
class FontCacheEntry;
class ItemObject;
class LineListView;
struct DrawingPort;

using CharacterAttributes = StyleCharacterAttributes;

// What the drawing in progress goes to (`currentOutputKind`): 0 the screen, 3 the
// PostScript writer; -1, -2 and other positive values are other devices.
enum : int16_t { kOutputScreen = 0, kOutputPostScript = 3 };

// Style bits of a character block's style word that the glyph drawing reads beyond the
// font record's (fonts/font_style_record.h): the invisible marks in the program's own
// font (clear: the private mark), the second decoration, small caps of the block (set in
// the reduced font), word underline.
enum : uint16_t {
    kDrawStyleOwnInvisibles = 0x0080,
    kDrawStyleDecoration = 0x0200,
    kDrawStyleSmallCaps = 0x0800,
    kDrawStyleWordUnderline = 0x1000,
};

// The decoration flags word of a stretch (the line drawing sets it for the glyph drawing):
// underline, the second decoration, and the decoration ends with this stretch.
enum : uint16_t { kDecorationUnderline = 0x4, kDecorationSecond = 0x200, kDecorationEnds = 0x8000 };

// A pen position or run end in 16.16 points of the item: the baseline y first, then x.
struct DrawPosition {
    Fixed y = 0;
    Fixed x = 0;
    bool operator==(const DrawPosition&) const = default;
};

// The program-wide state of the line being drawn: the output kind, the pen (`drawPen`),
// the tracking added to every advance (`drawTracking`), the mode (`glyphAtATime`: 0 or
// more draws glyph by glyph, testing each against the update area; negative a run in one
// call), the stretch's decoration flags, the column's left edge and the line's width that
// invisible marks stay inside (16.16 points of the item; the line drawing sets them), and
// the remembered plate test of the last block.
struct TextDrawingState {
    int16_t currentOutputKind = kOutputScreen;
    DrawPosition drawPen;
    Fixed drawTracking = 0;
    int16_t glyphAtATime = -1;
    uint16_t decorationFlags = 0;
    Fixed columnLeft = 0;
    Fixed lineWidth = 0x7FFFFFFF;
    bool platePrints = false;
};
TextDrawingState& textDrawingState();
// Back to a new state (the start of a redraw, and between tests).
void resetTextDrawingState();

// What the glyph drawing asks of the view and its document.
struct TextDrawingView {
    Fixed scale = kFixedOne;              // the view scale
    Fixed documentScale = kFixedOne;      // documentScaleFactor of the document
    bool greeking = false;                // the document's greeking flag
    Fixed greekBelow = 7 * kFixedOne;     // the document's greek-below size, 16.16 points
    ColourTable* colours = nullptr;       // the document's colour table (null: the current one)
    int16_t compositionVersion = 13;      // the document's, for case mapping
    int16_t greekColourId = -2;           // the bar of greeked text: no colour, grey by its shade
    Fixed greekShade = kFixedOne / 2;
};

// The block that goes with glyphs drawn on PostScript output: the decoration flags word,
// the vertical place of the second decoration, and whether decorations are wanted.
struct GlyphOutputExtra {
    uint16_t decorationFlags = 0;
    Fixed decorationOffset = 0;
    bool decorationsWanted = false;
};

// One call of glyphs to the output: the glyph ids, count + 1 positions (x, y pairs of
// double-precision points of the item, the last the run's end), the run's attributes, its
// colour, the font entry, the extra block (PostScript only) and the run's characters when
// the font is one the FontService does not know (empty otherwise).
struct GlyphOutputRun {
    const uint16_t* glyphs = nullptr;
    const double* positions = nullptr;
    int32_t count = 0;
    const CharacterAttributes* attributes = nullptr;
    int16_t colourId = 0;
    Fixed shade = kFixedOne;
    ColourTable* colours = nullptr;  // the colour table of the run (null: the view's)
    FontCacheEntry* font = nullptr;
    // The font object to draw with when not the entry's own (outlined text on the screen).
    const registry::FontObject* fontObject = nullptr;
    // Outlined text on the screen: the glyph outlines are stroked, not filled.
    bool outlined = false;
    const GlyphOutputExtra* extra = nullptr;
    std::u16string text;
};

// Where a stretch's underline and its second decoration (the strike) lie: the bar's top
// below the baseline's y (item points, y down) and its thickness, as every context draws them.
struct DecorationBar {
    double top = 0, thickness = 0;
};
// The underline: the rules' offset below the baseline and thickness at the font's size
// (underlineMeasures), each at least one device pixel when pixelsPerPoint is above 0 (the
// screen; 0 on PostScript, which has no pixels to round to), and a bar more than a pixel
// thick centred on the offset.
DecorationBar underlineBar(double baseline, FontCacheEntry* font, double pixelsPerPoint);
// The strike measure of a font: its size less a quarter, divided by 3.
Fixed strikeUnit(const FontCacheEntry* font);
// The strike-through lines of the font over a baseline (strikeLineBands at three strike
// units): the number of bars (1 or 2).
int32_t strikeBars(double baseline, FontCacheEntry* font, DecorationBar bars[2]);

// The offset of text shadows across and down, in twentieths of a point (20: one point),
// and the shade of black they are drawn in.
extern Fixed textShadowOffset[2];
constexpr Fixed kTextShadowShade = kFixedOne / 2;

// The output object of a view: glyphs at positions, the greek bar, the view's hairline,
// the update-area test of glyph-at-a-time drawing and the decorations. Coordinates are
// double-precision points of the item.
class GlyphDrawingContext {
public:
    virtual ~GlyphDrawingContext() = default;
    virtual DrawingPort* port() const = 0;
    virtual const TextDrawingView& view() const = 0;
    virtual void drawGlyphs(const GlyphOutputRun& run) = 0;
    // A bar of a colour (the greeked text), inside the view's drawing-state guard.
    virtual void fillBar(double left, double top, double right, double bottom, int16_t colourId, Fixed shade) = 0;
    // A line with the view's pen: a 1-point hairline at the view scale.
    virtual void strokeHairline(double x0, double y0, double x1, double y1) = 0;
    // Whether a glyph of an advance centred at x on the baseline lies in the area being
    // updated (everything does unless the context knows better).
    virtual bool glyphInUpdateArea(double centreX, double baseline, double advance) const { return true; }
    // Whether anything drawn within a rectangle of item points (and a device pixel or two
    // around it) can show: false only when the context's clip lies wholly elsewhere.
    virtual bool mayShow(double left, double top, double right, double bottom) const { return true; }
    // The overflow mark over rect (left, top, right, bottom): a framed square with its two
    // diagonals, one hairline each; by default six strokes.
    virtual void strokeOverflowMark(const double* rect);
    // Shadowed text: the glyphs with their shadow. By default the shadow is the glyphs
    // drawn again under the run, moved by textShadowOffset: in grey, or for outlined text
    // filled in the run's own colour.
    virtual void drawGlyphsWithShadow(const GlyphOutputRun& run);
    // The underline and the strike-through lines of a stretch from x to x on a baseline.
    virtual void drawUnderlineBar(double fromX, double toX, double baseline, uint16_t styleWord, FontCacheEntry* font,
                                  int16_t colourId, Fixed shade);
    virtual void drawStrikeLines(double fromX, double toX, double baseline, FontCacheEntry* font, int16_t colourId,
                                 Fixed shade);
    // A paragraph rule as a line item of the page (its centre line from the rule's left to
    // its right): false when the context has no device to draw it on, and the rule is drawn
    // in the port.
    virtual bool drawRuleLine(ItemObject&) { return false; }
    // The PostScript output's text state, around each glyph drawn one at a time on it.
    virtual void beginPostScriptText() {}
    virtual void endPostScriptText() {}
};

// The context of a view that draws into a drawing port: item points map to port pixels by
// origin + point x scale (the port's local coordinates).
class PortGlyphDrawingContext : public GlyphDrawingContext {
public:
    PortGlyphDrawingContext(DrawingPort* port, const TextDrawingView& view, double originX = 0, double originY = 0);
    DrawingPort* port() const override { return port_; }
    const TextDrawingView& view() const override { return view_; }
    void drawGlyphs(const GlyphOutputRun& run) override;
    void fillBar(double left, double top, double right, double bottom, int16_t colourId, Fixed shade) override;
    void strokeHairline(double x0, double y0, double x1, double y1) override;

    double pixelX(double x) const;
    double pixelY(double y) const;
    double pixelsPerPoint() const;

private:
    DrawingPort* port_;
    TextDrawingView view_;
    double originX_, originY_;
};

// 16.16 to points and back (to the nearest whole 16.16 value, halves away from zero).
double pointsOfFixed(Fixed value);
Fixed fixedOfPoints(double points);

// A run of characters turned into glyphs while it is drawn, from origin (baseline y, pen
// x), in the attributes' font (the document's default font when it cannot be had), with
// case mapping, the OpenType features of the attributes when allowed, and decorations
// when wanted. Answers the end (the last glyph's y, the pen x).
DrawPosition drawCharacterRun(GlyphDrawingContext& context, ItemObject* item, const uint16_t* characters,
                              DrawPosition origin, int32_t count, const CharacterAttributes& attributes,
                              int32_t textPosition, bool openTypeAllowed, bool decorationsWanted,
                              int32_t fontAdjustment, Fixed verticalOffset);

// count glyph entries of the item's LineItemList from first, at (x, y) 16.16 points of the
// item, in the attributes' font. Answers the run's end.
DrawPosition drawComposedGlyphRun(GlyphDrawingContext& context, ItemObject* item, int32_t first, int32_t count,
                                  Fixed x, Fixed y, ColourTable* colours, const CharacterAttributes& attributes,
                                  int32_t fontAdjustment, const GlyphOutputExtra* extra);

// The glyph ids of the entries first..first+count-1 and their positions in points relative
// to (x, y): count + 1 pairs, the last the end. Answers the 16.16 start and end of the run
// (in `start` and the result).
DrawPosition glyphRunPositions(const LineListView& view, int32_t first, int32_t count, std::vector<uint16_t>* glyphs,
                               std::vector<double>* positions, float x, float y, DrawPosition* start = nullptr);

// Whether text of the font is drawn as bars in the view.
bool isTextGreeked(const FontCacheEntry& font, Fixed greekBelow, const TextDrawingView& view);

// Whether text of the attributes prints on the separation plate in progress.
bool textPrintsOnPlate(ItemObject* item, const CharacterAttributes& attributes);

// The font's 'nbrk' variant of a glyph, when it has one.
void applyNonBreakingFeature(FontCacheEntry* font, uint16_t* glyph);

// The mark shown for an invisible character (the character itself when it has none).
uint16_t invisibleMarkOf(uint16_t character);
// The font that invisible marks are set in: the program's own font, else the default font.
int16_t invisiblesFontNumber();

// The marks of the entries (indices of the item's LineItemList) at their positions (x, y
// pairs of points); with the private mark, a space shows as U+F8FF.
void drawInvisibleCharacters(GlyphDrawingContext& context, ItemObject* item, const int32_t* entries,
                             const double* positions, int32_t count, bool privateMark, int32_t fontAdjustment);
// The marks of the invisible entries of a range drawn at (x, y) 16.16 points.
void drawInvisiblesOfRange(GlyphDrawingContext& context, ItemObject* item, int32_t first, int32_t count, Fixed x,
                           Fixed y, const CharacterAttributes& attributes, int32_t fontAdjustment);

// The two diagonals of a rectangle (points: left, top, right, bottom) with the view's pen.
void drawOverflowCross(const double* rect, GlyphDrawingContext& context);
