// The tree of undo histories: one program-wide root, one history per project and one per
// open document. A document's timeline is its own entries merged by serial id with those
// of its project and the root, so undoing in a layout also undoes the project-wide and
// program-wide changes made in between. The document record owns its history; the
// project owners (and their histories) live in a program-wide map; the root lives for
// the run. Window thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "document/document_index.h"

class DocumentRecord;
class UndoHistory;
class UndoRecord;
struct TimelineSnapshot;

// An entry of a history: the record and the history whose own entries hold it.
struct UndoEntry {
    UndoRecord* record;
    UndoHistory* holder;
};
using UndoEntries = std::vector<UndoEntry>;

class UndoHistoryListener {
public:
    virtual ~UndoHistoryListener() = default;
    // The history when the listener is added, null when it is removed.
    virtual void attachHistory(UndoHistory* history) = 0;
    virtual void historyChanged() = 0;
};

// Made around the undo or redo of one entry: the entry's document is current meanwhile.
class UndoStepContext {
public:
    virtual ~UndoStepContext() = default;
};

class UndoHistoryOwner {
public:
    virtual ~UndoHistoryOwner() = default;
    virtual UndoHistoryOwner* parent() const = 0;
    virtual UndoHistory* history() const = 0;
    // The owners one level down (an owner without a history is left out).
    virtual void children(std::vector<UndoHistoryOwner*>& out) const = 0;
    virtual std::unique_ptr<UndoStepContext> stepContext() const = 0;
};

// Selects entries of a history. `window` narrows the serial ids that can be accepted for
// one holder, so that the walks search instead of scanning; `accepts` decides within it.
class UndoEntryFilter {
public:
    virtual ~UndoEntryFilter() = default;
    virtual bool accepts(const UndoHistory* holder, const UndoRecord* record) const = 0;
    // [first, last] of the serial ids worth looking at; false when none.
    virtual bool window(const UndoHistory* holder, int32_t& first, int32_t& last) const;
    // True when every entry in the window is accepted (no entry needs asking).
    virtual bool windowIsExact() const { return false; }
};

class StepFilter : public UndoEntryFilter {
public:
    bool accepts(const UndoHistory*, const UndoRecord* record) const override;
};
class AnyEntryFilter : public UndoEntryFilter {
public:
    bool accepts(const UndoHistory*, const UndoRecord*) const override { return true; }
    bool windowIsExact() const override { return true; }
};
class AtOrAfterFilter : public UndoEntryFilter {
public:
    explicit AtOrAfterFilter(int32_t v) : v_(v) {}
    bool accepts(const UndoHistory*, const UndoRecord* record) const override;
    bool window(const UndoHistory*, int32_t& first, int32_t& last) const override;
    bool windowIsExact() const override { return true; }

private:
    int32_t v_;
};
class AtOrBeforeFilter : public UndoEntryFilter {
public:
    explicit AtOrBeforeFilter(int32_t v) : v_(v) {}
    bool accepts(const UndoHistory*, const UndoRecord* record) const override;
    bool window(const UndoHistory*, int32_t& first, int32_t& last) const override;
    bool windowIsExact() const override { return true; }

private:
    int32_t v_;
};
// At or after v and on the holder's undo side.
class UndoableFromFilter : public UndoEntryFilter {
public:
    explicit UndoableFromFilter(int32_t v) : v_(v) {}
    bool accepts(const UndoHistory* holder, const UndoRecord* record) const override;
    bool window(const UndoHistory* holder, int32_t& first, int32_t& last) const override;
    bool windowIsExact() const override { return true; }

private:
    int32_t v_;
};
// At or before v and on the holder's redo side.
class RedoableUpToFilter : public UndoEntryFilter {
public:
    explicit RedoableUpToFilter(int32_t v) : v_(v) {}
    bool accepts(const UndoHistory* holder, const UndoRecord* record) const override;
    bool window(const UndoHistory* holder, int32_t& first, int32_t& last) const override;
    bool windowIsExact() const override { return true; }

private:
    int32_t v_;
};

class UndoHistory {
public:
    virtual ~UndoHistory();
    UndoHistory(const UndoHistory&) = delete;
    UndoHistory& operator=(const UndoHistory&) = delete;

