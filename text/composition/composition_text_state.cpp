/*
 * Keeps one set of globals for the composition under way and answers the measuring questions that
 * line building asks of it. A bracket opens and closes that set: the outermost opening marks it
 * changed, so the first format load inside selects a font, and the last close drops the box and
 * its transform. Loads compare a key with the one kept from the load before to find out whether
 * the font can stay. The tab functions take their input as plain structures and leave the globals
 * alone, so they can run outside a bracket; the loads and the bracket belong to the window thread.
 */
#include "text/composition/composition_text_state.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "fonts/font_cache_entry.h"
#include "fonts/font_service.h"
#include "fonts/script_tables.h"
#include "document/current_document.h"
#include "document/document_record.h"
#include "fonts/text_state_cache.h"
#include "text/composition/line_state.h"
#include "geometry/fixed_values.h"
#include "items/anchored_items.h"
#include "items/item_geometry_services.h"
#include "items/item_property_tables.h"
#include "items/item_structure.h"
#include "items/item_stories.h"
#include "items/text_box_item.h"
#include "modules/hook_bus.h"
#include "text/composition/attribute_test.h"
#include "text/composition/code_pages.h"
#include "text/stories/story.h"
#include "text/stories/story_attributes.h"
#include "text/stories/story_operations.h"
#include "toolbox/char_classes.h"
#include "toolbox/fixed_math.h"
#include "toolbox/object_refs.h"

