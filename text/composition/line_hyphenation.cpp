/*
 * Finds where a word may be hyphenated and changes the line's glyph items when a line ends at such
 * a point. A word goes to the dictionary as UTF-8, and the byte points that come back become two
 * 32-bit masks, which are then aligned to bit 31 and shifted as a walk moves along the word. The
 * replacement characters of special points stay in one service shared by the whole process, for
 * the last word only, so they must be asked for before another word is hyphenated. After a break,
 * the affected ranges go to the composition context as reshape records.
 */
#include "text/composition/line_hyphenation.h"

#include <bit>
#include <cwctype>
#include <map>

#include "fonts/font_cache_entry.h"
#include "text/composition/attribute_test.h"
#include "text/composition/composition_context.h"
#include "text/line_item_list.h"
#include "text/stories/story.h"
#include "toolbox/hyphenator.h"

namespace {

constexpr int32_t kMaskBits = 32;
// The walk reads its current character here: aligned masks hold the word's first character at bit
// 31, and each shift brings the next one up.
constexpr uint32_t kTopBit = 0x80000000u;
// Flags that keep a glyph out of kerning across a break: flag 4 (a breaking space) and 10.
constexpr uint16_t kNoKernFlags = 0x400 | 0x10;
// Tested only on the glyph at the word boundary before the break, not on the glyph after it.
constexpr uint16_t kNoKernBoundaryFlag = 0x4;
// Older versions kern no run with these bits of the second style word.
constexpr uint32_t kNoKernStyleBits = 0x18 | 0x800;
constexpr int16_t kFirstKerningVersion = 13;
// Kinds switched off for the shaping of a hyphenated word.
constexpr int32_t kFeatureKindsFirst = 16, kFeatureKindsLast = 40;
// Switched off in addition to kinds 16 to 40, but only for the range that takes in the hyphen.
constexpr int32_t kWordOnlyKinds[] = {42, 43, 14};
constexpr int16_t kLastVersionWithLeadingRange = 12;

struct SpecialPoint {
    uint16_t character;
    int16_t kind;
};

// The folder and both caches live until the process ends. The open hyphenators are owned here, so
// a pointer from hyphenatorFor is good only until resetHyphenationService.
struct Service {
    std::string folder = "/usr/share/hyphen";
    std::map<uint8_t, std::unique_ptr<Hyphenator>> open;
    std::vector<SpecialPoint> lastSpecials;  // in the order of the word
};
Service& service() {
    static Service s;
    return s;
}

const Hyphenator* hyphenatorFor(uint8_t language) {
    Service& s = service();
    auto it = s.open.find(language);
    if (it != s.open.end()) return it->second.get();
    for (const HyphenationLanguage& l : kHyphenationLanguages) {
        // A language that is not in the table falls through to null without an entry in the map,
        // so the table is searched again at the next call.
        if (l.language != language) continue;
        auto h = Hyphenator::open(s.folder + "/" + l.dictionary);
        const Hyphenator* answer = h.get();
        s.open[language] = std::move(h);  // a missing dictionary is remembered as none
        return answer;
    }
    return nullptr;
}

// The UTF-8 form of a word and, for each byte count that ends a character, that
// character's index (-1 inside a character).
std::string utf8Of(const std::u16string& word, std::vector<int32_t>* charEndingAt) {
    std::string out;
    // Zero bytes end no character, so entry 0 stays -1. For "a" followed by a two-byte character
    // the table becomes -1, 0, -1, 1.
    charEndingAt->assign(1, -1);
    for (size_t i = 0; i < word.size(); ++i) {
        uint32_t c = word[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < word.size() && word[i + 1] >= 0xDC00 && word[i + 1] < 0xE000) {
            // A surrogate pair becomes one code point, and i moves on to its low unit. The index
            // stored below is therefore the low unit's, and a break after the pair never falls
            // between its halves.
            c = 0x10000 + ((c - 0xD800) << 10) + (word[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            // A surrogate without its partner has no UTF-8 form, so U+FFFD takes its place. It
            // still counts as one unit of the word, which keeps the later indices right.
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | c >> 6), out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | c >> 12), out += char(0x80 | (c >> 6 & 0x3F)), out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | c >> 18), out += char(0x80 | (c >> 12 & 0x3F)), out += char(0x80 | (c >> 6 & 0x3F)),
                out += char(0x80 | (c & 0x3F));
        }
        charEndingAt->resize(out.size() + 1, -1);
        (*charEndingAt)[out.size()] = int32_t(i);
    }
    return out;
}

