// Composition of a story of one million characters of English text (the licence texts of
// the system, their paragraphs joined) in DejaVu Sans 12 pt, measured against HarfBuzz's
// and Pango's own tools on the same text in the same run.
//
// BM_OpenTypePhasesStory: the glyph entries of the story substituted ('liga') and
// positioned ('kern') by the OpenType phases, and hb-shape shaping the same text with the
// same features. The "glyphs" and "advance_pt" counters are ours, "hb_glyphs" and
// "hb_advance_pt" hb-shape's; a difference fails the run.
//
// BM_ComposeStory/<width>: the story composed through the composition job's states into
// a chain of boxes of that width, each 20,000 pt tall and enough of them for the story;
// "lines" counts the text lines of the chain. The lines must follow each other and end at
// the story's end, else the run fails. BM_PangoViewStory/<width>: pango-view laying the
// same text out at the same width (72 dpi, so a pixel is a point; unhinted metrics and
// unrounded positions, as ours), the whole process timed; its "lines" come from the
// layout it serializes in a further, untimed run. "chars_per_second" counts story
// characters everywhere. A table of the widths, both line counts and both speeds follows
// the benchmarks' output.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "fonts/font_cache_entry.h"
#include "fonts/font_service.h"
#include "items/item_fields.h"
#include "items/item_geometry.h"
#include "items/text_box_item.h"
#include "text/composition/composition_job.h"
#include "text/composition/line_phases.h"
#include "text/composition/line_state.h"
#include "text/composition/opentype_features.h"
#include "text/composition/opentype_phases.h"
#include "text/line_item_list.h"
#include "text/stories/story.h"
#include "text/stories/story_attributes.h"
#include "text/stories/story_reasons.h"
#include "text/stories/text_buffer.h"
#include "text/tests/run_job.h"
#include "text/tests/undo_document_scope.h"
#include "text/text_attribute_tables.h"

namespace {

constexpr size_t kStoryCharacters = 1000000;
constexpr int32_t kSize = 12;
constexpr char kFontFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr char16_t kParagraphEnd = 13;

// The licence texts as paragraphs: lines joined by spaces, runs of spaces made one, blank
// lines ending paragraphs; only printable ASCII.
std::vector<std::string> licenceParagraphs() {
    std::vector<std::string> paragraphs;
    for (const char* name : {"GPL-3", "GPL-2", "LGPL-2.1", "Apache-2.0", "GFDL-1.3", "MPL-2.0", "Artistic"}) {
        std::ifstream in(std::string("/usr/share/common-licenses/") + name);
        std::string line, paragraph;
        auto flush = [&] {
            if (!paragraph.empty()) paragraphs.push_back(paragraph);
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
    return paragraphs;
}

// The story: paragraphs repeated to a million characters, each ended by a paragraph end.
struct BenchStory {
    std::u16string text;
    std::string file;  // the same text, one paragraph a line, for the peers
    std::string folder;
    int16_t font = 0;
    BenchStory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "galley-bench-XXXXXX").string();
        folder = mkdtemp(pattern.data()) ? pattern : "/tmp";
        const std::vector<std::string> paragraphs = licenceParagraphs();
        std::string lines;
        for (size_t i = 0; !paragraphs.empty() && text.size() < kStoryCharacters; ++i) {
            const std::string& p = paragraphs[i % paragraphs.size()];
            text.append(p.begin(), p.end());
            text += kParagraphEnd;
            lines += p + '\n';
        }
        file = folder + "/story.txt";
        std::ofstream(file) << lines;
        std::ofstream conf(folder + "/fonts.conf");
        conf << "<?xml version=\"1.0\"?>\n<fontconfig><dir>/usr/share/fonts/truetype/dejavu</dir><cachedir>" << folder
             << "/cache</cachedir></fontconfig>\n";
        conf.close();
        setFontServiceConfiguration(folder + "/fonts.conf");
        initFontService();
        font = fontService().fontNumberOfName("DejaVu Sans");
    }
    ~BenchStory() {
        destroyFontService();
        std::filesystem::remove_all(folder);
    }
};

BenchStory& benchStory() {
    static BenchStory s;
    return s;
}

// A job over the story as one run of DejaVu Sans with standard ligatures and OpenType
// kerning.
struct StoryJob : RunJob {
    explicit StoryJob(TextBoxItem* box) : RunJob(box) {
        CompositionRun run;
        run.index = 0;
        run.end = int32_t(benchStory().text.size());
        run.attributes.fontNumber = benchStory().font;
        run.attributes.fontSize = kSize << 16;
        run.attributes.openTypeFeatures = 1u << kOpenTypeFeatureStandardLigatures;
        runs = {run};
        mapping.end = run.end;
        openTypeKerning = true;
    }
};

// One entry per character with the font's glyph and advance, as the glyph phases make
// them.
void mapCharacters(StoryJob& job, FontCacheEntry* font) {
    LineItemList& list = *job.lineList();
    const std::u16string& text = benchStory().text;
    list.clearGlyphs();
    list.reserveItems(int32_t(text.size()));
    for (size_t p = 0; p < text.size(); ++p) {
        const int32_t i = list.appendItem(int32_t(p), 1, glyphFlagBit(text[p] == u' ' ? kGlyphSpace : kGlyphBase));
        const uint16_t glyph = font->glyphOfCharacter(text[p]);
        list.setGlyphId(i, glyph);
        list.metricAt(i)->advance = font->glyphWidth(glyph);
    }
}

struct Totals {
    int64_t glyphs = 0;
    double advance = 0;  // points
};

// Our glyphs, paragraph ends left out (the peers end a paragraph with its line).
Totals totalsOf(LineItemList& list) {
    Totals t;
    const std::u16string& text = benchStory().text;
    for (int32_t i = 0; i < list.itemCount(); ++i) {
        if (text[size_t(list.itemStart(i))] == kParagraphEnd) continue;
        ++t.glyphs;
        t.advance += list.metricAt(i)->advance / 65536.0;
    }
    return t;
}

// hb-shape's output, one "[glyph+advance|...]" line per paragraph, advances in font units.
Totals hbShapeTotals(const std::string& output, double pointsPerUnit) {
    Totals t;
    std::ifstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        for (size_t at = line.find('+'); at != std::string::npos; at = line.find('+', at + 1)) {
            ++t.glyphs;
            t.advance += std::strtol(line.c_str() + at + 1, nullptr, 10) * pointsPerUnit;
        }
    }
    return t;
}

