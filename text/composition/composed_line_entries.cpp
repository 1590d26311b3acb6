/*
 * Entry points that read and change composed lines and their glyphs, read composition jobs, and
 * hand out the line list of a text box. They open an ApiCall, resolve the object, check the
 * arguments in a fixed order, and return 0 or what the call object makes of a failure code. Reads
 * go straight to the list, line or job. Glyph changes go through an access object, which must
 * permit the kind of change before it hands out the list. Templates hold the shared order of
 * checks, and the entries pass in the actual read or write as a lambda.
 */
#include "text/composition/composed_line_entries.h"

#include <algorithm>

#include "items/item_geometry.h"
#include "items/text_box_columns.h"
#include "items/text_box_item.h"
#include "text/composition/composition_context.h"
#include "text/composition/composition_job.h"
#include "text/composition/line_state.h"
#include "toolbox/api_error.h"
#include "toolbox/object_refs.h"

namespace {

// Positions and indexes that name nothing: negative ones and the largest.
constexpr int32_t kNoValue = 0x7FFFFFFF;
// This test needs no list, so it can run before the list is consulted; the comparison with the
// real count follows separately.
bool badValue(int32_t v) { return v < 0 || v == kNoValue; }

// The cast relies on kLineListRefKind being given to LineItemList objects alone. Callers must test
// the result for null.
LineItemList* listOf(uint32_t ref) { return static_cast<LineItemList*>(ObjectFromRefOfKind(ref, kLineListRefKind)); }
// Line indexes name lines 0 to lineCount - 2; the last entry ends the text.
bool pastLastLine(const LineItemList& list, int32_t index) { return int64_t(index) > int64_t(list.lineCount()) - 2; }
// Unlike the lines, glyphs have no end entry: with an itemCount() of 5, index 4 is still valid.
bool pastLastGlyph(const LineItemList& list, int32_t index) { return index >= list.itemCount(); }
// An index for which the list has no record counts as not being a text line.
bool isLineEntry(const LineItemList& list, int32_t index) {
    const LineRecord* l = list.line(index);
    return l && isTextLineKind(l->kind);
}

// One value of a list: 4 without the list, 5 without out.
template <class T, class Read>
int32_t readList(uint32_t ref, T* out, Read read) {
    ApiCall call;
    const LineItemList* list = listOf(ref);
    if (!list) return call.fail(kApiNoObject);
    // The read runs only after both checks, so the lambdas may rely on a live list. The result is
    // converted to the type of out, which is how the byte-sized outputs get their value.
    if (!out) return call.fail(kApiOutOfRange);
    *out = T(read(*list));
    return 0;
}
// A capacity, which the 32-bit out must hold whole.
int32_t readCapacity(uint32_t ref, int32_t* out, int64_t (LineItemList::*capacity)() const) {
    // The capacity function comes in as a member pointer, so lines and glyphs share this body.
    ApiCall call;
    const LineItemList* list = listOf(ref);
    if (!list) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    const int64_t room = (list->*capacity)();
    // A room of 0x7FFFFFFF still passes; one more is reported as a failure instead of being cut to
    // 32 bits, and out keeps its old value.
    if (room > INT32_MAX) return call.fail(kApiStorageFailure);
    *out = int32_t(room);
    return 0;
}
// One value of a glyph: 4, 5 for a bad index, 6 without out, 5 past the last glyph.
template <class T, class Read>
int32_t readGlyph(uint32_t ref, int32_t glyph, T* out, Read read) {
    ApiCall call;
    const LineItemList* list = listOf(ref);
    if (!list) return call.fail(kApiNoObject);
    if (badValue(glyph)) return call.fail(kApiOutOfRange);
    if (!out) return call.fail(kApiMissingArgument1);
    // An index that is too large is reported after a missing out, a negative one before it. In a
    // list of 10 glyphs with out null, glyph -1 gives kApiOutOfRange and glyph 99 gives
    // kApiMissingArgument1.
    if (pastLastGlyph(*list, glyph)) return call.fail(kApiOutOfRange);
    *out = T(read(*list, glyph));
    return 0;
}
// One value of a line at a position: 4, 5 for a bad index, 6 for a bad position, 7
// without out, (the preset written when there is one), 5 for the end entry or past it, 6
// for a position the list does not show.
template <class T, class Read>
int32_t readLineAtPosition(uint32_t ref, int32_t lineIndex, int32_t position, T* out, const T* preset, Read read) {
    ApiCall call;
    const LineItemList* list = listOf(ref);
    if (!list) return call.fail(kApiNoObject);
    if (badValue(lineIndex)) return call.fail(kApiOutOfRange);
    if (badValue(position)) return call.fail(kApiMissingArgument1);
    if (!out) return call.fail(kApiMissingArgument2);
    // Written before the checks that need the list, so a caller finds the preset in out when one
    // of those fails. Without a preset out stays untouched on failure.
    if (preset) *out = *preset;
    // With a lineCount() of 5, index 3 passes and index 4, the end entry, fails. A list with no
    // more than one entry fails for every index.
    if (pastLastLine(*list, lineIndex)) return call.fail(kApiOutOfRange);
    if (!list->containsPosition(position)) return call.fail(kApiMissingArgument1);
    *out = read(*list, lineIndex, position);
    return 0;
}
// One value of a line: 4 without the line, 5 without out.
template <class Read>
int32_t readLine(uint32_t ref, int32_t* out, Read read) {
    ApiCall call;
    // This takes the handle of a line, as apiLinesLineAt gives out, and not the reference of a
    // list. A handle that no longer leads to a record is reported like an unknown one.
    const ComposedLine* handle = LineItemList::lineOfHandle(ref);
    const LineRecord* line = handle ? handle->record() : nullptr;
    if (!line) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    *out = read(*line);
    return 0;
}

// The list a change goes to, once its arguments were checked: 13 when the hook does not
// permit the change, 4 when the access object hands out no list.
LineItemList* changedList(ApiCall& call, const CompositionAccess& access, int32_t change, int32_t* code) {
    // Permission is asked before the list is fetched. Both null returns set *code, so callers
    // return it as it stands; on success *code is left alone.
    if (!access.mayChangeLines(change)) {
        *code = call.fail(kApiLocked);
        return nullptr;
    }
    LineItemList* list = access.accessLineList();
    if (!list) *code = call.fail(kApiNoObject);
    return list;
}
// A change of one glyph: 4 without access, 5 for a bad index, the argument check, 13, 4,
// 5 past the last glyph, then the change.
template <class Check, class Change>
int32_t changeGlyph(uint32_t accessRef, int32_t change, int32_t glyph, Check check, Change apply) {
    ApiCall call;
    const CompositionAccess* access = compositionAccessOfRef(accessRef);
    if (!access) return call.fail(kApiNoObject);
    if (badValue(glyph)) return call.fail(kApiOutOfRange);
    // This check runs before permission is asked and has no list to look at. A test that depends
    // on the list belongs in apply.
    if (const int32_t code = check(); code != 0) return call.fail(code);
    int32_t code = 0;
    LineItemList* list = changedList(call, *access, change, &code);
    if (!list) return code;
    if (pastLastGlyph(*list, glyph)) return call.fail(kApiOutOfRange);
    // apply may still refuse, so it must finish its own tests before it writes anything.
    if (const int32_t late = apply(*list); late != 0) return call.fail(late);
    return 0;
}
// For changes whose arguments need no test beyond the glyph index.
constexpr auto kNoCheck = [] { return 0; };

// One value of a job: 4 without the job, 5 without out.
template <class Read>
int32_t readJob(uint32_t ref, int32_t* out, Read read) {
    ApiCall call;
    // The reference is resolved on each call; no job pointer is kept between entries.
    CompositionJob* job = compositionJobOfRef(ref);
    if (!job) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    *out = read(*job);
    return 0;
}

}  // namespace