// The first UTF-16 unit of a UTF-8 text, and its length in characters.
std::pair<uint16_t, int32_t> firstCharacterAndLength(const std::string& s) {
    int32_t count = 0;
    uint32_t first = 0;
    for (size_t i = 0; i < s.size();) {
        const uint8_t b = uint8_t(s[i]);
        const int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        if (count == 0) {
            // The mask keeps the payload bits of the lead byte: 5 for a length of 2, 4 for 3 and 3
            // for 4. Each continuation byte then adds 6 bits.
            first = len == 1 ? b : b & (0x3F >> (len - 1));
            for (int k = 1; k < len && i + size_t(k) < s.size(); ++k) first = first << 6 | (uint8_t(s[i + size_t(k)]) & 0x3F);
        }
        ++count;
        i += size_t(len);
    }
    // An empty text answers 0 and length 0. A character that needs two UTF-16 units is given as
    // U+FFFD, because the caller keeps a single unit.
    return {uint16_t(first > 0xFFFF ? 0xFFFD : first), count};
}

// Packs a range for reshaping; `to` is the position just after the last character. The record
// takes ownership of the test, so each record needs one of its own.
std::unique_ptr<CompositionResumeRecord> reshapeRecord(int32_t from, int32_t to, int32_t firstItem, int32_t endItem,
                                                       std::unique_ptr<MaskedAttributeTest> test) {
    auto r = std::make_unique<CompositionResumeRecord>();
    r->resumeCode = kReshapeResumeCode;
    r->awaitedState = kReshapeAwaitedState;
    r->area = {from, to, firstItem, endItem};
    r->owned = std::move(test);
    return r;
}

std::unique_ptr<MaskedAttributeTest> allKinds() {
    return std::make_unique<MaskedAttributeTest>(std::make_unique<CharacterPropertySet>());
}

}  // namespace

void setHyphenationFolder(const std::string& folder) {
    // The reset comes first because the open dictionaries are keyed by language alone; without it,
    // those from the previous folder would still be answered.
    resetHyphenationService();
    service().folder = folder;
}
const std::string& hyphenationFolder() { return service().folder; }
void resetHyphenationService() {
    service().open.clear();
    service().lastSpecials.clear();
}

bool hyphenateText(const std::u16string& word, uint32_t* points, uint32_t* specialPoints, uint8_t language) {
    uint32_t p = 0, sp = 0;
    std::vector<SpecialPoint> specials;
    const int32_t n = int32_t(word.size());
    // A word of fewer than two units is not looked up at all and ends with empty masks.
    if (const Hyphenator* h = n > 1 ? hyphenatorFor(language) : nullptr) {
        std::vector<int32_t> charEndingAt;
        const std::string utf8 = utf8Of(word, &charEndingAt);
        for (const Hyphenator::Point& point : h->points(utf8)) {
            // `after` counts the UTF-8 bytes before the break. Values outside the table are
            // dropped before they can index it.
            if (point.after <= 0 || size_t(point.after) >= charEndingAt.size()) continue;
            const int32_t i = charEndingAt[size_t(point.after)];
            // In an 11-unit word, a point after the second unit gives i = 1 and bit 9. In a
            // 35-unit word, unit 2 would need bit 32 and is skipped, while unit 3 still fits at
            // bit 31.
            const int32_t bit = n - 1 - i;
            if (i < 0 || bit >= kMaskBits) continue;  // inside a character, or beyond the masks
            p |= 1u << bit;
            if (point.replacement.empty()) continue;
            // A special point sets its bit in both masks. Each special bit has its entry in
            // specials, and skipped points get neither, because hyphenationPointInfo matches the
            // two by counting bits.
            sp |= 1u << bit;
            // The replacement is written as before=after, and only the part before the break
            // matters here. "ff=f" gives 'f' with length 2, so kSpecialPointSecond; "k=k" gives
            // 'k' with kSpecialPointReplaces; an empty first part gives kSpecialPointKeeps.
            const std::string before = point.replacement.substr(0, point.replacement.find('='));
            const auto [character, length] = firstCharacterAndLength(before);
            const int16_t kind = length == 0 ? kSpecialPointKeeps : length == 1 ? kSpecialPointReplaces : kSpecialPointSecond;
            specials.push_back({character, kind});
        }
    }
    // Replaced even when the word has no points, so that the special points of an earlier word
    // cannot be taken for this one's.
    service().lastSpecials = std::move(specials);
    if (points) *points = p;
    if (specialPoints) *specialPoints = sp;
    return p != 0;
}

