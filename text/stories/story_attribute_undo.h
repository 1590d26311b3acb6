// The undo records of attribute changes: a StoryAttributeUndoRecord (undo kind 7, detail
// 13 paragraphs or 14 characters) keeps the changes of one action, each a snapshot of the
// runs over its range before the change and, once undone, after it. Snapshots hold the
// records' contents (and copies of their tab stops and module data lists), not indexes,
// so that a compaction between change and undo cannot make them name other formats.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "fonts/format_lists.h"
#include "text/stories/story.h"
#include "text/story_handles.h"
#include "undo/kind_undo_record.h"

constexpr int16_t kStoryAttributeUndoKind = 7;
constexpr int16_t kParagraphAttributesDetail = 13;
constexpr int16_t kCharacterAttributesDetail = 14;

// The runs over a range of a story and the story's attribute blocks.
// The composition mode queued for a range whose formats changed.
constexpr uint8_t kRangeRecomposeForm = 2;

class StoryRangeSnapshot {
public:
    StoryRangeSnapshot(const Story& story, int32_t position, int32_t length);
    ~StoryRangeSnapshot();
    StoryRangeSnapshot(const StoryRangeSnapshot&) = delete;
    StoryRangeSnapshot& operator=(const StoryRangeSnapshot&) = delete;
    // Puts the runs back (the text must be as it was); false, with the story as it was,
    // when a record could not be made or the text no longer holds the range.
    bool restore(Story& story) const;
    // The two halves of restore, for a caller that changes the text between them: the
    // snapshot's records made with their uses taken (false when memory runs out, nothing
    // then taken), and the runs put back on the story with those records (false, the
    // story and the records' uses as they were, when the text does not fit the snapshot
    // or the runs cannot be stored). release gives back what apply did not use.
    struct Prepared {
        std::vector<StoryRun> runs;
        std::vector<int32_t> paragraphs;
    };
    bool prepare(const Story& story, Prepared& out) const;
    bool apply(Story& story, Prepared& prepared) const;
    void release(const Story& story, Prepared& prepared) const;
    // At a caret the change was one of the typing attributes, which the text cannot give
    // back: they and their style id are put back when the caret is still at the position.
    void restoreTyping(Story& story) const;

private:
    struct CharacterPiece {
        CharacterFormatRecord record;
        std::optional<FormatList> list;
        int32_t length;
    };
    struct ParagraphPiece {
        ParagraphFormatRecord record;
        Handle tabs;  // owned copy, null for none
    };
    int32_t position_, length_;
    int32_t textCount_;
    std::vector<CharacterPiece> characters_;
    int32_t firstParagraph_ = 0;
    std::vector<ParagraphPiece> paragraphs_;
    CharacterAttributes typing_;
    int32_t characterStyleId_;
};

// One change of a record: its range and the snapshots around it.
class StoryAttributeChange {
public:
    StoryAttributeChange(Story& story, int32_t position, int32_t length);
    bool undo();
    bool redo();
    // The typing attributes a caret change left before it (undone) or after it.
    void restoreTyping(bool undone);
    bool sameAs(const StoryAttributeChange& other) const;
    Story* story() const { return handle_ ? handle_->story() : nullptr; }
    int32_t position() const { return position_; }
    int32_t length() const { return length_; }

private:
    std::unique_ptr<StoryHandle> handle_;
    int32_t position_, length_;
    std::unique_ptr<StoryRangeSnapshot> before_, after_;
};

// The selection of a story at one moment; restoring it refreshes the story's typing and
// paragraph attributes.
class StorySelectionState {
public:
    explicit StorySelectionState(Story& story);
    void restore(bool selectionOnly = false);

private:
    std::unique_ptr<StoryHandle> handle_;
    int32_t start_, end_;
};

class StoryAttributeUndoRecord : public DocumentKindUndoRecord {
public:
    // detail is 13 or 14; the record carries it with bit 0x4000.
    StoryAttributeUndoRecord(int16_t kind, int16_t detail);
    ~StoryAttributeUndoRecord() override;

    // Takes the snapshot before the change of [position, position + length).
    void addChange(Story& story, int32_t position, int32_t length);
    bool sameRange(const StoryAttributeUndoRecord& other) const;
    bool absorb(UndoRecord*& incoming) override;
    void undoBody(int16_t flag) override;
    void redoBody() override;
    Story* firstStory() const { return changes_.empty() ? nullptr : changes_.front()->story(); }
    int32_t changeCount() const { return int32_t(changes_.size()); }

private:
    std::vector<std::unique_ptr<StoryAttributeChange>> changes_;
    std::unique_ptr<StorySelectionState> selection_;
};