// Entries substituted ('liga') and positioned ('kern') over the whole story.
void BM_OpenTypePhasesStory(benchmark::State& state) {
    TextBoxItem box;
    StoryJob job(&box);
    FontEntryHolder font(job.fontStyleRecordOf(job.runs[0].attributes, 0));
    if (!font.entry()) return state.SkipWithError("no DejaVu Sans");
    for (auto _ : state) {
        mapCharacters(job, font.entry());
        OpenTypeSubstitutionPhase().run(job);
        OpenTypePositioningPhase().run(job);
        benchmark::DoNotOptimize(box.lines.itemCount());
    }
    const Totals ours = totalsOf(box.lines);
    state.counters["glyphs"] = double(ours.glyphs);
    state.counters["advance_pt"] = ours.advance;
    state.counters["chars_per_second"] =
        benchmark::Counter(double(benchStory().text.size()), benchmark::Counter::kIsIterationInvariantRate);

    // The peer on the same text, features and size.
    const std::string output = benchStory().folder + "/hb-shape.txt";
    const std::string command = std::string("hb-shape --no-glyph-names --no-clusters") +
                                " --features=-ccmp,-locl,-calt,-clig,-rlig,-mark,-mkmk,-curs,-dist,liga,kern" +
                                " --text-file=" + benchStory().file + " --output-file=" + output + " " + kFontFile;
    if (std::system(command.c_str()) != 0) return state.SkipWithError("hb-shape failed (libharfbuzz-bin)");
    const Totals peer = hbShapeTotals(output, double(kSize) / font.entry()->fontObject()->unitsPerEm());
    state.counters["hb_glyphs"] = double(peer.glyphs);
    state.counters["hb_advance_pt"] = peer.advance;
    if (peer.glyphs != ours.glyphs || std::abs(peer.advance - ours.advance) > 0.001 * double(ours.glyphs))
        state.SkipWithError("the entries differ from hb-shape's glyphs");
}

// hb-shape shaping the story, the whole process timed.
void BM_HbShapeStory(benchmark::State& state) {
    const std::string command = std::string("hb-shape --no-glyph-names --features=liga,kern --text-file=") +
                                benchStory().file + " --output-file=/dev/null " + kFontFile;
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) return state.SkipWithError("hb-shape failed (libharfbuzz-bin)");
    state.counters["chars_per_second"] =
        benchmark::Counter(double(benchStory().text.size()), benchmark::Counter::kIsIterationInvariantRate);
}


// ---- The story composed into boxes, beside pango-view ----

constexpr double kBoxHeight = 20000;  // points; a box's extent stays below 32,768 pt
constexpr double kLineHeightBound = 20;  // points, above a line of 12 pt text
constexpr double kLeastShare = 12;  // points of line width per character, above what a line takes

// The story in a story of an open document, in DejaVu Sans 12 pt.
struct DocumentStory {
    UndoDocumentScope document;
    TextAttributeTables* tables = nullptr;
    Story* story = nullptr;
    DocumentStory() {
        const BenchStory& source = benchStory();
        paragraphRunCache() = {};
        lastParagraphRecord() = -1;
        DocumentRecord* record = document.open();
        if (!record || source.font <= 0) return;
        tables = record->model->textAttributeTables;
        Story* s = storyOf(tables->createStory(false, kReasonBoxChain, nullptr, nullptr));
        s->insertText(0, int32_t(source.text.size()), reinterpret_cast<const uint16_t*>(source.text.data()));
        const int32_t n = s->characterCount();
        if (s->applyCharacterAttribute(0, n, kCharacterFont, source.font, nullptr, 0) == 0 &&
            s->applyCharacterAttribute(0, n, kCharacterSize, kSize << 16, nullptr, 0) == 0)
            story = s;
    }
    ~DocumentStory() {
        clearUndoAndHistory();
        if (tables) tables->clearStories();
        document.close();
        paragraphRunCache() = {};
        lastParagraphRecord() = -1;
    }
};

