// Composition of long stories of English text (the licence texts of the system, their
// paragraphs joined and repeated) in DejaVu Sans, measured in the same run against
// HarfBuzz and Pango, both called in process on the same text.
//
// BM_OpenTypePhasesStory: the glyph entries of a 1,000,000-character story substituted
// ('liga') and positioned ('kern') by the OpenType phases, beside hb_shape with the same
// features; "glyphs" and "advance_pt" are ours, "hb_glyphs" and "hb_advance_pt"
// HarfBuzz's, and a difference fails the run.
//
// BM_ComposeChain/<characters>/<width>/<size>/<height>: the story composed through the
// composition job's states into a chain of one-column boxes of that width and height
// (720 pt, a page, or 20,000 pt, the tall ones), enough of them for the story. "lines"
// counts the chain's text lines, which must follow each other to the story's end;
// "peak_B_per_char" is how far the process's resident memory rose above where it stood
// before composing, "story_B_per_char" what the story itself took when it was made, and
// "glyph_items" the glyph items all the boxes keep.
// BM_PangoParagraphs/<characters>/<width>/<size>: a PangoLayout for each paragraph at
// the same width and font (72 dpi, so a pixel is a point; unhinted, unrounded), the time
// of laying out every paragraph; "lines" sums their lines.
// BM_HbShapeParagraphs/<characters>/<size>: hb_shape on each paragraph, default features.
// "chars_per_second" counts story characters everywhere. A table of every configuration,
// both line counts and the three speeds follows the benchmarks' output.
//
// BM_Typing/<place>: one character typed into a 1,000,000-character story in a chain of
// 720-pt boxes 200 pt wide (10 pt), at its start (0), middle (1) or end (2), and composed
// again: the time of a keystroke, "lines_composed" the lines the line composer made for
// it, "boxes_composed" the boxes the job went through.
//
// The larger stories take a while; pick configurations with --benchmark_filter (for
// example 'ComposeChain/1000000/200|PangoParagraphs/1000000/200').
#include <benchmark/benchmark.h>
#include <hb.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "bench/bench_main.h"
#include "bench/bench_text.h"
#include "bench/pango_peer.h"
#include "fonts/font_cache_entry.h"
#include "fonts/font_service.h"
#include "items/item_fields.h"
#include "items/item_geometry.h"
#include "items/text_box_item.h"
#include "text/composition/composition_job.h"
#include "text/composition/line_composer.h"
#include "text/composition/line_phases.h"
#include "text/composition/line_state.h"
#include "text/composition/opentype_features.h"
#include "text/composition/opentype_phases.h"
#include "text/line_item_list.h"
#include "text/stories/story.h"
#include "text/stories/story_attributes.h"
#include "text/stories/story_reasons.h"
#include "text/stories/text_buffer.h"
#include "text/composition/recomposition_queue.h"
#include "text/tests/run_job.h"
#include "text/tests/undo_document_scope.h"
#include "text/text_attribute_tables.h"

