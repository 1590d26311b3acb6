/*
 * Handles text that runs past the end of its box: adding pages, finding a spot for the overflow
 * mark, and growing boxes that fit themselves to their text. Page insertion takes two steps that
 * share overflowPageNumber: insertPagesAutomatically decides and records the page, and
 * insertPagesForOverflow then inserts through the registered functions, inside an undo action. The
 * rules are kept in functions that work on plain facts, such as insertionPageIndex,
 * findOverflowPlace and autoFitGrowth, while the functions taking a box gather those facts and
 * apply the result.
 */
#include "text/composition/box_overflow.h"

#include <algorithm>
#include <memory>

#include "document/document_record.h"
#include "document/item_notification.h"
#include "document/layout_view.h"
#include "items/document_switch.h"
#include "items/item_object.h"
#include "items/text_box_item.h"
#include "modules/hook_bus.h"
#include "text/composition/box_ends.h"
#include "text/composition/line_phase.h"
#include "text/composition/line_placement.h"
#include "text/composition/line_slot_finder.h"
#include "text/line_item_list.h"
#include "toolbox/fixed_math.h"
#include "toolbox/object_refs.h"
#include "undo/undo_history.h"
#include "undo/undo_stack.h"

namespace {

PageInsertionQuery insertionQuery = nullptr;
MasterPageStore masterStore = nullptr;
OverflowPageInserter pageInserter;

bool spreadAllows(const PageInsertionFacts& f, const InsertionPage& page) {
    return page.spreadPages == 1 || (f.facingPages && page.spreadPages == 2);
}

}  // namespace

void setPageInsertionQuery(PageInsertionQuery query) { insertionQuery = query; }
void setMasterPageStore(MasterPageStore store) { masterStore = store; }
void setOverflowPageInserter(const OverflowPageInserter& inserter) { pageInserter = inserter; }

// Number, from 1, of the page after which to insert; 0 means no page has been chosen and makes
// insertPagesForOverflow return false.
int16_t overflowPageNumber = 0;

ColumnEdges columnEdgesOf(const ColumnGeometry& g, int16_t column) {
    // Columns past the composable extent (many wide columns) are held at its edge.
    ColumnEdges edges;
    // Worked out in 64 bits so that a far column cannot wrap before it is held. With a left inset
    // of 10, a pitch of 110 and a width of 100, column 2 runs from 230 to 330.
    edges.left = heldComposable(int64_t{g.insets.left} + int64_t{column} * g.columnPitch);
    edges.right = heldComposable(int64_t{edges.left} + g.columnWidth);
    return edges;
}

// The position test demands that the box took in some text; a box that holds nothing could
// otherwise ask for page after page without moving on. The page count must still be below the
// maximum, leaving room for one more.
bool pageInsertionAllowed(const PageInsertionFacts& f, int32_t positionReached) {
    return f.documentInserts && f.mode != kInsertPagesNever && f.currentTool != kLinkTool &&
           f.currentTool != kUnlinkTool && !f.boxOnMasterPage && f.documentSlot != kReservedDocumentSlot &&
           positionReached > f.boxFirstPosition && int32_t(f.pages.size()) < kMaximumDocumentPages && !f.anchored &&
           !f.lineShape && f.automaticChain;
}

int32_t insertionPageIndex(const PageInsertionFacts& f) {
    const int32_t count = int32_t(f.pages.size());
    if (f.boxPage < 0 || f.boxPage >= count) return -1;
    int32_t page = -1;
    switch (f.mode) {
    case kInsertPagesAfterBoxPage:
        page = f.boxPage;
        break;
    case kInsertPagesAtSectionEnd:
        // Walks to the last page before the next section start, checking the spread of each page
        // passed; the final page is checked at the return. With sections starting at indexes 0 and
        // 4 and the box on index 1, the result is 3.
        for (page = f.boxPage; page + 1 < count && !f.pages[size_t(page + 1)].startsSection; ++page)
            if (!spreadAllows(f, f.pages[size_t(page)])) return -1;
        break;
    case kInsertPagesAtDocumentEnd:
        page = count - 1;
        break;
    default:
        return -1;
    }
    return spreadAllows(f, f.pages[size_t(page)]) ? page : -1;
}