    virtual UndoHistoryOwner* owner() const = 0;
    // Takes ownership of a finished record.
    virtual void addEntry(UndoRecord* record) = 0;
    virtual void deleteEntry(int32_t id, bool andLater) = 0;
    virtual void discardThrough(int32_t id) = 0;
    virtual void clear() = 0;
    virtual void setStepLimit(int32_t n) = 0;
    virtual bool undoSteps(int32_t n, int16_t flag) = 0;
    virtual bool redoSteps(int32_t n) = 0;
    virtual int32_t undoStepCount() const = 0;
    virtual int32_t redoStepCount() const = 0;
    virtual bool canUndo() const = 0;
    virtual bool canRedo() const = 0;
    virtual bool lastStepWasRedo() const = 0;
    virtual void setLastStepWasRedo(bool flag) = 0;
    // The newest entry on the undo side of the timeline; detach takes it out (the caller
    // then owns it).
    virtual UndoRecord* topEntry(bool detach) = 0;
    virtual void addListener(UndoHistoryListener* listener) = 0;
    virtual void removeListener(UndoHistoryListener* listener) = 0;
    virtual bool hasListener(UndoHistoryListener* listener) const = 0;
    virtual void forEachListener(const std::function<void(UndoHistoryListener*)>& f) const = 0;
    virtual bool isOnSide(const UndoRecord* record, bool undoSide) const = 0;
    virtual void discardRedo() = 0;
    virtual void setCheckpoint(bool fromRoot) = 0;
    virtual void commitCheckpoint(bool fromRoot) = 0;
    virtual void revertToCheckpoint() = 0;
    virtual bool hasNewerAncestorSteps() const = 0;
    virtual UndoRecord* visibleStep(bool fromTop, int32_t depth) const = 0;
    virtual int32_t entryCount() const = 0;
    virtual int32_t undoableEntryCount(int32_t bound) const = 0;
    virtual int32_t redoableEntryCount(int32_t bound) const = 0;
    virtual bool releaseLast(int32_t id) = 0;
    virtual bool undoEntry(int32_t id, bool cascade, int16_t flag) = 0;
    virtual bool redoEntry(int32_t id, bool cascade) = 0;
    virtual void setRedoBoundary(const UndoRecord* record, bool inclusive) = 0;
    virtual void enforceStepLimit() = 0;
    virtual void allEntries(UndoEntries& out) const = 0;
    virtual void ownEntries(UndoEntries& out, const UndoEntryFilter& filter) const = 0;
    virtual void subtreeEntries(UndoEntries& out, const UndoEntryFilter& filter) const = 0;
    virtual void lineageEntries(UndoEntries& out, const UndoEntryFilter& filter) const = 0;
    virtual void forgetCheckpoint() = 0;
    virtual void restoreStash() = 0;
    virtual void forgetHistory(UndoHistory* history) = 0;
    virtual UndoRecord* findEntry(int32_t id) const = 0;
    virtual bool stepText(bool fromTop, std::string& text, int32_t depth) const = 0;
    virtual int32_t visibleStepTotal() const = 0;
    virtual void clearSharing() = 0;
    virtual void renewSerial() = 0;
    virtual int32_t stepLimit() const = 0;

    // The history one level up, or null.
    UndoHistory* parentHistory() const;
    // The id of the document whose history this is; 0 for project and root histories.
    DocumentId documentId() const;

protected:
    UndoHistory() = default;
};

class LinkedUndoHistory : public UndoHistory {
public:
    // A document's history, with a new owner for the id that the history owns.
    explicit LinkedUndoHistory(DocumentId documentId);
    // A history placed by an owner that holds it (the root and project histories).
    explicit LinkedUndoHistory(UndoHistoryOwner* owner);
    ~LinkedUndoHistory() override;