namespace {

constexpr char kFontFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr char16_t kParagraphEnd = 13;

// ---- The text ----

// The licence texts as paragraphs: lines joined by spaces, runs of spaces made one, blank
// lines ending paragraphs; only printable ASCII.
const std::vector<std::string>& licenceParagraphs() {
    static const std::vector<std::string> paragraphs = [] {
        std::vector<std::string> out;
        for (const char* name : {"GPL-3", "GPL-2", "LGPL-2.1", "Apache-2.0", "GFDL-1.3", "MPL-2.0", "Artistic"}) {
            std::ifstream in(std::string("/usr/share/common-licenses/") + name);
            std::string line, paragraph;
            auto flush = [&] {
                if (!paragraph.empty()) out.push_back(paragraph);
                paragraph.clear();
            };
            while (std::getline(in, line)) {
                std::string clean;
                for (char c : line)
                    if (c >= 32 && c < 127 && !(c == ' ' && (clean.empty() || clean.back() == ' '))) clean += c;
                while (!clean.empty() && clean.back() == ' ') clean.pop_back();
                if (clean.empty()) {
                    flush();
                    continue;
                }
                if (!paragraph.empty()) paragraph += ' ';
                paragraph += clean;
            }
            flush();
        }
        return out;
    }();
    return paragraphs;
}

// A story's text: the paragraphs repeated to at least n characters, each ended by a
// paragraph end, and the same paragraphs for the peers (without their ends).
struct StoryText {
    std::u16string text;
    std::vector<std::string> paragraphs;
};
const StoryText& storyText(size_t n) {
    static std::map<size_t, StoryText> texts;
    StoryText& t = texts[n];
    if (!t.text.empty()) return t;
    const std::vector<std::string>& source = licenceParagraphs();
    for (size_t i = 0; !source.empty() && t.text.size() < n; ++i) {
        const std::string& p = source[i % source.size()];
        t.text.append(p.begin(), p.end());
        t.text += kParagraphEnd;
        t.paragraphs.push_back(p);
    }
    return t;
}

// ---- Memory ----

// The process's resident memory now and at its highest since the peak was last reset, in
// bytes (Linux's own counters).
int64_t statusValue(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::atoll(line.c_str() + std::strlen(key)) * 1024;
    return 0;
}
int64_t residentBytes() { return statusValue("VmRSS:"); }
int64_t residentPeakBytes() { return statusValue("VmHWM:"); }
void resetResidentPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// ---- Our side ----

// A story of an open document: the text of n characters in DejaVu Sans at a size. One
// lives at a time.
struct DocumentStory {
    UndoDocumentScope document;
    TextAttributeTables* tables = nullptr;
    Story* story = nullptr;
    int64_t bytes = 0;  // the resident memory making it took
    DocumentStory(size_t n, int size) {
        const StoryText& source = storyText(n);
        const int16_t font = benchFonts().font;
        paragraphRunCache() = {};
        lastParagraphRecord() = -1;
        const int64_t before = residentBytes();
        DocumentRecord* record = document.open();
        if (!record || font <= 0) return;
        tables = record->model->textAttributeTables;
        Story* s = storyOf(tables->createStory(false, kReasonBoxChain, nullptr, nullptr));
        s->insertText(0, int32_t(source.text.size()), reinterpret_cast<const uint16_t*>(source.text.data()));
        const int32_t count = s->characterCount();
        if (s->applyCharacterAttribute(0, count, kCharacterFont, font, nullptr, 0) == 0 &&
            s->applyCharacterAttribute(0, count, kCharacterSize, size << 16, nullptr, 0) == 0)
            story = s;
        bytes = residentBytes() - before;
    }
    ~DocumentStory() {
        clearUndoAndHistory();
        if (tables) tables->clearStories();
        document.close();
        paragraphRunCache() = {};
        lastParagraphRecord() = -1;
    }
};
// Held until main lets it go, before the program's own tables are destroyed at exit.
std::unique_ptr<DocumentStory>& heldStory() {
    static std::unique_ptr<DocumentStory> held;
    return held;
}
DocumentStory* documentStory(size_t n, int size) {
    std::unique_ptr<DocumentStory>& held = heldStory();
    static std::pair<size_t, int> key{0, 0};
    if (!held || key != std::pair<size_t, int>{n, size}) {
        held.reset();
        held = std::make_unique<DocumentStory>(n, size);
        key = {n, size};
    }
    return held->story ? held.get() : nullptr;
}

constexpr double kLineHeightBound = 20;  // points, above a line of 12 pt text
constexpr double kLeastShare = 12;       // points of line width per character, above what a line takes

// A chain of one-column boxes of a width and height, enough of them for n characters at
// that width: plain rectangles, or boxes of another shape code (an oval holds less than
// four fifths of its rectangle's text). shapedRoom gives any shape the count an oval
// needs, so that rectangles and ovals are measured on chains of the same boxes.
using Chain = std::vector<std::unique_ptr<TextBoxItem>>;
constexpr uint16_t kPlainRectangle = 5, kOval = 9;
Chain chainOf(size_t n, double width, double height, uint16_t shape = kPlainRectangle, bool shapedRoom = false) {
    const double lines = double(n) * kLeastShare / width + 1;
    size_t count = size_t(lines / std::floor(height / kLineHeightBound)) + 2;
    if (shapedRoom || shape != kPlainRectangle) count = count * 5 / 3 + 2;
    Chain boxes;
    boxes.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        auto box = std::make_unique<TextBoxItem>();
        box->shapeCode = shape;
        setItemSizeAndOrigin(*box, FixedPoint{0, 0}, ItemSize{Fixed(height * 65536), Fixed(width * 65536)});
        box->columnCount = 1;
        if (!boxes.empty()) {
            boxes.back()->nextBox = box.get();
            box->previousBox = boxes.back().get();
        }
        boxes.push_back(std::move(box));
    }
    return boxes;
}

