// An undo record that changed several targets alike (several contents, one after the
// other): an owned list of entries, each of which undoes and redoes its own target, and a
// 16-bit flag word that says which runs of records may merge. Window thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "undo/undo_record.h"

// One target of a multi-target record.
class UndoTargetEntry {
public:
    virtual ~UndoTargetEntry() = default;
    virtual void undoEntry() = 0;
    virtual void redoEntry() = 0;
    virtual bool sameTarget(const UndoTargetEntry& other) const = 0;
};

class MultiTargetUndoRecord : public UndoRecord {
public:
    MultiTargetUndoRecord(int16_t kind, uint16_t flagWord) : UndoRecord(kind), flagWord_(flagWord) {}

    uint16_t flagWord() const { return flagWord_; }
    const std::vector<std::unique_ptr<UndoTargetEntry>>& entries() const { return entries_; }
    void appendEntry(std::unique_ptr<UndoTargetEntry> entry) { entries_.push_back(std::move(entry)); }

    // Undo runs the entries from the last to the first, so that a target changed twice
    // comes back to its first state; redo runs them in order.
    bool applyUndo(int16_t flag) override;
    bool applyRedo() override;
    // Inside an open action the record takes a following one it can absorb.
    bool mergeFollowing(UndoRecord*& next) override { return absorb(next); }

protected:
    // Moves the other's entries onto the end of this record's.
    void takeEntriesOf(MultiTargetUndoRecord& other);

private:
    std::vector<std::unique_ptr<UndoTargetEntry>> entries_;
    uint16_t flagWord_;
};

// Set while the records of one open action must each stay on their own (no merging).
extern uint8_t undoMergeSuppressed;