int16_t masterPageToInsert(const PageInsertionFacts& f, int32_t positionReached) {
    if (!pageInsertionAllowed(f, positionReached)) return 0;
    const int32_t page = insertionPageIndex(f);
    if (page < 0) return 0;
    const InsertionPage& p = f.pages[size_t(page)];
    // Zero means no insertion. The master must supply an automatic box, or the new page would give
    // the chain nothing to flow into.
    return p.masterPage > kHighestPlainMaster && p.masterHasAutomaticBox ? p.masterPage : 0;
}

LineStatus insertPagesAutomatically(ItemObject* box, LinePhase& phase, int32_t positionReached) {
    (void)phase;
    PageInsertionFacts facts;
    if (!insertionQuery || !insertionQuery(box, &facts)) return lineKindOverflow;
    const int16_t master = masterPageToInsert(facts, positionReached);
    if (master == 0) return lineKindOverflow;
    if (masterStore) masterStore(box, master);
    // The index is valid here because a nonzero master came from the same facts; index 3 is stored
    // as page 4. Nothing is inserted yet.
    overflowPageNumber = int16_t(insertionPageIndex(facts) + 1);
    return lineKindBoxEnd;
}

int16_t overflowInsertionMode(const PageInsertionFacts& f, int32_t afterPage) {
    if (!f.facingPages) return kOverflowInsertPlain;
    // Pages are numbered from 1: the page after afterPage is pages[afterPage].
    const int32_t count = int32_t(f.pages.size());
    if (afterPage >= 0 && afterPage < count) {
        const InsertionPage& next = f.pages[size_t(afterPage)];
        if (next.endsSpread && next.spreadPages <= 2 && afterPage + 1 == count) return kOverflowInsertAtEnd;
    }
    return kOverflowInsertFacing;
}

OverflowUndoScope::OverflowUndoScope(DocumentIndex documentIndex) : documentIndex_(documentIndex) {
    // beginUndoAction is given no document, so the switch has to come first; the destructor does
    // the same so that the action ends in the document where it began.
    DocumentSwitch current(documentIndex_);
    beginUndoAction(0, 0);
}

OverflowUndoScope::~OverflowUndoScope() {
    DocumentSwitch current(documentIndex_);
    endUndoAction();
}

bool insertPagesForOverflow(ItemObject* box, std::unique_ptr<OverflowUndoScope>* undo) {
    if (drawingTarget != 0 || !box) return false;
    const int16_t state = undoState();
    if (state == kUndoUndoing || state == kUndoRedoing) return false;
    // Right after an undo (nothing new done, so the step can be redone) the pages it took
    // away are not added again: that would undo the undo and lose the redo.
    const DocumentRecord* document = documentOfItem(box);
    if (!document) return false;
    if (const UndoHistory* history = undoHistoryOf(document); history && history->canRedo() && !isUndoActionOpen())
        return false;
    PageInsertionFacts facts;
    // The facts are asked for again since pages may have come or gone after the number was
    // recorded; the range test below turns away a number that no longer fits.
    if (!insertionQuery || !insertionQuery(box, &facts)) return false;
    const int32_t afterPage = overflowPageNumber;
    if (afterPage < 1 || afterPage > int32_t(facts.pages.size())) return false;
    const int16_t mode = overflowInsertionMode(facts, afterPage);
    pagePaintInProgress = 0;
    if (!pageInserter.canInsertPages || !pageInserter.insertPagesForText || !pageInserter.canInsertPages(box, 1))
        return false;
    std::unique_ptr<OverflowUndoScope> own;
    // A caller that passes a holder keeps the scope open, so several insertions can share one undo
    // action; without one, the local scope closes the action on return, after the insertion has
    // run.
    std::unique_ptr<OverflowUndoScope>& scope = undo ? *undo : own;
    if (!scope) scope = std::make_unique<OverflowUndoScope>(document->documentIndex);
    if (!scope->records()) return false;
    return pageInserter.insertPagesForText(box, afterPage, 1, int16_t(mode + kOverflowInsertForBox));
}

