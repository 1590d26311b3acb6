/*
 * Brackets changes in nested groups and actions, turns an outermost group into at most one record
 * and hands finished records to a history. A begin builds a record, offers it to the pending one
 * and pushes it on the group stack; the matching end pops and finishes it, then commits the
 * pending record, or leaves that to endUndoAction while an action is open. The nesting count
 * decides which begins record, so begins and ends must pair even where a begin answered 0. A
 * failure to record drops the histories and leaves one level raised, so later changes run
 * unrecorded until the count is zeroed. The state word, above 0 while this machinery works, also
 * steers the hook filters at the end, which refuse hooks that touch scrap items.
 */
#include "undo/undo_stack.h"

#include <algorithm>
#include <new>

#include "document/current_document.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/startup_stage.h"
#include "items/current_item.h"
#include "items/item_object.h"
#include "items/item_structure_undo.h"
#include "items/prototype_items.h"
#include "items/stacking_order.h"
#include "modules/hook_bus.h"
#include "modules/module_table.h"
#include "toolbox/alerts.h"
#include "toolbox/api_error.h"
#include "toolbox/memory.h"
#include "toolbox/object_refs.h"
#include "toolbox/types.h"
#include "undo/kind_undo_record.h"
#include "undo/undo_history.h"
#include "undo/undo_kinds.h"
#include "undo/undo_record.h"

// The record that the next commit puts into a history: a single group's record or an action that
// gathers several.
UndoRecord* pendingUndoRecord = nullptr;
int32_t undoNesting = 0;
int16_t undoSuspendCount = 0;
// Set and cleared by the two hook filters around a module call. Groups begun meanwhile still count
// their nesting.
uint8_t undoDisabled = 0;
int16_t undoStateWord = 0;
// One entry per outermost begin that got as far as wanting a record. The entries own nothing: an
// entry may equal the pending record or belong to it, and null stands for a group without a
// record.
std::vector<UndoRecord*> undoGroupStack;
// Step records committed in a row; from the second on, commitUndoRecord folds them into the entry
// before. Ending an action that holds records, or resetUndo, starts the run again.
int32_t undoCommitCount = 0;
uint8_t undoMergeReversePass = 0;
// Set by resetUndoAfterFailure and cleared by resetUndo.
uint8_t undoResetAfterFailure = 0;
uint32_t undoSerialCounter = 1;
int16_t undoScratchWord = 0;

namespace {
ScrapItemTest gScrapItemTest = nullptr;

// An end without a begin does no harm to the count: 0 is first raised to 1, then lowered to 0, so
// it never goes negative here.
void lowerNesting() {
    if (undoNesting <= 0) undoNesting = 1;
    --undoNesting;
}

// With no current document at all the answer is false, so a begin then goes on to its later tests.
bool currentDocumentLacksHistory() {
    const DocumentRecord* d = currentDocument();
    return d && !d->undoHistory;
}

void sendGroupMessage(ItemObject* item, int16_t kind, int16_t detail, bool atEnd) {
    UndoGroupBlock block;
    block.item = item ? ObjectRefOf(item) : 0;
    block.kind = kind;
    block.detail = detail;
    block.atEnd = atEnd ? 1 : 0;
    callHookHandlers(kHookAllModules, kHookUndoGroup, &block, 0, nullptr);
}

// A group for this item records nothing: a default item, an item marked as recording no
// undo, one on a spread whose companion is being made, one in no open document, or one
// whose document keeps no history.
bool itemRecordsNothing(const ItemObject* item) {
    if (isPrototypeItem(prototypeItems(), item)) return true;
    if (item->firstFlags & kItemRecordsNoUndo) return true;
    const auto* spread = dynamic_cast<const SpreadRecord*>(spreadOfItem(item));
    if (spread && spread->companionBusy) return true;
    if (!documentTableBuilt()) return true;
    const DocumentTable& table = documentTable();
    const DocumentIndex index = table.documentIndexOfId(item->itemDocumentId());
    if (index < 0 || !table.isValidDocumentIndex(index)) return true;
    return !table.documentAtIndex(index)->undoHistory;
}

// These kinds skip itemRecordsNothing, so they get a record even for an item that otherwise has
// none. The kind is resolved first, so the case numbers are resolved kinds.
bool kindRecordsAlways(int16_t kind) {
    switch (resolveUndoKind(kind)) {
        case 3: case 21: case 35: case 38: case 40: case 41: return true;
        default: return false;
    }
}

}  // namespace

