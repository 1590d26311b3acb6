// Collecting and finalising the glyphs of a large job: 1,000,000 glyph uses over 50 fonts
// (four styles each, two encodings, glyph ids skewed towards the common ones as text is),
// with the fonts answered from a table so that the collection's own work is measured.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "output/glyph_collection.h"

namespace {

class TableFonts : public GlyphFontSource {
public:
    bool fontExists(int16_t font) override { return font > 0 && font <= 50; }
    bool facts(FontKey key, Facts* out) override {
        if (!fontExists(key.font)) return false;
        *out = {key.font, key.style, int16_t(key.font % 3 == 0 ? 0 : 2), 2000};
        return true;
    }
    int32_t characterOfGlyph(FontKey, uint16_t glyph) override { return glyph + 29; }
    uint16_t glyphOfCharacter(FontKey, uint32_t c) override { return static_cast<uint16_t>(c); }
};

struct Use {
    FontKey key;
    uint16_t glyph;
    EncodingKey encoding;
};

std::vector<Use> jobUses() {
    std::mt19937 random(7);
    std::geometric_distribution<int> glyphs(0.01);
    std::vector<Use> uses(1'000'000);
    for (Use& u : uses) {
        u.key = {static_cast<int16_t>(1 + random() % 50), static_cast<int16_t>(random() % 4)};
        u.glyph = static_cast<uint16_t>(std::min(glyphs(random), 1999));
        u.encoding = {static_cast<uint32_t>(random() % 2), 0};
    }
    return uses;
}

void BM_CollectAndFinalise(benchmark::State& state) {
    static const std::vector<Use> uses = jobUses();
    TableFonts fonts;
    for (auto _ : state) {
        GlyphCollection collection(&fonts);
        for (const Use& u : uses) addGlyph(u.key, u.glyph, u.encoding, u.glyph, true, collection);
        if (finalizeGlyphCollection(collection) != noErr) state.SkipWithError("a glyph's count passed its field");
        benchmark::DoNotOptimize(collection.entries().size());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(uses.size()));
}
BENCHMARK(BM_CollectAndFinalise)->Unit(benchmark::kMillisecond);

}  // namespace