namespace {

TextStateGlobals globals;

constexpr Fixed kFourPoints = 0x40000;
// The style bits whose change selects the font again, and those that only reset the
// cached glyph values.
constexpr uint16_t kFontStyleMask = 0x0D7B;
constexpr uint16_t kGlyphValueStyleMask = 0x1004;
// Codes that end a line.
constexpr uint16_t kLineEndCodes[] = {7, 11, 12};
constexpr uint16_t kParagraphEnd = 13;
// Codes the tab measurement walks through.
constexpr uint16_t kWalkedThrough[] = {173, 30, 31};
constexpr uint32_t kHeadTag = fourCC("head");
// The ratio reads bytes 36 to 41, so a table of this length covers both values.
constexpr size_t kHeadBytesRead = 54;
constexpr int32_t kTextBoxPropertyWord = 8;
// The value of a character that the code page lacks.
constexpr uint8_t kUnmappableCodePageValue = '?';

// Deduces the array's length, so a code added to one of the sets above needs no count changed.
template <size_t N>
bool oneOf(uint16_t c, const uint16_t (&set)[N]) {
    return std::find(std::begin(set), std::end(set), c) != std::end(set);
}

bool isDigit(uint16_t c) { return c >= '0' && c <= '9'; }

// Division rounded toward minus infinity, so that positions before 0 find the stop after.
int64_t floorDivide(int64_t a, int64_t b) {
    const int64_t q = a / b;
    // C++ division drops the fraction toward zero: -5 / 4 gives -1 with a remainder of -1, and the
    // differing signs take it down to -2.
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// An index without a property record reads as a clear bit.
bool textBoxPropertyBit(int32_t index, uint32_t bit) {
    const TextBoxPropertyRecord* r = textBoxPropertyRecord(index);
    return r && (r->words[kTextBoxPropertyWord] & bit) != 0;
}

// Shape codes of line shapes whose path is a shape handle in the first outline word.
constexpr uint16_t kPathLineCodes[] = {3, 4};

// Beyond a translation, or flipped (a mirror the matrix of rotation and skew leaves out).
bool transformBeyondTranslation(const ItemObject* item, FixedMatrix* matrix) {
    ItemGetTransform(item, matrix);
    // The kinds are compared by order, so a kind numbered above the translation counts as
    // transformed. The flips are asked separately because the matrix does not carry them.
    return matrix->kind > kMatrixTranslation || item->flipHorizontal || item->flipVertical;
}

void setBoxTransform(ItemObject* box) {
    BoxTransformState& t = globals.boxTransform;
    // Starting from a fresh state keeps the line path and counters of the box before out of this
    // one; the matrix then stays the identity for a line shape, which never fills it.
    t = BoxTransformState();
    identityMatrix(&t.matrix);
    if (hasLineShape(box)) {
        t.transformed = 1;
        t.lineBox = box;
        if (oneOf(uint16_t(box->shapeCode & kShapeCodeMask), kPathLineCodes)) {
            t.linePath = uint32_t(box->outline[0]);
            t.linePathIndex = 0;
        }
    } else {
        t.transformed = transformBeyondTranslation(box, &t.matrix) ? 1 : 0;
    }
    // A box anchored in text turns with its host.
    ItemObject* host = isAnchoredItem(box) ? outermostAnchorHost(box) : nullptr;
    // Only the flag follows the host: the matrix stored remains that of the box itself, since the
    // host's goes into a local.
    if (host && host != box && host->kind == kItemTextBox) {
        FixedMatrix hostMatrix;
        if (hasLineShape(host) || transformBeyondTranslation(host, &hostMatrix)) t.transformed = 1;
    }
}

void raiseStateHook(ItemObject* box, int16_t mode, int16_t opening) {
    // Without handlers no block is built and no object reference is made for the box.
    if (countHookHandlers(kHookCompositionState) <= 0) return;
    CompositionStateBlock block;
    block.box = box ? ObjectRefOf(box) : 0;
    block.mode = mode;
    block.opening = opening;
    callHookHandlers(kHookAllModules, kHookCompositionState, &block, 0, nullptr);
}

}  // namespace

TextStateGlobals& textStateGlobals() { return globals; }
void resetTextStateGlobals() { globals = TextStateGlobals(); }

Fixed letterSpacingOf(Fixed sizeFactor, int32_t tracking, int32_t kerning, Fixed base) {
    // The sum is widened to 64 bits before it is scaled. Tracking 10 and kerning -3 give 7 * 65536
    // / 100 = 4587, about 0.07; a sum of -7 gives -4587.
    return FixedMultiply(sizeFactor, saturateToFixed((int64_t(tracking) + kerning) * 0x10000 / 100 + base));
}

// Openings nest. The hook runs before the globals change, so its handlers still see the state of
// the enclosing bracket, and an opening without a box keeps the box already set.
void openCompositionState(ItemObject* box, int16_t mode) {
    raiseStateHook(box, mode, 1);
    globals.tabIndex = -1;
    // Only the outermost opening forces a font selection; a nested one lets the selected font go
    // on serving.
    if (globals.depth == 0) globals.stateChanged = 1;
    ++globals.depth;
    if (box) {
        globals.box = box;
        setBoxTransform(box);
    }
}

void closeCompositionState() {
    raiseStateHook(nullptr, 0, 0);
    // An extra close leaves the depth at 0 instead of making it negative, which would stop the
    // next opening from counting as the outermost.
    if (globals.depth > 0) --globals.depth;
    if (globals.depth == 0) {
        // Nothing is composed any more: no box, no transform.
        globals.box = nullptr;
        globals.boxTransform = BoxTransformState();
    }
}

// Both failures return before anything is stored, so the format, the key and the change mark stay
// as they were and the next successful load decides as if this call had not happened.
int32_t loadCharacterFormatAt(Handle storyRef, int32_t position) {
    Story* story = storyOf(storyRef);
    if (!story) return -1;
    int32_t runStart = 0;
    const int32_t run = story->runAtPosition(position, &runStart);
    CharacterFormatRecord record;
    if (!story->characterFormatOfRun(run, &record)) return -1;

    CurrentCharacterFormat& current = storyReadingState().currentCharacterFormat;
    current.tables = story->tables();
    current.attributes = record.attributes;
    current.styleId = record.styleId;

    // One raise per load: handlers may replace the format's 16-bit value.
    if (compositionCurrentBox && countHookHandlers(kHookCharacterFormatLoaded) > 0) {
        CharacterLoadBlock block;
        block.box = ObjectRefOf(compositionCurrentBox);
        block.position = position;
        block.attributes = ObjectRefOf(&current.attributes);
        block.value = int16_t(current.styleId);
        callHookHandlers(kHookAllModules, kHookCharacterFormatLoaded, &block, 0, nullptr);
        // The block's address is a global's: its reference is forgotten, the box's kept.
        ObjectRefRelease(&current.attributes);
        current.styleId = block.value;
    }

    const StyleCharacterAttributes& a = current.attributes;
    SelectedFontKey key;
    key.tables = story->tables();
    key.style = a.typeStyle;
    key.font = a.fontNumber;
    key.size = a.fontSize;
    key.scale = a.blockValue8;
    // The H&J set comes from the current paragraph format, so that format has to be loaded before
    // this call for a change of set to be noticed.
    key.hjSet = currentParagraphFormat().attributes.hjSetId;
    const int32_t tracking = a.values16[0], kerning = a.values16[1];

    // A reference, not a copy: every comparison with the former key must come before the key is
    // stored below.
    const SelectedFontKey& was = globals.selected;
    // The font serves while the document, the font, its size, the style bits that choose
    // an entry and the H&J set stay; scale, tracking and kerning only change the spacing.
    const bool sameFont = globals.depth > 0 && !globals.stateChanged && was.tables == key.tables &&
                          was.font == key.font && was.size == key.size &&
                          (was.style & kFontStyleMask) == (key.style & kFontStyleMask) && was.hjSet == key.hjSet;
    int32_t answer = 0;
    if (sameFont) {
        // The style bits are looked at first, so a load that changes both them and the scale
        // counts one reset and no recomputation.
        if ((was.style & kGlyphValueStyleMask) != (key.style & kGlyphValueStyleMask))
            ++globals.glyphValueResets;
        else if (was.scale != key.scale || globals.tracking != tracking || globals.kerning != kerning)
            ++globals.nextCodeRecomputes;
    } else {
        CompositionTextState& text = compositionTextState();
        text.attributes.font = a.fontNumber;
        text.attributes.style = int16_t(a.typeStyle);
        text.attributes.size = a.fontSize;
        // Without a font service the load still counts as a selection and answers 1.
        if (fontServiceExists()) selectTextStateFont();
        ++globals.fontSelections;
        answer = 1;
    }
    // Stored even when the font stays, so the next load is compared with the latest format and not
    // with the one that last selected a font.
    globals.selected = key;
    globals.tracking = tracking;
    globals.kerning = kerning;
    // The remainder of the division goes toward zero.
    globals.letterSpacing = letterSpacingOf(globals.sizeFactor, tracking, kerning, globals.baseSpacing);
    // Cleared only after a full load; from here to the end of the bracket the key alone decides.
    globals.stateChanged = 0;
    return answer;
}

// Looks up an entry of its own from the current character format and leaves the selected key and
// the counters untouched.
Fixed currentFontCharacterWidth(uint16_t character) {
    const CurrentCharacterFormat& current = storyReadingState().currentCharacterFormat;
    if ((uint16_t(currentDocumentIndex) & kNoDocumentBit) || !fontServiceExists()) return 0;
    FontStyleRecord record(current.attributes.fontNumber, current.attributes.typeStyle & kTextStateStyleMask);
    record.size = current.attributes.fontSize;
    FontEntryHolder holder(record);
    if (!holder.entry()) return 0;
    // Entries below format level 13 measure Windows characters.
    const uint32_t code =
        record.formatLevel <= 12 ? codePageOfChar(character, defaultScriptCode(), kLittleEndianOrder) : character;
    return holder.entry()->characterWidth(code);
}

// Goes run by run, not character by character: the first character of a run brings in its font,
// and the rest are only searched for a hard break. Text that is empty or starts with a break gives
// 0 for both values and still true.
bool lineExtentOfText(const Story* story, int32_t from, Fixed* ascent, Fixed* descent) {
    if (!story) return false;
    // Fonts are selected inside a bracket; one of its own when none is open.
    std::optional<CompositionStateScope> scope;
    if (globals.depth == 0) scope.emplace(nullptr, 0);
    Fixed a = 0, d = 0;
    const int32_t count = story->characterCount();
    int32_t p = std::max(from, 0);
    while (p < count && !isHardBreak(story->characterAt(p))) {
        int32_t runStart = 0;
        const int32_t run = story->runAtPosition(p, &runStart);
        CharacterFormatRecord record;
        // An unreadable run ends the walk, and the extents found so far are the answer.
        if (!story->characterFormatOfRun(run, &record)) break;
        FontStyleRecord key(record.attributes.fontNumber, record.attributes.typeStyle & kTextStateStyleMask);
        key.size = record.attributes.fontSize;
        FontEntryHolder holder(key);
        if (holder.entry()) {
            a = std::max(a, holder.entry()->ascent());
            d = std::max(d, holder.entry()->descent());
        }
        const int32_t runEnd = std::min(runStart + story->characterRun(run).length, count);
        // The step before the test moves at least one character on, so even a run of length 0
        // cannot hold the outer loop. With a run over 0 to 9 and a break at 4, p stops at 4 and
        // the outer condition ends the walk.
        for (++p; p < runEnd && !isHardBreak(story->characterAt(p));) ++p;
    }
    if (ascent) *ascent = a;
    if (descent) *descent = d;
    return true;
}

bool lineExtentOfFirstLine(ItemObject* box, Fixed* ascent, Fixed* descent) {
    const TextBoxItem* textBox = asTextBox(box);
    return textBox && lineExtentOfText(storyOfTextBox(box), textBox->lines.textStart(), ascent, descent);
}

std::vector<TabStopEntry> tabStopsOf(Handle stops) {
    std::vector<TabStopEntry> out;
    if (!stops) return out;
    // Whole records only; leftover bytes at the end of the block are ignored.
    const size_t count = size_t(HandleSize(stops)) / sizeof(TabStop);
    const auto* bytes = reinterpret_cast<const uint8_t*>(*stops);
    for (size_t i = 0; i < count; ++i) {
        TabStop stop;
        // Copied out byte by byte, so the block needs no alignment for the record. The order of
        // the list is kept, which the tab search relies on.
        std::memcpy(&stop, bytes + i * sizeof(TabStop), sizeof stop);
        TabStopEntry e;
        e.kind = stop.kindData[0];
        e.fill = stop.kindData[1];
        std::memcpy(&e.alignCharacter, stop.kindData + 2, sizeof e.alignCharacter);
        e.position = stop.position;
        out.push_back(e);
    }
    return out;
}

Fixed documentTabInterval() {
    const DocumentRecord* document = currentDocument();
    return document ? document->defaultTabInterval : kDefaultTabInterval;
}

uint8_t documentTabFillChoice() {
    const DocumentRecord* document = currentDocument();
    return document ? document->defaultTabFillChoice & 1 : 0;
}

uint16_t documentDefaultTabFill() { return kDefaultTabFills[documentTabFillChoice()]; }

// Tries four sources in order: the right-indent tab, the paragraph's own stops, the hanging
// indent, the default stops. The limit is the caller's memory between tabs of a line: a stop at or
// before it is not used again. A null limit acts as 0.
TabStopAnswer nextTabStop(const TabSettings& s, Fixed position, Fixed* limit) {
    TabStopAnswer a;
    Fixed unused = 0;
    Fixed& lim = limit ? *limit : unused;
    const bool movesLimit = s.compositionVersion >= 8;
    const uint16_t defaultFill = kDefaultTabFills[s.defaultFillChoice & 1];

    if (s.rightIndentTab) {
        a.distance = heldComposable(int64_t{s.columnWidth} - s.rightIndent - position);
        a.kind = kTabRight;
        a.fill = defaultFill;
        a.found = true;
        return a;
    }
    for (size_t i = 0; i < s.stops.size(); ++i) {
        const TabStopEntry& stop = s.stops[i];
        // The first stop past both bounds wins, so the stops must be in rising order for it to be
        // the nearest. With stops at 36 and 72, position 40 and limit 0, the answer is index 1 and
        // distance 32.
        if (stop.position <= position || stop.position <= lim) continue;
        if (movesLimit) lim = stop.position;
        a.distance = stop.position - position;
        a.indexOrRemainder = int32_t(i);
        a.kind = stop.kind;
        a.alignCharacter = stop.alignCharacter;
        a.fill = stop.fill ? stop.fill : defaultFill;
        a.found = true;
        return a;
    }
    // A hanging indent: the left indent serves as a left tab before the first stop.
    const bool beforeFirstStop = s.stops.empty() || s.leftIndent < s.stops.front().position;
    // The index stays -1 and the kind stays left here, which tells this answer from one of the
    // paragraph's stops.
    if (s.firstIndent < 0 && s.leftIndent > position && beforeFirstStop) {
        if (movesLimit) lim = s.leftIndent;
        a.distance = s.leftIndent - position;
        a.fill = defaultFill;
        a.found = true;
        return a;
    }
    // Default stops every interval; without an interval the tab takes no width.
    if (s.interval <= 0) return a;
    // With interval 36, position 50 and limit 0, the next stop is 72: distance 22, remainder 14. A
    // position exactly on 36 also goes to 72, and -10 goes to 0. A limit of 60 at position 50
    // keeps distance 22 but makes the remainder 24. The limit itself is not moved by default
    // stops.
    const int64_t from = std::max(position, lim);
    const int64_t next = (floorDivide(from, s.interval) + 1) * s.interval;
    a.distance = Fixed(std::clamp<int64_t>(next - position, INT32_MIN, INT32_MAX));
    a.indexOrRemainder = int32_t(from - floorDivide(from, s.interval) * s.interval);
    a.fill = defaultFill;
    a.found = true;
    return a;
}

// Adds up advances until the next tab, the aligning character, the limit or the end of the items.
// The character that stops the walk adds no width, so the text lines up at its left edge.
Fixed measureToTab(const MeasuredItem* items, int32_t count, const TabMeasure& m) {
    int64_t width = 0;
    bool seenDigit = false;
    const bool decimal = m.kind == kTabAlign && m.alignCharacter == kDecimalTabCharacter;
    int32_t i = 0;
    for (; i < count; ++i) {
        const MeasuredItem& item = items[i];
        if (item.isTab) return saturateToFixed(std::min<int64_t>(width, m.limit));
        const uint16_t c = item.character;
        if (m.kind == kTabAlign && !oneOf(c, kWalkedThrough)) {
            if (decimal) {
                // Decimal alignment stops at the first non-digit after a digit, whichever
                // character it is: in "$12.50" the "$" is passed, 1 and 2 are counted and the
                // period stops it. The walked-through codes skip this test but still add their
                // width.
                if (seenDigit && !isDigit(c)) return saturateToFixed(std::min<int64_t>(width, m.limit));
                seenDigit = seenDigit || isDigit(c);
            } else if (c == m.alignCharacter) {
                return saturateToFixed(std::min<int64_t>(width, m.limit));
            }
        }
        width += int64_t(item.advance) + m.letterSpacing;
        if (width >= m.limit) return m.limit;
    }
    if (m.lineEndsHere && m.compositionVersion >= 11 && count > 0) {
        const uint16_t last = items[count - 1].character;
        const bool olderRules = m.compositionVersion <= 12;
        if (olderRules && oneOf(last, kLineEndCodes)) {
            width += int64_t(m.letterSpacing) + kFourPoints;
        } else if (last == kParagraphEnd) {
            // For a pilcrow of 6 points and a space of 3, versions 11 and 12 add 3 + 3 = 6 points;
            // later ones have 3 and are raised to the minimum of 4.
            int64_t end = m.pilcrowWidth / 2 + (olderRules ? m.spaceWidth : 0);
            width += std::max<int64_t>(end, kFourPoints);
        }
    }
    return saturateToFixed(std::min<int64_t>(width, m.limit));
}

Fixed tabOffset(const TabOffsetInput& in) {
    const Fixed usable = std::min(in.width, in.lineRight);
    switch (in.kind) {
    case kTabLeft: {
        if (in.flag) return 0;
        // The remaining width below the interval; none without an interval.
        const Fixed remaining = in.interval > 0 ? Fixed(usable - floorDivide(usable, in.interval) * in.interval) : 0;
        // With a usable width of 100 and interval 36, 28 remains: a centred line moves by 14 when
        // centring is set and by 28 otherwise.
        if (in.alignment == 1) return in.centring ? remaining / 2 : remaining;
        if (in.alignment == 2) return remaining;
        return 0;
    }
    case kTabCentre:
        // Usable width less half the text: 100 and 30 give 85. Doubling in 64 bits keeps the half
        // until the last division and cannot overflow.
        return Fixed((2 * int64_t(usable) - in.measured) / 2);
    default:
        return usable - in.measured;
    }
}

// A binary search over signed keys; among equal keys it may return any one of them.
int16_t searchKeyedTable(int16_t key, Handle table) {
    if (!table) return -1;
    // An empty table makes hi -1, so the loop never runs.
    const int32_t count = int32_t(HandleSize(table) / 4);
    const auto* bytes = reinterpret_cast<const uint8_t*>(*table);
    int32_t lo = 0, hi = count - 1;
    while (lo <= hi) {
        const int32_t mid = (lo + hi) / 2;
        int16_t k;
        std::memcpy(&k, bytes + mid * 4, sizeof k);
        if (k == key) return int16_t(mid);
        if (k < key) lo = mid + 1;
        else hi = mid - 1;
    }
    return -1;
}

double headTableRatio(const uint8_t* head, size_t size) {
    if (!head || size < kHeadBytesRead) return 0;
    // Font tables are big-endian. The cast to 16 signed bits comes before widening, so FF 38 reads
    // as -200 and not 65336.
    auto be16 = [&](size_t at) { return int16_t(uint16_t(head[at] << 8 | head[at + 1])); };
    const int32_t a = be16(36), b = be16(40);
    // In the head table these are xMin and xMax; equal values would divide by zero. For -200 and
    // 1000 the ratio is -200 / 1200, about -0.167.
    if (b - a == 0) return 0;
    return double(a) / double(b - a);
}

double fontHeadRatio(const FontCacheEntry* entry) {
    if (!entry || !entry->fontObject()) return 0;
    std::vector<uint8_t> head;
    if (!entry->fontObject()->tableData(kHeadTag, &head)) return 0;
    return headTableRatio(head.data(), head.size());
}

Fixed baselineOffsetFor(const AttributeTest& test, const BaselineOffsets& o, Fixed fontSize) {
    Fixed offset = 0;
    // Kind 11 wins over kind 10, while 12 and 15 add to either. With offsets 3, 2 and 0.5, size 12
    // and kinds 11, 12 and 15 set, the result is 3 - 2 + 6 = 7.
    if (test.test(11)) offset += o.first;
    else if (test.test(10)) offset -= o.first;
    if (test.test(12)) offset -= o.second;
    if (test.test(15)) offset += FixedMultiply(fontSize, o.third);
    return offset;
}

bool isClassByCodePage(uint16_t character, int16_t level) {
    if (level > 12) return CharIsClassO(character);
    const uint8_t value = codePageOfChar(character, -1, kLittleEndianOrder);
    const auto* table = static_cast<const uint8_t*>(currentScriptTables().byScript[kCharacterClassTable]);
    if (value == kUnmappableCodePageValue || !table) return false;
    return (table[value] & kCodePageClassBit) != 0;
}

void DocumentQuestion::applyTo(DocumentListener& listener) const {
    // A cross-cast: the listener's class has to derive from both bases, and one that does not is
    // passed over without touching the answer.
    if (auto* answering = dynamic_cast<DocumentQuestionListener*>(&listener)) answering->answerQuestion(*this);
}

uint8_t askDocumentListeners(DocumentQuestion& block, DocumentRecord* document, uint32_t data) {
    // Cleared before the broadcast, so a block can be used again; when several listeners answer,
    // the last one written stands.
    block.answer = 0;
    block.data = data;
    if (document) broadcastNotification(*document, block);
    return block.answer;
}

// Wider than the line-end codes of the tab measurement: it also takes 13 and 8232, the Unicode
// line separator.
bool isHardBreak(uint32_t ch) { return ch == 11 || ch == 12 || ch == 13 || ch == 7 || ch == 8232; }
bool textBoxPropertyFlag200(int32_t index) { return textBoxPropertyBit(index, 0x200); }
bool textBoxPropertyFlag100000(int32_t index) { return textBoxPropertyBit(index, 0x100000); }