// An absorbed record belongs to the pending one from then on, yet it still goes on the group
// stack, so that the group's end can finish it and report its kind.
bool stackUndoRecord(UndoRecord*& record) {
    bool absorbed = false;
    if (pendingUndoRecord && record) absorbed = pendingUndoRecord->absorb(record);
    // Pushed even when null, so the matching end finds an entry of its own to pop.
    undoGroupStack.push_back(record);
    if (!record) return false;
    try {
        record->afterPush();
    } catch (...) {
        // A record that cannot take its snapshot could not undo the change.
        if (!absorbed) deleteUndoRecord(record);
        record = nullptr;
        // This also clears the group stack, which still holds the pointer pushed above.
        resetUndoAfterException();
        return false;
    }
    if (!absorbed) pendingUndoRecord = record;
    return true;
}

bool applicationPhaseFinished() { return startupStage > kStartupRunning; }

// Never answers a value above 0, so a recomputed state never counts as busy.
int16_t computeUndoState() {
    if (pendingUndoRecord) return kUndoIdle;
    UndoHistory* h = currentUndoHistory();
    if (!h) return kUndoIdle;
    return h->canUndo() || h->canRedo() ? kUndoIdleWithHistory : kUndoIdle;
}

// A guard inside another finds 3 saved and puts 3 back, so the outer work stays busy. A saved -2
// or 0 is recomputed, because the guarded work may have filled or emptied the history.
void restoreUndoState(int16_t saved, bool exact) {
    undoStateWord = exact || saved > 0 ? saved : computeUndoState();
}

UndoStateGuard::UndoStateGuard(int16_t state, bool exactRestore)
    : saved_(undoStateWord), exact_(exactRestore) {
    undoStateWord = state;
}

UndoStateGuard::~UndoStateGuard() { restoreUndoState(saved_, exact_); }

UndoHistory* undoHistoryOf(const DocumentRecord* document) {
    return document ? document->undoHistory : nullptr;
}

UndoHistory* currentUndoHistory() { return undoHistoryOf(currentDocument()); }

int16_t beginUndoGroupImpl(int16_t kind, int16_t detail, ItemObject* item) {
    return beginUndoGroupWith(kind, detail, item,
                              [&](ItemObject* named) { return makeUndoRecord(kind, detail, named); });
}

int16_t beginUndoGroupWith(int16_t kind, int16_t detail, ItemObject* item,
                           const std::function<UndoRecord*(ItemObject*)>& make) {
    // A nested begin only counts: no message goes out and nothing is pushed. Its end lowers the
    // count again without touching the stack.
    if (undoNesting > 0 || undoDisabled || currentDocumentLacksHistory()) {
        ++undoNesting;
        return 0;
    }
    // Kind 0 marks a change that cannot be undone: the current history is emptied rather than
    // extended. The level is still opened, as the caller will end it.
    if (kind == 0) {
        if (applicationPhaseFinished()) {
            if (UndoHistory* h = currentUndoHistory()) h->clear();
        }
        undoNesting = 1;
        return 0;
    }
    // The state becomes 3, which the hook filter reads as busy. The group message itself still
    // passes, as hook 487 is listed under the rule never.
    UndoStateGuard guard(kUndoBookkeeping);
    if (!item) item = currentItem();
    sendGroupMessage(item, kind, detail, false);
    // The level is raised after the message, so a group that a module opens while handling it is
    // an outermost group of its own, not a nested one.
    undoNesting = 1;
    if (item && !kindRecordsAlways(kind) && itemRecordsNothing(item)) {
        // The placeholder makes endUndoGroupImpl pop null and skip the commit, so a pending record
        // of other work is left alone.
        undoGroupStack.push_back(nullptr);
        return 0;
    }
    UndoRecord* record = nullptr;
    try {
        record = make(item);
    } catch (...) {
        // The reset raises the nesting from 1 to 2. The caller's end brings it back to 1, so later
        // begins merely count, until resetUndo or clearUndoAndHistory sets it to 0.
        resetUndoAfterException();
        return 0;
    }
    return stackUndoRecord(record) ? 1 : 0;
}

int16_t beginUndoGroup(int16_t kind, int16_t detail, ItemObject* item) {
    return beginUndoGroupImpl(kind, detail, item);
}

