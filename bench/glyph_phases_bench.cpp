// The character phases of composition over one million characters of English text in
// DejaVu Sans (12 pt, runs of 2,000 characters): glyph mapping alone, then mapping,
// advances and pair kerning together, against HarfBuzz's hb_shape with 'liga' and 'kern'
// over the same text in the same run. Characters per second are the items_per_second
// counter; "glyphs" is the number of glyph items (ligatures take several characters) and
// "width_diff_pt" how far the kerned width of the whole text lies from hb_shape's.
#include <benchmark/benchmark.h>

#include <hb.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_text.h"
#include "fonts/font_service.h"
#include "items/text_box_item.h"
#include "text/composition/character_widths.h"
#include "text/composition/composition_phases.h"
#include "text/composition/glyph_phases.h"
#include "text/line_item_list.h"

namespace {

constexpr int32_t kCharacters = 1'000'000;
constexpr int32_t kRunLength = 2000;
constexpr Fixed kSize = 12 << 16;
constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Words of English text, repeated with punctuation and paragraph ends.
std::u16string englishText() {
    const char16_t* words[] = {u"The", u"office", u"staff", u"offered", u"a", u"fine", u"flow", u"of", u"ideas",
                               u"to", u"AVOID", u"Wasted", u"effort,", u"and", u"they", u"typed", u"quickly.",
                               u"Efficient", u"layout", u"keeps", u"lines", u"even", u"when", u"fonts", u"differ;"};
    std::u16string text;
    size_t w = 0;
    while (text.size() < size_t(kCharacters)) {
        text += words[w % std::size(words)];
        text += (++w % 97 == 0) ? u'\r' : u' ';
    }
    text.resize(size_t(kCharacters));
    return text;
}

// The DejaVu font service of the benchmarks that set text, and the text.
struct Setup {
    int16_t font = benchFonts().font;
    std::u16string text = englishText();
};
Setup& setup() {
    static Setup s;
    return s;
}

// A job over the text with runs of kRunLength characters, ligatures and kerning on.
class TextJob : public CompositionJob {
public:
    explicit TextJob(TextBoxItem* box) : CompositionJob(box), text_(setup().text) {
        mapping.start = 0;
        mapping.end = int32_t(text_.size());
        attributes_.fontNumber = setup().font;
        attributes_.fontSize = kSize;
        attributes_.charFlags2 = 1;
    }
    int32_t storyLength() const override { return int32_t(text_.size()); }
    uint16_t storyCharacter(int32_t p) const override { return text_[size_t(p)]; }
    bool runAt(int32_t p, CompositionRun* out) const override {
        if (p < 0 || p >= storyLength()) return false;
        out->index = p / kRunLength;
        out->start = out->index * kRunLength;
        out->end = std::min(out->start + kRunLength, storyLength());
        out->attributes = attributes_;
        return true;
    }
    FontStyleRecord fontStyleRecordOf(const StyleCharacterAttributes& a, int32_t) const override {
        FontStyleRecord r(FontDocumentSettings{}, fontAttributesOf(a), 0, 0);
        r.documentFlags |= kDocFlagAutoKern;
        return r;
    }

private:
    const std::u16string& text_;
    StyleCharacterAttributes attributes_{};
};

// DejaVu Sans in HarfBuzz at 12 pt, advances in 16.16 points.
struct HarfBuzzFont {
    hb_blob_t* blob = hb_blob_create_from_file(kFontFile);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    hb_buffer_t* buffer = hb_buffer_create();
    HarfBuzzFont() { hb_font_set_scale(font, kSize, kSize); }
    ~HarfBuzzFont() {
        hb_buffer_destroy(buffer);
        hb_font_destroy(font);
        hb_face_destroy(face);
        hb_blob_destroy(blob);
    }
};

double totalAdvance(LineItemList& list) {
    double sum = 0;
    for (int32_t i = 0; i < list.itemCount(); ++i) sum += list.metricAt(i)->advance;
    return sum;
}

// hb_shape's width of the text at 12 pt, in 16.16 points, shaped paragraph by paragraph.
double harfBuzzWidth(hb_font_t* font, hb_buffer_t* buffer, const std::u16string& text, int32_t* glyphs) {
    const hb_feature_t features[] = {{HB_TAG('l', 'i', 'g', 'a'), 1, 0, ~0u}, {HB_TAG('k', 'e', 'r', 'n'), 1, 0, ~0u}};
    double width = 0;
    *glyphs = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = std::min(text.size(), start + size_t(kRunLength));
        hb_buffer_clear_contents(buffer);
        hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text.data()), int(text.size()),
                            unsigned(start), int(end - start));
        hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
        hb_buffer_set_script(buffer, HB_SCRIPT_LATIN);
        hb_buffer_set_language(buffer, hb_language_from_string("en", -1));
        hb_shape(font, buffer, features, 2);
        unsigned count = 0;
        const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
        for (unsigned i = 0; i < count; ++i) width += positions[i].x_advance;
        *glyphs += int32_t(count);
        start = end;
    }
    return width;
}

void BM_GlyphMapping(benchmark::State& state) {
    TextBoxItem box;
    for (auto _ : state) {
        TextJob job(&box);
        box.lines.clearGlyphs();
        phaseInstance<GlyphMappingPhase>().run(job);
        benchmark::DoNotOptimize(box.lines.itemCount());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCharacters);
    state.counters["glyphs"] = box.lines.itemCount();
}
BENCHMARK(BM_GlyphMapping)->Unit(benchmark::kMillisecond);

void BM_MapMeasureKern(benchmark::State& state) {
    TextBoxItem box;
    for (auto _ : state) {
        TextJob job(&box);
        box.lines.clearGlyphs();
        phaseInstance<GlyphMappingPhase>().run(job);
        phaseInstance<AdvanceWidthPhase>().run(job);
        phaseInstance<PairKerningPhase>().run(job);
        benchmark::DoNotOptimize(box.lines.itemCount());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCharacters);
    int32_t hbGlyphs = 0;
    HarfBuzzFont hb;
    const double hbWidth = harfBuzzWidth(hb.font, hb.buffer, setup().text, &hbGlyphs);
    state.counters["glyphs"] = box.lines.itemCount();
    state.counters["hb_glyphs"] = hbGlyphs;
    state.counters["width_diff_pt"] = std::fabs(totalAdvance(box.lines) - hbWidth) / 65536.0;
}
BENCHMARK(BM_MapMeasureKern)->Unit(benchmark::kMillisecond);

// The peer: hb_shape with 'liga' and 'kern' over the same text.
void BM_HarfBuzzShape(benchmark::State& state) {
    HarfBuzzFont hb;
    int32_t glyphs = 0;
    for (auto _ : state) benchmark::DoNotOptimize(harfBuzzWidth(hb.font, hb.buffer, setup().text, &glyphs));
    state.SetItemsProcessed(int64_t(state.iterations()) * kCharacters);
    state.counters["glyphs"] = glyphs;
}
BENCHMARK(BM_HarfBuzzShape)->Unit(benchmark::kMillisecond);

}  // namespace
