// The PostScript render device: items drawn through the same drawers as the screen, on a
// canvas whose calls become the drawing procedures of the output port (frames, fills,
// lines, ovals and paths by verb, with the port's colours). Picture boxes write their
// pictures as images in their own geometry (output/ps_pictures.h); recordings are not
// written by this canvas. Window thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "items/render_devices.h"
#include "output/ps_draw_procs.h"
#include "output/ps_text_state.h"
#include "text/drawing/text_box_lines.h"
#include "toolbox/types.h"

struct ImageRecord;
class ItemObject;
class PictureBoxItem;
class LayoutView;
class SpreadRecord;
class PostScriptDevicePage;
class ProgressTracker;
struct SheetDrawnItem;

// The canvas: canvas units are mapped by its matrix into page units, which the PostScript
// page section takes as they stand.
class PostScriptCanvas : public RenderCanvas {
public:
    void save() override;
    void restore() override;
    int32_t saveDepth() const override { return int32_t(saved_.size()); }
    void translate(double dx, double dy) override;
    void scale(double sx, double sy) override;
    void setMatrix(const CanvasMatrix& m) override { matrix_ = m; }
    CanvasMatrix matrix() const override { return matrix_; }
    void clipRect(const CanvasRect& r) override;
    void clipPath(PathObject& path) override;
    void fillRect(const CanvasRect& r, const CanvasColour& c) override;
    void strokeRect(const CanvasRect& r, const CanvasColour& c, double width) override;
    void fillOval(const CanvasRect& r, const CanvasColour& c) override;
    void fillPath(PathObject& path, const CanvasColour& c) override;
    void strokePath(PathObject& path, const CanvasColour& c, double width, const std::vector<double>& dashes) override;
    void drawLine(double x0, double y0, double x1, double y1, const CanvasColour& c, double width) override;
    void drawHairline(double x0, double y0, double x1, double y1, const CanvasColour& c) override;
    void drawRecording(const RecordingSurface&, const CanvasRect&, const CanvasRect&) override {}
    void drawRaster(const Raster& raster, const CanvasRect& into) override;
    // Part of a raster, its columns and rows from the first ones given, as an image whose
    // unit square covers `into`.
    void drawImageWindow(const Raster& raster, const CanvasRect& into, int32_t firstColumn, int32_t firstRow,
                         int32_t columns, int32_t rows);
    // An image of columns x rows samples whose unit square covers `into`, its rows from the
    // top given by the source: grey bytes for a grey picture (kind 2), else red, green and
    // blue bytes, columns samples a row. A source that answers false ends the rows (the
    // rest are written white, so that the data keep their length). On a separated plate
    // each pixel prints the plate's ink of it, unless plateSamples says the source gives
    // the plate's grey already. A picture's image record, when given, names the model its
    // samples go out in; without one the job's own model serves. With the picture's box,
    // its samples may go out colour managed (psChooseColourManagedImage), previewOnly when
    // its preview stands in for its file.
    using ImageRowSource = std::function<bool(int32_t row, uint8_t* samples)>;
    void drawImageRows(const CanvasRect& into, int32_t columns, int32_t rows, int16_t pictureKind,
                       const ImageRowSource& source, bool plateSamples = false, const ImageRecord* record = nullptr,
                       PictureBoxItem* box = nullptr, bool previewOnly = false);
    // An image of one index a sample (the source's columns bytes a row) into a lookup of
    // up to 256 red, green and blue colours, written as an indexed colour space of those
    // colours in the job's output model, so that each sample goes as one byte. Rows the
    // source ends early are the last colour's.
    void drawLookupImage(const CanvasRect& into, int32_t columns, int32_t rows,
                         const std::vector<std::vector<uint8_t>>& rgbLookup, const ImageRowSource& source);
    // A one-bit image in two colours: its unit square over `into` in the background
    // (none when background.alpha is 0), then the picture colour where the source's bits
    // are set (a row of (columns + 7) / 8 bytes, the first pixel in the high bit). The two
    // document colours (id and shade, -1 none) give a plate its inks.
    void drawTwoColourImage(const CanvasRect& into, int32_t columns, int32_t rows, const CanvasColour& colour,
                            const CanvasColour& background, const ImageRowSource& source,
                            std::pair<int16_t, Fixed> colourId = {-1, 0}, std::pair<int16_t, Fixed> backgroundId = {-1, 0});
    // The item's outline moved in by inset (canvas units) through psItemOutline: a frame of
    // the width stroked inside it in the colour, with the graphics state's join, cap and
    // dashes; filled in the colour; or clipped to.
    void strokeItemOutline(ItemObject* item, const CanvasColour& c, Fixed inset, Fixed width);
    void fillItemOutline(ItemObject* item, const CanvasColour& c, Fixed inset);
    void clipItemOutline(ItemObject* item, Fixed inset);
    // A shape whose points are on the page already, stroked at a width on the page (its
    // contours closed or left open) or filled by the winding rule.
    void strokePageShape(ShapeHandle shape, const CanvasColour& c, Fixed width, bool closed);
    void fillPageShape(ShapeHandle shape, const CanvasColour& c);
    // Writes the matrix that puts an image's unit square onto the rectangle, inside a saved
    // state that the image's end restores; false (nothing written) for an empty rectangle
    // or image, or once the writer has stopped.
    bool beginImage(const CanvasRect& into, int32_t columns, int32_t rows);
    // Ends an image that beginImage began: its saved state given back.
    void endImage();
    // A length of the canvas on the page, and a point of the canvas there.
    Fixed pageLength(double length) const { return mapWidth(length); }
    FixedPoint pagePoint(double x, double y) const { return map(x, y); }

private:
    // What a saved state gives back: the matrix, and what the page's last fill and pen were
    // (a grestore takes the PostScript colour and line width back with it).
    struct Saved {
        CanvasMatrix matrix;
        int16_t lastFillKind;
        PortColour lastForeground, lastBackground;
        bool lastSettingSolid;
        Fixed lastPenSize[2];
        // The colour writer's state: a restore gives back the colour current at the save.
        int16_t colourId, spotState, textColourMark;
        Fixed shade;
        // The line width written last, which a grestore takes back too.
        Fixed lineWidth;
    };
    FixedPoint map(double x, double y) const;
    bool axisAligned() const { return matrix_.b == 0 && matrix_.c == 0; }
    FixedRect mapRect(const CanvasRect& r) const;
    Fixed mapWidth(double width) const;
    std::vector<FixedPoint> corners(const CanvasRect& r) const;
    void polygons(PathObject& path, int16_t verb, bool winding);
    void curvedFill(PathObject& path);
    // The path as a shape with its points on the page (null when it cannot be had).
    ShapeHandle pageShape(PathObject& path) const;
    void clipFigures(const std::vector<std::vector<FixedPoint>>& figures, bool nonZero);
    CanvasMatrix matrix_;
    std::vector<Saved> saved_;
};

