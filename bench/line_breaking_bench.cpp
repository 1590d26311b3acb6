// Line breaking over 100,000 characters of words with fixed advances: left-aligned,
// justified (the slack shared at every break) and with automatic hyphenation (libhyphen
// asked once per word that does not fit). Each iteration breaks the whole text into
// lines of 200 pt; the "lines" counter is the lines of one pass.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "text/composition/line_breaking.h"
#include "text/composition/line_finishing.h"
#include "text/line_item_list.h"

namespace {

constexpr Fixed kPoint = 0x10000;

// The generator starts from a fixed seed, so every run and all three benchmarks break the same
// text. The last word may carry it past 100,000: at most 99,999 + 18 letters of
// "characteristically" + 1 separator = 100,018 characters.
std::u16string sampleText() {
    const char* words[] = {"composition", "typography", "hyphenation", "paragraph", "justification", "a", "of",
                           "the", "information", "page", "layout", "characteristically", "program"};
    std::u16string text;
    uint32_t seed = 7;
    while (text.size() < 100000) {
        // Unsigned arithmetic wraps at 32 bits, which the generator relies on. The word is picked
        // from the upper bits because the lowest bits of such a generator repeat after short
        // cycles.
        seed = seed * 1103515245u + 12345u;
        const char* w = words[(seed >> 16) % (sizeof words / sizeof *words)];
        text.append(w, w + std::strlen(w));
        // About one separator in eleven ends a paragraph.
        text += (seed >> 8) % 11 == 0 ? u'\r' : u' ';
    }
    return text;
}

// Gives each character an item of its own, so items and text positions run in step from 0.
void fillItems(LineItemList& items, const std::u16string& text) {
    for (size_t p = 0; p < text.size(); ++p) {
        const char16_t c = text[p];
        const uint16_t flags = c == u' ' ? (kItemFlagSpace | kItemFlagWordSpace) : c == u'\r' ? kItemFlagControl : 0;
        const int32_t i = items.appendItem(int32_t(p), 1, flags);
        // Only the space is narrow; letters and the paragraph end get 6 pt. "the page " is 18 + 3
        // + 24 + 3 = 48 pt.
        items.metricAt(i)->advance = c == u' ' ? 3 * kPoint : 6 * kPoint;
    }
}

void breakAll(benchmark::State& state, int32_t alignment, bool hyphenate) {
    const std::u16string text = sampleText();
    const TextCharacters characters(text);
    LineItemList items;
    fillItems(items, text);
    LineBreakSettings s;
    s.alignment = alignment;
    s.lineEnd = 200 * kPoint;
    s.spacing = SpacingValues{-kPoint / 4, 0, kPoint / 2, 0, kPoint / 16, kPoint / 8};
    // The same 3 pt that fillItems gives each space.
    s.spaceWidth = 3 * kPoint;
    s.enSpaceWidth = 6 * kPoint;
    s.hyphenWidth = 4 * kPoint;
    s.hyphenation.automatic = hyphenate;
    s.start = LineProgress::atLineStart();
    const PlainRunSource runs;
    int64_t lines = 0;
    for (auto _ : state) {
        lines = 0;
        // Each line starts where the last one ended, so the loop ends only because breakLine moves
        // the position forward. Every line begins from the same s.start.
        for (int32_t at = 0; at < characters.length(); ++lines) {
            const LineBreakResult r = breakLine(s, characters, items, at, runs);
            benchmark::DoNotOptimize(r.end.state.penX);
            at = r.end.position;
        }
    }
    state.counters["lines"] = double(lines);
    state.SetItemsProcessed(state.iterations() * int64_t(text.size()));
}

void BM_BreakLeftAligned(benchmark::State& state) { breakAll(state, kAlignLeft, false); }
void BM_BreakJustified(benchmark::State& state) { breakAll(state, kAlignJustify, false); }
// Differs from BM_BreakJustified in the hyphenation flag alone, so the gap between the two times
// is the cost of hyphenating.
void BM_BreakHyphenated(benchmark::State& state) { breakAll(state, kAlignJustify, true); }

}  // namespace

BENCHMARK(BM_BreakLeftAligned)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BreakJustified)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BreakHyphenated)->Unit(benchmark::kMillisecond);
