#include "text/composition/caret_geometry.h"

#include <algorithm>
#include <memory>

#include "items/item_geometry.h"
#include "items/text_box_columns.h"
#include "items/text_box_item.h"
#include "text/composition/line_state.h"
#include "text/composition/recomposition_queue.h"
#include "text/stories/story.h"
#include "text/text_composition.h"
#include "toolbox/api_error.h"
#include "geometry/geometry_context.h"
#include "text/stories/box_stories.h"
#include "fonts/font_cache_entry.h"
#include "fonts/font_service.h"
#include "items/item_property_tables.h"
#include "items/item_queries.h"
#include "text/composition/character_widths.h"
#include "text/composition/line_phases.h"
#include "text/composition/line_placement.h"
#include "text/composition/vertical_alignment.h"
#include "text/stories/story_operations.h"

namespace {

CaretCache cache;

// Whether the cache speaks of this box's lines as they are now.
bool cacheHolds(const TextBoxItem* box) {
    if (cache.box != box || cache.textStart != box->lines.textStart()) return false;
    const LineRecord* l = box->lines.line(cache.lineIndex);
    return l && sameLineLayout(*l, cache.line) && l->top == cache.line.top && l->firstItem == cache.line.firstItem &&
           l->itemCount == cache.line.itemCount;
}

}  // namespace

const CaretCache& caretCache() { return cache; }

void resetCaretCache() {
    const uint64_t measured = cache.measured;
    cache = CaretCache();
    cache.measured = measured;
}

bool emptyBoxLine(TextBoxItem* box, int32_t lineIndex, LineRecord* out) {
    if (!box || !out) return false;
    const LineItemList& lines = box->lines;
    const int32_t n = lines.lineCount();
    if (n == 0 || lineIndex != n - 1 || lines.lastTextLine() >= 0) return false;
    if (lines.lines[size_t(n - 1)].kind != lineKindStoryEnd) return false;
    const uint16_t code = box->shapeCode & kShapeSelectorMask;
    if (isLineShape(int16_t(code))) return false;
    Story* story = storyOf(storyRefOfTextBox(box));
    // Only where the story ends: a box past the end of a chain's text that goes on
    // elsewhere shows nothing to type into.
    if (!story || lines.textStart() != story->characterCount()) return false;

    // The column's place in the box: the text area less the box's own origin.
    ColumnLayout layout(box);
    FixedRect area, bounds;
    layout.textArea(&area);
    itemBounds(*box, &bounds);
    const int64_t top = int64_t(area.top) - bounds.top, columnLeft = int64_t(area.left) - bounds.left;
    const int64_t columnRight = columnLeft + layout.columnWidth();
    if (columnRight < columnLeft || top < INT32_MIN || top > INT32_MAX || columnLeft < INT32_MIN ||
        columnRight > INT32_MAX)
        return false;

    // The height the typing font gives the line, as the composer measures a run.
    Fixed ascent = 0, descent = 0;
    if (fontServiceExists())
        if (const auto font = storyFontEntry(story, story->typingAttributes()))
            ascent = font->entry()->ascent(), descent = font->entry()->descent();
    if (ascent <= 0 && descent <= 0) return false;

    // The paragraph that the first character joins.
    LineParagraphFormat fmt;
    int32_t run = 0;
    story->readRunAt(story->characterCount(), &run);
    if (run >= 0 && run < story->paragraphRunCount()) {
        loadParagraphFormat(story->ref(), run, ParagraphLoadHook::leftToCaller);
        fmt = lineParagraphFormatOf(currentParagraphFormat().attributes, currentParagraphFormat().hjSettings);
    }

    // Placed as the composer places the first line of a column.
    LineProgress progress = LineProgress::atLineStart();
    LeadingInput leading;
    leading.leading = fmt.leading;
    leading.incremental = (fmt.flags & kParagraphIncrementalLeading) != 0;
    const TextBoxPropertyRecord* properties = textBoxPropertyRecord(textBoxPropertyIndex(box));
    leading.ruleA = leadingSetsDepth(properties ? properties->words[3] : 0, 0);
    applyLeading(progress, ascent, descent, leading);
    progress.maxDescent = progress.descent + progress.extraDescent;
    SpaceAboveInput above;
    above.lineTop = Fixed(top);
    above.columnTop = Fixed(top);
    above.firstLineOfColumn = true;
    above.boxShapeCode = int16_t(code);
    Fixed nextGridLine = 0;
    placeSpaceAbove(progress, above, &nextGridLine);
    // A line the column cannot hold is not set: no caret place then, as no typed text shows.
    const int64_t areaBottom = int64_t(area.bottom) - bounds.top;
    if (areaBottom < INT32_MIN || areaBottom > INT32_MAX ||
        lineBottomStatus(progress, Fixed(top), Fixed(areaBottom), Fixed(areaBottom), false) != kLinePlaced)
        return false;
    int64_t lineTop = top + progress.extraAbove;
    // A box aligned down its height moves the line as it moves a column of one line.
    const int64_t lineBottom = lineTop + progress.baselineOffset + progress.ascent + progress.maxDescent;
    lineTop += oneLineColumnOffset(box, Fixed(std::clamp<int64_t>(lineBottom, INT32_MIN, INT32_MAX)));
    const int64_t baseline = lineTop + progress.baselineOffset + progress.ascent;
    const int64_t bottom = baseline + progress.maxDescent;

    // Across: the indents, and the place alignment gives an empty line.
    const int64_t start = columnLeft + std::max<int64_t>(int64_t(fmt.firstLineIndent) + fmt.leftIndent, 0);
    const int64_t end = std::max(start, columnRight - fmt.rightIndent);
    const int64_t h = start + emptyLineOffset(fmt.alignment, Fixed(std::min<int64_t>(end - start, INT32_MAX)));
    for (const int64_t v : {lineTop, baseline, bottom, h, end})
        if (v < INT32_MIN || v > INT32_MAX) return false;

    *out = lines.lines[size_t(n - 1)];
    out->top = Fixed(lineTop);
    out->baseline = Fixed(baseline);
    out->bottom = Fixed(bottom);
    out->ascent = progress.ascent;
    out->descent = progress.maxDescent;
    out->left = out->right = Fixed(h);
    return true;
}