class PostScriptRenderDevice : public Kind0RenderDevice {
public:
    // Throws 74 when the canvas or a drawer cannot be had.
    explicit PostScriptRenderDevice(void* viewRef);
    DrawingSurface* deviceSurface() const override { return nullptr; }
    // Box frames and lines are written as strokes (psItemFrame, psItemLine); others as the
    // screen draws them.
    void deviceFrame(ItemObject* item) override;
    void deviceLine(ItemObject* item) override;
    // Blended backgrounds are written as blends (psBlend); others as the screen draws them.
    void deviceBackground(ItemObject* item) override;
    // Text boxes write their glyphs as text in the page's fonts (PostScriptGlyphDrawingContext).
    void deviceContents(ItemObject* item) override;
    // A picture box's picture, which output draws in place of its contents.
    void deviceOverrideContents(ItemObject* item) override;
    // A group's begin and end marks, written by the device page the device draws for.
    bool deviceGroupBegins(ItemObject* group) override;
    bool deviceGroupEnds(ObjectRef group) override;
    void setDevicePage(PostScriptDevicePage* page) { devicePage_ = page; }

protected:
    // Output draws no empty-box marks.
    void drawEmptyBoxCross(ItemObject*) override {}

private:
    PostScriptDevicePage* devicePage_ = nullptr;
};

