// The records that the undo stack and the histories hold: the base record of one change
// and the compound action that gathers the records of one user operation. A record has
// one owner at a time: its creator until it is pushed, then the undo stack's pending
// record or the action that absorbed it, then its history.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class ItemObject;
class UndoHistory;

class UndoRecord {
public:
    UndoRecord() = default;
    explicit UndoRecord(int16_t kind) : kind_(kind) {}
    virtual ~UndoRecord();
    UndoRecord(const UndoRecord&) = delete;
    UndoRecord& operator=(const UndoRecord&) = delete;

    // Asked of a history's top entry before it is undone or redone.
    virtual bool isUndoable() const { return true; }
    // Reverts the change; the stack passes 0 when it cancels a pending edit.
    virtual bool undo(int16_t flag) { return applyUndo(flag); }
    virtual bool isRedoable() const { return true; }
    virtual bool redo() { return applyRedo(); }

    // 0 until the record enters a history, which numbers it from the program-wide counter.
    virtual int32_t serialId() const { return serial_; }
    virtual void enterHistory();
    // Raises the program-wide counter and gives the record its new value.
    int32_t assignSerial();
    // The text of the Undo (forUndo) or Redo menu item; false when there is none.
    virtual bool describe(bool forUndo, std::string& text) const;
    // The menu texts as the Edit menu shows them: empty, and false, while the record
    // cannot be undone (redone) in its present state.
    bool undoMenuText(std::string& text) const;
    bool redoMenuText(std::string& text) const;

    // A step counts on its own in a history; only steps are folded at commit.
    virtual bool isStep() const { return true; }
    // Offered every record pushed while this one is pending; true when this record took
    // the incoming one over (it may have deleted it and cleared the pointer).
    virtual bool absorb(UndoRecord*& incoming);
    // True when `next` takes back nothing that this record does not; the history then
    // drops `next` instead of adding it.
    virtual bool makesRedundant(const UndoRecord& next) const;
    virtual void afterPush() {}
    // The group that made the record ends (or a cancelled pending record is undone).
    virtual void finish() {}
    virtual int16_t undoKind() const { return kind_; }
    // The history that receives the record at commit; null deletes it then.
    virtual UndoHistory* history() const { return nullptr; }
    // Drops what belongs to a history that goes away; false when nothing remains.
    virtual bool forgetHistory(UndoHistory*) { return true; }
    virtual void addItem(ItemObject*) {}
    virtual void setUndoKind(int16_t kind) { kind_ = kind; }
    virtual bool sameChange(const UndoRecord&) const { return false; }
    virtual bool equals(const UndoRecord& other) const { return this == &other; }
    virtual bool canRedo() const { return !isDone(); }
    virtual bool canUndo() const { return isDone(); }
    // The record-specific halves of redo and undo; true when done.
    virtual bool applyRedo();
    virtual bool applyUndo(int16_t flag);
    // Swallows the record that came after this one, deleting it and clearing the pointer.
    virtual bool mergeFollowing(UndoRecord*& next);

    // Bit 0 of the flag byte: the change is in effect.
    bool isDone() const { return (flags_ & kDoneFlag) != 0; }
    void setDone(bool done) { flags_ = done ? (flags_ | kDoneFlag) : (flags_ & ~kDoneFlag); }
    uint8_t flagByte() const { return flags_; }
    void setFlagBits(uint8_t bits, bool on) { flags_ = on ? (flags_ | bits) : (flags_ & ~bits); }

    static constexpr uint8_t kDoneFlag = 0x01;
    static constexpr uint8_t kFinishedFlag = 0x02;

private:
    int32_t serial_ = 0;
    uint8_t flags_ = kDoneFlag;
    int16_t kind_ = 0;
};

// The record of a change named in the menus by the undo kind it was made with; the base
// keeps the kind, so the variant only names the constructor that every such record uses.
class KindedUndoRecord : public UndoRecord {
public:
    explicit KindedUndoRecord(int16_t kind) : UndoRecord(kind) {}
};

// One link of an action's list; it owns its record and the nodes after it.
class UndoActionNode {
public:
    explicit UndoActionNode(UndoRecord* record, UndoActionNode* next = nullptr)
        : record_(record), next_(next) {}
    virtual ~UndoActionNode();
    UndoActionNode(const UndoActionNode&) = delete;
    UndoActionNode& operator=(const UndoActionNode&) = delete;

    UndoRecord* nodeRecord() const { return record_; }
    UndoActionNode* nextNode() const { return next_; }
    void setNextNode(UndoActionNode* node) { next_ = node; }
    // Unlinks and deletes the following node with its record.
    void removeNextNode();
    // One step of an in-place reversal: links this node to `previous`, stores itself
    // there and answers its old next node.
    UndoActionNode* reverseStep(UndoActionNode*& previous);
    UndoRecord* releaseRecord();

private:
    UndoRecord* record_;
    UndoActionNode* next_;
};

// The compound record of one user operation. While it collects, its list holds the
// newest record first.
class UndoAction : public UndoRecord {
public:
    UndoAction(int16_t kind, int16_t detail) : UndoRecord(kind), detail_(detail) {}
    ~UndoAction() override;

    bool isOpen() const { return !closed_; }
    int16_t detail() const { return detail_; }
    bool overflowed() const { return overflow_; }
    int16_t openCount() const { return openCount_; }
    void open() { ++openCount_; }
    UndoActionNode* head() const { return head_; }
    int32_t recordCount() const { return count_; }
    UndoRecord* innerRecord() const { return head_ ? head_->nodeRecord() : nullptr; }
    void dropRecords();
    // Closes one level; true when the last level closed.
    bool close(bool compact);
    // Puts a record at the head of the list (no merge, no limit): the fold of the stack.
    void prepend(UndoRecord* record);
    // Removes a record from the list without deleting it; false when it is not there.
    bool release(const UndoRecord* record);
    // Takes the single record out of the list (null unless exactly one).
    UndoRecord* unwrapSingle();
    // Removes every record for which `drop` holds, deleting it.
    void eraseIf(const std::function<bool(UndoRecord*)>& drop);

    bool describe(bool forUndo, std::string& text) const override;
    bool isStep() const override;
    bool absorb(UndoRecord*& incoming) override;
    UndoHistory* history() const override;
    bool forgetHistory(UndoHistory* history) override;
    void addItem(ItemObject* item) override;
    bool equals(const UndoRecord& other) const override;
    bool canRedo() const override;
    bool canUndo() const override;
    bool applyRedo() override;
    bool applyUndo(int16_t flag) override;

    static constexpr int32_t kMaxRecords = 10000;
    static constexpr int32_t kMatchingPassLimit = 4000;

private:
    void unlinkIf(const std::function<bool(UndoRecord*)>& drop, bool release);
    void compactList();
    bool walkList(bool undo, int16_t flag);
    void reverseList();

    bool overflow_ = false;
    bool closed_ = false;
    int16_t openCount_ = 0;
    int16_t detail_;
    UndoActionNode* head_ = nullptr;
    int32_t count_ = 0;
};

