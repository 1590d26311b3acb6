// Handles by which undo records and other late callers reach a story or a text buffer
// long after a change: a StoryHandle names a story by its tables and id and holds one use
// of it under the temporary-hold reason; a TextBufferHandle names a buffer by its registry
// and id and holds one use of it. Every operation looks its object up again. Through the
// handles text is read and edited, positions are moved over runs, and text attribute sets
// are taken and applied. The caller owns the handles it is given; a handle does not own
// its tables, registry or history. Window thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "resources/root_classes.h"
#include "text/stories/story.h"
#include "text/text_attribute_sets.h"
#include "toolbox/memory.h"

class DocumentItems;
class TextBuffer;
class TextBufferHandle;
class TextBufferRegistry;
class UndoHistory;

class StoryHandle : public SecondaryRoot {
public:
    virtual std::unique_ptr<StoryHandle> copy() const = 0;
    // The same story of the same tables (another kind of handle never is).
    virtual bool equals(const SecondaryRoot& other) const = 0;
    // The story; null once it or its tables are gone.
    virtual Story* story() const = 0;
    virtual TextAttributeTables* tables() const = 0;
    virtual uint32_t storyId() const = 0;
    // The history taken when the handle was made (null for none).
    virtual UndoHistory* undoHistory() const = 0;
    // That history while the story has attached items, else the project's.
    virtual UndoHistory* governingHistory() const = 0;
    virtual Handle textHandle() const = 0;
    virtual int32_t previousCaretPosition(int32_t position) const = 0;
    virtual int32_t nextCaretPosition(int32_t position) const = 0;
    virtual int32_t skipSpecialRuns(int32_t position, int16_t direction, uint32_t classMask) const = 0;
    virtual bool nextRunBoundary(int32_t* position, int8_t direction, uint32_t wantedClass, uint32_t* foundClass,
                                 int32_t limit) const = 0;
    virtual std::map<int32_t, DocumentItems*> documentMap() const = 0;
    virtual std::unique_ptr<TextBufferHandle> bufferHandle() const = 0;

    // Attribute sets of the story's current attributes and of the runs at a position (the
    // run's bounds into start and end).
    virtual std::unique_ptr<ParagraphAttributeSet> currentParagraphSet() const = 0;
    virtual std::unique_ptr<ParagraphAttributeSet> paragraphSetAt(int32_t position, int32_t* start,
                                                                  int32_t* end) const = 0;
    virtual std::unique_ptr<CharacterAttributeSet> currentCharacterSet() const = 0;
    virtual std::unique_ptr<CharacterAttributeSet> characterSetAt(int32_t position, int32_t* start,
                                                                  int32_t* end) const = 0;
    virtual void setTypingSet(const CharacterAttributeSet& set) = 0;
    virtual void setParagraphSet(const ParagraphAttributeSet& set) = 0;
    // Apply a set over [from, to) with undo; the result of the attribute change.
    virtual int32_t applyCharacterSet(int32_t from, int32_t to, const CharacterAttributeSet& set) = 0;
    virtual int32_t applyParagraphSet(int32_t from, int32_t to, const ParagraphAttributeSet& set) = 0;
    // Copies the other story's selected text with its formats to this story's selection
    // start, in one undo group.
    virtual void copySelectedText(const StoryHandle& other) = 0;
};

// A handle on a registered story; null for no story or when memory ran out.
std::unique_ptr<StoryHandle> newStoryHandle(const Story* story);

// The buffer of a handle and how many stories share it.
class TextBufferInfo : public SecondaryRoot {
public:
    explicit TextBufferInfo(TextBuffer* buffer) : buffer_(buffer) {}
    TextBuffer* buffer() const { return buffer_; }
    int32_t sharingStoryCount() const;

private:
    TextBuffer* buffer_;
};

class StoryEnumerator : public SecondaryRoot {
public:
    // An enumerator with no current story.
    StoryEnumerator() = default;
    StoryEnumerator(TextBuffer* buffer, std::unique_ptr<StoryHandle> current, bool reverse);
    // The current story's handle, null at the end.
    const StoryHandle* current() const { return current_.get(); }
    // To the next sharer (the previous one for a reverse enumerator).
    void advance();
    // Unequal when exactly one has a story, or when their stories differ.
    bool differs(const StoryEnumerator& other) const;

private:
    TextBuffer* buffer_ = nullptr;
    std::unique_ptr<StoryHandle> current_;
    bool reverse_ = false;
};

class TextBufferHandle : public SecondaryRoot {
public:
    virtual std::unique_ptr<TextBufferHandle> copy() const = 0;
    virtual bool equals(const SecondaryRoot& other) const = 0;
    // The buffer; null once it or its registry is gone.
    virtual TextBuffer* buffer() const = 0;
    virtual TextBufferRegistry* registry() const = 0;
    virtual uint32_t bufferId() const = 0;
    virtual UndoHistory* undoHistory() const = 0;
    virtual Handle textHandle() const = 0;
    virtual int32_t characterCount() const = 0;
    virtual int32_t selectionStart() const = 0;
    virtual int32_t selectionEnd() const = 0;
    virtual void setSelection(int32_t start, int32_t end) = 0;
    virtual void copyText(int32_t position, int32_t count, uint16_t* out) const = 0;
    virtual void copyText8(int32_t position, int32_t count, uint8_t* out) const = 0;
    virtual void insertText(int32_t position, int32_t count, const uint16_t* characters) = 0;
    virtual void insertBytes(int32_t position, int32_t count, const uint8_t* bytes) = 0;
    virtual void deleteText(int32_t position, int32_t count) = 0;
    virtual std::unique_ptr<TextBufferInfo> info() const = 0;
    // Copies the other buffer's selected text to this buffer's selection start, in one
    // undo group.
    virtual void copySelectedText(const TextBufferHandle& other) = 0;
    virtual std::unique_ptr<StoryEnumerator> storyEnumerator() const = 0;
    virtual std::unique_ptr<StoryEnumerator> reverseStoryEnumerator() const = 0;
};

// A handle on a buffer of its registry; null for none or when memory ran out.
std::unique_ptr<TextBufferHandle> newTextBufferHandle(TextBuffer* buffer);

// How a buffer copy of a length is read: the chunk size and whether the 256-character
// local buffer serves. canAllocate says whether a buffer of the wanted size can be had.
struct BufferCopyChunk {
    int32_t size;
    bool local;
};
constexpr int32_t kLocalCopyCharacters = 256;
constexpr int32_t kLargeCopyCharacters = 4096;
BufferCopyChunk bufferCopyChunk(int32_t length, bool canAllocate);

// The form in which other records keep a buffer: its registry and id, with no use of its
// own to manage but the one release gives back.
struct TextBufferReference {
    TextBufferRegistry* registry = nullptr;
    uint64_t serial = 0;
    uint32_t bufferId = 0;
    // Gives back one use when the registry still has the buffer: true when that destroyed
    // the buffer.
    bool release() const;
};
