#include "text/composition/special_run_phases.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "document/document_pages.h"
#include "fonts/font_cache_entry.h"
#include "fonts/font_service.h"
#include "items/anchored_items.h"
#include "items/item_object.h"
#include "items/item_stories.h"
#include "modules/hook_bus.h"
#include "text/composition/code_pages.h"
#include "text/composition/composition_context.h"
#include "text/composition/composition_job.h"
#include "text/composition/glyph_phases.h"
#include "text/line_item_list.h"
#include "text/stories/format_records.h"
#include "text/stories/story.h"
#include "text/stories/text_position_iterators.h"
#include "toolbox/font_registry.h"
#include "toolbox/opentype_service.h"
#include "toolbox/text_converter.h"
#include "toolbox/text_string.h"
#include "toolbox/windows_charset.h"
#include "undo/item_snapshot.h"
#include "undo/page_undo_records.h"

namespace {

constexpr int16_t kForward = 1;
constexpr int16_t kBackward = 0;
// Type-style bits of a character format: all capitals, small capitals.
constexpr uint16_t kTypeStyleAllCaps = 0x0400;
constexpr uint16_t kTypeStyleSmallCaps = 0x0800;
constexpr uint16_t kTypeStyleCaps = kTypeStyleAllCaps | kTypeStyleSmallCaps;
constexpr uint32_t kPageNumberClasses[] = {kPreviousPageNumberClass, kCurrentPageNumberClass, kNextPageNumberClass};
constexpr int32_t kVersionWithoutPageNumberWidths = 13;

// The composed range of a context: its story, its items and the text positions
// [start, end) of the pass; false when there is nothing to work on.
struct ComposedRange {
    CompositionJob* job = nullptr;
    Story* story = nullptr;
    LineItemList* items = nullptr;
    int32_t start = 0, end = 0;
    // The text position after the last item.
    int32_t itemsEnd() const {
        const int32_t last = items->itemCount() - 1;
        return items->itemStart(last) + items->item(last).charCount;
    }
    int32_t itemOf(int32_t position) const { return items->findItem(position, 0, items->itemCount()); }
};

bool composedRange(CompositionContext& context, ComposedRange* r) {
    CompositionJob* job = context.job();
    r->story = context.story();
    r->items = context.lineList();
    if (!job || !r->story || !r->items || r->items->itemCount() == 0) return false;
    r->job = job;
    r->start = std::max(job->mapping.start, 0);
    r->end = std::min(job->mapping.end, r->story->characterCount());
    return r->start < r->end;
}

// Line records name their items by index: when items are opened or taken out after index,
// the lines after them follow.
void renumberLinesAfter(LineItemList* items, int32_t index, int32_t delta) {
    for (LineRecord& line : items->lines)
        if (line.firstItem > index) line.firstItem += delta;
}

// Makes the items first to last one item (first), the others taken out.
void mergeItems(LineItemList* items, int32_t first, int32_t last) {
    if (last <= first) return;
    items->deleteItems(first + 1, last - first);
    renumberLinesAfter(items, first, -(last - first));
}

void setCharacterCount(LineItemList* items, int32_t index, int32_t count) {
    if (GlyphItem* item = items->itemAt(index)) item->charCount = uint16_t(std::clamp(count, 0, 0xFFFF));
}

// The data of the special run at a position: the payload characters after it, each
// read as one byte. False when it holds fewer than count.
bool specialRunData(const Story* story, int32_t position, int32_t count, uint8_t* out) {
    const int32_t first = position + 1;
    const int32_t end = story->skipSpecialRuns(first, kForward, kMatchPayload);
    if (end - first < count) return false;
    for (int32_t i = 0; i < count; ++i) {
        const uint16_t c = story->characterAt(first + i);
        out[i] = c <= 0xFF ? uint8_t(c) : codePageOfChar(c, -1, kLittleEndianOrder);
    }
    return true;
}

// The font of the run that holds a position, its style bits `clear` taken away; the
// default font when the run's cannot be had, none without a run.
class PositionFont {
public:
    PositionFont(const CompositionJob& job, int32_t position, uint16_t clear = 0) {
        if (!job.runAt(position, &run)) return;
        StyleCharacterAttributes attributes = run.attributes;
        attributes.typeStyle = uint16_t(attributes.typeStyle & ~clear);
        font_.emplace(job, attributes);
    }
    FontCacheEntry* entry() const { return font_ ? font_->entry() : nullptr; }
    CompositionRun run;

private:
    std::optional<RunFont> font_;
};

// Where the walk over the start runs of a pair begins: at the start run before the range
// when the range starts inside a run (an end run lies ahead before any start run), else
// at the range start.
int32_t firstStartRun(const ComposedRange& r, uint32_t startClass) {
    int32_t p = r.start;
    uint32_t found = 0;
    if (!r.story->nextRunBoundary(&p, kForward, startClass, &found, r.end) && p >= 0) {
        int32_t back = p;
        if (r.story->nextRunBoundary(&back, kBackward, startClass, &found, 0)) return back;
    }
    return r.start;
}

// Calls f (start position) for each start run of the class from the first one in the range
// on; f answers where the walk goes on.
template <class F>
void forEachStartRun(const ComposedRange& r, uint32_t startClass, F f) {
    int32_t p = firstStartRun(r, startClass);
    while (p < r.end) {
        int32_t at = p;
        uint32_t found = 0;
        const bool start = r.story->nextRunBoundary(&at, kForward, startClass, &found, r.end);
        if (at < 0) return;
        p = start ? std::max(f(at), at + 1) : at + 1;
    }
}

// The end run of a pair whose text starts at the position; -1 when the composed items end
// before it.
int32_t endRunAfter(const ComposedRange& r, int32_t textStart, uint32_t endClass) {
    int32_t at = textStart;
    uint32_t found = 0;
    if (!r.story->nextRunBoundary(&at, kForward, endClass, &found, r.itemsEnd()) || at < 0) return -1;
    return at;
}

template <class F>
void forEachRunOfClass(const ComposedRange& r, uint32_t runClass, F f) {
    for (int32_t p = r.start; p < r.end; ++p) {
        uint32_t found = 0;
        if (!r.story->nextRunBoundary(&p, kForward, runClass, &found, r.end) || p < 0) return;
        if (found & kClassPayload) continue;
        f(p);
    }
}

std::u16string builtinPageNumberText(ItemObject* box, uint32_t pageNumberClass) {
    ItemObject* named = nullptr;
    if (box) {
        if (pageNumberClass == kCurrentPageNumberClass)
            named = box;
        else
            named = pageNumberClass == kNextPageNumberClass ? box->nextBox : box->previousBox;
    }
    DocumentRecord* document = named ? openDocumentOfId(named->itemDocumentId()) : nullptr;
    const int32_t page = named ? itemPageNumber(named) : 0;
    String label;
    if (!document || page <= 0 || pageLabelText(*document, page, label, false) != 0 || label.size() == 0) return u"?";
    std::u16string text;
    for (char c : label.view()) text += char16_t(unicodeOfWindowsChar(uint8_t(c)));
    return text;
}

// The handles of the three registrations while they stand.
std::array<uint16_t, 3>& phaseHookHandles() {
    static std::array<uint16_t, 3> handles{};
    return handles;
}
// The run of the hook bus that gave the handles: a handle of an earlier run names nothing.
uint32_t& phaseHookGeneration() {
    static uint32_t generation = 0;
    return generation;
}

constexpr int16_t kPhaseHooks[] = {kHookGlyphsMapped, kHookAdvancesSet, kHookPairsKerned};

PageNumberText& pageNumberSource() {
    static PageNumberText source = nullptr;
    return source;
}

// The text of the pair run that starts at `start`: its first position (after the start
// run's data), its end run, and the items of both.
struct PairRunText {
    int32_t textStart = 0, end = 0;
    int32_t firstItem = -1, endItem = -1;
};
// False when the composed items end before the end run or do not hold the text.
bool pairRunText(const ComposedRange& r, int32_t start, uint32_t endClass, PairRunText* out) {
    out->textStart = r.story->skipSpecialRuns(start + 1, kForward, kMatchPayload);
    out->end = endRunAfter(r, out->textStart, endClass);
    if (out->end < 0) return false;
    out->firstItem = r.itemOf(out->textStart);
    out->endItem = r.itemOf(out->end);
    return out->firstItem >= 0 && out->endItem >= out->firstItem;
}

void applyGlyphRun(const ComposedRange& r, int32_t start, int32_t* next) {
    uint8_t data[kGlyphRunDataLength];
    if (!specialRunData(r.story, start, kGlyphRunDataLength, data)) return;
    const uint16_t glyph = uint16_t(data[0] << 8 | data[1]);
    PairRunText t;
    if (!pairRunText(r, start, kGlyphRunEndClass, &t)) return;
    const int32_t first = t.firstItem, last = t.endItem;
    const int32_t count = r.items->itemStart(last) + r.items->item(last).charCount - t.textStart;
    mergeItems(r.items, first, last);
    PositionFont font(*r.job, t.textStart);
    FontCacheEntry* entry = font.entry();
    r.items->setGlyphId(first, entry && entry->hasGlyph(glyph) ? glyph : 0);
    setCharacterCount(r.items, first, count);
    r.items->setItemFlag(first, kGlyphControl, false);
    r.items->setItemFlag(first, kGlyphBase, true);
    *next = t.end + 1;
}

// The alternate the index reaches on the ring from its head (forward for a positive
// index, backward for a negative one); null when the step ends on the head.
const std::vector<uint16_t>* alternateAt(const std::vector<std::vector<uint16_t>>& ring, int16_t index) {
    const int32_t n = int32_t(ring.size());
    const int32_t step = ((index % n) + n) % n;
    return step == 0 ? nullptr : &ring[size_t(step)];
}

bool acceptsLayoutFeatures(const FontCacheEntry* entry) {
    const registry::FontObject* font = entry ? entry->fontObject() : nullptr;
    if (!font) return false;
    const int16_t technology = font->technologyKind();
    return (technology == kFontTechnologyTrueType || technology == kFontTechnologyOpenTypeCff) &&
           GetTypeService().HasSubstitutionTable(font);
}

void applyAlternateRun(const ComposedRange& r, int32_t start, int32_t* next) {
    PositionFont font(*r.job, start + 1);
    if (!acceptsLayoutFeatures(font.entry())) return;
    uint8_t data[kAlternateRunDataLength];
    if (!specialRunData(r.story, start, kAlternateRunDataLength, data)) return;
    // The tag is stored in its reading order, the order a four-character code lies in.
    const FourCharCode tag = FourCharCode(data[0] | data[1] << 8 | data[2] << 16 | uint32_t(data[3]) << 24);
    const int16_t index = int16_t(data[4] << 8 | data[5]);
    PairRunText t;
    if (!pairRunText(r, start, kAlternateRunEndClass, &t)) return;
    *next = t.end + 1;
    const int32_t first = t.firstItem, endItem = t.endItem;
    if (endItem == first) return;  // no text
    std::vector<uint16_t> glyphs;
    for (int32_t i = first; i < endItem; ++i) glyphs.push_back(r.items->glyphId(i));
    const auto ring = GetTypeService().FeatureAlternates(font.entry()->fontObject(), glyphs.data(),
                                                         int32_t(glyphs.size()), kOpenTypeScriptLatin,
                                                         kOpenTypeLanguageEnglish, tag);
    // The ring starts with the glyphs themselves: alone, the feature offers nothing.
    if (ring.size() < 2) return;
    mergeItems(r.items, first, endItem - 1);
    if (const std::vector<uint16_t>* alternate = alternateAt(ring, index); alternate && !alternate->empty())
        r.items->setGlyphId(first, alternate->front());
    setCharacterCount(r.items, first, t.end - t.textStart);
    r.items->setItemFlag(first, kGlyphControl, false);
    r.items->setItemFlag(first, kGlyphSpecialRun, false);
}

// Rewrites the items of each run of a start class and its end class in the range; the
// rewrite sets where the walk goes on (after the start run when it leaves it alone).
using PairRunRewrite = void (*)(const ComposedRange& r, int32_t start, int32_t* next);
void rewritePairRuns(CompositionContext& context, uint32_t startClass, PairRunRewrite rewrite) {
    ComposedRange r;
    if (!composedRange(context, &r)) return;
    forEachStartRun(r, startClass, [&](int32_t start) {
        int32_t next = start + 1;
        rewrite(r, start, &next);
        return next;
    });
}

}  // namespace

