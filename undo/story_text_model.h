// What the text undo records use of a story: a counted reference to the story and its
// buffer (TextModel) with the story held (text/story_handles.h), the format runs of a range
// kept by value and set back over a range, and the whole state of a story (StoryState).
// Records keep these; each finds its story again before use, so a story that went is
// skipped rather than touched. Window thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "text/stories/format_records.h"
#include "text/stories/story.h"
#include "text/stories/story_attribute_undo.h"
#include "text/story_handles.h"
#include "text/stories/text_change_undo.h"

class ItemObject;
class TextAttributeTables;

// The story of a text box in its document's tables; null for another item or none.
Story* textBoxStory(const ItemObject* box);

// The text of a story as the undo code sees it: one story over its buffer. The buffer
// is referenced (counted), the story held; both are looked up again at each use.
class TextModel {
public:
    explicit TextModel(Story* story);

    Story* story() const { return handle_ ? handle_->story() : nullptr; }
    TextBuffer* buffer() const { return buffer_.buffer(); }
    // The character count: an insertion of n moves it up by n, a deletion down.
    int32_t stamp() const;
    bool sameText(const TextModel& other) const { return buffer_.refersTo(other.buffer_); }
    // The stories that show the buffer, each with its own runs.
    std::vector<Story*> attributeObjects() const;
    // The next marker run from the position within the limit: its class (low byte) in
    // found; false without one (position -1) or when it is the other marker of the pair.
    bool findMarker(int32_t* position, uint32_t code, uint32_t* found, int32_t limit) const;
    // The position after the special runs that follow the position, at most the limit.
    int32_t nextBoundary(int32_t position, int32_t limit) const;
    // The edits; they record no undo of their own.
    // False (memory ran out) when nothing went in.
    bool insert(int32_t start, int32_t length, const uint16_t* characters);
    void remove(int32_t start, int32_t length);
    void select(int32_t from, int32_t to);

private:
    std::shared_ptr<StoryHandle> handle_;
    TextBufferRef buffer_;
};

// One run of a range kept by value: the record it named and how far it went.
struct KeptCharacterRun {
    CharacterFormatRecord record;
    int32_t length;
};
struct KeptParagraphRun {
    ParagraphFormatRecord record;
    int32_t length;
};

// The character run holding the position, cut to [position, limit): false outside the
// text or without a run.
bool captureRun(const Story* story, int32_t position, int32_t limit, KeptCharacterRun* out);
bool captureRun(const Story* story, int32_t position, int32_t limit, KeptParagraphRun* out);
// Gives [from, to) the character record: the runs over the range are replaced by one
// run of it, neighbours of the same record merged, every use counted. False when the
// range lies outside the text or the record table cannot grow (nothing changed).
bool setRecordOver(Story* story, int32_t from, int32_t to, const CharacterFormatRecord& record);
// Gives every paragraph run that [from, to) touches (the one holding from when empty)
// the paragraph record.
bool setRecordOver(Story* story, int32_t from, int32_t to, const ParagraphFormatRecord& record);

// The whole state of a story: its characters, both run tables, its typing attributes,
// style ids and selection. Restoring first keeps the present state, so that restoring
// again brings it back.
class StoryState {
public:
    // position -1 (the whole story) is the only form the records use.
    StoryState(const TextModel& model, int32_t position);
    void capture();
    // False (memory ran out, or nothing captured) when the story is left as it was.
    bool restore(int16_t flag);
    bool captured() const { return captured_; }
    int32_t characterCount() const { return static_cast<int32_t>(characters_.size()); }

private:
    TextModel model_;
    bool captured_ = false;
    std::vector<uint16_t> characters_;
    // Both run tables by content, tab stops and module data lists included.
    std::unique_ptr<StoryRangeSnapshot> runs_;
    CharacterAttributes typing_{};
    int32_t characterStyleId_ = 0;
    int32_t paragraphStyleId_ = 1;
    int32_t selectionStart_ = 0;
    int32_t selectionEnd_ = 0;
};