bool hyphenateWord(const Story* story, CompositionContext*, int32_t wordStart, int32_t wordEnd, uint32_t* points,
                   uint32_t* specialPoints, void*, int32_t, uint8_t language) {
    std::u16string word;
    // Both ends are included, and the copy stops at the story's end. A null story or a reversed
    // range leaves the word empty, which answers false and still clears the last special points.
    if (story && wordStart >= 0 && wordEnd >= wordStart)
        for (int32_t p = wordStart; p <= wordEnd && p < story->characterCount(); ++p) word += char16_t(story->characterAt(p));
    return hyphenateText(word, points, specialPoints, language);
}

uint16_t hyphenationPointInfo(uint32_t specialMask, int16_t* kind) {
    if (kind) *kind = 0;
    const std::vector<SpecialPoint>& specials = service().lastSpecials;
    // The points still in the mask are the last ones of the word; the top one is current.
    const size_t left = size_t(std::popcount(specialMask));
    // A clear top bit means that the current character has no special point. More bits than stored
    // entries means that the mask does not belong to the last hyphenated word.
    if (!(specialMask & kTopBit) || left > specials.size()) return 0;
    // With three special points stored and two bits left in the mask, entry 3 - 2 = 1 is current,
    // the second one of the word.
    const SpecialPoint& s = specials[specials.size() - left];
    if (kind) *kind = s.kind;
    return s.character;
}

// Looks through all special points of the last word by character alone; the kind and flag passed
// in play no part.
bool hyphenationQuery(int16_t, uint16_t character, int32_t) {
    for (const SpecialPoint& s : service().lastSpecials)
        if (s.character == character && s.kind == kSpecialPointSecond) return true;
    return false;
}

void shiftHyphenBits(HyphenationMasks& masks, int32_t n) {
    if (n <= 0) return;
    // A negative shift counts the leading characters of a word too long for the masks. For 33
    // characters it starts at -1, and a step of one only brings it to 0, since the second
    // character already stands at bit 31. From 0 on, the masks themselves move.
    if (masks.shift >= 0) {
        // Shifting a 32-bit value by 32 or more is undefined in C++, so such a step clears the
        // mask instead.
        masks.points = n >= kMaskBits ? 0 : masks.points << n;
        masks.specialPoints = n >= kMaskBits ? 0 : masks.specialPoints << n;
    }
    masks.shift = int16_t(masks.shift + n);
}

bool prepareHyphenation(HyphenationMasks& masks, const Story* story, CompositionContext* job, int32_t* position,
                        const LineCheckpoint& checkpoint, LineProgress* progress, int32_t* nextChange,
                        const LineItemList& items, int32_t* itemIndex, uint8_t language) {
    uint32_t points = 0, special = 0;
    hyphenateWord(story, job, checkpoint.position, *position - 1, &points, &special, nullptr, 71, language);
    // A 10-character word gives 22, which lifts its first character from bit 9 to bit 31. A word
    // of more than 32 characters gives a negative value and its masks stay as they are.
    const int16_t shift = int16_t(kMaskBits - (*position - checkpoint.position));
    if (shift > 0) {
        special <<= shift;
        points <<= shift;
    }
    // Without points, the masks, the position and the progress are left untouched, so the caller
    // can go on as if it had not asked.
    if (points == 0) return false;
    masks.points = points;
    masks.specialPoints = special;
    masks.shift = shift;
    masks.prepared = 1;
    if (nextChange) *nextChange = -1;
    // When the checkpoint lies at the first item, or the list has no item for it, there is no item
    // before it to go back to; the position then becomes the one just before the checkpoint.
    const int32_t at = items.glyphIndexAt(checkpoint.position, nullptr);
    *itemIndex = at - 1;
    *position = at > 0 ? items.itemStart(at - 1) : checkpoint.position - 1;
    if (progress) *progress = checkpoint.state;
    return true;
}