int32_t installStoryPhaseHooks() {
    const HookHandler handlers[] = {onPhaseHook755, onPhaseHook867, onPhaseHook756};
    std::array<uint16_t, 3>& handles = phaseHookHandles();
    if (phaseHookGeneration() != hookBusGeneration()) handles.fill(0);
    phaseHookGeneration() = hookBusGeneration();
    for (size_t i = 0; i < handles.size(); ++i) {
        if (handles[i]) continue;
        if (const int32_t error = registerHookHandler(kPhaseHooks[i], handlers[i], kHookModeInTurn,
                                                      kHookPriorityProgram, &handles[i]))
            return error;
    }
    return 0;
}

void removeStoryPhaseHooks() {
    std::array<uint16_t, 3>& handles = phaseHookHandles();
    const bool sameRun = phaseHookGeneration() == hookBusGeneration();
    for (size_t i = 0; i < handles.size(); ++i) {
        if (handles[i] && sameRun) unregisterHookHandler(kPhaseHooks[i], handles[i]);
        handles[i] = 0;
    }
}

int32_t onPhaseHook755(void* block) {
    if (CompositionJob* job = compositionJobOfHookBlock(block)) {
        applyGlyphRuns(job->context());
        applyAlternateGlyphRuns(job->context());
        expandPageNumberRuns(job->context());
    }
    return 0;
}

