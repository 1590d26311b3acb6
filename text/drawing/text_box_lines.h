// A text box's composed lines drawn through a render device: the glyph output of the line
// drawing (text/drawing/text_lines.h) onto the device's canvas, clipped to the box's text
// area. The kind-0 and image devices draw a text box's contents with it. Window thread
// only.
#pragma once

#include "text/drawing/glyph_runs.h"

class RenderCanvas;
class RenderDevice;
class TextBoxItem;

// The glyph output of a canvas in page points: glyph outlines filled (stroked one device
// pixel wide for outlined text), bars and hairlines.
class CanvasGlyphDrawingContext : public GlyphDrawingContext {
public:
    CanvasGlyphDrawingContext(RenderCanvas* canvas, const TextDrawingView& view) : canvas_(canvas), view_(view) {}
    DrawingPort* port() const override { return nullptr; }
    const TextDrawingView& view() const override { return view_; }
    void drawGlyphs(const GlyphOutputRun& run) override;
    void fillBar(double left, double top, double right, double bottom, int16_t colourId, Fixed shade) override;
    void strokeHairline(double x0, double y0, double x1, double y1) override;

private:
    RenderCanvas* canvas_;
    TextDrawingView view_;
};

// Draws the box's lines column by column through the device; nothing for a box whose
// document does not compose or that has no lines.
void drawTextBoxLines(TextBoxItem* box, RenderDevice& device);
