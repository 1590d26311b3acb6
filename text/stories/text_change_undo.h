// The undo records of text edits: every undoable insertion or deletion of a text buffer
// is one change item of a TextChangeUndoRecord (undo kind 1, detail 11 or 12); a record
// pushed while an edit of the same run is pending merges into it, so that a typed word
// is undone in one step. Records hold counted references to their buffers.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "undo/kind_undo_record.h"

class StoryHandle;
class StoryRangeSnapshot;
class TextBuffer;
class TextBufferRegistry;
class UndoHistory;

constexpr int16_t kTextChangeUndoKind = 1;
constexpr int16_t kTextInsertedDetail = 11;
constexpr int16_t kTextDeletedDetail = 12;

// A counted reference to a buffer: one user of the buffer while it lives. The buffer is
// looked up again through its registry, so a reference outliving its registry answers
// null rather than a freed buffer.
class TextBufferRef {
public:
    TextBufferRef() = default;
    explicit TextBufferRef(TextBuffer* buffer);
    TextBufferRef(const TextBufferRef& other);
    TextBufferRef& operator=(const TextBufferRef& other);
    ~TextBufferRef();

    TextBuffer* buffer() const;
    uint32_t bufferId() const { return id_; }
    UndoHistory* scope() const { return scope_; }
    bool refersTo(const TextBufferRef& other) const { return registry_ == other.registry_ && buffer_ == other.buffer_; }

private:
    void take();
    void drop();

    TextBufferRegistry* registry_ = nullptr;
    uint64_t registrySerial_ = 0;
    TextBuffer* buffer_ = nullptr;
    uint32_t id_ = 0;
    UndoHistory* scope_ = nullptr;
};

// One edit as it is handed to a record; the record copies what it needs.
struct TextChange {
    TextBufferRef buffer;
    int32_t position;
    int32_t count;
    const uint16_t* characters;  // inserted, or about to be deleted
};

// The runs of every story of a buffer over one range, kept by content (a compaction of
// the format records in between cannot make them name other formats); restoring puts
// them back once the text is as it was when they were taken. A range that ends with a
// paragraph break (endsWithBreak) takes one character more, so that the paragraph after
// the break comes back too.
class BufferRangeRuns {
public:
    BufferRangeRuns();
    BufferRangeRuns(TextBuffer* buffer, int32_t position, int32_t length, bool endsWithBreak = false);
    BufferRangeRuns(BufferRangeRuns&&) noexcept;
    BufferRangeRuns& operator=(BufferRangeRuns&&) noexcept;
    ~BufferRangeRuns();
    // A story that went, or whose text no longer matches, keeps the runs it has.
    void restore() const;
    bool empty() const { return stories_.empty(); }

private:
    struct StoryRuns {
        std::unique_ptr<StoryHandle> story;
        std::unique_ptr<StoryRangeSnapshot> runs;
    };
    std::vector<StoryRuns> stories_;
};

// The item that undoes and redoes one edit. The text it puts back gets the runs it had
// (per story of the buffer, by content): those of a deletion are taken when it is made,
// those of an insertion each time its undo takes the text out. The undo of an insertion
// also gives the paragraph it went into the format that paragraph had before.
class TextChangeItem {
public:
    TextChangeItem(int16_t detail, const TextChange& change);
    ~TextChangeItem();
    int16_t detail() const { return detail_; }
    int32_t position() const { return position_; }
    int32_t count() const { return static_cast<int32_t>(characters_.size()); }
    const std::vector<uint16_t>& characters() const { return characters_; }
    TextBuffer* buffer() const { return buffer_.buffer(); }
    // The next edit of the same run: typing on, deleting backward or forward.
    bool continuedBy(const TextChangeItem& next) const;
    bool sameText(const TextChangeItem& other) const { return buffer_.refersTo(other.buffer_); }
    bool undo();
    bool redo();

private:
    // The item's own range as the text holds it now.
    BufferRangeRuns captureRange(TextBuffer* buffer) const;

    int16_t detail_;
    TextBufferRef buffer_;
    int32_t position_;
    std::vector<uint16_t> characters_;
    BufferRangeRuns runs_;
    BufferRangeRuns paragraphBefore_;  // an insertion's: the paragraph it goes into
};
std::unique_ptr<TextChangeItem> makeTextChangeItem(const TextChange& change, int16_t detail);

// The selection of a buffer as it was at one moment.
class SelectionRestorer {
public:
    explicit SelectionRestorer(const TextBufferRef& buffer) : buffer_(buffer) {}
    void save();
    // Sets the saved pair when the current one differs.
    void restore();
    int32_t start() const { return start_; }
    int32_t end() const { return end_; }

private:
    TextBufferRef buffer_;
    int32_t start_ = 0;
    int32_t end_ = 0;
};

class TextChangeUndoRecord : public DocumentKindUndoRecord {
public:
    TextChangeUndoRecord(int16_t kind, int16_t detail);
    ~TextChangeUndoRecord() override;

    void addChange(const TextChange& change);
    bool absorb(UndoRecord*& incoming) override;
    // Within an open action the newest record is offered the next one here.
    bool mergeFollowing(UndoRecord*& next) override { return absorb(next); }
    void finish() override;
    // Sets the record's finished bit.
    void mark() { setFlagBits(kFinishedFlag, true); }
    bool prepareUndo(int16_t flag) override;
    bool prepareRedo() override;
    void undoBody(int16_t flag) override;
    void redoBody() override;

    int32_t itemCount() const { return static_cast<int32_t>(items_.size()); }
    const TextChangeItem& item(int32_t index) const { return *items_[size_t(index)]; }
    bool hasSelectionBefore() const { return before_ != nullptr; }
    bool hasSelectionAfter() const { return after_ != nullptr; }

private:
    std::vector<std::unique_ptr<TextChangeItem>> items_;
    std::unique_ptr<SelectionRestorer> before_;
    std::unique_ptr<SelectionRestorer> after_;
};
