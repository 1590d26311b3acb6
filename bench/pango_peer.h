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
};
