// The program-wide undo stack: the pending record, the stack of open groups, the nesting
// and suspension counts and the state word. Changes are bracketed in groups (one object)
// and actions (one user operation); the outermost end commits into a history. Window
// thread only; the variables belong to this file.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "toolbox/record_layout.h"

class DocumentRecord;
class ItemObject;
class UndoAction;
class UndoHistory;
class UndoRecord;
struct HookCall;
struct ModuleRecord;

// The undo state word.
enum : int16_t {
    kUndoIdle = 0,              // nothing to undo or redo, or a record is pending
    kUndoIdleWithHistory = -2,  // nothing pending; the current history can undo or redo
    kUndoUndoing = 1,
    kUndoRedoing = 2,           // also: a record is receiving an item
    kUndoBookkeeping = 3,
};

extern UndoRecord* pendingUndoRecord;
extern int32_t undoNesting;
extern int16_t undoSuspendCount;
extern uint8_t undoDisabled;
extern int16_t undoStateWord;
extern std::vector<UndoRecord*> undoGroupStack;
extern int32_t undoCommitCount;
extern uint8_t undoMergeReversePass;
extern uint8_t undoResetAfterFailure;
extern uint32_t undoSerialCounter;
extern int16_t undoScratchWord;

// Message 487, sent to all modules at the begin and the end of a group. item is an object
// reference; atEnd is 0 at the begin, 1 at the end.
constexpr int16_t kHookUndoGroup = 487;
#define UNDO_GROUP_BLOCK_FIELDS(FIELD)     \
    FIELD(reserved, 0, uint32_t[2], swap)  \
    FIELD(item, 8, uint32_t, swap)         \
    FIELD(kind, 12, int16_t, swap)         \
    FIELD(detail, 14, int16_t, swap)       \
    FIELD(atEnd, 16, uint8_t, keep)        \
    FIELD(fill, 17, uint8_t[3], keep)
GALLEY_RECORD(UndoGroupBlock, 20, UNDO_GROUP_BLOCK_FIELDS)
// The status with which the hook filter refuses a hook.
constexpr int32_t kUndoHookRefused = 0x5100040B;

// Saves the state word, sets a new one and puts it back (or recomputes it) at the end.
class UndoStateGuard {
public:
    explicit UndoStateGuard(int16_t state, bool exactRestore = false);
    ~UndoStateGuard();
    UndoStateGuard(const UndoStateGuard&) = delete;
    UndoStateGuard& operator=(const UndoStateGuard&) = delete;

private:
    int16_t saved_;
    bool exact_;
};
// Ends a guard: the saved value comes back when exact or above 0, else it is recomputed.
void restoreUndoState(int16_t saved, bool exact);
// 0 when a record is pending or the current document has no history; -2 when that
// history can undo or redo; else 0.
int16_t computeUndoState();

// Groups. The answers are 1 when a record was made and is on the group stack, else 0;
// every begin is ended whatever it answered, as the nesting counts each one.
int16_t beginUndoGroup(int16_t kind, int16_t detail, ItemObject* item);
void endUndoGroup();
void endUndoGroupQuietly();
// A group for a scope: closed however the scope ends, also when the group made no record
// (inside an open group, or for an item that records nothing), so the nesting comes back.
class UndoGroupScope {
public:
    UndoGroupScope(int16_t kind, int16_t detail, ItemObject* item) : opened_(beginUndoGroup(kind, detail, item) == 1) {}
    ~UndoGroupScope() { endUndoGroup(); }
    UndoGroupScope(const UndoGroupScope&) = delete;
    UndoGroupScope& operator=(const UndoGroupScope&) = delete;
    // Drops the record this scope made (a change that came to nothing); the group still
    // closes with the scope.
    void discard();

private:
    bool opened_;
};
int16_t recordUndoStep(int16_t kind, int16_t detail, ItemObject* item);
int16_t pushUndoRecord(UndoRecord*& record);
// Whether a record pushed now would be kept unless it cannot be made: no group is open, undo
// is on and the current document has a history.
bool undoRecordWanted();
// The group half without the prototype holder (it is the same holder here).
int16_t beginUndoGroupImpl(int16_t kind, int16_t detail, ItemObject* item);
// beginUndoGroup with the record `make` builds for the named item in place of the kind's
// own, made at the same moment (after the begin message, only when one is wanted), so the
// modules hear the same messages.
int16_t beginUndoGroupWith(int16_t kind, int16_t detail, ItemObject* item,
                           const std::function<UndoRecord*(ItemObject*)>& make);
