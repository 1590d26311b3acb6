// Fixtures of the undo tests: two open layouts (A current) with their histories, a test
// module on the hook bus that records what the undo machinery tells modules, and a
// record whose undo and redo change a small model document that the tests compare.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "document/current_document.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/startup_stage.h"
#include "modules/hook_bus.h"
#include "toolbox/alerts.h"
#include "toolbox/object_refs.h"
#include "undo/kind_undo_record.h"
#include "undo/undo_history.h"
#include "undo/undo_kinds.h"
#include "undo/undo_record.h"
#include "undo/undo_entries.h"
#include "undo/undo_stack.h"

// What a module was told, in order: "487 begin 21/3", "664 14/0", ...
class HookRecorder {
public:
    static HookRecorder*& active() {
        static HookRecorder* r = nullptr;
        return r;
    }
    std::vector<std::string> log;
    // A kind that hooks 664 and 665 refuse; 0 for none.
    int16_t vetoKind = 0;

    void install() {
        active() = this;
        for (int16_t hook : {kHookUndoGroup, kHookWillUndo, kHookWillRedo, kHookUndoPhase, kHookRedoPhase})
            registerCodeHandler(kProgramOwnerCode, hook, &HookRecorder::onHook, kHookModeInTurn,
                                kHookPriorityFirst, nullptr, reinterpret_cast<void*>(intptr_t{hook}));
    }
    void uninstall() { active() = nullptr; }
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }

private:
    static int32_t onHook(void* block, void* user) {
        HookRecorder* self = active();
        if (!self) return 0;
        const auto hook = static_cast<int16_t>(reinterpret_cast<intptr_t>(user));
        std::string line = std::to_string(hook);
        if (hook == kHookUndoGroup) {
            const auto* b = static_cast<UndoGroupBlock*>(block);
            line += b->atEnd ? " end " : " begin ";
            line += std::to_string(b->kind) + "/" + std::to_string(b->detail);
        } else {
            auto* b = static_cast<UndoPhaseBlock*>(block);
            line += " " + std::to_string(b->kind) + "/" + std::to_string(b->detail);
            if ((hook == kHookWillUndo || hook == kHookWillRedo) && b->kind == self->vetoKind)
                b->veto = 1;
        }
        self->log.push_back(line);
        return 0;
    }
};

// The model document that script records change: a set of named marks, and a log of the
// undo and redo calls the records received.
struct ScriptModel {
    std::set<std::string> marks;
    std::vector<std::string> calls;
    std::set<std::string> failing;  // records whose undo and redo fail
    int live = 0;                    // script records not yet deleted
};

// A record that adds its mark when done and removes it when undone. Records with the
// same merge key merge (the later one is deleted); a record can be a non-step.
class ScriptRecord : public UndoRecord {
public:
    ScriptRecord(ScriptModel& model, std::string name, UndoHistory* history, int16_t kind = 14,
                 bool step = true, std::string mergeKey = {})
        : UndoRecord(kind), model_(model), name_(std::move(name)), history_(history), step_(step),
          mergeKey_(std::move(mergeKey)) {
        model_.marks.insert(name_);
        ++model_.live;
    }
    ~ScriptRecord() override { --model_.live; }

    const std::string& name() const { return name_; }
    UndoHistory* history() const override { return history_; }
    bool isStep() const override { return step_; }
    bool forgetHistory(UndoHistory* h) override { return h != history_; }
    bool describe(bool forUndo, std::string& text) const override {
        text = (forUndo ? "Undo " : "Redo ") + name_;
        return true;
    }
    bool applyUndo(int16_t) override {
        model_.calls.push_back("undo " + name_);
        if (model_.failing.count(name_)) return false;
        model_.marks.erase(name_);
        setDone(false);
        return true;
    }
    bool applyRedo() override {
        model_.calls.push_back("redo " + name_);
        if (model_.failing.count(name_)) return false;
        model_.marks.insert(name_);
        setDone(true);
        return true;
    }
    bool mergeFollowing(UndoRecord*& next) override {
        auto* other = dynamic_cast<ScriptRecord*>(next);
        if (mergeKey_.empty() || !other || other->mergeKey_ != mergeKey_) return false;
        delete next;
        next = nullptr;
        return true;
    }

private:
    ScriptModel& model_;
    std::string name_;
    UndoHistory* history_;
    bool step_;
    std::string mergeKey_;
};

class UndoTest : public ::testing::Test {
protected:
    void SetUp() override {
        startHookBus();
        ASSERT_TRUE(startDocumentTable());
        savedStage_ = startupStage;
        startupStage = kStartupFinished;
        a_ = openDocument();
        b_ = openDocument();
        switchToDocumentIndex(a_);
        recorder_.install();
    }
    void TearDown() override {
        recorder_.uninstall();
        clearUndoAndHistory();
        resetUndo();
        undoSuspendCount = 0;
        undoDisabled = 0;
        undoStateWord = 0;
        clearRegisteredUndoKinds();
        setProjectHistoryLinks(nullptr);
        stopDocumentTable();
        stopHookBus();
        startupStage = savedStage_;
        AlertLogClear();
    }

    DocumentIndex openDocument() {
        DocumentTable& table = documentTable();
        const DocumentIndex index = table.allocateDocumentSlot(nullptr, 0, 0);
        DocumentRecord* record = table.documentAtIndex(index);
        record->documentId = table.assignDocumentId(index);
        initDocumentRecord(*record);
        return index;
    }
    DocumentRecord& record(DocumentIndex index) { return *documentTable().documentAtIndex(index); }
    LinkedUndoHistory& history(DocumentIndex index) {
        return *static_cast<LinkedUndoHistory*>(record(index).undoHistory);
    }

    // A script record pushed and closed as one group of the current document.
    void commit(const std::string& name, UndoHistory* into = nullptr, bool step = true) {
        breakUndoMerge(1);  // each commit its own entry
        UndoRecord* r = new ScriptRecord(model_, name, into ? into : currentUndoHistory(), 14, step);
        ASSERT_EQ(pushUndoRecord(r), 1);
        endUndoGroup();
    }
    std::string marks() const {
        std::string out;
        for (const std::string& m : model_.marks) out += (out.empty() ? "" : " ") + m;
        return out;
    }

    ScriptModel model_;
    HookRecorder recorder_;
    DocumentIndex a_ = -1, b_ = -1;
    int16_t savedStage_ = 0;
};