LineColumns lineColumnsOf(ColumnLayout& layout) {
    FixedRect area{}, bounds{};
    layout.textArea(&area);
    // Without an item the bounds stay zero, and the left edge below is then the text area's own.
    if (layout.item()) itemBounds(*layout.item(), &bounds);
    LineColumns columns;
    // A layout that reports no columns is treated as having one, so the count is at least 1.
    columns.count = std::max(1, layout.columnCount());
    columns.pitch = layout.columnPitch();
    columns.gutter = layout.gutter();
    // Measured from the item's left edge: an area at 110 in an item at 100 gives 10.
    columns.left = area.left - bounds.left;
    return columns;
}

int32_t apiLinesCompositionStatus(uint32_t list, int32_t* out) {
    return readList(list, out, [](const LineItemList& l) { return l.compositionStatus; });
}
int32_t apiLinesCompositionState(uint32_t list, int32_t* out) {
    return readList(list, out, [](const LineItemList& l) { return l.compositionState(); });
}
int32_t apiLinesTextStart(uint32_t list, int32_t* out) {
    return readList(list, out, [](const LineItemList& l) { return l.textStart(); });
}

// A position the list does not show is an ordinary answer of 0 here, whereas the entries that look
// something up at a position report it as a failure.
int32_t apiLinesContainsPosition(uint32_t ref, int32_t position, uint8_t* out) {
    ApiCall call;
    const LineItemList* list = listOf(ref);
    if (!list) return call.fail(kApiNoObject);
    if (badValue(position)) return call.fail(kApiOutOfRange);
    if (!out) return call.fail(kApiMissingArgument1);
    *out = list->containsPosition(position) ? 1 : 0;
    return 0;
}