// Works only at the outermost level: from nesting 2 it just goes to 1 and returns, from 1 it pops,
// finishes, commits and reports.
void endUndoGroupImpl(bool quietly) {
    lowerNesting();
    if (undoNesting != 0 || undoDisabled) return;
    UndoStateGuard guard(kUndoBookkeeping);
    ItemObject* item = nullptr;
    int16_t kind = 0;
    int16_t detail = 0;
    if (!undoGroupStack.empty()) {
        UndoRecord* popped = undoGroupStack.back();
        undoGroupStack.pop_back();
        if (popped) {
            popped->finish();
            // Kind, detail and item are read before the commit, which may delete the record when
            // it has no history. A quiet end needs none of them, as it sends no message.
            if (!quietly) {
                if (const auto* k = dynamic_cast<const KindUndoRecord*>(popped)) {
                    kind = k->undoKind();
                    detail = k->detail();
                    if (auto* structure = dynamic_cast<ItemStructureRecord*>(popped)) item = structure->recordedItem(false);
                    else if (dynamic_cast<const ItemUndoRecord*>(k) || k->namesItemAtGroupEnd()) item = k->recordItem();
                }
            }
            // The popped record is the pending one, or a record the pending one took
            // over: what goes into the history is the pending record, never both.
            if (!isUndoActionOpen() && pendingUndoRecord) commitUndoRecord(pendingUndoRecord);
        }
    }
    if (!quietly) sendGroupMessage(item, kind, detail, true);
}

void endUndoGroup() { endUndoGroupImpl(false); }
void endUndoGroupQuietly() { endUndoGroupImpl(true); }

// Opens and closes a group at once. Inside an open group the nesting goes from 1 to 2 and back to
// 1, nothing is recorded and the answer is 0.
int16_t recordUndoStep(int16_t kind, int16_t detail, ItemObject* item) {
    const int16_t answer = beginUndoGroupImpl(kind, detail, item);
    endUndoGroupImpl();
    return answer;
}

bool undoRecordWanted() {
    return undoNesting <= 0 && !undoDisabled && applicationPhaseFinished() && currentDocument() && currentUndoHistory();
}

// Takes the record over in either case: an unwanted one is deleted and the caller's variable set
// to null. The nesting is raised regardless, so the caller must end the group. No begin message is
// sent.
int16_t pushUndoRecord(UndoRecord*& record) {
    UndoStateGuard guard(kUndoBookkeeping);
    if (!undoRecordWanted() || !record) {
        ++undoNesting;
        deleteUndoRecord(record);
        return 0;
    }
    undoNesting = 1;
    return stackUndoRecord(record) ? 1 : 0;
}

UndoAction* openUndoAction() {
    auto* action = dynamic_cast<UndoAction*>(pendingUndoRecord);
    return action && action->isOpen() ? action : nullptr;
}

bool isUndoActionOpen() { return openUndoAction() != nullptr; }

int16_t beginUndoAction(int16_t kind, int16_t detail) {
    // An action cannot start inside a group; the caller gets 0 and nothing has been opened.
    if (undoNesting > 0 || undoDisabled) return 0;
    UndoStateGuard guard(kUndoBookkeeping);
    UndoAction* action = openUndoAction();
    if (!action) {
        // A pending record that is no open action is replaced; it goes with its owner.
        if (pendingUndoRecord && !dynamic_cast<UndoAction*>(pendingUndoRecord))
            commitUndoRecord(pendingUndoRecord);
        else if (pendingUndoRecord)
            deleteUndoRecord(pendingUndoRecord);
        action = new UndoAction(kind, detail);
        pendingUndoRecord = action;
    }
    // An action that is already open is opened again and keeps its first kind and detail. Its
    // commit then waits until close answers true in endUndoAction.
    action->open();
    return 1;
}

void endUndoAction() {
    if (undoNesting > 0 || undoDisabled) return;
    auto* action = dynamic_cast<UndoAction*>(pendingUndoRecord);
    if (!action) return;
    UndoStateGuard guard(kUndoBookkeeping);
    if (!action->close(true)) return;
    UndoRecord* committed = nullptr;
    // An action that gathered nothing leaves no entry in the history.
    if (action->recordCount() == 0) {
        deleteUndoRecord(pendingUndoRecord);
        return;
    }
    // A lone record goes into the history without its wrapper, but under the action's kind. It has
    // to be unwrapped before the emptied action is deleted.
    if (action->recordCount() == 1) {
        const int16_t kind = action->undoKind();
        committed = action->unwrapSingle();
        committed->setUndoKind(kind);
        deleteUndoRecord(pendingUndoRecord);
    } else {
        committed = action;
    }
    // Folding joins step records committed outside actions; an action's commit ends such a
    // run rather than joining it.
    undoCommitCount = 0;
    commitUndoRecord(committed);
    undoCommitCount = 0;
    pendingUndoRecord = nullptr;
}

