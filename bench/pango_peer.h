// Pango, the peer of composition in the benchmarks: a PangoLayout for each paragraph at a
// width and size in DejaVu Sans, at 72 dpi (a pixel is a point), unhinted and unrounded.
#pragma once

#include <pango/pangocairo.h>

#include <cstdint>
#include <string>
#include <vector>

struct PangoPeer {
    PangoFontMap* map = nullptr;
    PangoContext* context = nullptr;
    PangoPeer() {
        map = pango_cairo_font_map_new();
        pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(map), 72);
        context = pango_font_map_create_context(map);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        pango_cairo_context_set_font_options(context, options);
        cairo_font_options_destroy(options);
        pango_context_set_round_glyph_positions(context, FALSE);
    }
    ~PangoPeer() {
        g_object_unref(context);
        g_object_unref(map);
    }
    PangoPeer(const PangoPeer&) = delete;
    PangoPeer& operator=(const PangoPeer&) = delete;
    // Lays out every paragraph in a layout of its own; answers the lines.
    int64_t layOut(const std::vector<std::string>& paragraphs, int width, int size) {
        const std::string name = "DejaVu Sans " + std::to_string(size);
        PangoFontDescription* font = pango_font_description_from_string(name.c_str());
        int64_t lines = 0;
        for (const std::string& p : paragraphs) {
            PangoLayout* layout = pango_layout_new(context);
            pango_layout_set_font_description(layout, font);
            pango_layout_set_width(layout, width * PANGO_SCALE);
            // Words wider than the line are cut where they no longer fit, as our lines cut them;
            // plain word wrapping would let them run past the line's end.
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
            pango_layout_set_text(layout, p.data(), int(p.size()));
            lines += pango_layout_get_line_count(layout);
            g_object_unref(layout);
        }
        pango_font_description_free(font);
        return lines;
    }
    // What a Pango editor does for a key typed at byte `at` of the paragraph: the paragraph
    // laid out again and the line holding the key drawn over its band, filled white first, on
    // the window's surface at (x, y). Answers the line's glyphs.
    int64_t layOutAndRedrawLine(const std::string& paragraph, int width, int size, int at, cairo_t* cr, double x,
                                double y) {
        const std::string name = "DejaVu Sans " + std::to_string(size);
        PangoFontDescription* font = pango_font_description_from_string(name.c_str());
        PangoLayout* layout = pango_layout_new(context);
        pango_layout_set_font_description(layout, font);
        pango_layout_set_width(layout, width * PANGO_SCALE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_text(layout, paragraph.data(), int(paragraph.size()));
        int line = 0, xPos = 0;
        pango_layout_index_to_line_x(layout, at, FALSE, &line, &xPos);
        PangoLayoutIter* iter = pango_layout_get_iter(layout);
        for (int i = 0; i < line && pango_layout_iter_next_line(iter);) ++i;
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        const int baseline = pango_layout_iter_get_baseline(iter);
        PangoLayoutLine* shown = pango_layout_iter_get_line_readonly(iter);
        cairo_save(cr);
        cairo_rectangle(cr, x, y + double(logical.y) / PANGO_SCALE, width, double(logical.height) / PANGO_SCALE);
        cairo_clip_preserve(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_move_to(cr, x + double(logical.x) / PANGO_SCALE, y + double(baseline) / PANGO_SCALE);
        pango_cairo_show_layout_line(cr, shown);
        cairo_restore(cr);
        const int64_t glyphs = shown ? shown->length : 0;
        pango_layout_iter_free(iter);
        g_object_unref(layout);
        pango_font_description_free(font);
        return glyphs;
    }
};