int32_t apiLinesPreviousLine(uint32_t ref, int32_t lineIndex, int32_t* out) {
    ApiCall call;
    const LineItemList* list = listOf(ref);
    if (!list) return call.fail(kApiNoObject);
    if (badValue(lineIndex)) return call.fail(kApiOutOfRange);
    if (!out) return call.fail(kApiMissingArgument1);
    if (pastLastLine(*list, lineIndex)) return call.fail(kApiOutOfRange);
    *out = list->previousLineIndex(lineIndex);
    return 0;
}

int32_t apiLinesCaretPoint(uint32_t list, int32_t lineIndex, int32_t position, FixedPoint* out) {
    // The null preset needs its cast, because T cannot be deduced from a bare nullptr.
    return readLineAtPosition(list, lineIndex, position, out, static_cast<const FixedPoint*>(nullptr),
                              [](const LineItemList& l, int32_t i, int32_t p) { return l.caretPoint(i, p); });
}

int32_t apiLinesGlyphForPosition(uint32_t list, int32_t lineIndex, int32_t position, int32_t* out) {
    // The answer left in out when the list rejects the line index or the position.
    static constexpr int32_t kNone = -1;
    return readLineAtPosition(list, lineIndex, position, out, &kNone,
                              [](const LineItemList& l, int32_t i, int32_t p) { return l.itemForPosition(i, p); });
}

int32_t apiLinesLineForPosition(uint32_t ref, int32_t position, int32_t* out) {
    ApiCall call;
    const LineItemList* list = listOf(ref);
    if (!list) return call.fail(kApiNoObject);
    if (badValue(position)) return call.fail(kApiOutOfRange);
    if (!out) return call.fail(kApiMissingArgument1);
    *out = -1;
    // By now out already holds -1, so a position outside the list leaves that value there. A
    // negative position failed earlier and left out as it was.
    if (!list->containsPosition(position)) return call.fail(kApiOutOfRange);
    *out = list->lineForPosition(position);
    return 0;
}

int32_t apiLinesGlyphAtPoint(uint32_t ref, int32_t lineIndex, FixedPoint point, int32_t* out, FixedPoint* glyphPoint) {
    ApiCall call;
    const LineItemList* list = listOf(ref);
    if (!list) return call.fail(kApiNoObject);
    if (badValue(lineIndex)) return call.fail(kApiOutOfRange);
    // Codes follow the place of the argument: lineIndex has kApiOutOfRange and point, which is
    // passed by value and never rejected, takes up the next one. So out gets kApiMissingArgument2
    // and glyphPoint the code after it.
    if (!out) return call.fail(kApiMissingArgument2);
    if (!glyphPoint) return call.fail(kApiMissingArgument2 + 1);
    // Besides the end entry this turns away entries whose kind is not a text line, before any
    // point is looked up in them.
    if (pastLastLine(*list, lineIndex) || !isLineEntry(*list, lineIndex)) return call.fail(kApiOutOfRange);
    *out = list->glyphItemAtPoint(lineIndex, point, glyphPoint);
    return 0;
}