// Prefers the innermost group's record, which is null if that group records nothing. With no group
// on the stack it descends through nested actions to the record inside; an empty action may lead
// to null.
UndoRecord* currentUndoRecord() {
    if (!pendingUndoRecord) return nullptr;
    if (!undoGroupStack.empty()) return undoGroupStack.back();
    UndoRecord* r = pendingUndoRecord;
    while (auto* action = dynamic_cast<UndoAction*>(r)) r = action->innerRecord();
    return r;
}

void addItemToUndoRecord(ItemObject* item, UndoRecord* record) {
    UndoHistory* h = currentUndoHistory();
    // A given record counts only while something is pending or can be undone. Otherwise
    // currentUndoRecord is asked, which answers null with nothing pending, so the item is then not
    // recorded.
    UndoRecord* target = record && (pendingUndoRecord || (h && h->canUndo()))
                             ? record
                             : currentUndoRecord();
    if (!target) return;
    try {
        // The exact restore brings back even 0 or -2 as it was, without recomputing.
        UndoStateGuard guard(kUndoRedoing, true);
        suspendUndo(1);
        // Undoes the suspension on a throw too, and does so before a catch block below runs. The
        // extra level that resetUndoAfterFailure adds is therefore not taken away again.
        struct Resume {
            ~Resume() { suspendUndo(0); }
        } resume;
        target->addItem(item);
    } catch (const ApiError& e) {
        resetUndoAfterFailure();
        ShowErrorMessage(e.code());
    } catch (...) {
        resetUndoAfterFailure();
        ShowErrorMessage(0);
    }
}

// Raises two counts: the nesting keeps begins from recording, the suspension count answers
// isUndoSuspended. Only the nesting is held at 0 or above, so each call with 0 needs an earlier
// one with another value.
void suspendUndo(int16_t on) {
    if (on) {
        ++undoNesting;
        ++undoSuspendCount;
    } else {
        --undoSuspendCount;
        lowerNesting();
    }
}

bool isUndoSuspended() { return undoSuspendCount > 0; }
int32_t undoNestingDepth() { return undoNesting; }

UndoNestingSuspender::UndoNestingSuspender()
    : depth_(undoNesting), suspended_(undoStateWord != kUndoUndoing && undoStateWord != kUndoRedoing) {
    // An open group that records, outside an open action, keeps its level: the work's own
    // action would commit the group's record from under its owner. Inside an action the
    // work's records join that action.
    const bool recordingGroup =
        std::any_of(undoGroupStack.begin(), undoGroupStack.end(), [](const UndoRecord* r) { return r != nullptr; });
    if (recordingGroup && !isUndoActionOpen()) suspended_ = false;
    if (!suspended_) return;
    while (undoNesting > 0) lowerNesting();
}

UndoNestingSuspender::~UndoNestingSuspender() {
    // Adds the saved depth instead of assigning it, so levels left by the work survive. With depth
    // 2, a failure inside that left the count at 1 gives 3.
    if (depth_ > 0 && suspended_) undoNesting += depth_;
}
int16_t undoState() { return undoStateWord; }

// Leaves the group stack untouched: a caller whose record may still be listed there must pop, null
// or clear that entry itself.
void deleteUndoRecord(UndoRecord*& record) {
    UndoStateGuard guard(kUndoBookkeeping);
    // Groups that are begun while the record is being destroyed only count and record nothing.
    ++undoNesting;
    ++undoSuspendCount;
    UndoRecord* gone = record;  // the variable may be pendingUndoRecord itself
    record = nullptr;
    // Cleared before the delete, so code run by the destructor does not find the dying record as
    // the pending one.
    if (pendingUndoRecord == gone) pendingUndoRecord = nullptr;
    delete gone;
    --undoSuspendCount;
    undoNesting = std::max(0, undoNesting - 1);
}

