// The per-document history of undo actions, undone and redone several steps at a time,
// and the manager that keeps the histories of projects by project id. A layout without a
// project owns its history; the manager owns the projects' histories.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

class UndoHistory {
public:
    explicit UndoHistory(int32_t documentId) : documentId_(documentId) {}
    virtual ~UndoHistory();
    UndoHistory(const UndoHistory&) = delete;
    UndoHistory& operator=(const UndoHistory&) = delete;

    int32_t documentId() const { return documentId_; }

private:
    int32_t documentId_;
};

class UndoHistoryManager {
public:
    // The history of a project, made on first request.
    UndoHistory* historyFor(int32_t projectId);
    // Drops a project's history; later requests make a new one.
    void drop(int32_t projectId) { histories_.erase(projectId); }
    bool holds(int32_t projectId) const { return histories_.count(projectId) != 0; }

private:
    std::map<int32_t, std::unique_ptr<UndoHistory>> histories_;
};

UndoHistoryManager& undoHistoryManager();