int32_t onPhaseHook867(void* block) {
    if (CompositionJob* job = compositionJobOfHookBlock(block)) setAnchoredItemWidths(job->context());
    return 0;
}

int32_t onPhaseHook756(void* block) {
    if (CompositionJob* job = compositionJobOfHookBlock(block)) measurePageNumberRuns(job->context());
    return 0;
}

void setPageNumberTextSource(PageNumberText source) { pageNumberSource() = source; }

std::u16string pageNumberText(ItemObject* textBox, uint32_t pageNumberClass) {
    PageNumberText source = pageNumberSource();
    return source ? source(textBox, pageNumberClass) : builtinPageNumberText(textBox, pageNumberClass);
}

int32_t setItemPlacement(LineItemList* lineItems, int32_t index, Fixed x, Fixed width) {
    if (GlyphMetric* m = lineItems ? lineItems->metricAt(index) : nullptr) *m = GlyphMetric{x, width};
    return index;
}

void applyGlyphRuns(CompositionContext& context) { rewritePairRuns(context, kGlyphRunStartClass, applyGlyphRun); }

void applyAlternateGlyphRuns(CompositionContext& context) {
    rewritePairRuns(context, kAlternateRunStartClass, applyAlternateRun);
}

void expandPageNumberRuns(CompositionContext& context) {
    ComposedRange r;
    if (!composedRange(context, &r)) return;
    ItemObject* box = context.box();
    for (uint32_t runClass : kPageNumberClasses) {
        bool asked = false;
        std::u16string text;
        forEachRunOfClass(r, runClass, [&](int32_t p) {
            const int32_t index = r.itemOf(p);
            if (index < 0) return;
            if (!asked) {
                text = pageNumberText(box, runClass);
                asked = true;
            }
            if (text.empty()) return;
            PositionFont font(*r.job, p);
            const int32_t added = int32_t(text.size()) - 1;
            if (added > 0) {
                r.items->insertItems(index + 1, added);
                renumberLinesAfter(r.items, index, added);
            }
            const bool caps = font.run.attributes.typeStyle & kTypeStyleCaps;
            for (int32_t k = 0; k <= added; ++k) {
                const int32_t i = index + k;
                r.items->setItemPosition(i, p);
                setCharacterCount(r.items, i, 1);
                r.items->setItemFlag(i, kGlyphControl, false);
                if (k == 0) r.items->setItemFlag(i, kGlyphSpecialRun, false);
                uint16_t c = uint16_t(text[size_t(k)]);
                if (caps) {
                    const uint16_t upper = CharUpperCase(c);
                    r.items->setItemFlag(i, kGlyphCaseMapped, upper != c);
                    c = upper;
                }
                r.items->setGlyphId(i, font.entry() ? font.entry()->glyphOfCharacter(c) : 0);
            }
        });
    }
}