OverflowPlace findOverflowPlace(OverflowPlaceProbe& probe, int16_t currentColumn, int16_t columnCount,
                                Fixed startTop, Fixed columnTop) {
    OverflowPlace place;
    columnCount = std::max<int16_t>(columnCount, 1);
    currentColumn = std::clamp<int16_t>(currentColumn, 0, int16_t(columnCount - 1));
    // The current column, the ones after it, then back from the one before it: each once.
    std::vector<int16_t> order;
    // With four columns and the current one 2, the order is 2, 3, 1, 0.
    for (int16_t c = currentColumn; c < columnCount; ++c) order.push_back(c);
    for (int16_t c = int16_t(currentColumn - 1); c >= 0; --c) order.push_back(c);
    for (int16_t column : order) {
        const Fixed top = column == currentColumn ? startTop : columnTop;
        // A column is tried at every height before the next one. The break comes after the trial,
        // so one height below the limit is still tested: starting at 16 with a limit of 4, the
        // trials are 16, 8, 4 and 2.
        for (Fixed height = kOverflowTrialHeight;; height = FixedDivide(height, 2 * kFixedOne)) {
            Fixed found = top;
            if (probe.fits(column, top, height, &found)) {
                place.found = true;
                place.column = column;
                place.top = found;
                place.height = height;
                return place;
            }
            if (height < kOverflowLeastHalvedHeight) break;
        }
    }
    return place;
}

namespace {

// Asks the phase's slot finder in the column it is set up for, and a finder of the same
// box shape and runaround set up as each other column would be (its edges and the text
// area's bottom) in the others, so that the mark goes nowhere that shape or runaround
// leaves no room.
class PhaseOverflowProbe : public OverflowPlaceProbe {
public:
    explicit PhaseOverflowProbe(LinePhase& phase) : phase_(phase) {}
    bool fits(int16_t column, Fixed top, Fixed height, Fixed* foundTop) override {
        const LineState& state = phase_.lineState;
        // The band goes in as the height wanted and comes back as the top of the slot, which is
        // why it is handed out as foundTop. The x found is not used.
        Fixed band = height, x = kMinimumLineWidth;
        if (column == state.columnIndex) {
            if (phase_.slotFinder().findSlot(top, &band, &x, 0, 0, false) <= 0) return false;
        } else if (findSlotInColumn(column, top, &band, &x) <= 0) {
            return false;
        }
        *foundTop = band;
        return true;
    }

private:
    Fixed findSlotInColumn(int16_t column, Fixed top, Fixed* band, Fixed* x) {
        const ColumnGeometry& g = phase_.columnGeometry();
        const ColumnEdges edges = columnEdgesOf(g, column);
        const RegionRef& runaround = g.runaroundRegion();
        ShapeHandle around = regionRefIsEmpty(&runaround) ? nullptr : regionRefShape(runaround);
        const LineSlotRules rules{1, phase_.compositionVersion()};
        if (!other_)
            other_ = std::make_unique<LineSlotFinder>(g.boxShape(), edges.left, edges.right,
                                                      phase_.lineState.textAreaBottom, around, 0, 0, false, rules);
        else
            other_->update(g.boxShape(), edges.left, edges.right, phase_.lineState.textAreaBottom, around, 0, 0,
                           false, rules);
        return other_->findSlot(top, band, x, 0, 0, false);
    }

    LinePhase& phase_;
    std::unique_ptr<LineSlotFinder> other_;
};

constexpr Fixed kOverflowRuleHeight = 8 * kFixedOne;

}  // namespace

void placeOverflowEnd(ItemObject* box, LinePhase& phase, LineItemList& lines, int32_t endIndex) {
    (void)box;
    if (endIndex < 0 || endIndex >= lines.lineCount()) return;
    LineRecord& end = lines.lines[size_t(endIndex)];
    if (end.kind != lineKindOverflow) return;
    PhaseOverflowProbe probe(phase);
    const LineState& state = phase.lineState;
    const OverflowPlace place =
        findOverflowPlace(probe, state.columnIndex, phase.columnCount, state.linePosition, phase.insets.top);
    if (!place.found) {
        // No room in any column: line number 0 and a bottom at the largest value tell this end
        // from a placed one, whose line number is at least 1.
        end.top = state.linePosition;
        end.lineNumber = 0;
        end.bottom = kFixedMax;
        return;
    }
    end.top = place.top;
    end.bottom = place.top + place.height;
    end.lineNumber = int16_t(place.column + 1);
    end.left = heldComposable(int64_t(place.column) * phase.columnPitch);
    end.right = heldComposable(int64_t{end.left} + phase.columnWidth);
    // A rule item directly after the end moves with it: 8 high from the same top, with its
    // baseline at 4.
    if (endIndex + 1 < lines.lineCount() && lines.lines[size_t(endIndex + 1)].kind == lineKindRule) {
        LineRecord& rule = lines.lines[size_t(endIndex + 1)];
        rule.top = place.top;
        rule.bottom = place.top + kOverflowRuleHeight;
        rule.baseline = place.top + kOverflowRuleHeight / 2;
    }
}