// Text on a PostScript page: each run of glyphs in a downloaded face is shown as text (the
// font selected, the move to its first glyph, the glyph ids, each glyph's offset); faces
// not downloaded and outlined text are drawn as outlines. While the page's fonts are
// collected, runs only note their glyphs.
class PostScriptGlyphDrawingContext : public CanvasGlyphDrawingContext {
public:
    PostScriptGlyphDrawingContext(RenderCanvas* canvas, const TextDrawingView& view, RenderDevice* device)
        : CanvasGlyphDrawingContext(canvas, view, device), canvas_(canvas) {}
    ~PostScriptGlyphDrawingContext() override;
    void drawGlyphs(const GlyphOutputRun& run) override;
    // Underlines and strikes go as the text's own lines, in its colour.
    void drawUnderlineBar(double fromX, double toX, double baseline, uint16_t styleWord, FontCacheEntry* font,
                       int16_t colourId, Fixed shade) override;
    void drawStrikeLines(double fromX, double toX, double baseline, FontCacheEntry* font, int16_t colourId,
                             Fixed shade) override;
    // Bars (a highlight or a shadow) on a plate in their document colour.
    void fillBar(double left, double top, double right, double bottom, int16_t colourId, Fixed shade) override;

private:
    // Whether a line of the text is written now (not while the page's glyphs are noted).
    bool writesTextLines(double fromX, double toX) const;
    // The canvas colour of a text colour, converted once for the runs that follow in it: the
    // table and the output's colour space stay the same while one box's text is drawn.
    CanvasColour textColourOf(ColourTable* table, int16_t colourId, Fixed shade);
    RenderCanvas* canvas_;
    PsTextState state_;
    struct ConvertedColour {
        ColourTable* table = nullptr;
        int16_t colourId = 0;
        Fixed shade = 0;
        CanvasColour colour{};
    };
    std::optional<ConvertedColour> lastColour_;
};

// The port colour of a canvas colour (grey output takes its luminance).
PortColour psPortColourOf(const CanvasColour& c);

// What a PostScript sheet's device pages make their render devices through: a render
// device over the output port for a view of the items' document (throws 74 as the device
// does). A sheet holds one from its making to its end.
class PostScriptRenderCallback {
public:
    std::unique_ptr<PostScriptRenderDevice> makeRenderDevice(LayoutView** view) const;
    // The device page whose group the devices made now draw (null: none marks groups).
    void setDevicePage(PostScriptDevicePage* page) { devicePage_ = page; }
    PostScriptDevicePage* devicePage() const { return devicePage_; }

private:
    PostScriptDevicePage* devicePage_ = nullptr;
};
// The callback of a new sheet (null when it cannot be made).
std::shared_ptr<PostScriptRenderCallback> newPostScriptRenderCallback();

// Draws the spread's items into the current PostScript stream, the point (originH, originV)
// of the spread at the origin of the current units, clipped to the sheet's pages in those
// units (none: the caller's frame clips).
// The render devices are made through the callback (none: a callback of the call's own).
// With a list, only its items are drawn, in its order, an item with sub-items as a group:
// its sub-items, then the item, between the callback's device page's group marks; a
// counter, when given, is set to i after the list's i-th entry.
void writeSpreadItems(SpreadRecord* spread, Fixed originH, Fixed originV, const FixedRect* sheetClip,
                      const PostScriptRenderCallback* callback = nullptr,
                      const std::vector<SheetDrawnItem>* items = nullptr, ProgressTracker* itemCounter = nullptr);
