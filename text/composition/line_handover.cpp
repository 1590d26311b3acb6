/*
 * Settles what happens between linked text boxes once one of them has been composed.
 * keepFollowingLines is the decision point: it has returnLinesToNextBox carry lines forward out of
 * a pending earlier box when a later box asks for them, and calls settleBackward when the run of
 * pending boxes can be closed. emptyFollowingBoxes serves a story that ends before its chain does.
 * All of them work through the boxes' links and the lists' text starts, status and incomplete
 * flag, so these must stay in step.
 */
#include "text/composition/line_handover.h"

#include <algorithm>

#include "items/item_object.h"
#include "items/text_box_item.h"
#include "text/composition/box_ends.h"
#include "text/composition/composition_job.h"
#include "text/composition/line_state.h"
#include "text/composition/vertical_alignment.h"
#include "text/composition/recomposition_queue.h"
#include "text/line_item_list.h"

namespace {

// The list of a box; null for an item that is no text box.
LineItemList* listOf(ItemObject* item) {
    TextBoxItem* box = asTextBox(item);
    return box ? &box->lines : nullptr;
}

// An item without a list counts as not pending, which ends the backward walks there.
bool pending(ItemObject* item) {
    const LineItemList* list = listOf(item);
    return list && list->compositionIncomplete;
}

// Keeps the list's text start and marks it to be composed again.
constexpr int16_t kListToRecompose = kLineListToRecompose;
// Leaves compositionIncomplete alone; settleBackward clears it before calling.
void emptyForRecomposition(LineItemList& list) {
    list.lines.clear();
    list.clearGlyphs();
    list.compositionStatus = 0;
    list.state = kListToRecompose;
}

// The last text line before the end items; -1 when none.
int32_t lastTextLine(const LineItemList& list) {
    for (int32_t i = list.lineCount() - 1; i >= 0; --i)
        if (isTextLineKind(list.lines[size_t(i)].kind)) return i;
    return -1;
}

}  // namespace

// Takes lines off the end of the nearest earlier box with a different text start and makes the
// boxes after it, up to this one, start at those lines. Answers the indent value to carry on, or
// 0, also when nothing can be moved.
int16_t returnLinesToNextBox(ItemObject* box, int32_t count, int16_t compositionVersion) {
    LineItemList* own = listOf(box);
    if (!own) return 0;
    // Boxes with the same text start have no text between them and this one, so they have no lines
    // to give.
    ItemObject* from = box->previousBox;
    while (from && listOf(from) && listOf(from)->textStart() == own->textStart()) from = from->previousBox;
    if (!from || !pending(from)) return 0;
    LineItemList& list = *listOf(from);
    const int32_t last = lastTextLine(list);
    const int32_t endEntry = list.lineCount() - 1;
    if (last < 0 || count < 1) return 0;
    // The count reaches one entry past the last text line. With the last text line at 5, the end
    // entry at 6 and a count of 3, first is 4 and entries 4 and 5 move.
    int32_t first = last - count + 2;
    if (first > endEntry) return 0;
    // Rules that belong to the first moved line go with it. A count larger than the list is held
    // at entry 0.
    first = std::max(0, first - ruleItemsBefore(list, first));

    int16_t indent = 0;
    if (compositionVersion >= kHandOverIndentVersion) {
        // The first text line among the moved ones decides alone: its indent is handed on only if
        // it runs to the paragraph's end.
        for (int32_t i = first; i < endEntry; ++i) {
            const LineRecord& l = list.lines[size_t(i)];
            if (!isTextLineKind(l.kind)) continue;
            if (l.indentLines >= kIndentToParagraphEndStart) indent = l.indentValue;
            break;
        }
    }

    // The moved lines leave the box with their glyph items; its end entry now stands where
    // they started.
    const int32_t movedStart = list.lines[size_t(first)].position;
    int32_t firstGlyph = -1;
    for (int32_t i = first; i < endEntry; ++i)
        if (list.lines[size_t(i)].firstItem >= 0) {
            firstGlyph = list.lines[size_t(i)].firstItem;
            break;
        }
    // Everything from that glyph item to the list's end goes, so the items must be stored in line
    // order.
    if (firstGlyph >= 0 && firstGlyph < list.itemCount()) list.deleteItems(firstGlyph, list.itemCount() - firstGlyph);
    const int32_t removed = endEntry - first;
    list.eraseLines(first, endEntry);
    for (int32_t i = first; i < list.lineCount(); ++i) {
        LineRecord& l = list.lines[size_t(i)];
        // Index first now holds the former end entry. Its count of carried lines is one byte and
        // stops at 255.
        if (i == first) l.carriedLines = uint8_t(std::min(255, l.carriedLines + removed));
        l.position = movedStart;
    }
    list.overflowLinesA = std::max(0, list.overflowLinesA - count);
    list.overflowLinesB = std::max(0, list.overflowLinesB - count);

    // Line positions count from the list's text start: a start of 1000 and a moved line at 240
    // give 1240. The boxes skipped above get it too, so they still start together.
    const int32_t newStart = list.textStart() + movedStart;
    for (ItemObject* b = from->nextBox; b; b = b->nextBox) {
        if (LineItemList* l = listOf(b)) l->settingWord = newStart;
        if (b == box) break;
    }
    return indent;
}