// The text lines of a composed chain; -1 when they do not follow each other from the
// story's start, -2 when they stop before its end (the chain is too short).
int64_t chainLines(const Chain& boxes, int32_t storyLength) {
    int64_t lines = 0;
    int32_t next = 0;
    for (const auto& box : boxes) {
        for (const LineRecord& l : box->lines.lines) {
            if (!isTextLineKind(l.kind)) continue;
            if (box->lines.textStart() + l.position != next || l.length <= 0) return -1;
            next += l.length;
            ++lines;
        }
    }
    return next == storyLength ? lines : next < storyLength ? -2 : -1;
}

int64_t chainItems(const Chain& boxes) {
    int64_t items = 0;
    for (const auto& box : boxes) items += box->lines.itemCount();
    return items;
}

// The line composer, counting the lines it makes.
int64_t& composedLines() {
    static int64_t count = 0;
    return count;
}
int32_t countingComposer(ItemObject* box, int32_t start, LineState& state, ScratchLines& scratch,
                         LineSlotFinder& finder, LineItemList& items, LinePhase& phase) {
    const int32_t next = composeLines(box, start, state, scratch, finder, items, phase);
    if (next > start) ++composedLines();
    return next;
}

// ---- The peers ----

PangoPeer& pangoPeer() {
    static PangoPeer p;
    return p;
}

struct HbPeer {
    hb_blob_t* blob = hb_blob_create_from_file(kFontFile);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);  // scaled in font units
    hb_buffer_t* buffer = hb_buffer_create();
    ~HbPeer() {
        hb_buffer_destroy(buffer);
        hb_font_destroy(font);
        hb_face_destroy(face);
        hb_blob_destroy(blob);
    }
    unsigned unitsPerEm() const { return hb_face_get_upem(face); }
    // Shapes every paragraph with the features; the glyphs and the sum of their advances
    // in font units.
    std::pair<int64_t, int64_t> shape(const std::vector<std::string>& paragraphs, const std::vector<hb_feature_t>& f) {
        int64_t glyphs = 0, advance = 0;
        for (const std::string& p : paragraphs) {
            hb_buffer_clear_contents(buffer);
            hb_buffer_add_utf8(buffer, p.data(), int(p.size()), 0, int(p.size()));
            hb_buffer_guess_segment_properties(buffer);
            hb_shape(font, buffer, f.data(), unsigned(f.size()));
            unsigned n = 0;
            const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &n);
            glyphs += n;
            for (unsigned i = 0; i < n; ++i) advance += positions[i].x_advance;
        }
        return {glyphs, advance};
    }
};
HbPeer& hbPeer() {
    static HbPeer p;
    return p;
}

std::vector<hb_feature_t> features(const char* list) {
    std::vector<hb_feature_t> out;
    std::string all(list);
    for (size_t at = 0; at < all.size();) {
        const size_t end = std::min(all.find(',', at), all.size());
        hb_feature_t f;
        if (hb_feature_from_string(all.c_str() + at, int(end - at), &f)) out.push_back(f);
        at = end + 1;
    }
    return out;
}

// ---- The table ----

struct Row {
    int64_t ours = -1, pango = -1;
    double ourRate = 0, pangoRate = 0;
    double peak = 0, held = 0;  // bytes a character
};
using RowKey = std::tuple<int64_t, int, int, int>;  // characters, size, height, width
std::map<RowKey, Row>& rows() {
    static std::map<RowKey, Row> r;
    return r;
}

// ---- The benchmarks ----

// A job over a story of one run of DejaVu Sans with standard ligatures and OpenType
// kerning.
struct StoryJob : RunJob {
    StoryJob(TextBoxItem* box, int32_t length, int size) : RunJob(box) {
        CompositionRun run;
        run.index = 0;
        run.end = length;
        run.attributes.fontNumber = benchFonts().font;
        run.attributes.fontSize = size << 16;
        run.attributes.openTypeFeatures = 1u << kOpenTypeFeatureStandardLigatures;
        runs = {run};
        mapping.end = run.end;
        openTypeKerning = true;
    }
};