// Without topOnly the pending record and the whole group stack go, but the nesting stays, since
// the open groups will still be ended.
bool discardUndo(int16_t mode, bool topOnly) {
    if (mode != 1 || !pendingUndoRecord) return false;
    UndoStateGuard guard(kUndoBookkeeping);
    if (!topOnly) {
        deleteUndoRecord(pendingUndoRecord);
        undoGroupStack.clear();
        return true;
    }
    if (undoGroupStack.empty() || !undoGroupStack.back()) return true;
    UndoRecord* top = undoGroupStack.back();
    // The entry becomes null instead of being popped, so the group's end still has its own entry
    // to take and commits nothing.
    undoGroupStack.back() = nullptr;
    // The top record may also be the pending record or lie in the open action's list:
    // it is taken out of whichever holds it before it is deleted, so nothing refers to
    // it afterwards. A record that another pending record took over stays with it.
    if (top == pendingUndoRecord) {
        deleteUndoRecord(pendingUndoRecord);
    } else if (auto* action = dynamic_cast<UndoAction*>(pendingUndoRecord);
               action && action->release(top)) {
        deleteUndoRecord(top);
    }
    return true;
}

void UndoGroupScope::discard() {
    if (opened_) discardUndo(1, true);
    // A second call must not drop again, as the pending work may by then belong to someone else.
    opened_ = false;
}

// Answers 0 when a change was taken back or its record dropped, -1 when there is nothing to undo.
// A pending record comes first; the history's top entry is used only without one.
int16_t undoLastChange(bool keep) {
    if (pendingUndoRecord) {
        // The record is finished first, as a group still open has not done so. With keep the
        // change stays and just its record goes.
        pendingUndoRecord->finish();
        if (!keep) pendingUndoRecord->undo(0);
        deleteUndoRecord(pendingUndoRecord);
        undoCommitCount = std::max(0, undoCommitCount - 1);
        undoGroupStack.clear();
        undoStateWord = kUndoIdle;
        // Used for its destructor: the saved state is 0 and the restore is not exact, so leaving
        // the block recomputes the word, to -2 if the history still has entries.
        UndoStateGuard recompute(kUndoIdle);
        return 0;
    }
    UndoHistory* h = currentUndoHistory();
    if (!h || !h->canUndo()) return -1;
    UndoRecord* top = h->topEntry(false);
    if (!top) return -1;
    // Noted before the undo, so the same entry can be found afterwards and deleted; it is then no
    // longer there to be redone.
    const int32_t serial = top->serialId();
    h->undoSteps(1, 0);
    undoCommitCount = std::max(0, undoCommitCount - 1);
    h->deleteEntry(serial, true);
    undoGroupStack.clear();
    undoStateWord = computeUndoState();
    return 0;
}

void revertPendingUndo() { undoLastChange(false); }

// While an action is open it is the pending record itself, so undoLastChange reverts all it
// gathered in one go.
bool takeBackUndoAction(bool opened) {
    if (!opened || !openUndoAction()) {
        endUndoAction();
        return false;
    }
    undoLastChange(false);
    return true;
}

// Clears counts and flags but keeps the histories and the pending record. Zeroing the nesting also
// ends the unrecorded stretch that follows a failure.
void resetUndo() {
    undoResetAfterFailure = 0;
    undoMergeReversePass = 0;
    undoNesting = 0;
    undoCommitCount = 0;
    undoGroupStack.clear();
    // Only a busy state left behind is replaced; 0 and -2 stay as they are.
    if (undoStateWord > 0) {
        UndoHistory* h = currentUndoHistory();
        undoStateWord = isUndoActionOpen() ? kUndoIdle
                        : h && h->canUndo() ? kUndoIdleWithHistory
                                            : kUndoIdle;
    }
}

namespace {
void dropEverything() {
    UndoStateGuard guard(kUndoBookkeeping);
    undoHistoryManager().history()->clear();
    // A layout of no project lies outside the root's tree; its history goes as well.
    if (documentTableBuilt()) {
        DocumentTable& table = documentTable();
        for (DocumentIndex i = 0; i < table.documentIndexLimit(); ++i)
            if (table.isValidDocumentIndex(i))
                if (UndoHistory* h = table.documentAtIndex(i)->undoHistory; h && !h->parentHistory())
                    h->clear();
    }
    if (pendingUndoRecord) deleteUndoRecord(pendingUndoRecord);
    // Follows the deletion above, as entries may point to the pending record or to records it
    // held.
    undoGroupStack.clear();
}
}  // namespace

void clearUndoAndHistory() {
    dropEverything();
    undoNesting = 0;
}

