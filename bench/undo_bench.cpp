// The undo stack and history at the sizes the limits allow: an action of 10,000 pushed
// records and its compaction, the matching pass just under its 4,000-record limit, runs of
// commits into one history, undoing and redoing 1,000 steps at once and one at a time,
// and clearing a long history.
#include <benchmark/benchmark.h>

#include <type_traits>

#include "document/current_document.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/startup_stage.h"
#include "modules/hook_bus.h"
#include "undo/kind_undo_record.h"
#include "undo/undo_history.h"
#include "undo/undo_record.h"
#include "undo/undo_entries.h"
#include "undo/undo_stack.h"

namespace {

// A record of the current document that merges with nothing: the worst case of every
// merge pass, which then compares and keeps every record.
class PlainRecord : public UndoRecord {
public:
    // The history is handed in rather than looked up, so one record type serves both the layout's
    // and the project's history.
    explicit PlainRecord(UndoHistory* h) : UndoRecord(14), history_(h) {}
    UndoHistory* history() const override { return history_; }

private:
    UndoHistory* history_;
};

class ItemRecord : public ItemUndoRecord {
public:
    ItemRecord() : ItemUndoRecord(14, 0, static_cast<ItemObject*>(nullptr)) {}
};

// Sets up one live document with its undo history for the length of a benchmark. Each part needs
// the one before it, and the destructor clears the undo state while the document table and the
// hook bus are still running.
struct Session {
    Session() {
        startHookBus();
        startDocumentTable();
        // startupStage is global to the process, so the old value is kept for the destructor to
        // put back before the next benchmark starts.
        saved = startupStage;
        startupStage = kStartupFinished;
        DocumentTable& t = documentTable();
        index = t.allocateDocumentSlot(nullptr, 0, 0);
        t.documentAtIndex(index)->documentId = t.assignDocumentId(index);
        initDocumentRecord(*t.documentAtIndex(index));
        switchToDocumentIndex(index);
        // Asked only after the switch, because it returns the history of whichever document is
        // current.
        history = currentUndoHistory();
    }
    ~Session() {
        clearUndoAndHistory();
        resetUndo();
        stopDocumentTable();
        stopHookBus();
        startupStage = saved;
    }
    // Makes each record a step of its own: the merge is broken before the push and the group is
    // closed after it, with no enclosing action. The undo benchmarks count on this, since they
    // undo as many steps as they committed.
    void commitSteps(int n) {
        for (int i = 0; i < n; ++i) {
            breakUndoMerge(1);
            UndoRecord* r = new PlainRecord(history);
            pushUndoRecord(r);
            endUndoGroup();
        }
    }
    DocumentIndex index;
    UndoHistory* history;
    int16_t saved;
};

template <typename Record>
void pushAction(Session& s, int n) {
    beginUndoAction(14, 0);
    for (int i = 0; i < n; ++i) {
        UndoRecord* r;
        // The choice is made at compile time because PlainRecord has no default constructor: with
        // an ordinary if, new Record() would not compile for it.
        if constexpr (std::is_same_v<Record, PlainRecord>)
            r = new PlainRecord(s.history);
        else
            r = new Record();
        pushUndoRecord(r);
        endUndoGroup();
    }
    endUndoAction();
}

void BM_PushAndCompactAction(benchmark::State& state) {
    Session s;
    for (auto _ : state) {
        pushAction<ItemRecord>(s, static_cast<int>(state.range(0)));
        state.PauseTiming();
        s.history->clear();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}
// 3999 and 4000 differ by one record, so a jump in time between them comes from the limit and not
// from the size.
BENCHMARK(BM_PushAndCompactAction)->Arg(1000)->Arg(3999)->Arg(4000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_CommitSteps(benchmark::State& state) {
    Session s;
    for (auto _ : state) {
        s.commitSteps(static_cast<int>(state.range(0)));
        state.PauseTiming();
        s.history->clear();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CommitSteps)->Arg(1000)->Arg(10000)->Complexity()->Unit(benchmark::kMillisecond);

// An iteration undoes everything and redoes it, which leaves the steps in place for the next one,
// so the commits are made once, outside the timed loop. The reported time covers both directions.
void BM_UndoAndRedoStepsAtOnce(benchmark::State& state) {
    Session s;
    s.commitSteps(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        s.history->undoSteps(static_cast<int32_t>(state.range(0)), 0);
        s.history->redoSteps(static_cast<int32_t>(state.range(0)));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_UndoAndRedoStepsAtOnce)->Arg(100)->Arg(1000)->Arg(4000)->Complexity()->Unit(benchmark::kMillisecond);

// Covers the same distance as the benchmark above with one call per step: for 1000 steps an
// iteration makes 2000 calls instead of two.
void BM_UndoStepsOneAtATime(benchmark::State& state) {
    Session s;
    const auto n = static_cast<int>(state.range(0));
    s.commitSteps(n);
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) s.history->undoSteps(1, 0);
        for (int i = 0; i < n; ++i) s.history->redoSteps(1);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_UndoStepsOneAtATime)->Arg(100)->Arg(1000)->Complexity()->Unit(benchmark::kMillisecond);

void BM_ClearHistory(benchmark::State& state) {
    Session s;
    for (auto _ : state) {
        state.PauseTiming();
        s.commitSteps(static_cast<int>(state.range(0)));
        state.ResumeTiming();
        s.history->clear();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ClearHistory)->Arg(1000)->Arg(10000)->Complexity()->Unit(benchmark::kMillisecond);

// A project of the session's layout: commits alternate between the layout and the
// project, so every timeline walk merges two histories.
struct ProjectSession : Session {
    // Describes a single project, number 1, that holds a single layout; any other document gets -1
    // and any other project an empty list.
    struct Links : ProjectHistoryLinks {
        DocumentId layout = 0;
        int32_t projectOfDocument(DocumentId id) const override { return id == layout ? 1 : -1; }
        std::vector<DocumentId> layoutsOfProject(int32_t p) const override {
            return p == 1 ? std::vector<DocumentId>{layout} : std::vector<DocumentId>{};
        }
        std::vector<int32_t> projects() const override { return {1}; }
    } links;
    ProjectSession() {
        links.layout = documentTable().documentAtIndex(index)->documentId;
        setProjectHistoryLinks(&links);
        project = projectHistoryOwner(1)->history();
    }
    // Runs before the base destructor, so the document still exists here. The links are a member
    // of this object, so the pointer to them is withdrawn before they are destroyed.
    ~ProjectSession() {
        clearUndoAndHistory();
        setProjectHistoryLinks(nullptr);
        dropProjectHistory(1);
    }
    // Even rounds go to the layout and odd ones to the project, so 1000 commits put 500 records in
    // each history.
    void commitInterleaved(int n) {
        for (int i = 0; i < n; ++i) {
            breakUndoMerge(1);
            UndoRecord* r = new PlainRecord(i % 2 ? project : history);
            pushUndoRecord(r);
            endUndoGroup();
        }
    }
    UndoHistory* project = nullptr;
};

void BM_CommitStepsInAProjectLayout(benchmark::State& state) {
    ProjectSession s;
    for (auto _ : state) {
        s.commitInterleaved(static_cast<int>(state.range(0)));
        state.PauseTiming();
        s.history->clear();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CommitStepsInAProjectLayout)->Arg(1000)->Arg(10000)->Complexity()->Unit(benchmark::kMillisecond);

void BM_UndoStepsOneAtATimeInAProjectLayout(benchmark::State& state) {
    ProjectSession s;
    const auto n = static_cast<int>(state.range(0));
    s.commitInterleaved(n);
    for (auto _ : state) {
        // Every step is asked of the layout's history, although half of the records were committed
        // to the project's.
        for (int i = 0; i < n; ++i) s.history->undoSteps(1, 0);
        for (int i = 0; i < n; ++i) s.history->redoSteps(1);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_UndoStepsOneAtATimeInAProjectLayout)->Arg(100)->Arg(1000)->Complexity()->Unit(benchmark::kMillisecond);

}  // namespace
