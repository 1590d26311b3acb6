#include "text/composition/opentype_phases.h"

#include <algorithm>
#include <optional>

#include "fonts/font_cache_entry.h"
#include "text/composition/character_widths.h"
#include "text/composition/composition_job.h"
#include "text/composition/glyph_phases.h"
#include "text/composition/opentype_features.h"
#include "text/composition/run_masks.h"
#include "text/line_item_list.h"
#include "toolbox/font_registry.h"

namespace {

// One entry as the write-back builds it: the three parallel parts of a glyph entry.
struct Entry {
    GlyphItem item{};
    GlyphMetric metric{};
    uint16_t glyph = 0;
};

// Word 19 of the box's text property record: bit 0x8000 switches both OpenType phases off.
constexpr int32_t kPropertyWordOpenType = 19;
constexpr uint32_t kPropertyNoOpenType = 0x8000;

// The options that allow feature bits 0, 1 and 8 to be substituted.
constexpr struct {
    int32_t bit, option;
} kGatedFeatures[] = {
    {kOpenTypeFeatureStandardLigatures, 16},
    {kOpenTypeFeatureDiscretionaryLigatures, 17},
    {kOpenTypeFeatureContextualLigatures, 24},
};

constexpr int32_t kOptionSecondFont = 9;

bool hasLayoutTechnology(const FontCacheEntry* font) {
    const registry::FontObject* o = font ? font->fontObject() : nullptr;
    const int16_t t = o ? o->technologyKind() : 0;
    return t == kFontTechnologyTrueType || t == kFontTechnologyOpenTypeCff;
}

// Where the stretch from `run` to `end` first changes its font, face, size or scale: the
// masks of the OpenType states leave some of these out (the positioning state the scale,
// most style bits), yet a stretch is shaped in the font of its first run.
int32_t sameFontEnd(const CompositionJob& job, const CompositionRun& run, int32_t end) {
    const FontCharacterAttributes a = fontAttributesOf(run.attributes);
    for (int32_t p = run.end; p < end;) {
        CompositionRun next;
        if (!job.runAt(p, &next) || next.end <= p) return p;
        const FontCharacterAttributes b = fontAttributesOf(next.attributes);
        if (a.font != b.font || a.style != b.style || a.size != b.size || a.scale != b.scale ||
            a.scaleDirection != b.scaleDirection)
            return p;
        p = next.end;
    }
    return end;
}

// The job's range as the OpenType phases take it, stretch by stretch: for each stretch of
// character runs that the state's run mask finds alike (a run alone for a job without a
// story), the first run's attributes and the glyph entries from the one that shows the
// stretch's first position in the range to the last before its (or the range's) end.
// The walk ends (nothing visited) when the box switches OpenType off, the list is empty
// or the range is.
template <class Visit>
void forEachRangeRun(CompositionJob& job, int32_t state, Visit&& visit) {
    LineItemList* list = job.lineList();
    const GlyphMappingRange& range = job.mapping;
    if (!list || list->itemCount() == 0 || range.end <= range.start) return;
    if (job.textPropertyWord(kPropertyWordOpenType) & kPropertyNoOpenType) return;
    const std::unique_ptr<RunWalker> walker = CompositionFacet(job).runWalker(range.end, state);
    int32_t entry = list->findItem(range.start, 0, list->itemCount());
    if (entry < 0) {
        entry = 0;
        while (entry < list->itemCount() && list->itemStart(entry) < range.start) ++entry;
    }
    while (entry < list->itemCount()) {
        const int32_t position = std::max(list->itemStart(entry), range.start);
        if (position >= range.end) break;
        CompositionRun run;
        if (!job.runAt(position, &run)) break;
        int32_t end = std::min(run.end, range.end);
        if (walker) {
            const int32_t stretchEnd = std::min(extendRun(*walker, position, nullptr, nullptr, nullptr), range.end);
            end = std::max(end, sameFontEnd(job, run, stretchEnd));
        }
        int32_t last = entry;
        while (last + 1 < list->itemCount() && list->itemStart(last + 1) < end) ++last;
        // The visitor answers the run's number of entries after its work.
        const int32_t count = visit(run, entry, last - entry + 1);
        if (count <= 0) break;
        entry += count;
        if (end <= position) break;  // a stretch that does not move on ends the walk
    }
}

}  // namespace

int32_t writeBackSubstitution(LineItemList& list, int32_t first, int32_t count, const std::vector<OpenTypeGlyph>& out,
                              const std::function<Fixed(int32_t entry, uint16_t glyph)>& advanceOf) {
    if (first < 0 || count <= 0 || int64_t(first) + count > list.itemCount() || out.empty()) return 0;
    auto entryOf = [&](int32_t i) { return Entry{list.item(i), *list.metricAt(i), list.glyphId(i)}; };
    std::vector<Entry> built;
    built.reserve(out.size());
    for (const OpenTypeGlyph& g : out) {
        if (g.source < 0 || g.source >= count) return 0;  // not a result of these entries
        const int32_t source = first + g.source;
        Entry e = entryOf(source);
        if (g.components == 0) {
            // A further glyph of a one-to-many substitution: it shows no characters of its
            // own and hangs on its source like a mark.
            e.item.charCount = 0;
            e.item.flags = glyphFlagBit(kGlyphMark);
            e.glyph = g.glyph;
            e.metric.advance = advanceOf(source, g.glyph);
            built.push_back(e);
            continue;
        }
        if (g.glyph != e.glyph) {
            e.glyph = g.glyph;
            e.metric.advance = advanceOf(source, g.glyph);
        }
        if (g.components >= 2) {
            uint32_t characters = e.item.charCount;
            const int32_t last = std::min(source + int32_t(g.components) - 1, first + count - 1);
            for (int32_t i = source + 1; i <= last; ++i)
                if (list.item(i).position != list.item(i - 1).position) characters += list.item(i).charCount;
            e.item.charCount = uint16_t(std::min<uint32_t>(characters, 0xFFFF));
            e.item.flags |= glyphFlagBit(kGlyphLigature);
        }
        built.push_back(e);
    }
    const int32_t delta = int32_t(built.size()) - count;
    if (delta > 0) list.insertItems(first + count, delta);
    if (delta < 0) list.deleteItems(first + int32_t(built.size()), -delta);
    for (size_t k = 0; k < built.size(); ++k) {
        const int32_t i = first + int32_t(k);
        *list.itemAt(i) = built[k].item;
        *list.metricAt(i) = built[k].metric;
        list.setGlyphId(i, built[k].glyph);
    }
    return delta;
}