void resetUndoAfterFailure() {
    dropEverything();
    // Blocks recording from here on: no end matches this level, so begins find the nesting above
    // 0.
    ++undoNesting;
    undoResetAfterFailure = 1;
}

// Rethrows the exception in hand to sort it by type. Outside a catch block there is nothing to
// rethrow and the bare throw ends the program.
int32_t codeOfCurrentException() {
    try {
        throw;
    } catch (int32_t code) {
        return code;
    } catch (const ApiError& e) {
        return e.code();
    } catch (const std::bad_alloc&) {
        return memFullErr;
    } catch (...) {
        return MemoryLastError();
    }
}

void resetUndoAfterException() {
    // Read before the reset, whose freeing of records could change the last memory error that the
    // fallback reports.
    const int32_t code = codeOfCurrentException();
    resetUndoAfterFailure();
    ShowErrorMessage(code);
}

// Takes the record over and leaves both the caller's variable and the pending record null. Without
// a history the record is simply deleted.
void commitUndoRecord(UndoRecord*& record) {
    UndoHistory* h = record ? record->history() : nullptr;
    if (!h) {
        deleteUndoRecord(record);
    } else if (record->isStep() && ++undoCommitCount > 1 && h->topEntry(false)) {
        // The first step of a run makes the count 1 and is added as it is. The second makes it 2,
        // so the top entry is taken out and both go into one action, undone together. The merged
        // entry keeps the earlier entry's kind.
        UndoRecord* previous = h->topEntry(true);
        auto* fold = new UndoAction(previous->undoKind(), 0);
        fold->open();
        fold->prepend(previous);
        fold->prepend(record);
        fold->close(false);
        // The fold is asked for its own history, which need not be the one the record named.
        if (UndoHistory* target = fold->history())
            target->addEntry(fold);
        else
            delete fold;
    } else {
        h->addEntry(record);
    }
    record = nullptr;
    pendingUndoRecord = nullptr;
}


