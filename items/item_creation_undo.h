// The undo step of an operation that creates items (copies, pastes, duplicates): one
// creation record in the current document's history, to which the operation hands each
// item it made once the item is in its final state; undo takes the items away again and
// redo puts them back. Inside an enclosing undo group nothing of its own is recorded and
// the items go to the enclosing creation record. Window thread only.
#pragma once

class ItemCreateRecord;
class ItemObject;

class CreationUndoGroup {
public:
    CreationUndoGroup();
    ~CreationUndoGroup();
    CreationUndoGroup(const CreationUndoGroup&) = delete;
    CreationUndoGroup& operator=(const CreationUndoGroup&) = delete;

    // This group made the record (it is the outermost one).
    bool opened() const { return opened_; }
    // Hands a made item (with its owner blocks) to the current creation record, when
    // there is one. Without memory for its snapshot the item stays made and the
    // histories go (the user is told), as after any change that cannot be recorded.
    void recordCreated(ItemObject* item);
    // Drops this group's record: an operation that made nothing leaves no step.
    void discard();

private:
    bool opened_ = false;
};

// The creation record of the open undo group; null when there is none.
ItemCreateRecord* currentCreationRecord();