void writeBackPositions(LineItemList& list, int32_t first, int32_t count, const std::vector<OpenTypePosition>& positions,
                        int32_t firstInRange) {
    for (int32_t k = 0; k < count && size_t(k) < positions.size(); ++k) {
        GlyphMetric* m = list.metricAt(first + k);
        if (!m) return;
        const bool keepOffset = first + k < firstInRange && !list.itemFlag(first + k, kGlyphMark);
        if (!keepOffset) m->offset = positions[size_t(k)].offset;
        m->advance = positions[size_t(k)].advance;
    }
}

void OpenTypeSubstitutionPhase::run(CompositionJob& job) {
    LineItemList* list = job.lineList();
    const OpenTypeService& service = GetTypeService();
    forEachRangeRun(job, kJobStateOpenTypeSubstitution, [&](const CompositionRun& run, int32_t first, int32_t count) {
        RunFont font(job, run.attributes);
        FontCacheEntry* entry = font.entry();
        if (!hasLayoutTechnology(entry) || !service.HasSubstitutionTable(entry->fontObject())) return count;
        OpenTypeFeatureSet features(run.attributes.openTypeFeatures);
        const CharacterPropertySet options = job.optionSetOf(run.attributes, entry);
        for (const auto& gated : kGatedFeatures)
            if (!options.hasProperty(gated.option)) features.clear(gated.bit);
        if (features.empty()) return count;
        std::vector<uint16_t> glyphs(static_cast<size_t>(count));
        for (int32_t k = 0; k < count; ++k) glyphs[size_t(k)] = list->glyphId(first + k);
        std::vector<OpenTypeGlyph> out;
        const bool positional = features.test(kOpenTypeFeaturePositionalForms);
        features.clear(kOpenTypeFeaturePositionalForms);
        const bool done =
            positional ? service.ApplyPositionalSubstitution(entry->fontObject(), glyphs.data(), count,
                                                             kOpenTypeScriptLatin, kOpenTypeLanguageEnglish,
                                                             features.tags(), &out)
                       : service.ApplySubstitutionFeatures(entry->fontObject(), glyphs.data(), count,
                                                           kOpenTypeScriptLatin, kOpenTypeLanguageEnglish,
                                                           features.tags(), &out);
        if (!done || out.empty()) return count;
        // Option 9 measures the entries that case mapping did not change in the second font.
        std::optional<RunFont> second;
        if (options.hasProperty(kOptionSecondFont)) second.emplace(job, secondFontAttributes(run.attributes, false));
        auto advanceOf = [&](int32_t index, uint16_t glyph) {
            const FontCacheEntry* measure = entry;
            if (second && second->entry() && !list->itemFlag(index, kGlyphCaseMapped)) measure = second->entry();
            return measure->glyphWidth(glyph);
        };
        return count + writeBackSubstitution(*list, first, count, out, advanceOf);
    });
}

void OpenTypePositioningPhase::run(CompositionJob& job) {
    LineItemList* list = job.lineList();
    const OpenTypeService& service = GetTypeService();
    const int32_t rangeStart = job.mapping.start;
    forEachRangeRun(job, kJobStateOpenTypePositioning, [&](const CompositionRun& run, int32_t first, int32_t count) {
        std::vector<FourCharCode> tags = OpenTypeFeatureSet(run.attributes.openTypeFeatures).tags();
        if (job.openTypeKerning && std::find(tags.begin(), tags.end(), fourCC("kern")) == tags.end())
            tags.push_back(fourCC("kern"));
        if (tags.empty()) return count;
        RunFont font(job, run.attributes);
        FontCacheEntry* entry = font.entry();
        if (!hasLayoutTechnology(entry) || !service.HasPositioningTable(entry->fontObject())) return count;
        std::vector<uint16_t> glyphs(static_cast<size_t>(count));
        std::vector<OpenTypePosition> positions(static_cast<size_t>(count));
        for (int32_t k = 0; k < count; ++k) {
            glyphs[size_t(k)] = list->glyphId(first + k);
            const GlyphMetric* m = list->metricAt(first + k);
            positions[size_t(k)] = {m->offset, m->advance};
        }
        if (service.ApplyPositioningFeatures(entry->fontObject(), glyphs.data(), count, positions.data(),
                                             positions.data(), kOpenTypeScriptLatin, kOpenTypeLanguageEnglish, tags)) {
            int32_t firstInRange = first;
            while (firstInRange < first + count && list->itemStart(firstInRange) < rangeStart) ++firstInRange;
            writeBackPositions(*list, first, count, positions, firstInRange);
        }
        return count;
    });
}