void measurePageNumberRuns(CompositionContext& context) {
    if (context.compositionVersion() >= kVersionWithoutPageNumberWidths) return;
    ComposedRange r;
    if (!composedRange(context, &r)) return;
    for (uint32_t runClass : kPageNumberClasses) {
        forEachRunOfClass(r, runClass, [&](int32_t p) {
            const int32_t index = r.itemOf(p);
            if (index < 0) return;
            PositionFont asRead(*r.job, p);
            PositionFont plain(*r.job, p, kTypeStyleSmallCaps);
            const int32_t n = r.items->clusterSize(index);
            for (int32_t i = index; i < index + n; ++i) {
                FontCacheEntry* entry = r.items->itemFlag(i, kGlyphCaseMapped) ? asRead.entry() : plain.entry();
                setItemPlacement(r.items, i, 0, entry ? entry->glyphWidth(r.items->glyphId(i)) : 0);
            }
            if (GlyphMetric* after = r.items->metricAt(index + n)) after->offset = 0;
        });
    }
}

void setAnchoredItemWidths(CompositionContext& context) {
    ComposedRange r;
    if (!composedRange(context, &r)) return;
    if (r.start != 0) {
        StoryPositionIterator at(r.story, r.start);
        --at;
        r.start = at.position();
    }
    ItemObject* box = context.box();
    forEachRunOfClass(r, kRunClassAnchoredItem, [&](int32_t p) {
        ItemObject* item = findAnchoredItemAt(anchorNumberAt(r.story, p), box);
        const int32_t index = r.itemOf(p);
        if (!item || index < 0) return;
        const GlyphMetric* m = r.items->metricAt(index);
        setItemPlacement(r.items, index, m->offset, anchoredItemMeasure(item, 0));
        r.items->setItemFlag(index, kGlyphBase, true);
    });
}