// Closes the given box whatever its flag, then each earlier one while it is pending. Status 1
// empties the list to be composed again, 2 or more aligns its columns, and 0 just loses the flag.
void settleBackward(ItemObject* box, Fixed gridIncrement) {
    for (ItemObject* b = box; b;) {
        LineItemList* list = listOf(b);
        if (!list) return;
        list->compositionIncomplete = false;
        if (list->compositionStatus == 1) {
            emptyForRecomposition(*list);
        } else if (list->compositionStatus >= 2) {
            alignColumnsVertically(b, *list, gridIncrement);
            list->compositionStatus = 0;
        }
        b = b->previousBox;
        if (!pending(b)) return;
    }
}

// Changes nothing if the next box is itself pending. The position is both input and output: it is
// replaced when lines are returned.
ChainKeepResult keepFollowingLines(ItemObject* box, int32_t* position, int16_t compositionVersion,
                                   Fixed gridIncrement) {
    ChainKeepResult result;
    LineItemList* own = listOf(box);
    if (!own || !position) return result;
    ItemObject* next = box->nextBox;
    if (!listOf(next)) {
        settleBackward(box, gridIncrement);
        return result;
    }
    if (pending(next)) return result;
    // The last of the boxes after this one that still start where the next one starts (they
    // all start there: only lines moved back ask for the walk, which the boxes not yet
    // composed would make as long as the chain).
    const int32_t nextStart = listOf(next)->textStart();
    const bool ownPending = own->compositionIncomplete;
    ItemObject* asking = next;
    while (ownPending && asking->nextBox && listOf(asking->nextBox) && !pending(asking->nextBox) &&
           listOf(asking->nextBox)->textStart() == nextStart)
        asking = asking->nextBox;
    LineItemList& askingList = *listOf(asking);
    // The position takes the start from before the return, so a start changed by it makes the
    // comparison below report composition left. Clearing the request afterwards keeps the same
    // lines from being moved twice.
    if (ownPending && askingList.linesMovedBack > 0) {
        *position = askingList.textStart();
        result.indent = returnLinesToNextBox(asking, askingList.linesMovedBack, compositionVersion);
        askingList.linesMovedBack = 0;
    }
    if (askingList.textStart() != *position)
        result.compositionLeft = true;
    else if (ownPending)
        settleBackward(box, gridIncrement);
    return result;
}

int32_t emptyFollowingBoxes(CompositionJob& job, ItemObject* box, int32_t position) {
    // A chain that loops back on itself (damage) is walked once.
    constexpr int kChainStepLimit = 1 << 20;
    TextChangeRecord* record = currentTextChangeRecord();
    // The null test matters: without it, a record with no story would match a job with none.
    const bool recordIsForStory = record && record->story && record->story == job.story();
    int32_t emptied = 0;
    bool emptying = true;
    int steps = 0;
    for (ItemObject* b = box ? box->nextBox : nullptr; b && steps < kChainStepLimit; b = b->nextBox, ++steps) {
        TextBoxItem* next = asTextBox(b);
        if (!next || b == box) break;
        LineItemList& list = next->lines;
        // The first box that already shows no text ends the emptying for good, but the walk goes
        // on. If the second of three boxes is such a box, one is emptied and all three still get
        // the new position.
        if (emptying && list.showsNoText()) emptying = false;
        if (emptying) {
            list.reset();
            // An emptied list keeps one story end line, so it is not left without an end entry.
            LineRecord end;
            end.kind = lineKindStoryEnd;
            list.appendLine(end);
            list.compositionStatus = kLineListEmptiedStatus;
            if (recordIsForStory) recordChangedLine(*record, next, position);
            else job.noteChangedBox(next);
            ++emptied;
        }
        list.state = kLineListComposed;
        list.linesMovedBack = 0;
        list.flag = 1;
        list.settingWord = position;
        next->storyEmpty = 1;
    }
    return emptied;
}