int32_t apiLinesPositionAtPoint(uint32_t ref, int32_t lineIndex, FixedPoint point, int32_t* out) {
    ApiCall call;
    const LineItemList* list = listOf(ref);
    if (!list) return call.fail(kApiNoObject);
    if (badValue(lineIndex)) return call.fail(kApiOutOfRange);
    if (!out) return call.fail(kApiMissingArgument2);
    // The same two conditions as for the glyph at a point, so both lookups accept the same lines.
    if (pastLastLine(*list, lineIndex) || !isLineEntry(*list, lineIndex)) return call.fail(kApiOutOfRange);
    *out = list->positionAtPoint(lineIndex, point);
    return 0;
}

int32_t apiLinesLineAtPoint(uint32_t ref, FixedPoint point, ColumnLayout* layout, int32_t* out) {
    ApiCall call;
    const LineItemList* list = listOf(ref);
    if (!list) return call.fail(kApiNoObject);
    if (!layout) return call.fail(kApiMissingArgument1);
    if (!out) return call.fail(kApiMissingArgument2);
    *out = list->lineAtPoint(point, lineColumnsOf(*layout));
    return 0;
}

int32_t apiLinesOverflowLinesA(uint32_t list, int32_t* out) {
    return readList(list, out, [](const LineItemList& l) { return l.overflowLinesA; });
}
int32_t apiLinesOverflowLinesB(uint32_t list, int32_t* out) {
    return readList(list, out, [](const LineItemList& l) { return l.overflowLinesB; });
}
int32_t apiLinesLinesMovedBack(uint32_t list, uint8_t* out) {
    return readList(list, out, [](const LineItemList& l) { return l.linesMovedBack; });
}
int32_t apiLinesListFlag(uint32_t list, uint8_t* out) {
    return readList(list, out, [](const LineItemList& l) { return l.listFlag(); });
}
int32_t apiLinesLineCapacity(uint32_t list, int32_t* out) { return readCapacity(list, out, &LineItemList::lineCapacity); }
int32_t apiLinesLineCount(uint32_t list, int32_t* out) {
    return readList(list, out, [](const LineItemList& l) { return l.lineCount(); });
}
int32_t apiLinesGlyphCapacity(uint32_t list, int32_t* out) {
    return readCapacity(list, out, &LineItemList::itemCapacity);
}
int32_t apiLinesGlyphCount(uint32_t list, int32_t* out) {
    return readList(list, out, [](const LineItemList& l) { return l.itemCount(); });
}

int32_t apiLinesGlyphId(uint32_t list, int32_t glyph, uint16_t* out) {
    return readGlyph(list, glyph, out, [](const LineItemList& l, int32_t g) { return l.glyphId(g); });
}
int32_t apiLinesGlyphMetric(uint32_t list, int32_t glyph, GlyphMetric* out) {
    // metricAt is not available on a const list, hence the cast. The lambda returns a copy, so the
    // list is not changed.
    return readGlyph(list, glyph, out,
                     [](const LineItemList& l, int32_t g) { return *const_cast<LineItemList&>(l).metricAt(g); });
}
int32_t apiLinesGlyphPosition(uint32_t list, int32_t glyph, int32_t* out) {
    return readGlyph(list, glyph, out, [](const LineItemList& l, int32_t g) { return l.itemStart(g); });
}
int32_t apiLinesGlyphCharCount(uint32_t list, int32_t glyph, int32_t* out) {
    return readGlyph(list, glyph, out, [](const LineItemList& l, int32_t g) { return l.item(g).charCount; });
}
int32_t apiLinesGlyphItem(uint32_t list, int32_t glyph, GlyphItem* out) {
    // The caller receives a copy of the whole item; changing it has no effect until
    // apiLinesSetGlyphItem stores it.
    return readGlyph(list, glyph, out, [](const LineItemList& l, int32_t g) { return l.item(g); });
}