    UndoHistoryOwner* owner() const override { return owner_; }
    void addEntry(UndoRecord* record) override;
    void deleteEntry(int32_t id, bool andLater) override;
    void discardThrough(int32_t id) override;
    void clear() override;
    void setStepLimit(int32_t n) override;
    bool undoSteps(int32_t n, int16_t flag) override;
    bool redoSteps(int32_t n) override;
    int32_t undoStepCount() const override;
    int32_t redoStepCount() const override;
    bool canUndo() const override;
    bool canRedo() const override;
    bool lastStepWasRedo() const override { return lastStepWasRedo_; }
    void setLastStepWasRedo(bool flag) override;
    UndoRecord* topEntry(bool detach) override;
    void addListener(UndoHistoryListener* listener) override;
    void removeListener(UndoHistoryListener* listener) override;
    bool hasListener(UndoHistoryListener* listener) const override;
    void forEachListener(const std::function<void(UndoHistoryListener*)>& f) const override;
    bool isOnSide(const UndoRecord* record, bool undoSide) const override;
    void discardRedo() override;
    void setCheckpoint(bool fromRoot) override;
    void commitCheckpoint(bool fromRoot) override;
    void revertToCheckpoint() override;
    bool hasNewerAncestorSteps() const override;
    UndoRecord* visibleStep(bool fromTop, int32_t depth) const override;
    int32_t entryCount() const override;
    int32_t undoableEntryCount(int32_t bound) const override;
    int32_t redoableEntryCount(int32_t bound) const override;
    bool releaseLast(int32_t id) override;
    bool undoEntry(int32_t id, bool cascade, int16_t flag) override;
    bool redoEntry(int32_t id, bool cascade) override;
    void setRedoBoundary(const UndoRecord* record, bool inclusive) override;
    void enforceStepLimit() override;
    void allEntries(UndoEntries& out) const override;
    void ownEntries(UndoEntries& out, const UndoEntryFilter& filter) const override;
    void subtreeEntries(UndoEntries& out, const UndoEntryFilter& filter) const override;
    void lineageEntries(UndoEntries& out, const UndoEntryFilter& filter) const override;
    void forgetCheckpoint() override;
    void restoreStash() override;
    void forgetHistory(UndoHistory* history) override;
    UndoRecord* findEntry(int32_t id) const override;
    bool stepText(bool fromTop, std::string& text, int32_t depth) const override;
    int32_t visibleStepTotal() const override;
    void clearSharing() override;
    void renewSerial() override;
    int32_t stepLimit() const override { return stepLimit_; }

    int32_t serial() const { return serial_; }
    int32_t checkpoint() const { return checkpoint_; }
    int32_t redoBoundary() const { return redoBoundary_; }
    size_t ownEntryCount() const { return entries_.size(); }
    size_t stashCount() const { return stash_.size(); }
    // The number of subtree entries that a filter accepts, without collecting them.
    int32_t countSubtree(const UndoEntryFilter& filter) const;
    void notify();

private:
    void children(std::vector<LinkedUndoHistory*>& out) const;
    LinkedUndoHistory* parent() const;
    LinkedUndoHistory* root();
    // Index of the first own entry whose serial id is not below `serial`.
    size_t lowerIndex(int32_t serial) const;
    void ownRange(const UndoEntryFilter& filter, size_t& from, size_t& to) const;
    void collectSubtree(UndoEntries& out, const UndoEntryFilter& filter) const;
    void snapshotSteps(bool undo, int32_t n, TimelineSnapshot& out) const;
    // Runs the steps of a multi-step operation, catching what they throw.
    template <typename Body>
    bool runSteps(Body body);

    std::set<UndoHistoryListener*> listeners_;
    UndoHistoryOwner* owner_;
    bool ownsOwner_;
    std::vector<UndoEntry> entries_;
    std::vector<UndoEntry> stash_;
    int32_t redoBoundary_ = -1;
    int32_t serial_;
    int32_t checkpoint_ = -1;
    int32_t stepLimit_;
    uint8_t lastStepWasRedo_ = 0;
    uint8_t dying_ = 0;
    uint8_t stashActive_ = 0;
};

// The root of the tree; its children are the owners of the projects.
class UndoHistoryManager : public UndoHistoryOwner {
public:
    UndoHistoryManager();
    UndoHistoryOwner* parent() const override { return nullptr; }
    UndoHistory* history() const override { return &root_; }
    void children(std::vector<UndoHistoryOwner*>& out) const override;
    std::unique_ptr<UndoStepContext> stepContext() const override { return nullptr; }