DocumentStory& documentStory() {
    static DocumentStory s;
    return s;
}

// A chain of plain one-column boxes of a width, enough of them for the story at that
// width.
std::vector<std::unique_ptr<TextBoxItem>> chainOf(double width) {
    const double lines = double(benchStory().text.size()) * kLeastShare / width + 1;
    const size_t count = size_t(lines * kLineHeightBound / kBoxHeight) + 2;
    std::vector<std::unique_ptr<TextBoxItem>> boxes;
    for (size_t i = 0; i < count; ++i) {
        auto box = std::make_unique<TextBoxItem>();
        box->shapeCode = 5;  // a plain rectangle
        setItemSizeAndOrigin(*box, FixedPoint{0, 0}, ItemSize{Fixed(kBoxHeight * 65536), Fixed(width * 65536)});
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
int64_t chainLines(const std::vector<std::unique_ptr<TextBoxItem>>& boxes, int32_t storyLength) {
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

struct WidthRow {
    int64_t ours = -1, pango = -1;
    double ourRate = 0, pangoRate = 0;  // characters per second
};
std::map<int, WidthRow>& widthRows() {
    static std::map<int, WidthRow> rows;
    return rows;
}

// The story composed through the job into a chain of boxes of the width.
void BM_ComposeStory(benchmark::State& state) {
    const int width = int(state.range(0));
    Story* story = documentStory().story;
    if (!story) return state.SkipWithError("no story in DejaVu Sans");
    int64_t lines = 0;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::unique_ptr<TextBoxItem>> boxes = chainOf(width);
        ChainCompositionJob job(boxes[0].get(), story);
        job.state = kJobStateNotStarted;
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        job.runStates();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
    WidthRow& row = widthRows()[width];
    row.ours = lines;
    row.ourRate = double(story->characterCount()) * double(state.iterations()) / seconds;
}

std::string pangoCommand(int width, const std::string& extra) {
    return "pango-view -q --dpi=72 --hinting=none --hint-metrics=off --subpixel-positions"
           " --font=\"DejaVu Sans 12\" --width=" +
           std::to_string(width) + extra + " " + benchStory().file;
}

// The lines of pango's serialized layout: each line's object holds one "start-index".
int64_t serializedLines(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string key = "\"start-index\"";
    std::string carry, chunk(1 << 20, '\0');
    int64_t lines = 0;
    while (in.read(chunk.data(), std::streamsize(chunk.size())) || in.gcount() > 0) {
        std::string text = carry + chunk.substr(0, size_t(in.gcount()));
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + key.size())) ++lines;
        carry = text.size() >= key.size() ? text.substr(text.size() - key.size() + 1) : text;
    }
    return lines;
}

// pango-view laying the story out at the width: the process timed as a whole, then run
// once more to serialize the layout for its line count.
void BM_PangoViewStory(benchmark::State& state) {
    const int width = int(state.range(0));
    const std::string command = pangoCommand(width, "");
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) return state.SkipWithError("pango-view failed (pango1.0-tools)");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const std::string layout = benchStory().folder + "/pango-layout.json";
    const int status = std::system(pangoCommand(width, " --serialize-to=" + layout).c_str());
    const int64_t lines = status == 0 ? serializedLines(layout) : -1;
    std::filesystem::remove(layout);
    if (lines <= 0) return state.SkipWithError("pango-view gave no layout");
    state.counters["lines"] = double(lines);
    state.counters["chars_per_second"] =
        benchmark::Counter(double(benchStory().text.size()), benchmark::Counter::kIsIterationInvariantRate);
    WidthRow& row = widthRows()[width];
    row.pango = lines;
    row.pangoRate = double(benchStory().text.size()) * double(state.iterations()) / seconds;
}

void printWidthTable() {
    if (widthRows().empty()) return;
    std::printf("\n%8s %12s %12s %16s %16s\n", "width_pt", "our_lines", "pango_lines", "our_chars/s", "pango_chars/s");
    for (const auto& [width, row] : widthRows())
        std::printf("%8d %12lld %12lld %16.0f %16.0f\n", width, (long long)row.ours, (long long)row.pango, row.ourRate,
                    row.pangoRate);
}

}  // namespace

BENCHMARK(BM_OpenTypePhasesStory)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HbShapeStory)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ComposeStory)->Arg(400)->Arg(200)->Arg(100)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PangoViewStory)
    ->Arg(400)
    ->Arg(200)
    ->Arg(100)
    ->Arg(50)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// The benchmarks, then the table of the widths.
int main(int argc, char** argv) {
    const int status = runBenchmarks(argc, argv);
    printWidthTable();
    return status;
}
