#include "text/editing/text_positions.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "text/composition/recomposition_queue.h"
#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "geometry/cubic_measures.h"
#include "geometry/fixed_matrix.h"
#include "items/current_item.h"
#include "items/item_geometry.h"
#include "items/item_queries.h"
#include "items/item_hit_testing.h"
#include "items/item_part_stream.h"
#include "items/text_box_columns.h"
#include "items/text_box_item.h"
#include "document/layout_view.h"
#include "text/composition/caret_geometry.h"
#include "text/composition/composed_line_entries.h"
#include "text/composition/line_state.h"
#include "text/drawing/text_path_glyphs.h"
#include "text/stories/box_stories.h"
#include "text/stories/story.h"
#include "toolbox/drawing_port.h"

namespace {

constexpr int16_t kForward = 1;

bool isTextLine(const LineRecord& l) { return isTextLineKind(l.kind); }

int32_t lineStartOf(const TextBoxItem& box, const LineRecord& l) { return box.lines.textStart() + l.position; }
int32_t lineEndOf(const TextBoxItem& box, const LineRecord& l) { return lineStartOf(box, l) + l.length; }

// The position within a line nearest to x (from the box's left): before a glyph cluster
// when x lies in its first half; never after a paragraph or line end that closes the
// line.
int32_t positionInLine(const TextBoxItem& box, const LineRecord& l, Fixed x) {
    const LineItemList& list = box.lines;
    const int32_t start = lineStartOf(box, l), end = lineEndOf(box, l);
    if (x <= l.left) return start;
    if (l.firstItem < 0 || l.itemCount <= 0) return x < l.left + (l.right - l.left) / 2 ? start : end;
    Fixed pen = l.left;
    const int32_t last = std::min(l.firstItem + l.itemCount, list.itemCount());
    for (int32_t e = l.firstItem; e < last;) {
        const int32_t position = list.itemStart(e);
        if (list.itemFlag(e, kGlyphLineEnd)) return position;
        Fixed width = 0;
        int32_t next = e;
        while (next < last && list.itemStart(next) == position) {
            const GlyphMetric* m = const_cast<LineItemList&>(list).metricAt(next);
            width += (m ? m->advance : 0) + l.charSpacing;
            ++next;
        }
        if (x < pen + width / 2) return position;
        pen += width;
        e = next;
    }
    return end;
}

// The text line of the box under a point relative to the box, by the box's columns; -1
// when the list has none.
int32_t lineAtPoint(const TextBoxItem& box, FixedPoint local) {
    ColumnLayout layout(&box);
    const int32_t i = box.lines.lineAtPoint(local, lineColumnsOf(layout));
    return i >= 0 && isTextLine(box.lines.lines[size_t(i)]) ? i : -1;
}

// The text line after line i of the list, -1 for none.
int32_t nextTextLine(const TextBoxItem& box, int32_t i) {
    for (int32_t k = i + 1; k < box.lines.lineCount(); ++k)
        if (isTextLine(box.lines.lines[size_t(k)])) return k;
    return -1;
}

}  // namespace

// ---- Caret places ----

TextBoxItem* caretLocation(TextBoxItem* box, int32_t position, bool atLineEnd, FixedPoint* caret, int32_t* lineIndex,
                           bool* found) {
    if (found) *found = false;
    if (!box || position < 0) return nullptr;
    FixedPoint at{};
    int32_t line = -1;
    bool inLine = false;
    TextBoxItem* shown = locateCaret(box, position, atLineEnd, &at, &line, &inLine);
    LineRecord record;
    const LineRecord* l = shown && caretLine(shown, line, &record) ? &record : nullptr;
    // The end of the text an overflowing box shows keeps the caret at the end of its last
    // line, whichever side the caret keeps to.
    if (l && !inLine && !atLineEnd && position > shown->lines.textStart() &&
        int64_t(position) == int64_t(shown->lines.textStart()) + l->position) {
        shown = locateCaret(box, position, true, &at, &line, &inLine);
        l = shown && caretLine(shown, line, &record) ? &record : nullptr;
    }
    // A position past the text that a box shows (text that overflows it) has no caret.
    if (!l || !inLine) return nullptr;
    FixedRect bounds;
    itemBounds(*shown, &bounds);
    if (caret) *caret = {bounds.top + l->baseline, bounds.left + at.h};
    if (lineIndex) *lineIndex = line;
    if (found) *found = true;
    return shown;
}

// ---- Positions under a point ----