AutoFitGrowth autoFitGrowth(int16_t mode, Fixed width, Fixed height, const AutoFitLines& lines,
                            const AutoFitInsets& insets) {
    AutoFitGrowth g{false, width, height};
    const bool fitWidth = mode == 1 || mode == 3, fitHeight = mode == 2 || mode == 3;
    if (fitHeight) {
        const int64_t needed = int64_t(lines.lastBottom) + insets.top + insets.bottom;
        // Sizes only grow. A last bottom of 90 with insets of 6 and 6 needs 102, so a height of
        // 100 becomes 102; an exact fit does not count as growth, and autoFitBox then lets the
        // composed lines stand.
        if (needed > height) g.height = Fixed(std::min<int64_t>(needed, kFixedMax)), g.grew = true;
    }
    if (fitWidth) {
        const int64_t needed = int64_t(lines.widestRight) + insets.left + insets.right - lines.columnLeft;
        if (needed > width) g.width = Fixed(std::min<int64_t>(needed, kFixedMax)), g.grew = true;
    }
    return g;
}

bool autoFitRaisesHook(const int16_t triggers[2], bool hiddenView) {
    return triggers[0] == kAutoFitTriggerResize || (triggers[1] == kAutoFitTriggerResize && !hiddenView);
}

bool autoFitBox(ItemObject* box, LinePhase& phase, LineItemList& lines) {
    if (phase.measuringOnly || !phase.autoFit.fits()) return false;
    AutoFitLines extent;
    extent.columnLeft = phase.lineState.columnLeft;
    bool any = false;
    for (const LineRecord& l : lines.lines) {
        if (!isTextLineKind(l.kind)) continue;
        // The bottom is that of the last text line in the list, even if an earlier one reaches
        // lower; the right edge is the largest of all text lines, seeded by the first so that the
        // default value plays no part.
        extent.lastBottom = l.bottom;
        extent.widestRight = any ? std::max(extent.widestRight, l.right) : l.right;
        any = true;
    }
    if (!any) return false;
    AutoFitInsets insets;
    if (const TextBoxItem* textBox = asTextBox(box)) {
        const Fixed* i = textBox->textInsets.inset;
        insets = textBox->individualInsets ? AutoFitInsets{i[0], i[1], i[2], i[3]} : AutoFitInsets{i[0], i[0], i[0], i[0]};
    }
    const AutoFitSettings& fit = phase.autoFit;
    const AutoFitGrowth growth = autoFitGrowth(fit.mode, fit.width, fit.height, extent, insets);
    CompositionJob* job = phase.job();
    if (!growth.grew || !job || !autoFitRaisesHook(fit.triggers, false)) return false;
    job->autoFit = AutoFitBlock{};
    job->autoFit.box = ObjectRefOf(box);
    job->autoFit.kind = kAutoFitKindGrown;
    callHookHandlers(kHookAllModules, kHookAutoFit, &job->autoFit, 0, nullptr);
    if (!phase.autoFitResizes()) return false;

    // The box was resized: compose it again from its start in its new geometry.
    phase.recompute();
    LineState& state = phase.lineState;
    // These resets follow recompute because they take the phase's insets; the position and the
    // line list go back to the start with them, so that the next pass does not go on from where
    // the last one ended.
    state.textAreaBottom = phase.insets.bottom;
    state.linePosition = phase.insets.top;
    if (box) box->invalidateItem(kInvalidateAll);
    phase.shrinkToLineCount(lines, 0);
    phase.position = state.boxFirstPosition;
    phase.firstChangedLine = phase.lastChangedLine = -1;
    phase.setStatus(statusRecompose);
    state.columnRight = state.columnLeft + phase.columnWidth;
    return true;
}
