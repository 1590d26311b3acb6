// A text box's composed lines drawn through a render device: the glyph output of the line
// drawing (text/drawing/text_lines.h) onto the device's canvas, clipped to the box's text
// area. The kind-0, image and recording devices draw a text box's contents with it. Window thread
// only.
#pragma once

#include <functional>
#include <vector>

#include "text/drawing/glyph_runs.h"
#include "toolbox/render_canvas.h"

class ItemObject;
class RenderCanvas;
class TextLineOutput;
class RenderDevice;
class TextBoxItem;

// A run's colour (a colour id of the table at a shade) as the canvas takes it.
CanvasColour canvasColourOf(ColourTable* table, int16_t colourId, Fixed shade);

// The glyph output of a canvas in page points: glyph outlines filled (stroked one device
// pixel wide for outlined text), bars and hairlines.
class CanvasGlyphDrawingContext : public GlyphDrawingContext {
public:
    // Paragraph rules are drawn as lines of the device when one is given.
    CanvasGlyphDrawingContext(RenderCanvas* canvas, const TextDrawingView& view, RenderDevice* device = nullptr)
        : canvas_(canvas), view_(view), device_(device) {}
    DrawingPort* port() const override { return nullptr; }
    const TextDrawingView& view() const override { return view_; }
    void drawGlyphs(const GlyphOutputRun& run) override;
    void fillBar(double left, double top, double right, double bottom, int16_t colourId, Fixed shade) override;
    void strokeHairline(double x0, double y0, double x1, double y1) override;
    bool drawRuleLine(ItemObject& rule) override;
    bool mayShow(double left, double top, double right, double bottom) const override;
    void strokeOverflowMark(const double* rect) override;

private:
    RenderCanvas* canvas_;
    TextDrawingView view_;
    RenderDevice* device_;
    // The glyphs of a run that meet the clip, kept between runs to spare allocations.
    std::vector<uint16_t> keptGlyphs_;
    std::vector<double> keptPositions_;
};

// The view of text drawn through a device (its scale).
TextDrawingView textDrawingViewOf(RenderDevice& device);

// The composed lines of a box drawn through an output in drawing order (the line-drawing
// origin and columns of the box set first): a column break moves the lines after it one
// column pitch on; a gap and a paragraph's rule below draw nothing in their own place, the
// rule being drawn just before the line it follows when it lies higher; a line is drawn when
// it is the first of its column or lies above the smallest top met. beforeLine is told each
// entry just before it is drawn. Anchored items met on the lines are added to anchored.
void drawComposedLines(TextLineOutput& output, TextBoxItem* box, std::vector<ItemObject*>* anchored,
                       const std::function<void(int32_t)>& beforeLine = {});

// Draws the box's lines column by column through the device: its composition brought up to
// date first, clipped to the text area on its canvas and, for a box of any other shape than
// a rectangle, to its outline; the items anchored in the lines drawn after them. Nothing for a
// box whose document does not compose, that has no lines or whose lines wait for its chain.
// The glyphs go to the context given, else to a CanvasGlyphDrawingContext on the device's
// canvas.
void drawTextBoxLines(TextBoxItem* box, RenderDevice& device, GlyphDrawingContext* context = nullptr);
