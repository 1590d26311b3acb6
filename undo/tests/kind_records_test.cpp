// Kind records run in three phases with modules told between them; document records
// make their document current; registered kinds and their texts; module records.
#include "items/item_object.h"
#include "modules/module_table.h"
#include "undo/tests/undo_test_support.h"
#include "undo/undo_commands.h"

namespace {

using Log = std::vector<std::string>;

// The veto is tried first on purpose: a refused undo must leave the record done, so the same
// record can then be undone in full by the second call.
TEST_F(UndoTest, AKindRecordUndoesInThreePhasesAndAModuleMayRefuse) {
    ASSERT_EQ(beginUndoGroup(21, 9, nullptr), 1);
    endUndoGroup();
    // Empties the log of what recording sent, so the comparisons below see the messages of the
    // undo alone.
    recorder_.take();
    auto* record = dynamic_cast<KindUndoRecord*>(history(a_).topEntry(false));
    ASSERT_NE(record, nullptr);

    recorder_.vetoKind = 21;
    EXPECT_FALSE(history(a_).undoSteps(1, 0));
    EXPECT_EQ(recorder_.take(), (Log{"664 21/9"}));
    EXPECT_TRUE(record->isDone()) << "refused before anything changed";

    recorder_.vetoKind = 0;
    ASSERT_TRUE(history(a_).undoSteps(1, 0));
    // One question to the modules (664), then 488 in each of the two gaps between the three
    // phases.
    EXPECT_EQ(recorder_.take(), (Log{"664 21/9", "488 21/9", "488 21/9"}));
    EXPECT_FALSE(record->isDone());
    EXPECT_FALSE(record->undoing()) << "the phase bit is set only while the phases run";
    EXPECT_EQ(record->stepDone(), 1);
}

// A document record undone while another document is current makes its own document
// current for the phases and puts the other back.
class WhereRecord : public DocumentKindUndoRecord {
public:
    // The vector is held by reference, so it must outlive the last undo of the record.
    WhereRecord(std::vector<DocumentIndex>& seen) : DocumentKindUndoRecord(14, 0), seen_(seen) {}
    void undoBody(int16_t flag) override {
        seen_.push_back(currentDocumentIndex);
        DocumentKindUndoRecord::undoBody(flag);
    }

private:
    std::vector<DocumentIndex>& seen_;
};

TEST_F(UndoTest, ADocumentRecordRunsWithItsDocumentCurrent) {
    std::vector<DocumentIndex> seen;
    UndoRecord* r = new WhereRecord(seen);
    ASSERT_EQ(pushUndoRecord(r), 1);
    endUndoGroup();
    // Without this switch a_ would be current anyway, and the test would pass even if the record
    // never changed documents.
    switchToDocumentIndex(b_);
    UndoRecord* top = history(a_).topEntry(false);
    // Applied on the record itself rather than through the history's steps, so the switch and the
    // return to b_ are seen to be the record's own work.
    ASSERT_TRUE(top->applyUndo(0));
    EXPECT_EQ(seen, (std::vector<DocumentIndex>{a_}));
    EXPECT_EQ(currentDocumentIndex, b_);
}

TEST_F(UndoTest, RegisteredKindsAreNumberedDownFromMinusOneAndResolveToTheirBase) {
    // The numbers expected here hold only if the registry is empty when the test starts.
    const int16_t first = registerUndoKind(21, 0, 500, 1, 2);
    EXPECT_EQ(first, -1);
    EXPECT_EQ(registerUndoKind(21, 0, 500, 1, 2), -1) << "the same five values, the same kind";
    // Only the base kind differs from the entry before, and that is enough for a new number.
    EXPECT_EQ(registerUndoKind(14, 0, 500, 1, 2), -2);
    EXPECT_EQ(resolveUndoKind(-2), 14);
    EXPECT_EQ(resolveUndoKind(-9), -9) << "no entry: the kind itself";
    EXPECT_EQ(resolveUndoKind(21), 21);

    ASSERT_EQ(beginUndoGroup(-2, 1, nullptr), 1) << "recorded with the base kind's class";
    endUndoGroup();
    EXPECT_NE(dynamic_cast<ItemPlainRecord*>(history(a_).topEntry(false)), nullptr);
}

TEST_F(UndoTest, TheProgramsKindsAreRegisteredOnceOnTheItemRecordKind) {
    const int16_t first = programUndoKind(0);
    EXPECT_EQ(first, -1);
    // Index 3 is the second one used, so it gets -2; the unused indexes 1 and 2 reserve no
    // numbers.
    EXPECT_EQ(programUndoKind(3), -2) << "numbered in the order of first use";
    EXPECT_EQ(programUndoKind(0), first) << "cached after the first call";
    EXPECT_EQ(registeredUndoKinds().size(), 2u);
    // Kind -n is entry n - 1, so entry 1 describes kind -2, the one made for index 3.
    const RegisteredUndoKind& e = registeredUndoKinds()[1];
    EXPECT_EQ(e.baseKind, 17);
    EXPECT_EQ(e.stringListId, 500);
    EXPECT_EQ(e.undoIndex, 597);
    EXPECT_EQ(e.redoIndex, 598);
    EXPECT_EQ(e.programResource, 1);
    // Index 4 yields 0, which cannot be mistaken for a registered kind because those start at -1
    // and go down.
    EXPECT_EQ(programUndoKind(4), 0);
}

TEST_F(UndoTest, BuiltInKindsTakeTheirTextsAndTheItemName) {
    struct Case { int16_t kind; int32_t item; const char* undo; const char* redo; };
    const Case cases[] = {
        {14, -1, "Undo Change", "Redo Change"},
        {9, 3, "Undo Text Box Deletion", "Redo Text Box Deletion"},
        {21, -1, "Undo Item Change", "Redo Item Change"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // The same string serves both calls, so each must replace the text and not append to it.
        std::string text;
        EXPECT_TRUE(undoKindText(c.kind, c.item, text));
        EXPECT_EQ(text, c.undo);
        EXPECT_TRUE(redoKindText(c.kind, c.item, text));
        EXPECT_EQ(text, c.redo);
    }
    std::string text;
    EXPECT_FALSE(undoKindText(99, 0, text));
}

TEST_F(UndoTest, KindsWithoutRecordsRecordNothing) {
    struct Case { int16_t kind; const char* why; };
    const Case cases[] = {{16, "kind 16 has no record"}, {17, "kind 17 needs an item"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(beginUndoGroup(c.kind, 0, nullptr), 0);
        // The group is closed even though its begin returned 0; the depth of 0 checked at the end
        // shows that such a pair balances.
        endUndoGroup();
    }
    EXPECT_EQ(history(a_).ownEntryCount(), 0u);
    EXPECT_EQ(undoNestingDepth(), 0);
}

// A module that keeps a value per change and answers every module record message.
struct ModuleLog {
    // The handler's user value already carries the message number, so the handler finds the
    // running test's log through this pointer.
    static ModuleLog*& active() {
        static ModuleLog* m = nullptr;
        return m;
    }
    std::vector<std::string> lines;
    bool vetoUndo = false;
};

int32_t onModuleMessage(void* block, void* user) {
    ModuleLog* log = ModuleLog::active();
    const auto message = static_cast<int16_t>(reinterpret_cast<intptr_t>(user));
    if (!log) return 0;
    // The two questions come with a check block, which has a veto field; the other messages come
    // with a block that carries the state and the mergeable data, so the cast depends on the
    // message.
    if (message == kModuleWillUndo || message == kModuleWillRedo) {
        auto* b = static_cast<ModuleUndoCheckBlock*>(block);
        log->lines.push_back(std::to_string(message) + " " + std::to_string(b->data));
        if (message == kModuleWillUndo && log->vetoUndo) b->veto = 1;
        return 0;
    }
    auto* b = static_cast<ModuleUndoBlock*>(block);
    const auto* state = static_cast<const ModuleUndoState*>(ObjectFromRef(b->state));
    log->lines.push_back(std::to_string(message) + " " + std::to_string(b->data) + " scope " +
                         std::to_string(state ? state->scope : -1));
    if (message == kModuleUndoFinish) b->data += 100;  // the module may replace its data
    if (message == kModuleUndoMerge) {
        // The data are logged before this sum: the first record, 1 at its push and 101 after its
        // finish, takes in the second's 2 and becomes 103.
        b->data += b->nextData;
        b->nextData = 0;  // taken over: the next record goes
    }
    return 0;
}

TEST_F(UndoTest, AModuleRecordTellsItsModuleOfEachStepAndOfItsEnd) {
    ModuleLog log;
    ModuleLog::active() = &log;
    const uint32_t program = moduleIdOfCode(kProgramOwnerCode);
    for (int16_t m : {kModuleUndoFinish, kModuleUndoMerge, kModuleWillUndo, kModuleWillRedo, kModuleUndo,
                      kModuleRedo, kModuleUndoDispose})
        registerCodeHandler(kProgramOwnerCode, m, onModuleMessage, kHookModeInTurn, 500, nullptr,
                            reinterpret_cast<void*>(intptr_t{m}));

    // The enclosing action stays open across both groups, which lets the second push merge into
    // the first record.
    beginUndoAction(14, 0);
    ASSERT_EQ(pushModuleUndoRecord(1, program, 0), 1);
    endUndoGroup();
    EXPECT_EQ(pushModuleUndoRecord(2, program, 0), 0) << "the open action's record took it over";
    endUndoGroup();
    endUndoAction();
    // There is no 601 for the value 2, since the second record was merged before its own group
    // ended.
    EXPECT_EQ(log.lines, (Log{"601 1 scope 3", "602 101 scope 3"}))
        << "finished at its group's end; the second merged into it as it came";
    log.lines.clear();

    log.vetoUndo = true;
    EXPECT_FALSE(history(a_).undoSteps(1, 0));
    log.vetoUndo = false;
    ASSERT_TRUE(history(a_).undoSteps(1, 0));
    ASSERT_TRUE(history(a_).redoSteps(1));
    // The first 666 belongs to the refused undo, which sends no 490; the second is followed by the
    // undo itself, then the redo asks and runs in the same way.
    EXPECT_EQ(log.lines, (Log{"666 103", "666 103", "490 103 scope 3", "667 103", "491 103 scope 3"}));
    log.lines.clear();

    // Pushed while recording is suspended: the module gets its data back to dispose of.
    suspendUndo(1);
    EXPECT_EQ(pushModuleUndoRecord(7, program, 0), 0);
    endUndoGroup();
    suspendUndo(0);
    EXPECT_EQ(log.lines, (Log{"492 7 scope 3"}));
    log.lines.clear();
    history(a_).clear();
    // A single disposal with the merged value: neither the 2 taken over nor the 7 already handed
    // back is disposed of again.
    EXPECT_EQ(log.lines, (Log{"492 103 scope 3"}));
    // The log is a local of this test, so the pointer must not outlast it.
    ModuleLog::active() = nullptr;
}

class NumberedItem : public ItemObject {
public:
    explicit NumberedItem(int32_t id) { itemId = id; }
};

std::vector<std::string>* gReplacementLog = nullptr;

// Writes one line per notice, led by the hook number from the user value; ids and successors are
// parallel arrays, and an empty successor prints as "=none".
int32_t onReplacement(void* block, void* user) {
    const auto* b = static_cast<const ItemReplacementBlock*>(block);
    const auto* ids = static_cast<const int32_t*>(ObjectFromRef(b->ids));
    const auto* after = static_cast<const uint32_t*>(ObjectFromRef(b->afterItems));
    std::string line = std::to_string(reinterpret_cast<intptr_t>(user)) + ":";
    for (int32_t i = 0; i < b->count; ++i) {
        const auto* item = static_cast<const ItemObject*>(ObjectFromRef(after[i]));
        line += " " + std::to_string(ids[i]) + (item ? "=" + std::to_string(item->itemId) : "=none");
    }
    gReplacementLog->push_back(line);
    return 0;
}

TEST_F(UndoTest, AReplacementNoticeNamesEachReplacedItemAndItsSuccessor) {
    std::vector<std::string> log;
    gReplacementLog = &log;
    for (int16_t hook : {kHookItemsWillBeReplaced, kHookItemsReplaced})
        registerCodeHandler(kProgramOwnerCode, hook, onReplacement, kHookModeInTurn, 500, nullptr,
                            reinterpret_cast<void*>(intptr_t{hook}));
    NumberedItem old3(3), old8(8), new3(3);
    ItemReplacementNotice notice;
    notice.addItems(&old3, &new3);
    notice.addItems(&old8, nullptr);
    notice.notifyBefore();
    notice.notifyAfter();
    // Clearing empties the list but does not silence the notice: the next call still reaches the
    // handler, with a count of 0, and logs a bare "510:".
    notice.clear();
    notice.notifyAfter();
    EXPECT_EQ(log, (Log{"509: 3=3 8=none", "510: 3=3 8=none", "510:"}));
    // The notice passes successors as object references, so the one for new3 is released before
    // this stack object goes; the old items are passed by id only.
    ObjectRefRelease(&new3);
    gReplacementLog = nullptr;
}

}  // namespace