// One entry per character with the font's glyph and advance, as the glyph phases make
// them.
void mapCharacters(LineItemList& list, const std::u16string& text, FontCacheEntry* font) {
    list.clearGlyphs();
    list.reserveItems(int32_t(text.size()));
    for (size_t p = 0; p < text.size(); ++p) {
        const int32_t i = list.appendItem(int32_t(p), 1, glyphFlagBit(text[p] == u' ' ? kGlyphSpace : kGlyphBase));
        const uint16_t glyph = font->glyphOfCharacter(text[p]);
        list.setGlyphId(i, glyph);
        list.metricAt(i)->advance = font->glyphWidth(glyph);
    }
}

void BM_OpenTypePhasesStory(benchmark::State& state) {
    constexpr int kSize = 12;
    const StoryText& text = storyText(1000000);
    TextBoxItem box;
    StoryJob job(&box, int32_t(text.text.size()), kSize);
    FontEntryHolder font(job.fontStyleRecordOf(job.runs[0].attributes, 0));
    if (!font.entry()) return state.SkipWithError("no DejaVu Sans");
    for (auto _ : state) {
        mapCharacters(box.lines, text.text, font.entry());
        OpenTypeSubstitutionPhase().run(job);
        OpenTypePositioningPhase().run(job);
        benchmark::DoNotOptimize(box.lines.itemCount());
    }
    // Our glyphs, paragraph ends left out (the peer ends a paragraph with its text).
    int64_t glyphs = 0;
    double advance = 0;
    for (int32_t i = 0; i < box.lines.itemCount(); ++i) {
        if (text.text[size_t(box.lines.itemStart(i))] == kParagraphEnd) continue;
        ++glyphs;
        advance += box.lines.metricAt(i)->advance / 65536.0;
    }
    state.counters["glyphs"] = double(glyphs);
    state.counters["advance_pt"] = advance;
    state.counters["chars_per_second"] =
        benchmark::Counter(double(text.text.size()), benchmark::Counter::kIsIterationInvariantRate);
    const auto [hbGlyphs, hbUnits] =
        hbPeer().shape(text.paragraphs, features("-ccmp,-locl,-calt,-clig,-rlig,-mark,-mkmk,-curs,-dist,liga,kern"));
    const double hbAdvance = double(hbUnits) * kSize / hbPeer().unitsPerEm();
    state.counters["hb_glyphs"] = double(hbGlyphs);
    state.counters["hb_advance_pt"] = hbAdvance;
    if (hbGlyphs != glyphs || std::abs(hbAdvance - advance) > 0.001 * double(glyphs))
        state.SkipWithError("the entries differ from hb_shape's glyphs");
}

std::map<int64_t, double>& hbRates() {
    static std::map<int64_t, double> r;
    return r;
}

void BM_HbShapeParagraphs(benchmark::State& state) {
    const size_t n = size_t(state.range(0));
    const StoryText& text = storyText(n);
    const std::vector<hb_feature_t> none;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(hbPeer().shape(text.paragraphs, none));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["chars_per_second"] =
        benchmark::Counter(double(text.text.size()), benchmark::Counter::kIsIterationInvariantRate);
    hbRates()[int64_t(n)] = double(text.text.size()) * double(state.iterations()) / seconds;
}

