// The per-document history of undo actions, undone and redone several steps at a time.
// The document record (or the project) that makes it owns it and deletes it.
#pragma once

#include <cstdint>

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
