// The font cache and its entries against their peers: acquire and release of an entry per
// run of text (a hit on the front entry, and a mix that misses and evicts), and widths and
// kerning over 100,000 characters, with FreeType's FT_Get_Advance and HarfBuzz's
// hb_font_get_glyph_h_advances over the same glyphs in the same run. Each peer's result is
// compared with the entry's (the "max_diff" counter, in points).
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include <hb.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "fonts/font_cache_entry.h"
#include "fonts/font_service.h"
#include "toolbox/font_registry.h"

namespace {

// Times the font cache and entry operations in groups: acquire and release, then widths and
// kerning with FreeType and HarfBuzz as peers. The benchmarks share one font, one text and one
// size through fonts(), which starts the font service on first use. Peers opens the same font file
// in both libraries and turns the text into glyph ids once, so the timed loops do no character
// mapping beyond what characterWidth does itself. Where a max_diff is reported, it is worked out
// before the timed loop and does not count towards the time.
constexpr int kCharacters = 100000;
constexpr Fixed kSize = 12 << 16;

// The service on the three test font families, set up once for the program.
struct Fonts {
    std::string folder;
    int16_t font = 0;
    std::vector<uint32_t> text;  // Latin text with accents, digits, punctuation and spaces
    // The order matters: the configuration file is written and closed before its path is set, the
    // path is set before initFontService, and the font number is looked up only once the service
    // runs.
    Fonts() {
        std::string pattern = (std::filesystem::temp_directory_path() / "galley-bench-XXXXXX").string();
        folder = mkdtemp(pattern.data()) ? pattern : "/tmp";
        std::ofstream out(folder + "/fonts.conf");
        out << "<?xml version=\"1.0\"?>\n<fontconfig>\n"
               "<dir>/usr/share/fonts/truetype/dejavu</dir>\n<dir>/usr/share/fonts/truetype/liberation2</dir>\n"
               "<dir>/usr/share/fonts/type1/urw-base35</dir>\n<cachedir>"
            << folder << "/cache</cachedir>\n</fontconfig>\n";
        out.close();
        setFontServiceConfiguration(folder + "/fonts.conf");
        initFontService();
        font = fontService().fontNumberOfName("DejaVu Sans");
        // Words of mixed lengths from a skewed alphabet, so that common pairs repeat.
        std::mt19937 random(35);
        // A letter's weight is the number of times it appears here: 'e' stands four times and 'd'
        // once, so 'e' is drawn four times as often.
        const std::u32string alphabet = U"eeeeaaaoooiiinnsrrtlcdumhgbfpvwykjxqzAVTWYLOPéèàçöüñ0123456789.,;:?!'-";
        // Words have 1 to 9 characters with a space after each. The size is tested before every
        // push, so the text ends at exactly kCharacters even in the middle of a word. The
        // generator's fixed seed makes the text the same in every run.
        while (int(text.size()) < kCharacters) {
            int length = 1 + int(random() % 9);
            for (int i = 0; i < length && int(text.size()) < kCharacters; ++i)
                text.push_back(alphabet[random() % alphabet.size()]);
            if (int(text.size()) < kCharacters) text.push_back(' ');
        }
    }
    ~Fonts() {
        destroyFontService();
        std::filesystem::remove_all(folder);
    }
};

// The static is built on the first call, so the service starts when a benchmark first needs it,
// and its destructor shuts the service down at program exit.
Fonts& fonts() {
    static Fonts f;
    return f;
}

// Sizes are 16.16 points. The smallest size used in these benchmarks is 6 points, above the 4
// point automatic kerning threshold, so each record asks for kerning.
FontStyleRecord kernedRecord(int16_t font, Fixed size) {
    FontStyleRecord r(font, 0);
    r.size = size;
    r.documentFlags = kDocFlagAutoKern;
    r.autoKernAbove = 4 << 16;
    return r;
}

void BM_AcquireReleaseHit(benchmark::State& state) {
    FontStyleRecord r = kernedRecord(fonts().font, kSize);
    // Holding the entry for the whole benchmark keeps it in use between the loop's release and the
    // next acquire, so the loop doesn't time a rebuild.
    FontEntryHolder keep(r);
    for (auto _ : state) {
        benchmark::DoNotOptimize(acquireFontEntry(r));
        releaseFontEntry(r);
    }
}
BENCHMARK(BM_AcquireReleaseHit);

// Runs that switch between 40 records: the cache of 32 misses, builds and evicts.
void BM_AcquireReleaseMixed(benchmark::State& state) {
    std::vector<FontStyleRecord> records;
    // Sizes run from 6 to 45 points in steps of one, so no two records are equal.
    for (int i = 0; i < 40; ++i) records.push_back(kernedRecord(fonts().font, (6 + i) << 16));
    size_t i = 0;
    for (auto _ : state) {
        const FontStyleRecord& r = records[i++ % records.size()];
        benchmark::DoNotOptimize(acquireFontEntry(r));
        releaseFontEntry(r);
    }
}
BENCHMARK(BM_AcquireReleaseMixed);

struct Peers {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    hb_font_t* font = nullptr;
    std::vector<uint32_t> glyphs;
    // Needs the font service running, which the call to fonts() ensures. Both libraries open face
    // 0 of the same file, so the glyph ids found through FreeType are valid for HarfBuzz too.
    Peers() {
        FT_Init_FreeType(&library);
        FT_New_Face(library, fontService().fontFile(fonts().font).c_str(), 0, &face);
        // At 72 dots per inch one point is one pixel, so 12 * 64 in 26.6 units gives 12 pixels per
        // em.
        FT_Set_Char_Size(face, 0, 12 * 64, 72, 72);
        hb_blob_t* blob = hb_blob_create_from_file(fontService().fontFile(fonts().font).c_str());
        hb_face_t* hbFace = hb_face_create(blob, 0);
        font = hb_font_create(hbFace);
        // HarfBuzz objects are reference counted: the font keeps the face and the face keeps the
        // blob, so dropping these two references here leaves the font usable.
        hb_face_destroy(hbFace);
        hb_blob_destroy(blob);
        hb_font_set_scale(font, 12 << 16, 12 << 16);  // 16.16 points, as the entry answers
        for (uint32_t c : fonts().text) glyphs.push_back(FT_Get_Char_Index(face, c));
    }
    ~Peers() {
        hb_font_destroy(font);
        // Closing the library also frees the face opened from it.
        FT_Done_FreeType(library);
    }
};

void BM_EntryWidths(benchmark::State& state) {
    FontEntryHolder holder(kernedRecord(fonts().font, kSize));
    const std::vector<uint32_t>& text = fonts().text;
    Peers peers;
    double maxDiff = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        FT_Fixed units = 0;
        // FT_LOAD_NO_SCALE answers in font units, so the check is free of FreeType's own scaling
        // and rounding.
        FT_Get_Advance(peers.face, peers.glyphs[i], FT_LOAD_NO_SCALE, &units);
        // Spaces are left out of the comparison but still counted in the timed loop.
        if (text[i] == ' ' || (text[i] >= 0x2000 && text[i] <= 0x200A)) continue;
        // With 2048 units per em, an advance of 1024 units gives 1024 * 12 / 2048 = 6 points.
        double want = units * 12.0 / peers.face->units_per_EM;
        maxDiff = std::max(maxDiff, std::abs(holder.entry()->characterWidth(text[i]) / 65536.0 - want));
    }
    for (auto _ : state) {
        Fixed total = 0;
        for (uint32_t c : text) total += holder.entry()->characterWidth(c);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(text.size()));
    state.counters["max_diff"] = maxDiff;
}
BENCHMARK(BM_EntryWidths)->Unit(benchmark::kMicrosecond);

