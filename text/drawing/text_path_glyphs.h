// Text along a path: a text box whose shape is a line or a curve shows its one composed
// line glyph by glyph along the path. A path cursor walks the path by arc length; each
// glyph is placed by the matrix at its centre's distance (turned with the path, upright
// or slanted by the path's settings); the glyphs drawn are kept with the box as records,
// which give back the shape of a range of its text for highlighting and hit-testing.
// Window thread only (the drawing's cursor and pen are program-wide).
#pragma once

#include <cstdint>

#include "geometry/fixed_matrix.h"
#include "geometry/shape_handle.h"
#include "text/drawing/glyph_runs.h"
#include "toolbox/regions.h"
#include "toolbox/types.h"

class ItemObject;
class RenderCanvas;
class TextBoxItem;

// How the glyphs stand on the path: the straight line's ends swapped (flip), glyphs
// turned with the path (orientation) and their verticals slanted across it (skew mode),
// the text's height that lies on the path (text alignment 0 to 3: the baseline, half of
// the line's height, its ascent, its whole height) and, on a straight line, the side of
// the line's stroke it stands on (line alignment 0 above, 1 centred, 2 below).
struct TextPathSettings {
    bool pathFlipFlag = false;
    bool pathOrientation = true;
    bool pathSkewMode = true;
    uint8_t pathTextAlignment = 0;
    uint8_t pathLineAlignment = 1;
};
// The settings of an item's text path. The item record keeps no text-path settings, so
// every path has the defaults above: glyphs turned with the path, baseline on it.
TextPathSettings textPathSettingsOf(const ItemObject* item);

// A place on the item's path: the contour (-1 on a straight line), its segment, the
// parameter on that segment and the path's length before the segment (on a straight line
// the distance itself).
struct PathCursor {
    const ItemObject* item = nullptr;
    ShapeHandle path;  // the item's own shape; not owned
    int16_t contour = -1;
    uint16_t segment = 0;
    Fixed t = 0;
    int32_t startDistance = 0;
};
// Shape codes 1 to 4: the items whose text runs along their path; 3 and 4 are curves.
bool isCurvedTextPath(const ItemObject* item);
// The cursor at the start of the item's path; false for an item on no path.
bool resetPathCursor(PathCursor* cursor, const ItemObject* item);
// Moves the cursor forward to arc length d from the path's start (a curve's cursor only
// moves forward: reset it first to go back). Past the end it stays on the last segment
// at t = 1.0; on a straight line it holds d itself.
void seekPathCursor(PathCursor* cursor, Fixed d);

// Options of glyphMatrixOnPath: turn with the path, translate to the path's point.
enum : uint16_t { kPathRotate = 0x2, kPathTranslate = 0x8, kPathAllOptions = 0xFFFF };
// The placement of a glyph whose centre lies at distance d along the path, seeking the
// cursor there: the glyph's own coordinates (h along the path from its start, v down from
// the baseline) mapped onto the page, followed by *m (the page into the caller's own
// space; the identity for page coordinates). The settings are the item's unless given.
FixedMatrix* glyphMatrixOnPath(PathCursor* cursor, Fixed d, FixedMatrix* m, uint16_t flags, uint16_t options,
                               const TextPathSettings* settings = nullptr);
// A cursor made for the item, sought to d, with the matrix as above; false (m
// untouched) for an item on no path.
bool placeGlyphOnPath(ItemObject* item, Fixed d, FixedMatrix* m, uint16_t flags, uint16_t options);
bool placeGlyphOnPathDefault(ItemObject* item, Fixed d, FixedMatrix* m);
// Add-on entry (error pair: 4 a null item, 6 a null matrix).
int32_t apiPlaceGlyphOnPath(ItemObject* item, Fixed d, FixedMatrix* m);

// The drawing of one text-path item at a time: its cursor, the pen distance where the
// next glyph starts and the last glyph's matrix.
struct PathDrawingState {
    PathCursor cursor;
    Fixed penDistance = 0;
    FixedMatrix glyphMatrix = kIdentityMatrix;
};
PathDrawingState& pathDrawingState();
// The start of a drawing of the box: its records are read from the first again (and
// dropped when the lines or the path changed since they were made), the pen at 0.
void beginPathDrawing(TextBoxItem* box);

// Records glyph entry g (-1: a glyph of no entry) of advance a whose centre lies at
// distance d, unless the drawing already passed its record: true when a record was
// appended. The glyph's matrix is left in the drawing state either way. The record's
// height and depth are the first line's (its descent, or with c set its bottom).
bool recordPathGlyph(TextBoxItem* box, Fixed a, int32_t g, Fixed d, bool c);
// Records the glyph of one-glyph run `run` starting at the pen and draws it at its
// matrix on the canvas (composed onto the canvas's own transform, which the PostScript
// context writes out too); the pen then moves by the advance.
void drawPathGlyph(GlyphDrawingContext& context, RenderCanvas* canvas, TextBoxItem* box, int32_t g, Fixed advance,
                   const GlyphOutputRun& run);

// The shape covering the glyphs of story positions [start, end) of a text-path box (from
// its records; without records the band of the range's rectangle along the path), or null
// for an empty range or a box on no path. The caller disposes it.
ShapeHandle pathTextShape(TextBoxItem* box, int32_t start, int32_t end);
// The band between distances from and to along the path, from top to bottom across it
// (v down from the baseline), as a polygon shape; null when the band is empty.
ShapeHandle pathBandShape(const TextBoxItem* box, Fixed from, Fixed to, Fixed top, Fixed bottom);
// The distance along the box's path (over all its contours) of the baseline's point
// nearest q, as the drawing lays the baseline; 0 for a box on no path.
Fixed pathDistanceOfPoint(const TextBoxItem* box, FixedPoint q);
// Add-on entry (no error pair): the region of pathTextShape in whole page units, or null.
HRGN apiTextRangeRegion(ItemObject* item, int32_t start, int32_t end);

// The glyph output of a text-path box: each glyph of a run is recorded and drawn through
// the inner context at its place along the path.
class PathGlyphDrawingContext : public GlyphDrawingContext {
public:
    PathGlyphDrawingContext(GlyphDrawingContext& inner, RenderCanvas* canvas, TextBoxItem* box);
    DrawingPort* port() const override { return inner_.port(); }
    const TextDrawingView& view() const override { return inner_.view(); }
    void drawGlyphs(const GlyphOutputRun& run) override;
    void drawGlyphsWithShadow(const GlyphOutputRun& run) override;
    void fillBar(double left, double top, double right, double bottom, int16_t colourId, Fixed shade) override;
    void strokeHairline(double x0, double y0, double x1, double y1) override;
    bool drawRuleLine(ItemObject& rule) override { return inner_.drawRuleLine(rule); }
    void beginPostScriptText() override { inner_.beginPostScriptText(); }
    void endPostScriptText() override { inner_.endPostScriptText(); }

private:
    // The entry of the first line whose advance holds layout x, or -1.
    int32_t entryAt(double x) const;
    GlyphDrawingContext& inner_;
    RenderCanvas* canvas_;
    TextBoxItem* box_;
    double left_ = 0, baseline_ = 0;  // the layout's origin of path distances, in points
    int32_t shadowCalls_ = 0;         // 2 while a shadow is drawn under the glyphs
};