bool caretLine(TextBoxItem* box, int32_t lineIndex, LineRecord* out) {
    if (!box || !out) return false;
    if (emptyBoxLine(box, lineIndex, out)) return true;
    const LineRecord* l = box->lines.line(lineIndex);
    if (!l) return false;
    *out = *l;
    return true;
}

TextBoxItem* locateCaret(TextBoxItem* box, int32_t position, bool preferBefore, FixedPoint* point,
                         int32_t* lineIndex, bool* inLine) {
    if (position == -1) {
        resetCaretCache();
        return nullptr;
    }
    const int32_t q = preferBefore && position > 0 ? position - 1 : position;
    box = asTextBox(boxHoldingPosition(box, q, 1));
    if (!box) return nullptr;
    recomposeTextBox(box);
    const LineItemList& lines = box->lines;
    const int32_t n = lines.lineCount();
    if (n == 0) return nullptr;

    bool found = true;
    FixedPoint at{};
    int32_t line;
    const bool held = cacheHolds(box);
    if (held && cache.lineStart <= q && q < cache.lineEnd)
        line = cache.lineIndex;
    else
        line = lines.lineForPosition(q);
    LineRecord empty;
    if (line == -1 && emptyBoxLine(box, n - 1, &empty)) {
        // A box that shows no text yet: the caret stands where its first character goes.
        line = n - 1;
        at = {empty.top, empty.left};
    } else if (line == -1) {
        // No line holds the position: the end of the box's text.
        const uint32_t ending = lines.lines[size_t(n - 1)].kind;
        const int32_t last = lines.lastTextLine();
        if (ending == lineKindOverflow || ending == lineKindBoxEnd || last < 0) {
            line = n - 1;
            found = false;
            FixedRect area, bounds;
            ColumnLayout(box).textArea(&area);
            itemBounds(*box, &bounds);
            // An empty text area (insets past the 16.16 range) gives no place, never a cut one.
            const int64_t h = int64_t(area.right) - bounds.left;
            if (h < INT32_MIN || h > INT32_MAX) return nullptr;
            at = {lines.lines[size_t(line)].top, Fixed(h)};
        } else {
            line = last;
            at = {lines.lines[size_t(last)].top, lines.lines[size_t(last)].right};
        }
    } else {
        if (held && cache.lineIndex == line && cache.position == position) {
            at = cache.point;
        } else {
            at = lines.caretPoint(line, position);
            ++cache.measured;
        }
        if (!held || cache.lineIndex != line) {
            cache.lineIndex = line;
            cache.line = lines.lines[size_t(line)];
            cache.textStart = lines.textStart();
            cache.lineStart = lines.textStart() + lines.lines[size_t(line)].position;
            cache.lineEnd = int32_t(std::clamp<int64_t>(lines.nextEntryStart(line), INT32_MIN, INT32_MAX));
        }
        cache.box = box;
        cache.position = position;
        cache.point = at;
    }
    if (point) *point = at;
    if (lineIndex) *lineIndex = line;
    if (inLine) *inLine = found;
    return box;
}