void positionAtPoint(LayoutView* view, TextBoxItem* box, IntPoint pixel, TextPointHit* out) {
    *out = {};
    if (!box) return;
    recomposeTextBox(box);
    const Story* story = storyOf(storyRefOfTextBox(box));
    const int32_t count = story ? story->characterCount() : 0;
    LineItemList& lines = box->lines;
    out->position = count;
    out->lineIndex = lines.lineCount() - 1;
    if (lines.lineCount() < 2 || !story || lines.textStart() >= count) {
        // A box that shows no text: the caret where its first character goes, when it has
        // such a place.
        caretLocation(box, count, false, &out->caret, nullptr, nullptr);
        return;
    }

    FixedPoint p = pagePointOfPixel(view, pixel);
    const uint16_t code = box->shapeCode & kShapeSelectorMask;
    const bool lineShaped = code >= 1 && code <= 4;
    FixedRect bounds;
    itemBounds(*box, &bounds);
    FixedPoint local{p.v - bounds.top, p.h - bounds.left};
    if (lineShaped) {
        // Text on a path: the distance along the path is the x of the path's one line
        // (its indent included, as the drawing lays it).
        const int32_t first = nextTextLine(*box, -1);
        if (first < 0) return;
        const LineRecord& l = lines.lines[size_t(first)];
        local = {l.baseline, pathPositionOfPoint(box, p)};
    } else {
        FixedMatrix m;
        textOnPageMatrix(box, &m);
        if (classifyMatrix(m) != kMatrixIdentity) {
            FixedMatrix inverse;
            if (invertMatrix(&m, &inverse)) {
                p = transformPoint(p.v, p.h, &inverse);
                local = {p.v - bounds.top, p.h - bounds.left};
            }
        }
    }

    const int32_t i = lineAtPoint(*box, local);
    if (i < 0) return;
    const LineRecord& l = lines.lines[size_t(i)];
    int32_t position = positionInLine(*box, l, local.h);
    // Never inside a special run: past the runs from the one that holds the position.
    int32_t runStart = 0;
    int32_t run = story->runAtPosition(position, &runStart, true);
    if (position > runStart && position < count && (story->runClass(run) & kClassSpecialBits)) {
        int32_t end = runStart;
        nextPlainStretch(story->ref(), &run, &runStart, &end, 0);
        position = runStart;
    }
    const int32_t lineEnd = lineEndOf(*box, l);
    const int32_t next = nextTextLine(*box, i);
    const bool lastOfStory = lineEnd >= count;
    out->position = position;
    out->lineIndex = i;
    out->atLineEnd = (position == lineEnd && !lastOfStory) ||
                     (next >= 0 && position == lineStartOf(*box, lines.lines[size_t(next)]));
    caretLocation(box, position, out->atLineEnd, &out->caret, nullptr, nullptr);
}

int32_t hitTestText(LayoutView* view, IntPoint pixel, TextHitResult* result) {
    if (!result) return -1;
    DocumentRecord* document = nullptr;
    if (view) {
        const DocumentIndex index = documentTable().documentIndexOfId(view->documentId());
        if (documentTable().isValidDocumentIndex(index)) document = documentTable().documentAtIndex(index);
    }
    ItemObject* hitItem = nullptr;
    // The spreads of the page set the view shows: the master page's own while a master
    // page is shown (not for the scrap document), else the document spreads after the
    // masters.
    int32_t first = 1, last = 0;
    if (document) {
        const int32_t masters = spreadCountOf(*document, true);
        last = masters + spreadCountOf(*document, false);
        if (view->showingMaster && document->documentIndex != scrapDocumentIndex)
            first = last = view->masterPage >= 1 && view->masterPage <= masters ? view->masterPage : 0;
        else
            first = masters + 1;
    }
    for (int32_t s = first; document && !hitItem && s <= last && spreadRecordAt(*document, s); ++s) {
        const std::vector<ItemObject*> items = spreadItemsInOrder(*spreadRecordAt(*document, s));
        // The frontmost item takes the click.
        for (auto it = items.rbegin(); it != items.rend() && !hitItem; ++it) {
            if (!asTextBox(*it)) continue;
            HitRecord hit{};
            hit.item = ObjectRefOf(*it);
            hit.where = pixel;
            if (hitTestItem(view, *it, &hit, 0)) hitItem = *it;
        }
    }
    if (hitItem) result->item = hitItem;
    TextBoxItem* box = asTextBox(result->item);
    if (!box) return -1;
    positionAtPoint(view, box, pixel, &result->hit);
    if (Story* story = storyOf(storyRefOfTextBox(box))) {
        if (result->hit.atLineEnd)
            story->flags |= kStoryFlagCaretAffinity;
        else
            story->flags &= uint8_t(~kStoryFlagCaretAffinity);
    }
    return result->hit.position;
}

// ---- Positions by unit ----

int32_t caretMovementTarget(int16_t unit, int32_t position, int32_t* start, int32_t level) {
    ItemObject* item = currentItem();
    const StoryRef ref = storyRefOfTextBox(item);
    Story* s = storyOf(ref);
    if (start) *start = position;
    if (!s || !start) return position;
    const int32_t count = s->characterCount();
    const bool affinity = s->flags & kStoryFlagCaretAffinity;
    int32_t answer = position;
    switch (unit) {
    case kUnitCharacter:
        s->flags &= uint8_t(~kStoryFlagPendingSmartSpace);
        break;
    case kUnitWord: {
        int32_t p = affinity && position > 0 ? s->previousCaretPosition(position) : position;
        answer = wordBoundary(ref, &p, false, false, kWordForCaret, true, level);
        *start = p;
        const uint16_t c = s->characterAt(position);
        if (position < count && c > 20)
            s->flags |= kStoryFlagPendingSmartSpace;
        else
            s->flags &= uint8_t(~kStoryFlagPendingSmartSpace);
        break;
    }
    case kUnitLine: {
        int32_t line = -1;
        bool found = false;
        TextBoxItem* box = caretLocation(asTextBox(item), position, affinity, nullptr, &line, &found);
        if (!found) break;
        const LineRecord& l = box->lines.lines[size_t(line)];
        *start = lineStartOf(*box, l);
        answer = lineEndOf(*box, l);
        break;
    }
    case kUnitParagraph: {
        const int32_t p = affinity && position > 0 ? position - 1 : position;
        int32_t run = 0;
        *start = s->readRunAt(std::min(p, std::max(count - 1, 0)), &run);
        answer = *start + s->paragraphRun(run).length;
        break;
    }
    default:
        *start = 0;
        answer = count;
        break;
    }
    *start = s->skipSpecialRuns(*start, kForward, kMaskStepAfter);
    return s->skipSpecialRuns(std::min(answer, count), kForward, kMaskStepAfter);
}

// ---- Text paths ----

Fixed pathPositionOfPoint(const TextBoxItem* box, FixedPoint point) {
    return pathDistanceOfPoint(box, point);
}