    // A project's history (its owner made on first request), as projects ask for it.
    UndoHistory* historyFor(int32_t projectId);
    // Destroys the project's owner and history; a later request makes new ones.
    void drop(int32_t projectId);
    bool holds(int32_t projectId) const;

private:
    mutable LinkedUndoHistory root_;
};

class ProjectHistoryOwner : public UndoHistoryOwner {
public:
    explicit ProjectHistoryOwner(int32_t projectId);
    int32_t projectId() const { return projectId_; }
    UndoHistoryOwner* parent() const override;
    UndoHistory* history() const override { return &history_; }
    void children(std::vector<UndoHistoryOwner*>& out) const override;
    std::unique_ptr<UndoStepContext> stepContext() const override;

private:
    int32_t projectId_;
    mutable LinkedUndoHistory history_;
};

class DocumentHistoryOwner : public UndoHistoryOwner {
public:
    DocumentHistoryOwner(DocumentId documentId, UndoHistory* history)
        : documentId_(documentId), history_(history) {}
    DocumentId documentId() const { return documentId_; }
    // The open document of the id, or null.
    DocumentRecord* documentRecord() const;
    UndoHistoryOwner* parent() const override;
    UndoHistory* history() const override { return history_; }
    void children(std::vector<UndoHistoryOwner*>&) const override {}
    std::unique_ptr<UndoStepContext> stepContext() const override;

private:
    DocumentId documentId_;
    UndoHistory* history_;
};

// How the tree learns which layouts make up which project. The project code installs
// it; without it no document has a project and the root has no children.
class ProjectHistoryLinks {
public:
    virtual ~ProjectHistoryLinks() = default;
    // The project of an open document; -1 for none (project ids start at 0).
    virtual int32_t projectOfDocument(DocumentId documentId) const = 0;
    // The project's layouts in order.
    virtual std::vector<DocumentId> layoutsOfProject(int32_t projectId) const = 0;
    // Every project in registry order.
    virtual std::vector<int32_t> projects() const = 0;
};
void setProjectHistoryLinks(const ProjectHistoryLinks* links);
const ProjectHistoryLinks* projectHistoryLinks();

// Made on first call, never destroyed.
UndoHistoryManager& undoHistoryManager();
ProjectHistoryOwner* projectHistoryOwner(int32_t projectId);
void dropProjectHistory(int32_t projectId);
// Deletes a record with the state word 1 and recording suspended; clears the variable.
void deleteRecordQuietly(UndoHistory* history, UndoRecord*& record);
// Takes the newest step of the history's timeline out and deletes it: the clean-up after
// an operation whose own step should not stay. Nothing happens when that step is
// `remembered` (the step that was newest before the operation), lies in another history
// or, with a kind other than 0, is of another kind. True when a step went.
bool withdrawLatestUndoStep(UndoHistory* history, int16_t kind, const UndoRecord* remembered);
// The next serial id: the counter is incremented and its new value taken.
int32_t takeHistorySerial();
// The nearest history that encloses both (either may be the other's ancestor); null
// when they lie in different trees.
UndoHistory* enclosingHistory(UndoHistory* a, UndoHistory* b);

// The keyboard shortcut of a history view bound to `history` whose shortcut flag is set:
// modifier word exactly 8 and 'z' or 'Z' redo the last step after an undo, else undo one.
// Answers whether the key event was handled.
constexpr uint16_t kHistoryShortcutModifiers = 8;
bool handleHistoryShortcut(UndoHistory* history, bool shortcutFlag, uint16_t modifiers, char key);

// Message 106 (undo) and 107 (redo) in alert 549: undoing or redoing back to an entry
// would touch entries that the timeline does not show. Answer 3 cancels.
constexpr int32_t kHiddenUndoMessage = 106;
constexpr int32_t kHiddenRedoMessage = 107;
constexpr int32_t kHiddenStepsAlert = 549;
constexpr int16_t kHiddenStepsCancel = 3;
// Word 139 of the preferences: the most entries a timeline keeps.
constexpr int32_t kPrefUndoStepLimitWord = 139;