int32_t itemCharacterCount(const LineItemList& items, int32_t itemIndex) {
    const GlyphItem item = items.item(itemIndex);
    if (itemIndex == items.itemCount() - 1) return item.charCount;
    // Of several items at one position, only the last one counts the characters. With items at 5,
    // 5 and 6, the first answers 0 and the second its own count, so a sum over the items counts no
    // character twice.
    return items.item(itemIndex + 1).position > item.position ? item.charCount : 0;
}

// The answer is the position after the word's last character, so wordItemRange takes 1 off to find
// the last item. A flagged item ends the word at its own start. If none follows, the end of the
// list counts, and an empty list answers its text start.
int32_t wordEndPosition(int32_t itemIndex, const LineItemList& items) {
    const int32_t count = items.itemCount();
    for (int32_t i = std::max(itemIndex, 0); i < count; ++i)
        if (items.item(i).flags & kWordEndFlagMask) return items.itemStart(i);
    if (count == 0) return items.textStart();
    return items.itemStart(count - 1) + items.item(count - 1).charCount;
}

int32_t wordItemRange(bool wholeRuns, int32_t itemIndex, const LineItemList& items, int32_t lineStart,
                      const Story* story, const LineCheckpointQueue& checkpoints, int32_t* firstItem,
                      int32_t* lastItem) {
    const int32_t at = items.itemStart(itemIndex);
    int32_t first = -1, last = -1;
    int32_t runStart = 0;
    const int32_t run = wholeRuns && story ? story->runAtPosition(at, &runStart) : -1;
    // With a valid run, the range begins at the line start whatever the run's own start, and ends
    // at the item of the run's last character.
    if (run >= 0 && run < story->characterRunCount()) {
        first = items.glyphIndexAt(lineStart, nullptr);
        last = items.glyphIndexAt(runStart + story->characterRun(run).length - 1, nullptr);
    } else {
        // Without the run: from the checkpoint before the item to the word's end.
        LineCheckpoint before{};
        const bool found = findBreakCheckpoint(checkpoints, &before, false, at);
        first = items.glyphIndexAt(found ? before.position : lineStart, nullptr);
        last = items.glyphIndexAt(wordEndPosition(itemIndex, items) - 1, nullptr);
    }
    if (firstItem) *firstItem = first;
    if (lastItem) *lastItem = last;
    return last;
}

int32_t insertHyphenGlyph(const HyphenGlyphSource& glyphs, LineItemList& items, int32_t itemIndex,
                          const HyphenKindRecord& kind) {
    if (itemIndex < 0 || itemIndex >= items.itemCount()) return -1;
    const GlyphItem item = items.item(itemIndex);
    const bool smallCaps = items.itemFlag(itemIndex, kGlyphCaseMapped);
    uint32_t hyphen = uint16_t(kind.hyphenCharacter);
    // Text shown or tested as capitals gets the capital form of the hyphen character; a character
    // without one, such as '-', comes back unchanged.
    if (smallCaps || std::iswupper(wint_t(uint16_t(kind.testedCharacter)))) hyphen = uint32_t(std::towupper(wint_t(hyphen)));
    const uint16_t glyph = glyphs.glyphOf(hyphen);

    if (kind.kind == kHyphenInsertItem) {
        int32_t at = items.itemStart(itemIndex);
        // An item of one character shares its start with the hyphen; otherwise the hyphen goes
        // where the next item starts. The last item of a list, at 10 with 2 characters, puts it at
        // 12.
        if (item.charCount != 1)
            at = itemIndex + 1 < items.itemCount() ? items.itemStart(itemIndex + 1) : at + item.charCount;
        const int32_t hyphenItem = itemIndex + 1;
        if (!items.insertItems(hyphenItem, 1)) return -1;
        items.setItemPosition(hyphenItem, at);
        items.setGlyphId(hyphenItem, glyph);
        items.setItemFlag(hyphenItem, kGlyphBase, true);
        items.setItemFlag(hyphenItem, kGlyphCaseMapped, smallCaps);
        return hyphenItem;
    }
    if (kind.kind >= kHyphenReplaceLastFirst && kind.kind <= kHyphenReplaceLastLast) {
        int32_t target = itemIndex;
        // A word's last item gives up its last character to the hyphen; a single character
        // is replaced where it stands.
        if (items.itemFlag(itemIndex, kGlyphLigature) && item.charCount > 1) {
            splitLastCharacter(itemIndex, items);
            target = itemIndex + 1;
        }
        items.setGlyphId(target, glyph);
        return target;
    }
    // kHyphenNothing ends here: the list is unchanged and the item itself is the answer.
    return itemIndex;
}