void BM_FreeTypeAdvances(benchmark::State& state) {
    Peers peers;
    for (auto _ : state) {
        FT_Fixed total = 0;
        for (uint32_t g : peers.glyphs) {
            FT_Fixed a = 0;
            // This asks for the scaled advance without hinting, so the size set in Peers matters
            // here, unlike in the font unit check of BM_EntryWidths.
            FT_Get_Advance(peers.face, g, FT_LOAD_NO_HINTING, &a);
            total += a;
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(peers.glyphs.size()));
}
BENCHMARK(BM_FreeTypeAdvances)->Unit(benchmark::kMicrosecond);

void BM_HarfBuzzAdvances(benchmark::State& state) {
    Peers peers;
    std::vector<hb_position_t> advances(peers.glyphs.size());
    FontEntryHolder holder(kernedRecord(fonts().font, kSize));
    // This first call fills the advances for the comparison below; the timed loop then overwrites
    // the same buffer.
    hb_font_get_glyph_h_advances(peers.font, unsigned(peers.glyphs.size()), peers.glyphs.data(), sizeof(uint32_t),
                                 advances.data(), sizeof(hb_position_t));
    double maxDiff = 0;
    for (size_t i = 0; i < advances.size(); ++i)
        maxDiff = std::max(maxDiff,
                           std::abs((advances[i] - holder.entry()->glyphWidth(uint16_t(peers.glyphs[i]))) / 65536.0));
    for (auto _ : state) {
        hb_font_get_glyph_h_advances(peers.font, unsigned(peers.glyphs.size()), peers.glyphs.data(),
                                     sizeof(uint32_t), advances.data(), sizeof(hb_position_t));
        benchmark::DoNotOptimize(advances.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(peers.glyphs.size()));
    state.counters["max_diff"] = maxDiff;
}
BENCHMARK(BM_HarfBuzzAdvances)->Unit(benchmark::kMicrosecond);

void BM_EntryKerning(benchmark::State& state) {
    FontEntryHolder holder(kernedRecord(fonts().font, kSize));
    Peers peers;
    const std::vector<uint32_t>& g = peers.glyphs;
    double maxDiff = 0;
    for (size_t i = 1; i < g.size(); ++i) {
        FT_Vector k{0, 0};
        FT_Get_Kerning(peers.face, g[i - 1], g[i], FT_KERNING_UNSCALED, &k);
        Fixed h = 0, v = 0;
        holder.entry()->pairKerning(g[i - 1], g[i], 0, &h, &v, true);
        // Pairs that begin with the space glyph are left out of the comparison, though the timed
        // loop still kerns them.
        if (g[i - 1] != uint32_t(holder.entry()->spaceGlyph()))
            maxDiff = std::max(maxDiff, std::abs(h / 65536.0 - k.x * 12.0 / peers.face->units_per_EM));
    }
    for (auto _ : state) {
        Fixed total = 0;
        for (size_t i = 1; i < g.size(); ++i) {
            Fixed h = 0, v = 0;
            holder.entry()->pairKerning(g[i - 1], g[i], 0, &h, &v, true);
            total += h;
        }
        benchmark::DoNotOptimize(total);
    }
    // A text of n glyphs has n - 1 neighbouring pairs, here 99,999, so the rate is in pairs per
    // second.
    state.SetItemsProcessed(state.iterations() * int64_t(g.size() - 1));
    state.counters["max_diff"] = maxDiff;
}
BENCHMARK(BM_EntryKerning)->Unit(benchmark::kMicrosecond);

void BM_FreeTypeKerning(benchmark::State& state) {
    Peers peers;
    const std::vector<uint32_t>& g = peers.glyphs;
    for (auto _ : state) {
        FT_Pos total = 0;
        for (size_t i = 1; i < g.size(); ++i) {
            FT_Vector k{0, 0};
            // Unscaled kerning is a lookup in font units; the timed sum needs no conversion to
            // points.
            FT_Get_Kerning(peers.face, g[i - 1], g[i], FT_KERNING_UNSCALED, &k);
            total += k.x;
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(g.size() - 1));
}
BENCHMARK(BM_FreeTypeKerning)->Unit(benchmark::kMicrosecond);

}  // namespace
