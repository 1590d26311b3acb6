/*
 * Runs the Undo and Redo commands on the current document's history and answers questions about
 * its newest entry. Both commands check that no undo is nested and that the history has a step,
 * close open actions, and then hand one step to the history that keeps it. The menu texts and
 * tests look the history up afresh on each call. The one piece of state here is a map of changed
 * items, emptied when a step bracket opens and still readable after it closes, until the next
 * bracket.
 */
#include "undo/undo_commands.h"

#include <algorithm>
#include <cstring>

#include "document/current_document.h"
#include "document/document_record.h"
#include "items/item_object.h"
#include "text/composition/recomposition_queue.h"
#include "undo/kind_undo_record.h"
#include "undo/undo_history.h"
#include "undo/undo_record.h"
#include "undo/undo_stack.h"

namespace {
// Document id to the lowest item id noted for it. It is cleared by beginHistoryStepBracket and not
// by the closing call, so readers can still consult it once the steps are over.
std::map<int32_t, int32_t> gStepChangedItems;

// A step that an enclosing history keeps runs from that history: undoing or redoing it may
// close the layout whose own history the command started from.
UndoHistory* historyToRun(UndoHistory* h, UndoRecord* step) {
    // The keeper is taken only if it is a strict ancestor of h. A null step, a step that names no
    // history and a keeper off h's lineage all fall back to h.
    UndoHistory* keeper = step ? step->history() : nullptr;
    return keeper && keeper != h && enclosingHistory(h, keeper) == keeper ? keeper : h;
}

void closeOpenActions() {
    while (isUndoActionOpen()) endUndoAction();
}

// The buffer must hold kMenuTextBufferSize bytes. Longer text is cut, so 300 characters become 255
// and the zero lands at index 255. On failure the buffer becomes an empty string, and an empty
// text answers false even when ok is true.
bool copyText(bool ok, const std::string& text, char* buffer) {
    const size_t n = ok ? std::min(text.size(), kMenuTextBufferSize - 1) : 0;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return n != 0;
}
}  // namespace

void undoCommand(int16_t flag) {
    UndoHistory* h = currentUndoHistory();
    if (undoNesting > 0 || !h || !h->canUndo()) return;
    // The top entry is looked up after this, so the step chosen is the one on top once no action
    // is open.
    closeOpenActions();
    historyToRun(h, h->topEntry(false))->undoSteps(1, flag);
}

void redoCommand() {
    UndoHistory* h = currentUndoHistory();
    if (undoNesting > 0 || currentDocumentIndex == kNoDocument || !h || !h->canRedo()) return;
    closeOpenActions();
    historyToRun(h, h->visibleStep(false, 0))->redoSteps(1);
    // Steps redo their changes without composing; what they queued is composed now, so
    // the boxes show the text as the step left them.
    flushPendingRecomposition(0);
}

bool undoMenuText(std::string& text) {
    text.clear();
    UndoHistory* h = currentUndoHistory();
    if (!h || !h->canUndo()) return false;
    UndoRecord* top = h->topEntry(false);
    return top && top->describe(true, text);
}

// The redo text names the step that Redo would redo: the next step on the redo side,
// not the top of the undo side.
bool redoMenuText(std::string& text) {
    text.clear();
    UndoHistory* h = currentUndoHistory();
    if (!h || !h->canRedo()) return false;
    // Index 0 on the redo side is the first step past the undoable ones: with three steps to undo
    // it is the fourth step of the lineage.
    UndoRecord* next = h->visibleStep(false, 0);
    return next && next->describe(false, text);
}

bool undoMenuTextC(char* buffer) {
    std::string text;
    const bool ok = undoMenuText(text);
    return copyText(ok, text, buffer);
}

bool redoMenuTextC(char* buffer) {
    std::string text;
    const bool ok = redoMenuText(text);
    return copyText(ok, text, buffer);
}

bool currentHistoryCanUndo() {
    UndoHistory* h = currentUndoHistory();
    return h && h->canUndo();
}

UndoRecord* currentTopEntry() {
    UndoHistory* h = currentUndoHistory();
    return h ? h->topEntry(false) : nullptr;
}

