// The toolbox's own bridge from path objects to Cairo: traces a path's figures into a
// Cairo context as its current path. Only toolbox sources include it.
#pragma once

#include <cairo.h>

#include "toolbox/font_registry.h"
#include "toolbox/path_object.h"

void tracePath(cairo_t* cr, PathObject* p);

// Takes glyph outlines into a Cairo context's current path as they are placed, in the
// calls tracing their path would make, so a fill gives the path's pixels.
class CairoGlyphSink : public GlyphOutlineSink {
public:
    explicit CairoGlyphSink(cairo_t* cr) : cr_(cr) {}
    void beginFigure() override { figureOpen_ = false; }
    void addLine(const PathPoint* from, const PathPoint* to) override {
        start(from);
        cairo_line_to(cr_, to->x, to->y);
    }
    void addCurve(const PathPoint* s, const PathPoint* c1, const PathPoint* c2, const PathPoint* end) override {
        start(s);
        cairo_curve_to(cr_, c1->x, c1->y, c2->x, c2->y, end->x, end->y);
    }
    void closeFigure() override {
        if (figureOpen_) cairo_close_path(cr_);
        figureOpen_ = false;
    }
    // Traces one glyph; a figure left open by a glyph whose walk stopped is not carried on
    // by the next.
    void trace(const registry::FontObject& font, uint16_t glyph, double x, double y, double sx, double sy) {
        font.traceGlyphOutline(glyph, x, y, sx, sy, *this);
        figureOpen_ = false;
    }

private:
    void start(const PathPoint* from) {
        if (figureOpen_) return;
        cairo_new_sub_path(cr_);
        cairo_move_to(cr_, from->x, from->y);
        figureOpen_ = true;
    }

    cairo_t* cr_;
    bool figureOpen_ = false;
};