// Hook filters.
namespace {
// Busy means that the undo state word is above 0. The two rules without busy in their name refuse
// scrap items at all times.
enum class HookRule : uint8_t {
    never,
    scrapAt12,          // the item at +12 is a scrap item
    scrapAt8,           // the item at +8 is a scrap item
    busyScrapAt8Or12,   // busy, and the item at +8 or else at +12
    busyScrapAt12,
    busyScrapAt8,
    busyScrapCurrent,   // busy and currentItem
    busyScrapIndex18,   // busy and the 16-bit document index at +18 is the scrap's
    busyScrapDocument,  // busy and the current document is the scrap document
};

// Both ends are included, so a single hook has first equal to last.
struct HookRuleRange {
    int32_t first, last;
    HookRule rule;
};

// Hooks not listed here follow busyScrapDocument below 992 and are never refused above.
constexpr HookRuleRange kHookRules[] = {
    {18, 18, HookRule::scrapAt12},
    {52, 52, HookRule::scrapAt8}, {105, 105, HookRule::scrapAt8},
    {644, 645, HookRule::scrapAt8},
    {36, 36, HookRule::busyScrapAt8Or12},
    {99, 99, HookRule::busyScrapAt12}, {136, 136, HookRule::busyScrapAt12},
    {43, 43, HookRule::busyScrapAt8}, {109, 109, HookRule::busyScrapAt8},
    {350, 350, HookRule::busyScrapAt8}, {377, 377, HookRule::busyScrapAt8},
    {402, 402, HookRule::busyScrapAt8}, {407, 408, HookRule::busyScrapAt8},
    {447, 447, HookRule::busyScrapAt8}, {984, 984, HookRule::busyScrapAt8},
    {118, 118, HookRule::busyScrapCurrent}, {141, 142, HookRule::busyScrapCurrent},
    {159, 159, HookRule::busyScrapCurrent}, {257, 258, HookRule::busyScrapCurrent},
    {366, 367, HookRule::busyScrapCurrent}, {495, 495, HookRule::busyScrapCurrent},
    {44, 44, HookRule::busyScrapIndex18},
    {7, 7, HookRule::never}, {10, 10, HookRule::never}, {17, 17, HookRule::never},
    {46, 46, HookRule::never}, {66, 66, HookRule::never}, {110, 115, HookRule::never},
    {119, 119, HookRule::never}, {131, 131, HookRule::never}, {134, 134, HookRule::never},
    {139, 140, HookRule::never}, {160, 160, HookRule::never}, {169, 169, HookRule::never},
    {206, 207, HookRule::never}, {246, 246, HookRule::never}, {315, 315, HookRule::never},
    {404, 405, HookRule::never}, {450, 450, HookRule::never}, {455, 455, HookRule::never},
    {487, 489, HookRule::never}, {499, 499, HookRule::never}, {505, 508, HookRule::never},
};
constexpr int32_t kFirstUnfilteredHook = 992;
// Hook 10 is under the rule never, so the pre-filter does not refuse it and gets to the level
// test.
constexpr int32_t kHookBeginModuleCall = 10;
// The lowest module level that records: a caller at 19 runs with undo disabled, one at 20 does
// not.
constexpr int16_t kLevelThatRecords = 20;

// The first matching range wins. Hook 645 falls in 644 to 645 and gives scrapAt8; 300 is unlisted
// and gives busyScrapDocument; 1000 gives never.
HookRule ruleOf(int32_t hook) {
    for (const HookRuleRange& r : kHookRules)
        if (hook >= r.first && hook <= r.last) return r.rule;
    return hook >= kFirstUnfilteredHook ? HookRule::never : HookRule::busyScrapDocument;
}

bool isScrapItem(const ItemObject* item) { return item && gScrapItemTest && gScrapItemTest(item); }

// The offset is in bytes and the reference is copied out, so the block needs no particular
// alignment. A null block or a zero reference gives null, which isScrapItem takes as no scrap
// item.
const ItemObject* itemAt(const void* block, int offset) {
    if (!block) return nullptr;
    uint32_t ref;
    std::memcpy(&ref, static_cast<const uint8_t*>(block) + offset, sizeof ref);
    return ref ? static_cast<const ItemObject*>(ObjectFromRef(ref)) : nullptr;
}

bool refuses(HookRule rule, const void* block) {
    const bool busy = undoStateWord > 0;
    switch (rule) {
        case HookRule::never: return false;
        case HookRule::scrapAt12: return isScrapItem(itemAt(block, 12));
        case HookRule::scrapAt8: return isScrapItem(itemAt(block, 8));
        case HookRule::busyScrapAt8Or12: {
            if (!busy) return false;
            const ItemObject* item = itemAt(block, 8);
            // The item at 12 matters only when there is none at 8: an ordinary item at 8 lets the
            // hook pass even if a scrap item is at 12.
            return isScrapItem(item ? item : itemAt(block, 12));
        }
        case HookRule::busyScrapAt12: return busy && isScrapItem(itemAt(block, 12));
        case HookRule::busyScrapAt8: return busy && isScrapItem(itemAt(block, 8));
        case HookRule::busyScrapCurrent: return busy && isScrapItem(currentItem());
        case HookRule::busyScrapIndex18: {
            if (!busy || !block) return false;
            int16_t index;
            std::memcpy(&index, static_cast<const uint8_t*>(block) + 18, sizeof index);
            return index == scrapDocumentIndex;
        }
        case HookRule::busyScrapDocument: return busy && currentDocumentIndex == scrapDocumentIndex;
    }
    return false;
}
}  // namespace

// Hands the incoming result on unchanged unless the hook is refused. A refused hook returns before
// the level test, so it never switches undo off.
int32_t undoHookPreFilter(const ModuleRecord* caller, int32_t, const HookCall* call,
                          int32_t result) {
    if (!call) return result;
    if (refuses(ruleOf(call->hook), call->block)) return kUndoHookRefused;
    if (call->hook == kHookBeginModuleCall && caller && caller->apiLevel < kLevelThatRecords)
        undoDisabled = 1;
    return result;
}

int32_t undoHookPostFilter(const ModuleRecord*, int32_t, const HookCall* call, int32_t result) {
    // Switches undo on again after the module call, whatever the caller's level, as clearing a
    // flag that was never set changes nothing.
    if (call && call->hook == kHookBeginModuleCall) undoDisabled = 0;
    return result;
}

// Overwrites whatever filters the bus had; removal sets both to null and does not bring earlier
// ones back.
void installUndoHookFilters() {
    hookPreFilter = undoHookPreFilter;
    hookPostFilter = undoHookPostFilter;
}

void removeUndoHookFilters() {
    hookPreFilter = nullptr;
    hookPostFilter = nullptr;
}

void setScrapItemTest(ScrapItemTest test) { gScrapItemTest = test; }