int32_t apiLinesGlyphFlag(uint32_t ref, int32_t glyph, int32_t flag, uint8_t* out) {
    ApiCall call;
    const LineItemList* list = listOf(ref);
    if (!list) return call.fail(kApiNoObject);
    if (badValue(glyph)) return call.fail(kApiOutOfRange);
    // flag takes up the code before this one, so a missing out is kApiMissingArgument2 here and
    // not kApiMissingArgument1 as in readGlyph.
    if (!out) return call.fail(kApiMissingArgument2);
    if (pastLastGlyph(*list, glyph)) return call.fail(kApiOutOfRange);
    *out = list->itemFlag(glyph, flag) ? 1 : 0;
    return 0;
}

int32_t apiLinesGlyphRun(uint32_t ref, int32_t first, int32_t last, uint16_t* ids, GlyphRunPlace* places,
                         GlyphRunPlace* out) {
    ApiCall call;
    const LineItemList* list = listOf(ref);
    if (!list) return call.fail(kApiNoObject);
    if (badValue(first)) return call.fail(kApiOutOfRange);
    if (badValue(last)) return call.fail(kApiMissingArgument1);
    if (!ids) return call.fail(kApiMissingArgument2);
    if (!places) return call.fail(kApiMissingArgument2 + 1);
    if (!out) return call.fail(kApiMissingArgument2 + 2);
    if (pastLastGlyph(*list, first)) return call.fail(kApiOutOfRange);
    // A run of one glyph, with first equal to last, is accepted. With first 3 and last 2 the
    // failure is charged to last, as it is when last lies past the end.
    if (pastLastGlyph(*list, last) || last < first) return call.fail(kApiMissingArgument1);
    *out = list->glyphRun(first, last, ids, places);
    return 0;
}

int32_t apiLinesGlyphIndexAt(uint32_t ref, int32_t position, int32_t* out, int32_t* clusterSize) {
    ApiCall call;
    const LineItemList* list = listOf(ref);
    if (!list) return call.fail(kApiNoObject);
    if (badValue(position)) return call.fail(kApiOutOfRange);
    if (!out) return call.fail(kApiMissingArgument1);
    if (!clusterSize) return call.fail(kApiMissingArgument2);
    *out = -1;
    // On this failure out holds -1 but clusterSize has not been written, so callers must not read
    // it.
    if (!list->containsPosition(position)) return call.fail(kApiOutOfRange);
    *out = list->glyphIndexAt(position, clusterSize);
    return 0;
}

int32_t apiLinesGlyphsBetween(uint32_t ref, int32_t a, int32_t b, int32_t* out) {
    ApiCall call;
    const LineItemList* list = listOf(ref);
    if (!list) return call.fail(kApiNoObject);
    if (badValue(a)) return call.fail(kApiOutOfRange);
    if (badValue(b)) return call.fail(kApiMissingArgument1);
    // Reversed positions are charged to a and leave out untouched; equal ones are accepted.
    if (b < a) return call.fail(kApiOutOfRange);
    if (!out) return call.fail(kApiMissingArgument2);
    *out = 0;
    // out is already 0 here, so it reads as no glyphs when either end lies outside the list. The
    // two tests are separate so that the code tells which end was wrong.
    if (!list->containsPosition(a)) return call.fail(kApiOutOfRange);
    if (!list->containsPosition(b)) return call.fail(kApiMissingArgument1);
    *out = list->glyphsBetween(a, b);
    return 0;
}

int32_t apiLinesLineAt(uint32_t ref, int32_t lineIndex, uint32_t* out) {
    ApiCall call;
    LineItemList* list = listOf(ref);
    if (!list) return call.fail(kApiNoObject);
    if (badValue(lineIndex)) return call.fail(kApiOutOfRange);
    if (!out) return call.fail(kApiMissingArgument1);
    if (pastLastLine(*list, lineIndex)) return call.fail(kApiOutOfRange);
    const ObjectRef handle = list->lineHandle(lineIndex);
    // A handle of 0 means that none could be made. It is reported as a failure and never stored in
    // out.
    if (handle == 0) return call.fail(kApiStorageFailure);
    *out = handle;
    return 0;
}