namespace {

constexpr Fixed kMarkerSideLimit = 8 * kFixedOne;
constexpr Fixed kCornerBarHeight = 10 * kFixedOne;
// A line that has no horizontal place.
constexpr Fixed kNoLinePlace = 0x7FFFFFFF;

bool isRealLine(const LineRecord& l) { return isTextLineKind(LineStatus(l.kind)); }

Fixed sum(Fixed a, Fixed b) { return Fixed(std::clamp<int64_t>(int64_t(a) + b, INT32_MIN, INT32_MAX)); }

bool fitsFixed(const int64_t (&v)[4]) {
    return std::all_of(std::begin(v), std::end(v), [](int64_t e) { return e >= INT32_MIN && e <= INT32_MAX; });
}

}  // namespace

bool caretMarkerRect(TextBoxItem* box, int32_t line, FixedRect* out) {
    *out = {};
    const LineRecord* l = box ? box->lines.line(line) : nullptr;
    if (!l) return false;
    FixedRect area, bounds;
    ColumnLayout(box).textArea(&area);
    if (l->left == kNoLinePlace) {
        *out = {area.bottom, area.right, area.bottom, area.right};
        return true;
    }
    itemBounds(*box, &bounds);
    Fixed side = l->descent;
    if (side < kFixedOne || side > kMarkerSideLimit) side = kMarkerSideLimit;
    const Fixed viewScale = geometryContext().viewScale();
    const Fixed scale = viewScale > 0 ? viewScale : kFixedOne;
    const int64_t pixel = std::clamp<int64_t>((int64_t(kFixedOne) << 16) / scale, 1, kFixedOne * 64);
    // The composer keeps no marker offset for lines outside a drop-cap paragraph.
    const int64_t h = int64_t(l->left) + bounds.left + pixel, v = int64_t(l->baseline) + bounds.top + pixel;
    const int64_t r[4] = {v, h, v + side - kFixedOne, h + side - kFixedOne};
    // A square past what 16.16 values hold is refused, never cut.
    if (!fitsFixed(r)) return false;
    *out = {Fixed(r[0]), Fixed(r[1]), Fixed(r[2]), Fixed(r[3])};
    return true;
}

void limitLineBand(const LineItemList& lines, int32_t i, int32_t a, Fixed* top, Fixed* bottom) {
    const int32_t n = lines.lineCount();
    while (a < n && (lines.lines[size_t(a)].kind == lineKindRule || lines.lines[size_t(a)].kind == lineKindGap ||
                     lines.continuesRow(a)))
        ++a;
    // The line above: the nearest earlier one that no row continues, up to a column end.
    for (int32_t k = i - 1; k >= 0; --k) {
        const LineRecord& l = lines.lines[size_t(k)];
        if (l.kind >= lineKindColumnEnd) break;
        if (!isRealLine(l) || lines.continuesRow(k + 1)) continue;
        *top = std::max(*top, sum(l.baseline, l.descent));
        break;
    }
    if (a >= 0 && a < n && isRealLine(lines.lines[size_t(a)]) && lines.lines[size_t(a)].top < *bottom) {
        *bottom = lines.lines[size_t(a)].top;
        if (const LineRecord* own = lines.line(i)) *bottom = std::max(*bottom, sum(own->baseline, own->descent));
    }
}