void BM_ComposeChain(benchmark::State& state) {
    const size_t n = size_t(state.range(0));
    const int width = int(state.range(1)), size = int(state.range(2)), height = int(state.range(3));
    DocumentStory* document = documentStory(n, size);
    if (!document) return state.SkipWithError("no story in DejaVu Sans");
    Story* story = document->story;
    int64_t lines = 0, items = 0, peak = 0;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Chain boxes = chainOf(n, width, height);
        ChainCompositionJob job(boxes[0].get(), story);
        job.state = kJobStateNotStarted;
        resetResidentPeak();
        const int64_t before = residentBytes();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        job.runStates();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        peak = std::max(peak, residentPeakBytes() - before);
        if (job.state != kJobStateDone) return state.SkipWithError("the job did not finish");
        lines = chainLines(boxes, story->characterCount());
        if (lines == -2) return state.SkipWithError("the story overflows the chain");
        if (lines < 0) return state.SkipWithError("the lines do not follow the text");
        items = chainItems(boxes);
        boxes.clear();
        state.ResumeTiming();
    }
    const double characters = story->characterCount();
    state.counters["lines"] = double(lines);
    state.counters["glyph_items"] = double(items);
    state.counters["peak_B_per_char"] = double(peak) / characters;
    state.counters["story_B_per_char"] = double(document->bytes) / characters;
    state.counters["chars_per_second"] =
        benchmark::Counter(characters, benchmark::Counter::kIsIterationInvariantRate);
    Row& row = rows()[{int64_t(n), size, height, width}];
    row.ours = lines;
    row.ourRate = characters * double(state.iterations()) / seconds;
    row.peak = double(peak + document->bytes) / characters;
    row.held = double(items) / characters;
}