// The position is returned as the record stores it, without adding the list's textStart().
int32_t apiLineRelativeStart(uint32_t line, int32_t* out) {
    return readLine(line, out, [](const LineRecord& l) { return l.position; });
}
// The index counts glyphs in the whole list, so together with the line's glyph count it can be
// used with the glyph entries.
int32_t apiLineFirstGlyph(uint32_t line, int32_t* out) {
    return readLine(line, out, [](const LineRecord& l) { return l.firstItem; });
}
int32_t apiLineGlyphCount(uint32_t line, int32_t* out) {
    return readLine(line, out, [](const LineRecord& l) { return l.itemCount; });
}

int32_t apiLinesSetGlyphId(uint32_t access, int32_t glyph, uint16_t id) {
    return changeGlyph(access, kLineChangeGlyphId, glyph, kNoCheck, [&](LineItemList& l) {
        l.setGlyphId(glyph, id);
        return 0;
    });
}

int32_t apiLinesSetGlyphMetric(uint32_t access, int32_t glyph, Fixed offset, Fixed advance) {
    // Offset and advance are replaced together. To change one of them, pass the present value of
    // the other, which apiLinesGlyphMetric reads.
    return changeGlyph(access, kLineChangeMetrics, glyph, kNoCheck, [&](LineItemList& l) {
        *l.metricAt(glyph) = {offset, advance};
        return 0;
    });
}

int32_t apiLinesSetGlyphPosition(uint32_t access, int32_t glyph, int32_t position) {
    return changeGlyph(
        access, kLineChangePosition, glyph, [&] { return badValue(position) ? kApiMissingArgument1 : 0; },
        [&](LineItemList& l) {
            // Whether the list shows the position can be tested only once the list is at hand, so
            // this follows the permission. It gives the same code as the earlier test for a bad
            // value. The cast keeps the lambda's return types alike.
            if (!l.containsPosition(position)) return int32_t(kApiMissingArgument1);
            l.setItemPosition(glyph, position);
            return 0;
        });
}

int32_t apiLinesSetGlyphCharCount(uint32_t access, int32_t glyph, uint16_t count) {
    return changeGlyph(access, kLineChangeCharCount, glyph, kNoCheck, [&](LineItemList& l) {
        // Only the count is written; the positions of this glyph and its neighbours are not
        // adjusted here.
        l.itemAt(glyph)->charCount = count;
        return 0;
    });
}

int32_t apiLinesSetGlyphFlag(uint32_t access, int32_t glyph, int32_t flag, uint8_t value) {
    return changeGlyph(access, kLineChangeFlag, glyph, kNoCheck, [&](LineItemList& l) {
        // Only the lowest bit counts: 1 and 3 set the flag, 0 and 2 clear it.
        l.setItemFlag(glyph, flag, value & 1);
        return 0;
    });
}

// A null item is refused before permission is asked. The item is copied into the list, so the
// caller's own may go away afterwards.
int32_t apiLinesSetGlyphItem(uint32_t access, int32_t glyph, const GlyphItem* item) {
    return changeGlyph(
        access, kLineChangeWholeItem, glyph, [&] { return item ? 0 : kApiMissingArgument1; },
        [&](LineItemList& l) {
            *l.itemAt(glyph) = *item;
            return 0;
        });
}

namespace {
// An insertion or deletion of count glyphs at index at: 4 without access, 5 for a bad
// index, 6 for a count not above 0, 13, 4, then the change's own checks.
template <class Change>
int32_t changeGlyphCount(uint32_t accessRef, int32_t change, int32_t at, int32_t count, Change apply) {
    ApiCall call;
    const CompositionAccess* access = compositionAccessOfRef(accessRef);
    if (!access) return call.fail(kApiNoObject);
    if (badValue(at)) return call.fail(kApiOutOfRange);
    // The index is not compared with the glyph count in this template, because an insertion may
    // stand one place further than a deletion; each change tests it for itself.
    if (count <= 0) return call.fail(kApiMissingArgument1);
    int32_t code = 0;
    LineItemList* list = changedList(call, *access, change, &code);
    if (!list) return code;
    if (const int32_t late = apply(*list); late != 0) return call.fail(late);
    return 0;
}
}  // namespace

