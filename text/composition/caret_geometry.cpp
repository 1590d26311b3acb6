#include "text/composition/caret_geometry.h"

#include <algorithm>

#include "items/item_geometry.h"
#include "items/text_box_columns.h"
#include "items/text_box_item.h"
#include "text/composition/line_state.h"
#include "text/composition/recomposition_queue.h"
#include "text/stories/story.h"
#include "text/text_composition.h"
#include "toolbox/api_error.h"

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
    if (line == -1) {
        // No line holds the position: the end of the box's text.
        const uint32_t ending = lines.lines[size_t(n - 1)].kind;
        const int32_t last = lines.lastTextLine();
        if (ending == lineKindOverflow || ending == lineKindBoxEnd || last < 0) {
            line = n - 1;
            found = false;
            FixedRect area, bounds;
            ColumnLayout(box).textArea(&area);
            itemBounds(*box, &bounds);
            at = {lines.lines[size_t(line)].top, area.right - bounds.left};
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