namespace {

// The range rectangle; halfUnit moves the h of a rectangle within the lines half a unit on.
bool rangeRect(int32_t a, int32_t b, FixedPoint out[2], TextBoxItem** boxInOut, bool halfUnit) {
    TextBoxItem* box = boxInOut ? *boxInOut : nullptr;
    if (!box) return false;
    const Story* story = storyOf(storyRefOfTextBox(box));
    // The story's caret side: at the end of a line rather than the start of the next.
    const bool affinity = story && (story->flags & kStoryFlagBox1);
    FixedPoint at{};
    int32_t c = -1;
    bool inLine = false;
    TextBoxItem* shown = locateCaret(box, a, affinity, &at, &c, &inLine);
    LineRecord caretLineRecord;
    const LineRecord* lc = shown && caretLine(shown, c, &caretLineRecord) ? &caretLineRecord : nullptr;
    if (!lc) return false;
    *boxInOut = shown;
    const LineItemList& lines = shown->lines;
    FixedRect area, bounds;
    ColumnLayout(shown).textArea(&area);
    itemBounds(*shown, &bounds);
    if (!inLine) {
        if (lc->left == kNoLinePlace) {
            // An empty text area (damaged insets) has no corner to stand at.
            const int64_t v[4] = {int64_t(area.bottom) - kCornerBarHeight, area.right, area.bottom, area.right};
            if (!fitsFixed(v)) return false;
            out[0] = {Fixed(v[0]), Fixed(v[1])};
            out[1] = {Fixed(v[2]), Fixed(v[3])};
        } else {
            FixedRect marker;
            if (!caretMarkerRect(shown, c, &marker)) return false;
            out[0] = {marker.top, marker.left};
            out[1] = {marker.bottom, marker.right};
        }
        return true;
    }
    Fixed h1 = at.h, h2 = at.h, top = lc->top, bottom = lc->bottom;
    if (a != b) {
        FixedPoint end{};
        int32_t e = -1;
        bool endInLine = false;
        Fixed endH;
        if (locateCaret(shown, b, affinity, &end, &e, &endInLine) == shown) {
            endH = end.h;
        } else {
            e = lines.previousLineIndex(-1);
            endH = e >= 0 ? lines.lines[size_t(e)].right : h1;
        }
        for (int32_t i = c; i <= e && i < lines.lineCount(); ++i) {
            const LineRecord& l = lines.lines[size_t(i)];
            if (!isRealLine(l)) continue;
            h2 = std::max(h2, i == e ? endH : l.right);
            bottom = std::max(bottom, l.bottom);
            if (i > c) h1 = std::min(h1, l.left), top = std::min(top, l.top);
        }
    }
    const int64_t half = halfUnit ? 0x8000 : 0;
    int64_t v[4] = {int64_t(top) + bounds.top, int64_t(h1) + bounds.left + half, int64_t(bottom) + bounds.top,
                    int64_t(h2) + bounds.left + half};
    // An empty rectangle (no height, or no width as a caret's) is one unit taller.
    if (halfUnit && (v[2] <= v[0] || v[3] <= v[1])) v[2] += kFixedOne;
    // A rectangle past what 16.16 values hold is refused, never cut.
    if (!fitsFixed(v)) return false;
    out[0] = {Fixed(v[0]), Fixed(v[1])};
    out[1] = {Fixed(v[2]), Fixed(v[3])};
    return true;
}

}  // namespace

bool rangeRectFixed(int32_t a, int32_t b, FixedPoint out[2], TextBoxItem** box) {
    return rangeRect(a, b, out, box, true);
}

bool rangeRectShort(int32_t a, int32_t b, IntRect* out, TextBoxItem** box) {
    FixedPoint r[2];
    if (!out || !rangeRect(a, b, r, box, false)) return false;
    // A rectangle that whole units of 16 bits cannot hold is refused, never cut.
    int64_t v[4] = {r[0].v, r[0].h, r[1].v, r[1].h};
    for (int64_t& e : v) e = (e + 0x8000) >> 16;
    if (v[0] >= v[2]) v[2] = v[0] + 1;
    if (v[1] >= v[3]) v[3] = v[1] + 1;
    for (const int64_t e : v)
        if (e < INT16_MIN || e > INT16_MAX) return false;
    out->top = int16_t(v[0]), out->left = int16_t(v[1]), out->bottom = int16_t(v[2]), out->right = int16_t(v[3]);
    return true;
}

int32_t nextCaretPosition(const Story* story, int32_t p) {
    const int32_t count = story->characterCount();
    if (p >= count) return p;
    const int32_t b = story->skipSpecialRuns(p, kStepForward, kMaskStepOver);
    if (b >= count) return p;
    int32_t next = story->avoidSurrogateSplit(b + 1, kStepForward);
    next = story->skipSpecialRuns(next, kStepForward, kMatchPayload);
    return story->skipSpecialRuns(next, kStepForward, kMaskStepAfter);
}

int32_t previousCaretPosition(const Story* story, int32_t p) {
    if (p <= 0) return 0;
    int32_t r = story->skipSpecialRuns(p - 1, kStepBackward, kMaskStepAfter);
    r = story->skipSpecialRuns(r, kStepBackward, kMatchPayload);
    r = story->avoidSurrogateSplit(r, kStepBackward);
    // A closing marker or payload at the story's start (damaged text) steps to -1.
    if (r <= 0) return 0;
    return story->skipSpecialRuns(r - 1, kStepBackward, kMaskStepOver) + 1;
}

namespace {

int32_t caretStepEntry(Handle* ref, int32_t position, int32_t* out, int32_t (*step)(const Story*, int32_t)) {
    ApiCall call;
    const Story* story = ref ? storyOf(*ref) : nullptr;
    if (!story) return call.fail(kApiNoObject);
    if (position < 0 || position > story->characterCount()) return call.fail(kApiOutOfRange);
    if (!out) return call.fail(kApiMissingArgument1);
    *out = step(story, position);
    return 0;
}

}  // namespace

int32_t apiNextCaretPosition(Handle* story, int32_t position, int32_t* out) {
    return caretStepEntry(story, position, out, nextCaretPosition);
}

int32_t apiPreviousCaretPosition(Handle* story, int32_t position, int32_t* out) {
    return caretStepEntry(story, position, out, previousCaretPosition);
}