void endUndoGroupImpl(bool quietly = false);

// Offers a new record to the pending one, pushes it on the group stack and makes it
// pending unless it was absorbed. Answers whether the pointer is still set.
bool stackUndoRecord(UndoRecord*& record);

int16_t beginUndoAction(int16_t kind, int16_t detail);
void endUndoAction();
// A failed command's action; opened: the command opened it itself (no action was open
// and recording is on). Then it is taken back whole, its change undone, and dropped, and
// the answer is true; else it is only ended, and the answer false.
bool takeBackUndoAction(bool opened);
UndoRecord* currentUndoRecord();
bool isUndoActionOpen();
// The pending record as an open action, or null.
UndoAction* openUndoAction();
void addItemToUndoRecord(ItemObject* item, UndoRecord* record);

// 1 suspends recording (counted with the nesting), 0 resumes one level. Document closing
// brackets its work with it.
void suspendUndo(int16_t on);
bool isUndoSuspended();
int32_t undoNestingDepth();
int16_t undoState();
// Lets work that must be its own undo action run inside groups that record nothing: while
// it lives the nesting of those groups is closed (no record is made or committed), and
// it is opened again at the end. Nothing changes while undo or redo is in progress, nor
// inside a group that records outside an open action (suspended() is then false: the
// work could record nothing of its own).
class UndoNestingSuspender {
public:
    UndoNestingSuspender();
    ~UndoNestingSuspender();
    bool suspended() const { return suspended_; }
    UndoNestingSuspender(const UndoNestingSuspender&) = delete;
    UndoNestingSuspender& operator=(const UndoNestingSuspender&) = delete;

private:
    int32_t depth_;
    bool suspended_;
};
UndoHistory* undoHistoryOf(const DocumentRecord* document);
// The current document's history, or null.
UndoHistory* currentUndoHistory();

bool discardUndo(int16_t mode, bool topOnly);
void resetUndo();
int16_t undoLastChange(bool keep);
void revertPendingUndo();
void resetUndoAfterFailure();
// For a catch block: the code of the exception in hand (a thrown code, an ApiError's
// code, memFullErr for std::bad_alloc, else the last memory error).
int32_t codeOfCurrentException();
// For the catch block of a change that cannot be recorded: the change goes on without
// undo, the histories and the pending record go (resetUndoAfterFailure), and the user
// is shown the exception's code.
void resetUndoAfterException();
void clearUndoAndHistory();
void commitUndoRecord(UndoRecord*& record);
void deleteUndoRecord(UndoRecord*& record);

// Start-up has finished (changes of kind 0 clear the history only then).
bool applicationPhaseFinished();

// The filters that the hook bus runs around every delivery.
int32_t undoHookPreFilter(const ModuleRecord* caller, int32_t reserved, const HookCall* call,
                          int32_t result);
int32_t undoHookPostFilter(const ModuleRecord* caller, int32_t reserved, const HookCall* call,
                           int32_t result);
void installUndoHookFilters();
void removeUndoHookFilters();

// Tells whether an item lies in the scrap document on a spread that is not marked; the
// spread fields belong to the spread items, which answer it. Null: no item is a scrap item.
using ScrapItemTest = bool (*)(const ItemObject* item);
void setScrapItemTest(ScrapItemTest test);