// The same story in the same chain of page-height boxes of 400 pt, rectangles (shape code
// 5) beside ovals (9): each line of an oval asks the slot finder for its span at its height.
void BM_ComposeShapedChain(benchmark::State& state) {
    const size_t n = size_t(state.range(0));
    const uint16_t shape = uint16_t(state.range(1));
    constexpr int kSize = 10, kWidth = 400, kHeight = 720;
    DocumentStory* document = documentStory(n, kSize);
    if (!document) return state.SkipWithError("no story in DejaVu Sans");
    Story* story = document->story;
    int64_t lines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Chain boxes = chainOf(n, kWidth, kHeight, shape, true);
        ChainCompositionJob job(boxes[0].get(), story);
        job.state = kJobStateNotStarted;
        state.ResumeTiming();
        job.runStates();
        state.PauseTiming();
        if (job.state != kJobStateDone) return state.SkipWithError("the job did not finish");
        lines = chainLines(boxes, story->characterCount());
        if (lines == -2) return state.SkipWithError("the story overflows the chain");
        if (lines < 0) return state.SkipWithError("the lines do not follow the text");
        boxes.clear();
        state.ResumeTiming();
    }
    state.counters["lines"] = double(lines);
    state.counters["chars_per_second"] =
        benchmark::Counter(double(story->characterCount()), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PangoParagraphs(benchmark::State& state) {
    const size_t n = size_t(state.range(0));
    const int width = int(state.range(1)), size = int(state.range(2));
    const StoryText& text = storyText(n);
    int64_t lines = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        lines = pangoPeer().layOut(text.paragraphs, width, size);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["lines"] = double(lines);
    state.counters["chars_per_second"] =
        benchmark::Counter(double(text.text.size()), benchmark::Counter::kIsIterationInvariantRate);
    for (int height : {720, 20000}) {
        Row& row = rows()[{int64_t(n), size, height, width}];
        row.pango = lines;
        row.pangoRate = double(text.text.size()) * double(state.iterations()) / seconds;
    }
}

// A chain of 720-pt boxes, composed once, that the typing benchmarks type into.
struct TypingChain {
    static constexpr size_t kCharacters = 1000000;
    static constexpr int kWidth = 200, kSize = 10, kHeight = 720;
    DocumentStory* document = nullptr;
    Chain boxes;
    std::unique_ptr<ChainCompositionJob> job;
    bool composed = false;
    TypingChain() {
        document = documentStory(kCharacters, kSize);
        if (!document) return;
        boxes = chainOf(kCharacters, kWidth, kHeight);
        job = std::make_unique<ChainCompositionJob>(boxes[0].get(), document->story);
        jobLineComposition(*job).phase.composer = countingComposer;
        job->state = kJobStateNotStarted;
        job->runStates();
        composed = job->state == kJobStateDone && chainLines(boxes, document->story->characterCount()) > 0;
    }
};
std::unique_ptr<TypingChain>& heldTypingChain() {
    static std::unique_ptr<TypingChain> chain;
    return chain;
}
TypingChain& typingChain() {
    if (!heldTypingChain()) heldTypingChain() = std::make_unique<TypingChain>();
    return *heldTypingChain();
}

void BM_Typing(benchmark::State& state) {
    TypingChain& chain = typingChain();
    if (!chain.composed) return state.SkipWithError("the chain did not compose");
    Story* story = chain.document->story;
    const int place = int(state.range(0));
    int64_t lines = 0, boxes = 0, keys = 0;
    for (auto _ : state) {
        const int32_t length = story->characterCount();
        const int32_t at = place == 0 ? 5 : place == 1 ? length / 2 : length - 2;
        const uint16_t typed = 'e';
        state.PauseTiming();
        story->insertText(at, 1, &typed);
        CompositionEdit edit;
        edit.start = at;
        edit.end = at + 1;
        edit.inserted = 1;
        state.ResumeTiming();
        // The lines follow the key as its change is queued; composition starts from there.
        applyChangeToChain(chain.boxes[0].get(), at, 1, at + 1, kChangeInsertion);
        TextBoxItem* from = findRecompositionStart(chain.boxes[0].get(), at, nullptr, nullptr);
        noteCompositionEdit(*chain.job, edit);
        chain.job->moveToBox(from);
        chain.job->state = kJobStateNotStarted;
        composedLines() = 0;
        int64_t visited = 0;
        for (TextBoxItem* b = from; b; b = asTextBox(b->nextBox)) ++visited;
        chain.job->runStates();
        state.PauseTiming();
        int64_t after = 0;
        for (TextBoxItem* b = asTextBox(chain.job->box()); b; b = asTextBox(b->nextBox)) ++after;
        boxes += visited - after + 1;
        lines += composedLines();
        ++keys;
        state.ResumeTiming();
    }
    if (chainLines(chain.boxes, story->characterCount()) < 0) return state.SkipWithError("the lines lost the text");
    state.counters["lines_composed"] = double(lines) / double(std::max<int64_t>(keys, 1));
    state.counters["boxes_composed"] = double(boxes) / double(std::max<int64_t>(keys, 1));
}

void printTable() {
    if (rows().empty()) return;
    std::printf("\n%9s %4s %6s %6s %9s %9s %12s %13s %12s %6s %10s %8s\n", "chars", "pt", "box_h", "width",
                "our_lines", "pg_lines", "our_chars/s", "pango_chars/s", "hb_chars/s", "ratio", "peak_B/ch", "items/ch");
    for (const auto& [key, row] : rows()) {
        if (row.ours < 0) continue;
        const auto [n, size, height, width] = key;
        const double hb = hbRates().count(n) ? hbRates()[n] : 0.0;
        std::printf("%9lld %4d %6d %6d %9lld %9lld %12.0f %13.0f %12.0f %6.2f %10.1f %8.3f\n", (long long)n, size,
                    height, width, (long long)row.ours, (long long)row.pango, row.ourRate, row.pangoRate, hb,
                    row.pangoRate > 0 ? row.ourRate / row.pangoRate : 0.0, row.peak, row.held);
    }
}

void composeArguments(benchmark::internal::Benchmark* b) {
    for (int64_t n : {250000, 500000, 1000000, 2000000})
        for (int size : {10, 12})
            for (int height : {720, 20000})
                for (int width : {400, 200, 100, 50}) b->Args({n, width, size, height});
}
void pangoArguments(benchmark::internal::Benchmark* b) {
    for (int64_t n : {250000, 500000, 1000000, 2000000})
        for (int size : {10, 12})
            for (int width : {400, 200, 100, 50}) b->Args({n, width, size});
}

}  // namespace

BENCHMARK(BM_OpenTypePhasesStory)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HbShapeParagraphs)->Arg(250000)->Arg(500000)->Arg(1000000)->Arg(2000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComposeChain)->Apply(composeArguments)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ComposeShapedChain)
    ->ArgsProduct({{50000, 250000}, {kPlainRectangle, kOval}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_PangoParagraphs)->Apply(pangoArguments)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Typing)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->Iterations(50);

// The benchmarks, then the table of the configurations.
int main(int argc, char** argv) {
    const int status = runBenchmarks(argc, argv);
    printTable();
    heldTypingChain().reset();
    heldStory().reset();
    // The whole run's peak (fonts, stories, chains and peers): run one configuration
    // alone to read it as that configuration's.
    std::printf("\nprocess peak resident memory: %.1f MB\n", double(statusValue("VmHWM:")) / 1e6);
    return status;
}
