// A text box's composed lines drawn through a render device: the glyph output of the line
// drawing (text/drawing/text_lines.h) onto the device's canvas, clipped to the box's text
// area. The kind-0 and image devices draw a text box's contents with it. Window thread
// only.
#pragma once

#include "text/drawing/glyph_runs.h"
#include "toolbox/render_canvas.h"

class RenderCanvas;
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

private:
    RenderCanvas* canvas_;
    TextDrawingView view_;
    RenderDevice* device_;
};

// The view of text drawn through a device (its scale).
TextDrawingView textDrawingViewOf(RenderDevice& device);

// Draws the box's lines column by column through the device, clipped to the text area on its
// canvas; nothing for a box whose document does not compose or that has no lines. The glyphs
// go to the context given, else to a CanvasGlyphDrawingContext on the device's canvas.
void drawTextBoxLines(TextBoxItem* box, RenderDevice& device, GlyphDrawingContext* context = nullptr);
