// The characters of a text: 16-bit units in blocks of a document file (positive block
// ids) or of the scratch store (negated ids), with the selection, a cache of the last
// block located, the buffer's lock registry and the observers of its changes. The runs
// of the text belong to the stories that share the buffer; the registry that made the
// buffer owns it.
#pragma once

#include <cstdint>
#include <set>

#include "resources/listener_registry.h"
#include "toolbox/memory.h"
#include "toolbox/record_layout.h"

class ProjectObject;
class TextBlockStore;
class TextBuffer;
class TextBufferRegistry;
class TextBufferSharer;
class UndoHistory;

// One entry of a buffer's block table, also stored in the story text record.
#define TEXT_BLOCK_ENTRY_FIELDS(FIELD)  \
    FIELD(blockId, 0, int32_t, swap)    \
    FIELD(byteLength, 4, int32_t, swap)
GALLEY_RECORD(TextBlockEntry, 8, TEXT_BLOCK_ENTRY_FIELDS)

// Hooks 159 (text inserted) and 118 (text deleted); they only report.
constexpr int16_t kHookTextInserted = 159;
constexpr int16_t kHookTextDeleted = 118;
#define TEXT_EDIT_HOOK_BLOCK_FIELDS(FIELD)    \
    FIELD(reserved, 0, uint32_t[2], swap)     \
    FIELD(storyRef, 8, uint32_t, swap)        \
    FIELD(position, 12, int32_t, swap)        \
    FIELD(count, 16, int32_t, swap)
GALLEY_RECORD(TextEditHookBlock, 20, TEXT_EDIT_HOOK_BLOCK_FIELDS)

// Told of every change of a buffer and of its end.
class TextBufferObserver {
public:
    virtual ~TextBufferObserver() = default;
    // inserted: 1 for an insertion, 0 for a deletion.
    virtual void changed(TextBuffer* buffer, int32_t position, int32_t count, int32_t inserted) = 0;
    virtual void destroyed(TextBuffer* buffer) = 0;
};

// The lock registry of a buffer (owner kind 6).
class TextBufferListeners : public OwnerBoundRegistry {
public:
    explicit TextBufferListeners(TextBuffer* owner);
    TextBufferListeners(TextBuffer* owner, const TextBufferListeners& source);
    // Kind 6 and the story handle of the first story sharing the buffer.
    void describeOwner(OwnerDescription& out) const override;
};

// An object that code outside the text subsystem hangs on a buffer; made on request.
class TextBufferCompanion {
public:
    explicit TextBufferCompanion(TextBuffer* buffer) : buffer_(buffer) {}
    virtual ~TextBufferCompanion() = default;
    TextBuffer* buffer() const { return buffer_; }

private:
    TextBuffer* buffer_;
};

// The file version whose text blocks hold 8-bit characters; later versions hold 16-bit.
constexpr int16_t kTextVersionEightBit = 67;

// Length units of the block table: characters (2 bytes), or bytes for text still in the
// old 8-bit form.
constexpr bool kUnitsAreCharacters = true;
constexpr bool kUnitsAreBytes = false;

class TextBuffer {
public:
    // Made only by the registry (which numbers the buffer).
    explicit TextBuffer(TextBufferRegistry* registry);
    // A copy in the same registry under a new id.
    TextBuffer(const TextBuffer& source);
    // A copy in another registry that keeps the source's id and counters.
    TextBuffer(const TextBuffer& source, TextBufferRegistry* registry);
    ~TextBuffer();
    TextBuffer& operator=(const TextBuffer&) = delete;

    TextBufferRegistry* registry() const { return registry_; }
    uint32_t bufferId() const { return bufferId_; }
    void setBufferId(uint32_t id) { bufferId_ = id; }
    int32_t characterCount() const { return characterCount_; }
    uint32_t blockCount() const { return blockCount_; }
    const TextBlockEntry& blockEntry(uint32_t index) const;
    Handle blockTable() const { return blockTable_; }
    int16_t editCount() const { return editCount_; }
    void setEditCount(int16_t n) { editCount_ = n; }
    int16_t itemSerial() const { return itemSerial_; }
    void setItemSerial(int16_t n) { itemSerial_ = n; }
    int32_t hintIndex() const { return hintIndex_; }

    // Reading.
    void copyText(int32_t position, int32_t count, uint16_t* out);
    // As 8-bit text of the program's code page, '?' for characters without a form there.
    void copyText8(int32_t position, int32_t count, uint8_t* out);
    // The block holding a position (0 to characterCount) and the position its text
    // starts at; an empty table gets its first block. False when no block could be had.
    bool locate(int32_t position, int32_t* index, int32_t* blockStart, bool unitsAreCharacters);

    // The raw edits: hooks 159 and 118 and the observers, no stories, selection or undo.
    // False when memory ran out (the buffer keeps what was done).
    bool insertText(int32_t position, int32_t count, const uint16_t* characters, bool unitsAreCharacters);
    bool insertUnits(int32_t position, int32_t count, const void* units, bool unitsAreCharacters);
    bool deleteText(int32_t position, int32_t count, bool unitsAreCharacters = kUnitsAreCharacters);
    // The edits of the story layer: undo records, the sharing stories kept in step, the
    // selection moved.
    // All or nothing: false when memory ran out, and then the text, every story's runs
    // and the undo history are as they were.
    bool insertTextUndoable(int32_t position, int32_t count, const uint16_t* characters);
    void deleteTextUndoable(int32_t position, int32_t count);
    // convert: widen through the converter; else the bytes are units of the 8-bit form.
    void insertBytes(int32_t position, int32_t count, const uint8_t* bytes, bool convert);
    // convert: widen through the converter, else by zero extension; then as undoable.
    void insertBytesUndoable(int32_t position, int32_t count, const uint8_t* bytes, bool convert);

