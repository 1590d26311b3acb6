// Composition of a story of one million characters of English text (the licence texts of
// the system, their paragraphs joined) in DejaVu Sans 12 pt with standard ligatures and
// OpenType kerning: the glyph entries of the story substituted and positioned by the
// OpenType phases, and hb-shape (HarfBuzz's own tool) shaping the same text with the same
// features in the same run. The peer's glyphs are compared with the entries: the "glyphs"
// and "advance_pt" counters are ours, "hb_glyphs" and "hb_advance_pt" hb-shape's, and a
// difference fails the run. "chars_per_second" counts story characters.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fonts/font_cache_entry.h"
#include "fonts/font_service.h"
#include "items/text_box_item.h"
#include "text/composition/composition_job.h"
#include "text/composition/opentype_features.h"
#include "text/composition/opentype_phases.h"
#include "text/line_item_list.h"
#include "text/tests/run_job.h"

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

}  // namespace

BENCHMARK(BM_OpenTypePhasesStory)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HbShapeStory)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