void splitLastCharacter(int32_t itemIndex, LineItemList& items) {
    GlyphItem* item = items.itemAt(itemIndex);
    if (!item || item->charCount == 0) return;
    // Taken before the count drops: an item at 20 with 3 characters keeps 20 and 21, and the new
    // item gets 22. The pointer is fetched anew after the insertion, which may move the items. No
    // glyph is set here; that is left to the callers, by setting one or by asking for a reshape.
    const int32_t lastCharacter = item->position + item->charCount - 1;
    item->charCount = uint16_t(item->charCount - 1);
    items.setItemFlag(itemIndex, kGlyphLigature, false);
    if (!items.insertItems(itemIndex + 1, 1)) return;
    GlyphItem* split = items.itemAt(itemIndex + 1);
    split->position = lastCharacter;
    split->charCount = 1;
    items.setItemFlag(itemIndex + 1, kGlyphBase, true);
}

void requestHyphenReshape(int32_t itemIndex, LineItemList& items, CompositionContext& phase, int32_t firstItem,
                          int32_t lastItem) {
    if (itemIndex < 0 || itemIndex >= items.itemCount()) return;
    // The split must come first, since the positions and item numbers handed over below are those
    // of the list with the extra item.
    splitLastCharacter(itemIndex, items);
    const int32_t split = items.itemStart(itemIndex + 1);
    // The split moved every item after the word's item one place on.
    const int32_t last = lastItem > itemIndex ? lastItem + 1 : itemIndex + 1;
    const int32_t end = items.itemStart(last) + items.item(last).charCount;
    phase.handOverRange(reshapeRecord(items.itemStart(firstItem), split, firstItem, itemIndex, allKinds()));
    phase.handOverRange(reshapeRecord(split, end, itemIndex + 1, last + 1, allKinds()));
}

// Both ranges start at firstItem, so for older versions the part before the hyphen is handed over
// first and then again as part of the whole. Each call of the lambda builds a new test, because
// each record owns its own.
void requestMaskedReshape(CompositionContext& phase, LineItemList& items, int32_t firstItem, int32_t hyphenItem) {
    const int32_t from = items.itemStart(firstItem);
    const int32_t hyphenAt = items.itemStart(hyphenItem);
    auto withoutFeatures = [] {
        auto test = allKinds();
        for (int32_t k = kFeatureKindsFirst; k <= kFeatureKindsLast; ++k) test->setMaskBit(k, false);
        return test;
    };
    if (phase.compositionVersion() <= kLastVersionWithLeadingRange)
        phase.handOverRange(reshapeRecord(from, hyphenAt, firstItem, hyphenItem, withoutFeatures()));
    auto word = withoutFeatures();
    for (int32_t k : kWordOnlyKinds) word->setMaskBit(k, false);
    const int32_t end = hyphenAt + items.item(hyphenItem).charCount;
    phase.handOverRange(reshapeRecord(from, end, firstItem, hyphenItem + 1, std::move(word)));
}

Fixed kernAfterBreak(int32_t itemIndex, const LineItemList& items, const Story* story, const FontCacheEntry* font,
                     uint32_t secondStyleWord, int16_t compositionVersion) {
    const int32_t next = itemIndex + 1;
    if (!story || !font || itemIndex < 0 || next >= items.itemCount()) return 0;
    // The glyph to kern against is looked up through the story's word boundary rather than taken
    // from itemIndex, so the two need not be the same item.
    const int32_t boundary = story->wordBoundaryBefore(items.itemStart(next));
    if (boundary < 0) return 0;
    const int32_t b = items.glyphIndexAt(boundary, nullptr);
    if (b < 0) return 0;
    const uint16_t bFlags = items.item(b).flags, nextFlags = items.item(next).flags;
    if ((bFlags & kNoKernFlags) || (nextFlags & kNoKernFlags) || (bFlags & kNoKernBoundaryFlag)) return 0;
    if (compositionVersion < kFirstKerningVersion && (secondStyleWord & kNoKernStyleBits)) return 0;
    Fixed h = 0, v = 0;
    // Only the horizontal part is answered; the vertical one is fetched and dropped. A pair
    // without kerning gives 0.
    return font->pairKerning(items.glyphId(next), items.glyphId(b), 0, &h, &v, true) ? h : 0;
}