    // Selection: the pair is stored here; TextBufferRegistry::setSelection draws it.
    int32_t selectionStart() const { return selectionStart_; }
    int32_t selectionEnd() const { return selectionEnd_; }
    void storeSelection(int32_t start, int32_t end) {
        selectionStart_ = start;
        selectionEnd_ = end;
    }
    bool selectionIsEmpty() const { return selectionStart_ == selectionEnd_; }

    Handle setTextHandle(Handle chunks);
    Handle dataChunks() const { return dataChunks_; }
    UndoHistory* undoScope() const;
    int32_t mayChange() const;
    // Moves every block still in the document file into the scratch store; false when a
    // block could not be moved (it stays in the file).
    bool detachFromFile(bool unitsAreCharacters);
    // Byte-swaps each 16-bit character of the range in place.
    void swapCharacters(int32_t position, int32_t count);
    // 8-bit text to 16-bit characters and back (for files of version 67); widening
    // answers false when memory ran out part way.
    bool widenText(int16_t version, ByteOrderWord byteOrder, TextBufferSharer* story);
    // Gives up a text that cannot be brought into the 16-bit form: the scratch blocks are
    // freed (the file's stay in the file) and the buffer is left empty.
    void dropText();
    void narrowText(TextBufferSharer* story);

    void addObserver(TextBufferObserver* observer) { observers_.insert(observer); }
    void removeObserver(TextBufferObserver* observer) { observers_.erase(observer); }
    bool hasObserver(TextBufferObserver* observer) const { return observers_.count(observer) != 0; }

    TextBufferSharer* firstSharer() const;
    uint32_t firstStoryRef() const;
    ProjectObject* project() const;
    // The document file's store, null without an open file.
    TextBlockStore* documentStore() const;
    TextBufferCompanion* companion();
    TextBufferListeners& listeners() { return listeners_; }
    const TextBufferListeners& listeners() const { return listeners_; }

    // Block id search from the hint index; -1 when no entry has the id.
    int32_t blockIndexOf(int32_t id) const;
    // Bytes per block.
    int32_t blockSize() const;

    // The locate cache, -1 when empty.
    int32_t cachedIndex() const { return cachedIndex_; }
    int32_t cachedStart() const { return cachedStart_; }
    int32_t cachedEnd() const { return cachedEnd_; }

private:
    friend int32_t readStoryTextRecord(TextBuffer* buffer, int16_t version, Handle record, ByteOrderWord byteOrder);

    TextBlockEntry* entries() const;
    TextBlockStore* storeOf(int32_t id) const;
    // The block's bytes, after copy on write of a file block; null when none.
    uint8_t* makeBlockWritable(int32_t index);
    const uint8_t* blockBytes(int32_t index) const;
    bool insertBlockAfter(int32_t index);  // index -1: at the start
    void removeBlock(int32_t index);
    enum class Merge { none, intoPrevious, nextIntoThis };
    Merge mergeBlock(int32_t index, bool nextAllowed);
    bool applyInsertion(int32_t position, int32_t count, const uint16_t* characters);
    void applyDeletion(int32_t position, int32_t count);
    void recordChange(int16_t detail, int32_t position, int32_t count, const uint16_t* characters, bool* grouped);
    friend class TextChangeItem;
    void emptyCache() { cachedIndex_ = cachedStart_ = cachedEnd_ = -1; }
    void setHint(int32_t index) { hintIndex_ = index > 0 ? index - 1 : 0; }
    void copyTextFrom(const TextBuffer& source);
    void raiseEditHook(int16_t hook, int32_t position, int32_t count) const;
    void tellObservers(int32_t position, int32_t count, int32_t inserted);
    bool deleteUnits(int32_t position, int32_t count, int32_t unit);
    bool resizeTable(uint32_t count);

    TextBufferCompanion* companion_ = nullptr;
    TextBufferRegistry* registry_;
    Handle dataChunks_;
    int32_t characterCount_ = 0;
    Handle blockTable_;
    uint32_t blockCount_ = 0;
    int32_t selectionStart_ = 0;
    int32_t selectionEnd_ = 0;
    int16_t editCount_ = 0;
    int16_t itemSerial_ = 0;
    uint32_t bufferId_ = 0;
    int32_t hintIndex_ = 0;
    TextBufferListeners listeners_;
    int32_t cachedIndex_ = -1;
    int32_t cachedStart_ = -1;
    int32_t cachedEnd_ = -1;
    std::set<TextBufferObserver*> observers_;
};

// The text encoding of the program's script, in which 8-bit text is widened.
int32_t programEncoding();

// The guarded copy: 0 for count <= 0; copies only a range inside the text to a non-null
// out. Answers count when it copied, else 0.
int32_t copyStoryText(TextBuffer* buffer, int32_t position, int32_t count, uint16_t* out);
