/*
 * Turns a range of story characters into glyph items of the job's line list, in three passes that
 * share the range in job.mapping. The mapping pass replaces the range's items and gives the new
 * ones position, character count, flags and glyph id. The advance pass reads those flags and glyph
 * ids to set offset and advance, and the kerning pass then adds pair adjustments to those
 * advances, so the passes have to run in that order. They walk the range run by run, taking the
 * font and option set anew for a run and cutting it with runOf. Small helpers that class
 * characters and form f-ligatures serve these passes.
 */
#include "text/composition/glyph_phases.h"

#include <algorithm>
#include <array>
#include <vector>

#include "fonts/fallback_fonts.h"
#include "fonts/font_cache_entry.h"
#include "text/composition/composition_phases.h"
#include "text/composition/composition_text_state.h"
#include "text/line_item_list.h"
#include "text/stories/character_tables.h"
#include "toolbox/break_class_tests.h"
#include "toolbox/char_classes.h"
#include "toolbox/opentype_service.h"

namespace {

// Options of a run's option set that the glyph phases ask.
enum : int32_t {
    kOptionAllCaps = 8,
    kOptionSmallCaps = 9,
    kOptionLigatures = 14,
    kOptionRunEnd = 41,
    kOptionKerning = 42,
};
// The typeStyle bit that makes the kerning pass open a second font; that font is used for pairs
// just when option 9 is on as well.
constexpr uint16_t kStyleWordSmallCaps = 0x800;
// The style bits under which documents before version 13 look kerning pairs up another way.
constexpr uint16_t kStyleWordOldKerningLookup = 0x10 | 0x8 | 0x800;
// Word 3 of the text property record: no pair kerning in the box.
constexpr uint32_t kPropertyNoPairKerning = 0x40;
// Stands in for a surrogate, paired or lone. classifyEntry gives it glyph 0, and measureEntry
// looks for no fallback font for it.
constexpr uint32_t kReplacementCharacter = 0xFFFD;

// A class outside 0 to 5 counts as 0, so the switches below treat such a character like a letter.
int32_t classOf(const CompositionJob& job, uint32_t c) {
    const int32_t k = job.characterClass(c);
    return k >= 0 && k <= 5 ? k : 0;
}

bool isHighSurrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(uint32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
// The class tests take 16 bits, so the range check has to come first: the cast alone would cut
// 0x10300 down to 0x0300, which is a combining mark.
bool isMark(uint32_t c) { return c <= 0xFFFF && breakclass::CharIsClassM(uint16_t(c)); }
bool isWordCharacter(uint32_t c) { return c <= 0xFFFF && CharIsClassA(uint16_t(c)); }

// Whether the character has a case mapping: the platform's class O from version 13 on,
// the code-page class table before.
bool hasCaseMapping(uint32_t c, int16_t version) {
    if (c > 0xFFFF) return false;
    return version >= kCaseMappingPlatformVersion ? CharIsClassO(uint16_t(c)) : isClassByCodePage(uint16_t(c), version);
}

Fixed glyphAdvance(const FontCacheEntry* font, uint16_t glyph) { return font ? font->glyphWidth(glyph) : 0; }

// The glyphs and advances a phase asks of one run's font, each asked of the font once: a
// run's text repeats a few letters, and the font answers through its tables every time.
class RunGlyphs {
public:
    // Keeps the bare pointer, so the font has to outlive this object. The remembered answers
    // belong to one font, which is why the passes make a new object for a run. A null font answers
    // glyph 0 and advance 0.
    explicit RunGlyphs(const FontCacheEntry* font) : font_(font) {}
    const FontCacheEntry* font() const { return font_; }
    uint16_t glyphOf(uint32_t c) {
        if (!font_) return 0;
        // Characters from 128 up are not remembered and go to the font on each call.
        if (c >= kCodes) return font_->glyphOfCharacter(c);
        // Glyph 0 is a valid answer (the font has no such character), so a separate bit tells
        // "asked" from "not asked yet".
        if (!(known_[c] & kGlyphKnown)) {
            glyphs_[c] = font_->glyphOfCharacter(c);
            known_[c] |= kGlyphKnown;
        }
        return glyphs_[c];
    }
    Fixed advanceOf(uint16_t glyph) {
        if (!font_) return 0;
        // A small table by the glyph's low bits: glyph ids of one run stay few.
        Advance& slot = advances_[glyph % kAdvanceSlots];
        // Glyphs with the same remainder share a slot: 5 and 69 both land in slot 5, and the later
        // one replaces the earlier. Comparing the stored glyph turns such a clash into another
        // question to the font rather than a wrong width.
        if (!slot.known || slot.glyph != glyph) slot = {glyph, true, font_->glyphWidth(glyph)};
        return slot.width;
    }

private:
    static constexpr uint32_t kCodes = 128;
    static constexpr uint8_t kGlyphKnown = 1;
    static constexpr size_t kAdvanceSlots = 64;
    struct Advance {
        uint16_t glyph = 0;
        // An empty slot already holds glyph 0, so without this flag a first request for glyph 0
        // would match it and read width 0.
        bool known = false;
        Fixed width = 0;
    };
    const FontCacheEntry* font_;
    std::array<uint16_t, kCodes> glyphs_{};
    std::array<uint8_t, kCodes> known_{};
    std::array<Advance, kAdvanceSlots> advances_{};
};

// The run that holds the position, cut at the range end and by option 41.
bool runOf(CompositionJob& job, int32_t position, int32_t rangeEnd, const CharacterPropertySet& options,
           CompositionRun* run, Fixed* extraOffset) {
    // On false there is no run at the position and the other outputs are not set; callers that
    // need the options first have already made the same runAt call themselves.
    if (!job.runAt(position, run)) return false;
    run->end = std::min(run->end, rangeEnd);
    if (extraOffset) *extraOffset = 0;
    RunEndAdjustment adjust;
    if (options.test(kOptionRunEnd) && job.adjustRunEnd(position, run->start, run->end, &adjust)) {
        // The adjustment can shorten the run but not lengthen it, and an end at or before the
        // position is ignored. Its offset is handed on even when its end is not taken.
        if (adjust.end > position && adjust.end < run->end) run->end = adjust.end;
        if (extraOffset) *extraOffset = adjust.offset;
    }
    // The run covers at least one character, so a caller that moves its position to run.end gets
    // on. For position 10 and an end of 10 the end becomes 11.
    run->end = std::max(run->end, position + 1);
    return true;
}


}  // namespace

// The classes that come out are 0 for word characters and marks, 1 for special runs, tab and
// indent, 2 for spaces, 3 for paragraph ends, 4 for formatting and zero-width characters, and 5
// for the rest. classifyEntry and measureEntry branch on these numbers, so a change here has to be
// carried into both.
int32_t compositionCharacterClass(uint32_t c) {
    switch (c) {
    case 4:     // a special run: anchored item, page number, glyph run
    case 6:
    case 9:     // tab
    case 30:    // indent here
        return 1;
    case 15:
    case 16:
    case 32:
    case 160:
        return 2;
    case 13:
    case 0x2029:
        return 3;
    case 173:
    case 0x200B:
    case 0x2060:
    case 0xFEFF:
    case 0x2028:
        return 4;
    default: break;
    }
    if (c >= 0x2000 && c <= 0x200A) return 2;  // the typographic spaces
    if (c == 0x202F || c == 0x205F || c == 0x3000) return 2;
    // Has to follow the switch, which has already taken out 4, 6, 9, 13, 15, 16 and 30. What is
    // left below 32, such as 7 or 10, is class 4.
    if (c < 32 || c == 127) return 4;
    if (c >= 0x200C && c <= 0x200F) return 4;
    // Keeps the cast below from cutting a character beyond 16 bits to an unrelated one.
    if (c > 0xFFFF) return 5;
    const auto u = uint16_t(c);
    if (CharIsClassA(u) || breakclass::CharIsClassM(u)) return 0;
    return 5;
}

// Not the same set as class 2: 0x2000, 0x2001, 0x202F, 0x205F and 0x3000 are spaces there but are
// not included here.
bool isSpacingOrControlCharacter(uint32_t c) {
    return c == 7 || (c >= 9 && c <= 13) || c == 15 || c == 16 || (c >= 29 && c <= 32) || c == 160 || c == 173 ||
           (c >= 8194 && c <= 8203) || c == 8232 || c == 8233 || c == 8288;
}

// Class Q: the invisible characters that join rather than part the letters around them:
// the soft hyphen, the joiner, the word joiner and the zero-width no-break space.
bool isLigatureIgnorable(uint32_t c) { return c == 31 || c == 173 || c == 0x200D || c == 0x2060 || c == 0xFEFF; }

RunFont::RunFont(const CompositionJob& job, const StyleCharacterAttributes& attributes, int32_t adjustment)
    : holder_(job.fontStyleRecordOf(attributes, adjustment)) {}

StyleCharacterAttributes secondFontAttributes(const StyleCharacterAttributes& attributes, bool invert) {
    StyleCharacterAttributes a = attributes;
    // With 0x801, both modes give 0x001. With 0x001, inverting gives 0x801 while clearing leaves
    // 0x001, so the two modes differ just for runs that lack the bit.
    a.typeStyle = invert ? uint16_t(a.typeStyle ^ 0x800) : uint16_t(a.typeStyle & ~0x800);
    return a;
}

// Looks ahead for the next letter past ignorable characters and counts those into the ligature.
// For f, soft hyphen, i with the fi bit set, j is index + 2 and the result is 3, so one item
// stands for all three characters.
int32_t formFLigature(const uint16_t* characters, int32_t index, int32_t left, int16_t fontLigatures,
                      bool noLigatureAfterF, uint32_t* out, int16_t compositionVersion) {
    *out = 'f';
    if (!characters || left < 1) return 1;
    // With noLigatureAfterF, an f directly behind another f starts no fi or fl. The look back goes
    // to characters[index - 1], so the caller has to pass the whole array with an index, not a
    // pointer to the f.
    const bool fiAllowed = !(noLigatureAfterF && index > 0 && characters[index - 1] == 'f');
    const int32_t end = index + left;
    auto nextAfter = [&](int32_t from) {
        // Answers -1 when nothing but ignorable characters is left, so a trailing joiner is not
        // swallowed by an f that forms no ligature.
        int32_t j = from + 1;
        while (j < end && isLigatureIgnorable(characters[j])) ++j;
        return j < end ? j : -1;
    };
    const int32_t j = nextAfter(index);
    if (j < 0) return 1;
    const uint16_t second = characters[j];
    if (second == 'l' && fiAllowed && (fontLigatures & kLigatureFl)) {
        *out = 0xFB02;
        return j - index + 1;
    }
    if (second == 'i' && fiAllowed && (fontLigatures & kLigatureFi)) {
        *out = 0xFB01;
        return j - index + 1;
    }
    // Before version 13 a double f forms nothing here: in "ffi" the first f comes back alone, and
    // the next call can form fi from the second. From 13 on, with the ffi bit set, j is 1 and k is
    // 2 from index 0, and the result is 3.
    if (second == 'f' && compositionVersion >= 13) {
        const int32_t k = end - j >= 2 ? nextAfter(j) : -1;
        // noLigatureAfterF rules out the three-letter forms but not ff: "ffi" then gives ff with a
        // count of 2 and leaves the i as its own item.
        if (k >= 0 && !noLigatureAfterF) {
            if (characters[k] == 'l' && (fontLigatures & kLigatureFfl)) {
                *out = 0xFB04;
                return k - index + 1;
            }
            if (characters[k] == 'i' && (fontLigatures & kLigatureFfi)) {
                *out = 0xFB03;
                return k - index + 1;
            }
        }
        if (fontLigatures & kLigatureFf) {
            *out = 0xFB00;
            return j - index + 1;
        }
    }
    return 1;
}

namespace {

// Fills an item that already exists in the list and does nothing when there is none at the index.
// The flags and glyph id set here are what measureEntry and the kerning pass later rely on.
void classifyEntry(RunGlyphs& glyphs, LineItemList& list, const CompositionJob& job, uint32_t c, int32_t position,
                   int32_t count, int32_t index, uint32_t attributeWord) {
    GlyphItem* item = list.itemAt(index);
    if (!item) return;
    list.setItemPosition(index, position);
    // The count is held in 16 bits, so a longer special run is capped at 65535 instead of wrapping
    // round to a small number.
    item->charCount = uint16_t(std::clamp(count, 0, 0xFFFF));
    *list.metricAt(index) = GlyphMetric{};
    uint16_t flags = 0;
    auto set = [&flags](int32_t flag) { flags |= glyphFlagBit(flag); };
    const int32_t k = classOf(job, c);
    switch (k) {
    case 0:
    case 5:
        if (isMark(c)) {
            set(kGlyphMark);
            if (c <= 0xFFFF && CharIsClassP(uint16_t(c))) set(kGlyphCentredMark);
        } else {
            set(kGlyphBase);
        }
        break;
    case 1:
        set(kGlyphControl);
        if (c == 4) set(kGlyphSpecialRun);
        if (c == 9) set(kGlyphTab);
        break;
    case 2:
        set(kGlyphSpace);
        // The base flag beside the space flag lets these two kern with their neighbours; the other
        // spaces lack it and stop pair kerning.
        if (c == 32 || c == 160) set(kGlyphBase);
        if (c == 15 || c == 16) set(kGlyphControl);
        break;
    case 3:
        set(kGlyphControl);
        set(kGlyphLineEnd);
        break;
    case 4:
        set(kGlyphFormatCharacter);
        if (isWordCharacter(c)) set(kGlyphControl);
        if (c == 11 || c == 12) set(kGlyphLineEnd);
        break;
    default: break;
    }
    if (isSpacingOrControlCharacter(c)) set(kGlyphInvisible);
    if (attributeWord & kAttributeWordCaseMapped) set(kGlyphCaseMapped);
    if (attributeWord & kAttributeWordLigature) set(kGlyphLigature);
    // Assigned as a whole, so flags left from an earlier use of the item disappear.
    item->flags = flags;

    uint16_t glyph = 0;
    // Spaces and a few zero-width characters borrow the glyph of character 32. Glyph 0 is given on
    // purpose to character 4, the other formatting characters and the replacement character, so it
    // does not by itself mean that the font lacks something.
    if (k == 2 || (k == 4 && (isWordCharacter(c) || c == 173 || c == 8203 || c == 8288)))
        glyph = glyphs.glyphOf(32);
    else if (c == 4 || k == 4 || c == kReplacementCharacter)
        glyph = 0;
    else
        glyph = glyphs.glyphOf(c);
    list.setGlyphId(index, glyph);
}

}  // namespace

void classifyGlyphEntry(const FontCacheEntry* font, LineItemList& list, const CompositionJob& job, uint32_t c,
                        int32_t position, int32_t count, int32_t index, uint32_t attributeWord) {
    // Starts with empty tables, so separate calls reuse nothing; the mapping pass calls
    // classifyEntry with one RunGlyphs for the whole run instead.
    RunGlyphs glyphs(font);
    classifyEntry(glyphs, list, job, c, position, count, index, attributeWord);
}

// Reads advances that are already stored, so items have to be measured from first to last. Marks
// in between are stepped over, and the search does not stop at the start of a run.
Fixed lastBaseAdvance(LineItemList& list, int32_t index) {
    for (int32_t i = index - 1; i >= 0; --i)
        if (!list.itemFlag(i, kGlyphCentredMark)) return list.metricAt(i)->advance;
    return 0;
}

namespace {

// Needs the item classified first, since the glyph id and the mark flag come from the list. Tab
// and indent keep the starting advance of 0.
void measureEntry(RunGlyphs& glyphs, LineItemList& list, const CompositionJob& job, uint32_t c, int32_t index,
                  Fixed offset, FallbackFontEntries* fallbacks) {
    const FontCacheEntry* font = glyphs.font();
    GlyphMetric* metric = list.metricAt(index);
    if (!metric) return;
    metric->offset = offset;
    const uint16_t glyph = list.glyphId(index);
    Fixed advance = 0;
    switch (classOf(job, c)) {
    case 1:
        // classifyEntry leaves character 4 at glyph 0, so it measures 0 unless its item has been
        // given another glyph id since.
        if ((c == 4 && glyph != 0) || c == 6) advance = glyphs.advanceOf(glyph);
        break;
    // Asked by character, not by glyph: the items of this class hold the glyph of character 32, so
    // a wide and a thin space would otherwise get the same width.
    case 2: advance = font ? font->characterWidth(c) : 0; break;
    case 4:
        if (!isWordCharacter(c) && c != 173 && c != 0x2060 && c != 0x200B) advance = glyphs.advanceOf(glyph);
        break;
    default:
        advance = glyphs.advanceOf(glyph);
        // A character its font cannot show is drawn in a fallback font: it takes that
        // font's advance.
        if (!glyph && font && fallbacks && c != kReplacementCharacter &&
            classOf(job, c) != 3)
            if (const FontCacheEntry* fallback = fallbacks->entryFor(*font, c))
                advance = glyphAdvance(fallback, fallback->glyphOfCharacter(c));
        if (list.itemFlag(index, kGlyphCentredMark) && advance > 0) {
            // A mark centred over its base: back by half of both advances, no further
            // after a mark before it.
            const bool afterMark = index > 0 && list.itemFlag(index - 1, kGlyphCentredMark) &&
                                   glyphs.advanceOf(list.glyphId(index - 1)) > 0;
            // A mark of 400 over a base of 600 gets -((400 + 600) / 2) = -500. A second mark gets
            // 0, because the first has already gone back; a mark before it whose glyph has no
            // positive width does not count, and this one then goes back itself.
            advance = afterMark ? 0 : -((advance + lastBaseAdvance(list, index)) / 2);
        }
        break;
    }
    // Overwrites the stored advance, so kerning added earlier is lost and the kerning pass has to
    // follow.
    metric->advance = advance;
}

}  // namespace

void entryAdvance(const FontCacheEntry* font, LineItemList& list, const CompositionJob& job, uint32_t c, int32_t index,
                  Fixed offset, FallbackFontEntries* fallbacks) {
    // Callers have to classify the item before this, as measureEntry takes its glyph id and flags
    // from the list.
    RunGlyphs glyphs(font);
    measureEntry(glyphs, list, job, c, index, offset, fallbacks);
}

void GlyphMappingPhase::run(CompositionJob& job) {
    LineItemList* list = job.lineList();
    if (!list) return;
    if (job.storyLength() == 0) {
        list->clearGlyphs();
        return;
    }
    const int32_t start = job.mapping.start, end = std::min(job.mapping.end, job.storyLength());
    int32_t first = job.mapping.firstItem, last = job.mapping.lastItem;
    // Anything but a replacement strictly inside the list counts as appending. With 10 items,
    // first 4 and last 9 reach the end, so items 4 to 9 go and the new ones follow item 3; first 2
    // and last 5 remove four items and insert at 2.
    const bool append = first < 0 || first >= list->itemCount() || last >= list->itemCount() - 1 || last < first;
    if (first >= 0 && append) {
        list->deleteItems(std::min(first, list->itemCount()), list->itemCount() - std::min(first, list->itemCount()));
    } else if (!append && end > start) {
        list->deleteItems(first, last - first + 1);
    }
    if (end <= start) return;

    // Room for one item per character at the place of the replaced items; what ligatures
    // and special runs leave unused goes again at the end.
    const int32_t count = end - start;
    const int32_t at = append ? list->itemCount() : first;
    list->insertItems(at, count);
    std::vector<uint16_t> characters(static_cast<size_t>(count));
    job.storyCharacters(start, count, characters.data());

    const CaseMappingTables tables(job.compositionVersion);
    int32_t index = at;
    int32_t p = start;
    while (p < end) {
        CompositionRun run;
        if (!job.runAt(p, &run)) break;
        RunFont font(job, run.attributes);
        const CharacterPropertySet options = job.optionSetOf(run.attributes, font.entry());
        // The run is fetched twice because the options that may shorten it depend on its own
        // attributes.
        runOf(job, p, end, options, &run, nullptr);
        const bool ligatures = options.test(kOptionLigatures);
        const bool caseMapping = options.test(kOptionSmallCaps) || options.test(kOptionAllCaps);
        const int16_t fontLigatures = font.entry() ? font.entry()->ligatures() : 0;
        const int32_t mappingKind =
            font.entry() && font.entry()->caseMappingSelector() ? kMapOverride : kMapUpperCase;
        RunGlyphs glyphs(font.entry());
        while (p < run.end) {
            const int32_t i = p - start;
            uint32_t c = job.shownCharacter(characters[size_t(i)]);
            uint32_t word = 0;
            int32_t n = 1;
            if (c == 'f' && ligatures && run.end - p >= 2) {
                n = formFLigature(characters.data(), i, run.end - p, fontLigatures, job.ligatureMode == 2, &c,
                                  job.compositionVersion);
                if (n > 1) word |= kAttributeWordLigature;
            } else if (c == 4) {
                n = job.specialRunLength(p);
            } else if (isHighSurrogate(c)) {
                // The partner is looked for up to the range end, not the run end, so a pair is not
                // split where runs meet. 0xD83D 0xDE00 becomes one item of 2 characters, and a
                // high surrogate without a partner one item of 1.
                n = p + 1 < end && isLowSurrogate(characters[size_t(i + 1)]) ? 2 : 1;
                c = kReplacementCharacter;
            } else if (caseMapping && hasCaseMapping(c, job.compositionVersion)) {
                c = mappedCharacter(tables, c, mappingKind);
                word |= kAttributeWordCaseMapped;
            }
            // At least 1 keeps the loop moving and bounds the items by the number of characters,
            // so index stays within the inserted room. The upper bound keeps a special run from
            // reaching past the range.
            n = std::clamp(n, 1, end - p);
            classifyEntry(glyphs, *list, job, c, p, n, index, word);
            ++index;
            p += n;
        }
    }
    // "office" with an ffi ligature inserts 6 items and fills 4 (o, ffi, c, e), so the last 2 are
    // removed.
    list->deleteItems(index, at + count - index);

    // The items after the new ones show the characters from the range end on.
    if (index < list->itemCount()) {
        // Later items still carry their old positions. If the range ends at 20 and the next item
        // says 17, delta is 3; passing index - 1 makes that next item move too.
        const int32_t delta = end - list->itemStart(index);
        if (delta != 0) list->shiftPositionsAfter(index - 1, delta);
    }
}

void AdvanceWidthPhase::run(CompositionJob& job) {
    LineItemList* list = job.lineList();
    const int32_t start = job.mapping.start, end = std::min(job.mapping.end, job.storyLength());
    if (!list || list->itemCount() == 0 || end <= start) return;
    int32_t p = start;
    // The item holding the range start may begin before it (a ligature).
    int32_t index = list->findItem(start, 0, list->itemCount());
    if (index < 0) return;
    // The characters of the range, read once, from the start of its first item.
    const int32_t from = std::min(list->itemStart(index), start);
    std::vector<uint16_t> characters(static_cast<size_t>(end - from));
    job.storyCharacters(from, end - from, characters.data());
    auto characterAt = [&](int32_t at) {
        return at >= from && at < end ? characters[size_t(at - from)] : job.storyCharacter(at);
    };
    while (p < end && index < list->itemCount()) {
        CompositionRun run;
        if (!job.runAt(p, &run)) break;
        RunFont font(job, run.attributes);
        const CharacterPropertySet options = job.optionSetOf(run.attributes, font.entry());
        Fixed extraOffset = 0;
        runOf(job, p, end, options, &run, &extraOffset);
        const bool twoFonts = options.test(kOptionSmallCaps);
        std::optional<RunFont> second;
        // The style is inverted here, while the kerning pass clears the bit for its second font.
        if (twoFonts) second.emplace(job, secondFontAttributes(run.attributes, true));
        FallbackFontEntries fallbacks;
        BaselineOffsets offsets;
        if (font.entry()) {
            offsets.first = font.entry()->metrics().baselineShift;
            offsets.second = font.entry()->metrics().smallCapsDrop;
        }
        offsets.third = run.attributes.values16[2];
        const Fixed runOffset = baselineOffsetFor(options, offsets, font.record().size) + extraOffset;
        RunGlyphs glyphs(font.entry());
        std::optional<RunGlyphs> secondGlyphs;
        if (second) secondGlyphs.emplace(second->entry());
        for (; index < list->itemCount() && list->itemStart(index) < run.end; ++index) {
            const int32_t at = list->itemStart(index);
            // With option 9 on, items whose case was mapped are measured in the run's own font and
            // the others in the second font.
            RunGlyphs& entryGlyphs = secondGlyphs && !list->itemFlag(index, kGlyphCaseMapped) ? *secondGlyphs : glyphs;
            Fixed offset = runOffset;
            // Marks take no baseline offset. An item that begins before the range keeps the offset
            // it had, since its first character may lie in a different run from this one.
            if (list->itemFlag(index, kGlyphMark))
                offset = 0;
            else if (at < start)
                offset = list->metricAt(index)->offset;
            // The character is read from the story again, so a ligature item is classed by its f
            // and a mapped letter by its unmapped form; their widths still come from the glyph id
            // that the mapping pass stored.
            measureEntry(entryGlyphs, *list, job, job.shownCharacter(characterAt(at)), index, offset, &fallbacks);
        }
        // An item can reach past the end of its run. If the run ends at 12 and a special run
        // covers 10 to 14, the next item starts at 15 and the walk goes on there, not inside the
        // item.
        p = index < list->itemCount() ? std::max(run.end, list->itemStart(index)) : end;
    }
}

void PairKerningPhase::run(CompositionJob& job) {
    LineItemList* list = job.lineList();
    const int32_t start = job.mapping.start, end = std::min(job.mapping.end, job.storyLength());
    if (!list || list->itemCount() == 0 || end <= start || (job.textPropertyWord(3) & kPropertyNoPairKerning))
        return;
    CompositionRun firstRun;
    if (!job.runAt(start, &firstRun)) return;
    {
        RunFont font(job, firstRun.attributes);
        // Option 42 is asked of the run at the range start and decides for the whole range.
        if (!job.optionSetOf(firstRun.attributes, font.entry()).test(kOptionKerning)) return;
    }
    int32_t index = list->findItem(start, 0, list->itemCount());
    int32_t p = start;
    while (index >= 0 && p < end && index < list->itemCount()) {
        CompositionRun run;
        if (!job.runAt(p, &run)) break;
        RunFont font(job, run.attributes);
        const CharacterPropertySet options = job.optionSetOf(run.attributes, font.entry());
        runOf(job, p, end, options, &run, nullptr);
        const uint16_t style = run.attributes.typeStyle;
        std::optional<RunFont> second;
        if (style & kStyleWordSmallCaps) second.emplace(job, secondFontAttributes(run.attributes, false));
        const int32_t runFirst = index;
        while (index < list->itemCount() && list->itemStart(index) < run.end) ++index;
        const int32_t runEnd = index;
        // Position and index are moved on before the tests below, so a run skipped by continue
        // does not hold up the loop.
        p = index < list->itemCount() ? std::max(run.end, list->itemStart(index)) : end;

        const FontCacheEntry* entry = font.entry();
        if (!entry || !entry->kerningOn()) continue;
        // Runs whose font has this feature get no pair adjustment from this pass while
        // openTypeKerning is on.
        if (job.openTypeKerning && entry->fontObject() &&
            GetTypeService().HasFeature(entry->fontObject(), fourCC("latn"), fourCC("DFLT"), fourCC("kern")))
            continue;
        const bool lookup = !(job.compositionVersion < 13 && (style & kStyleWordOldKerningLookup));
        const bool twoFonts = options.test(kOptionSmallCaps) && second && second->entry();
        auto blocks = [&](int32_t i) {
            return list->itemFlag(i, kGlyphFormatCharacter) || list->itemFlag(i, kGlyphControl) ||
                   (list->itemFlag(i, kGlyphSpace) && !list->itemFlag(i, kGlyphBase));
        };
        // The base of marks at the run's start lies before it.
        int32_t base = runFirst;
        while (base > 0 && list->itemFlag(base, kGlyphCentredMark)) --base;
        // Pairs stay within one run: its last item is not kerned with the first item of the next.
        for (int32_t i = runFirst; i + 1 < runEnd; ++i) {
            if (!list->itemFlag(i, kGlyphCentredMark)) base = i;
            const bool deferred = list->itemFlag(i + 1, kGlyphCentredMark);
            if (blocks(i) || blocks(i + 1)) continue;
            // A pair with one case-mapped item, or two, is looked up in the run's own font; the
            // second font serves pairs in which neither was mapped.
            const FontCacheEntry* pairFont =
                twoFonts && !list->itemFlag(i, kGlyphCaseMapped) && !list->itemFlag(i + 1, kGlyphCaseMapped)
                    ? second->entry()
                    : entry;
            // In letter, mark, letter the last letter is paired with the first one, not with the
            // mark. When the second item is itself a mark, its direct neighbour is used.
            const uint16_t firstGlyph = list->glyphId(deferred ? i : base);
            Fixed kern = 0, cross = 0;
            if (!pairFont->pairKerning(firstGlyph, list->glyphId(i + 1), 0, &kern, &cross, lookup)) continue;
            if (!deferred) {
                // For two neighbouring letters base equals i, and an advance of 600 with a kern of
                // -40 becomes 560. The kern is added to what is stored, so a second pass without
                // new advances would count it twice.
                list->metricAt(base)->advance += kern;
                if (base < i) list->metricAt(base + 1)->advance -= kern;
            }
            if (cross != 0 || deferred) {
                GlyphMetric* next = list->metricAt(i + 1);
                next->offset -= cross;
                // The kern before a centred mark goes on the mark's own advance and leaves the
                // base alone: -500 with a kern of 20 becomes -480.
                if (deferred) next->advance += kern;
            }
        }
    }
}