bool topEntryIsUndoable() {
    UndoRecord* top = currentHistoryCanUndo() ? currentTopEntry() : nullptr;
    return top && top->isUndoable();
}

bool topEntryIsRedoable() {
    UndoRecord* top = currentHistoryCanUndo() ? currentTopEntry() : nullptr;
    return top && top->isRedoable();
}

int16_t topEntryUndoKind() {
    const auto* top = currentHistoryCanUndo() ? dynamic_cast<ItemUndoRecord*>(currentTopEntry()) : nullptr;
    return top ? top->undoKind() : 0;
}

// Each out pointer may be null. A missing top entry and one that is not an ItemUndoRecord both
// give -1 with zeroed results, since dynamic_cast yields null for either.
int16_t topUndoStepInfo(int16_t* kind, int16_t* detail, ItemObject** item) {
    const auto* top = dynamic_cast<ItemUndoRecord*>(currentTopEntry());
    if (!top) {
        if (kind) *kind = 0;
        if (detail) *detail = 0;
        if (item) *item = nullptr;
        return -1;
    }
    if (kind) *kind = top->undoKind();
    if (detail) *detail = top->detail();
    if (item) {
        const ItemKey& key = top->undoing() ? top->afterReference()
                             : top->redoing() || !top->canUndo() ? top->beforeReference()
                                                                 : top->afterReference();
        *item = resolveItemKey(key);
    }
    return 0;
}

// A zero kind, zero detail or null item matches anything. With all three left out, a top entry
// that is not an ItemUndoRecord is deleted too; naming any of them makes such an entry a mismatch.
// Items match by pointer or by item id.
bool discardLastIfMatching(int16_t kind, int16_t detail, ItemObject* item) {
    UndoHistory* h = currentUndoHistory();
    if (!h || !h->canUndo()) return false;
    UndoRecord* top = h->topEntry(false);
    if (!top) return false;
    if (dynamic_cast<ItemUndoRecord*>(top) || kind || detail || item) {
        int16_t k = 0, d = 0;
        ItemObject* recorded = nullptr;
        if (topUndoStepInfo(&k, &d, &recorded) < 0) return false;
        if (kind && kind != k) return false;
        if (detail && detail != d) return false;
        if (item && item != recorded && !(recorded && recorded->itemId == item->itemId))
            return false;
    }
    undoCommitCount = std::max(0, undoCommitCount - 1);
    // The id -1 stands for the top entry, which goes together with the later entries below its
    // holder.
    h->deleteEntry(-1, true);
    undoStateWord = kUndoIdle;
    UndoStateGuard recompute(kUndoIdle);
    return true;
}

void captureViewIntoTopEntry(int32_t flags) {
    if (!currentHistoryCanUndo()) return;
    UndoRecord* top = currentTopEntry();
    auto capture = [flags](UndoRecord* r) {
        if (auto* item = dynamic_cast<ItemUndoRecord*>(r)) {
            const DocumentRecord* d = currentDocument();
            captureViews(item->afterViews(), d ? d->documentId : 0, false, flags);
        }
    };
    if (auto* action = dynamic_cast<UndoAction*>(top)) {
        for (UndoActionNode* node = action->head(); node; node = node->nextNode())
            capture(node->nodeRecord());
    } else {
        capture(top);
    }
}

void recordDocumentUndoStep(int16_t kind) {
    if (kind == 0) {
        resetUndoAfterFailure();
        return;
    }
    beginUndoGroupImpl(kind, 0, nullptr);
    endUndoGroupImpl();
}

void beginHistoryStepBracket() {
    suspendUndo(1);
    gStepChangedItems.clear();
}

void endHistoryStepBracket() {
    { UndoStateGuard recompute(kUndoIdle); }
    suspendUndo(0);
}

// emplace leaves an existing pair alone, so the minimum is taken by hand: items 40, 12 and 30 of
// one document leave 12.
void noteChangedItemsFrom(int32_t itemId, int32_t documentId) {
    auto [it, inserted] = gStepChangedItems.emplace(documentId, itemId);
    if (!inserted) it->second = std::min(it->second, itemId);
}

const std::map<int32_t, int32_t>& stepChangedItems() { return gStepChangedItems; }