int32_t apiLinesInsertGlyphs(uint32_t access, int32_t at, int32_t count) {
    return changeGlyphCount(access, kLineChangeInsert, at, count, [&](LineItemList& list) {
        // An index equal to the count is allowed and appends: with 10 glyphs, 10 passes and 11
        // fails.
        if (at > list.itemCount()) return int32_t(kApiOutOfRange);
        // Storage that cannot grow leaves the list as it was.
        if (!list.insertItems(at, count)) return int32_t(kApiStorageFailure);
        // Lines name their first glyph by index, so the lines behind the insertion have to move
        // along: after 3 glyphs go in at 5, a line that began at 8 begins at 11. This runs only
        // once the insertion has succeeded.
        list.shiftLineFirstItems(at, count);
        return 0;
    });
}

int32_t apiLinesDeleteGlyphs(uint32_t access, int32_t at, int32_t count) {
    return changeGlyphCount(access, kLineChangeDelete, at, count, [&](LineItemList& list) {
        // The sum is taken in 64 bits, since at plus a large count could overflow 32. With 10
        // glyphs, 3 can be deleted at 7 but 4 cannot, and a range that is too long deletes
        // nothing.
        if (at >= list.itemCount() || int64_t(at) + count > list.itemCount()) return int32_t(kApiOutOfRange);
        list.deleteItems(at, count);
        // The counterpart of the shift after an insertion. count is above 0 here, so negating it
        // cannot overflow.
        list.shiftLineFirstItems(at, -count);
        return 0;
    });
}

int32_t apiJobState(uint32_t job, int32_t* out) {
    return readJob(job, out, [](CompositionJob& j) { return j.state; });
}

int32_t apiJobFacetValue(uint32_t job, int32_t* out) {
    // The value handed out is the composition version of the job's context.
    return readJob(job, out, [](CompositionJob& j) { return int32_t(j.context().compositionVersion()); });
}

int32_t apiJobFacetValueAt(uint32_t ref, int32_t* out) {
    ApiCall call;
    CompositionJob* job = compositionJobOfRef(ref);
    if (!job) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    const LineItemList* list = job->context().lineList();
    // readJob does not fit here because the read itself can fail: a job whose context has no line
    // list gives the same code as a missing job, but only after out was checked.
    if (!list) return call.fail(kApiNoObject);
    *out = list->compositionState();
    return 0;
}

// This and the next three entries return fields of the job as they stand at the moment of the
// call.
int32_t apiCompositionValue(uint32_t job, int32_t* out) {
    return readJob(job, out, [](CompositionJob& j) { return j.currentPosition; });
}
int32_t apiCompositionValueStart(uint32_t job, int32_t* out) {
    return readJob(job, out, [](CompositionJob& j) { return j.startPosition; });
}
int32_t apiCompositionValueEnd(uint32_t job, int32_t* out) {
    return readJob(job, out, [](CompositionJob& j) { return j.endPosition; });
}
int32_t apiCompositionValueResult(uint32_t job, int32_t* out) {
    return readJob(job, out, [](CompositionJob& j) { return j.result; });
}

int32_t apiCompositionFill(uint32_t ref, int32_t* buffer) {
    ApiCall call;
    CompositionJob* job = compositionJobOfRef(ref);
    if (!job) return call.fail(kApiNoObject);
    if (!buffer) return call.fail(kApiOutOfRange);
    // No length is passed, so buffer must have room for every element of stateValues.
    std::copy(job->stateValues.begin(), job->stateValues.end(), buffer);
    return 0;
}

int32_t apiTextBoxLineList(ItemObject* item, uint32_t* out) {
    ApiCall call;
    TextBoxItem* box = asTextBox(item);
    // An item that is not a text box is reported in the same way as a missing object.
    if (!box) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    const ObjectRef ref = box->lines.holdRef();
    // A reference of 0 names nothing, so it becomes a failure and out keeps its old value.
    if (ref == 0) return call.fail(kApiStorageFailure);
    *out = ref;
    return 0;
}
