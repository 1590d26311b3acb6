// The registry of a content model's text buffers: it makes, numbers, counts and destroys
// them, keeps the stories that share each buffer, and passes every change of a buffer on
// to those stories. The copy registry is used while stories are copied from another
// registry, so that stories sharing a buffer there share one copy here. The model's text
// attribute tables own the registry.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>

#include "text/stories/text_block_store.h"
#include "text/stories/text_buffer_sharer.h"
#include "toolbox/types.h"

class DocumentFile;
class DocumentRecord;
class ItemObject;
class ProjectObject;
class TextAttributeTables;
class TextBuffer;
class TextBufferRegistry;
class TextBufferSharer;

// The answer of popState for an empty stack or another owner's entry.
constexpr int32_t kTextStateStackRefused = 12;
constexpr size_t kTextStateStackDepth = 50;
// The mode of a registry whose text changed.
constexpr uint8_t kTextRegistryChanged = 3;

// Told when the registry's mode changes (the projects that show the model).
class TextRegistryModeObserver {
public:
    virtual ~TextRegistryModeObserver() = default;
    virtual void registryModeChanged(uint8_t mode) = 0;
};

// The drawing of a buffer's selection, installed by the text-box editing code: whether
// the buffer is shown in the current item, removing what is drawn now (true when
// something was removed), and drawing the highlight again.
class TextSelectionDrawing {
public:
    virtual ~TextSelectionDrawing() = default;
    virtual bool shownInCurrentItem(TextBuffer* buffer) = 0;
    virtual bool removeDrawnSelection(TextBuffer* buffer) = 0;
    virtual void drawSelection(TextBuffer* buffer) = 0;
};
void setTextSelectionDrawing(TextSelectionDrawing* drawing);

// Whether a registry is still alive (references held by undo records ask before use):
// the registry at that address with that serial, so a later registry at a reused
// address is not taken for it.
bool textBufferRegistryIsLive(const TextBufferRegistry* registry, uint64_t serial);

// The current character attributes of the stories sharing a buffer, taken when it is
// made (or filled by saveRunAttributes), to be put back later.
class TypingAttributesSnapshot {
public:
    TypingAttributesSnapshot() = default;
    TypingAttributesSnapshot(TextBufferRegistry* registry, TextBuffer* buffer);
    void store(TextBufferSharer* story, const CharacterAttributes& attributes) { saved_[story] = attributes; }
    const CharacterAttributes* find(const TextBufferSharer* story) const;
    size_t size() const { return saved_.size(); }

private:
    std::map<const TextBufferSharer*, CharacterAttributes> saved_;
};

class TextBufferRegistry {
public:
    // documentFile: where the content model keeps its open file (may hold null).
    TextBufferRegistry(DocumentFile** documentFile, bool recordsUndo);
    virtual ~TextBufferRegistry();
    TextBufferRegistry(const TextBufferRegistry&) = delete;
    TextBufferRegistry& operator=(const TextBufferRegistry&) = delete;

    // Buffers and users.
    TextBuffer* newBuffer(TextBufferSharer* story);
    virtual TextBuffer* copyBuffer(const TextBuffer* source, TextBufferSharer* story);
    virtual void addSharer(TextBuffer* buffer, TextBufferSharer* story);
    // True when that was the last user and the buffer was destroyed.
    bool release(TextBuffer* buffer, TextBufferSharer* story);
    TextBuffer* bufferById(uint32_t id) const;
    bool holds(const TextBuffer* buffer) const;
    int32_t useCount(const TextBuffer* buffer) const;
    // Ids are unsigned 32-bit numbers, as the stored record holds them; past the largest
    // the count wraps, and makeBufferIdsUnique parts any ids that then meet.
    uint32_t takeNextId() { return nextId_++; }
    void raiseNextId(uint32_t id) {
        if (id >= nextId_) nextId_ = id + 1;
    }
    uint32_t nextId() const { return nextId_; }
    void makeBufferIdsUnique();
    // The buffers with a sharer entry, in the registry's order; null past the ends.
    TextBuffer* nextBuffer(const TextBuffer* buffer) const;
    TextBuffer* previousBuffer(const TextBuffer* buffer) const;

    // Sharers.
    TextBufferSharer* nextSharer(const TextBuffer* buffer, const TextBufferSharer* story) const;
    TextBufferSharer* previousSharer(const TextBuffer* buffer, const TextBufferSharer* story) const;
    int32_t sharerCount(const TextBuffer* buffer) const;
    bool isShared(const TextBuffer* buffer) const { return useCount(buffer) > 1; }
    // More than one sharing story is held under something besides reason alone.
    bool hasOtherSharers(const TextBuffer* buffer, uint32_t reason) const;
    // The item is a text box whose story shares the buffer.
    bool isShownIn(const ItemObject* item, const TextBuffer* buffer) const;

    // Document and project.
    void setOwner(TextAttributeTables* tables) { owner_ = tables; }
    ProjectObject* project() const;
    int16_t documentIndex() const;
    DocumentRecord* documentRecord() const;
    bool isReadOnly() const;
    void addProject(TextRegistryModeObserver* project) { projects_.insert(project); }
    void removeProject(TextRegistryModeObserver* project) { projects_.erase(project); }
    void setMode(uint8_t mode);
    uint8_t mode() const { return mode_; }
    // A saved state of the mode under an owner key (the stack keeps the last 50).
    void pushState(const void* owner);
    int32_t popState(const void* owner);
    bool recordsUndo() const { return recordsUndo_; }
    uint64_t serial() const { return serial_; }
    DocumentFile** documentFileSlot() const { return documentFile_; }
    // The document file's store, null while no file is open.
    TextBlockStore* documentStore();

    // File-wide work.
    void convertText(int16_t version, ByteOrderWord byteOrder, TextBuffer* buffer);
    void convertAllText(int16_t version, ByteOrderWord byteOrder);
    int32_t detachAllFromFile();
    void collectBlockIds(const std::set<const TextBuffer*>& excluded, std::set<int32_t>& ids) const;
    void resetListenerStates();

    // Broadcasts to the sharing stories, in the sharer set's order.
    void textWillChange(TextBuffer* buffer);
    void charactersInserted(TextBuffer* buffer, int32_t position, int32_t count, const uint16_t* characters);
    void runsGrow(TextBuffer* buffer, int32_t position, int32_t count);
    // Room in every sharer's run tables for an insertion; false (no room kept) when
    // memory ran out. releaseRunRoom gives back what the insertion did not use.
    bool reserveRuns(TextBuffer* buffer, int32_t count, const uint16_t* characters);
    void releaseRunRoom(TextBuffer* buffer);
    int32_t paragraphsShrink(TextBuffer* buffer, int32_t position, int32_t count);
    void runsShrink(TextBuffer* buffer, int32_t position, int32_t count);
    void textChanged(TextBuffer* buffer, int32_t position, int32_t count, int32_t value, bool inserted);
    void markStoriesChanged(TextBuffer* buffer, bool flag);
    bool adjustSelection(TextBuffer* buffer, int32_t* start, int32_t* end, int32_t flag);
    void refreshTypingAttributes(TextBuffer* buffer);
    void refreshSelectionAttributes(TextBuffer* buffer);
    void setInsertKind(TextBuffer* buffer, int32_t kind);
    void paragraphBreakCheck(TextBuffer* buffer, int32_t position);
    void setSelection(TextBuffer* buffer, int32_t start, int32_t end, bool redraw);
    void setTypingAttributes(TextBuffer* buffer, const CharacterAttributes& attributes);
    void saveTypingAttributes(TextBuffer* buffer, TypingAttributesSnapshot& snapshot);
    void saveRunAttributes(TextBuffer* buffer, int32_t position, TypingAttributesSnapshot& snapshot,
                           int32_t* runEnd);
    // Every sharing story the snapshot holds takes its stored attributes back; the others
    // keep their own. The one-story form restores that story alone.
    void restoreTypingAttributes(TextBuffer* buffer, const TypingAttributesSnapshot& snapshot);
    static void restoreTypingAttributes(TextBufferSharer* story, const TypingAttributesSnapshot& snapshot);

protected:
    void setNextId(uint32_t id) { nextId_ = id; }
    // Enters a buffer with one user (the story, when given, as its sharer).
    void enter(TextBuffer* buffer, TextBufferSharer* story);
    std::map<TextBuffer*, int32_t> buffers_;
    std::map<TextBuffer*, std::set<TextBufferSharer*>> sharers_;

private:
    template <typename F>
    void forEachSharer(TextBuffer* buffer, F f);

    uint32_t nextId_ = 0;
    bool recordsUndo_;
    std::set<TextRegistryModeObserver*> projects_;
    DocumentFile** documentFile_;
    std::deque<std::pair<const void*, uint8_t>> stateStack_;
    uint8_t mode_ = 0;
    TextAttributeTables* owner_ = nullptr;
    DocumentFileTextBlocks fileStore_;
    uint64_t serial_;
};

class TextBufferCopyRegistry : public TextBufferRegistry {
public:
    explicit TextBufferCopyRegistry(TextBufferRegistry* source);
    TextBuffer* copyBuffer(const TextBuffer* source, TextBufferSharer* story) override;
    void addSharer(TextBuffer* buffer, TextBufferSharer* story) override;
    TextBufferRegistry* source() const { return source_; }
    void setCopying(bool on) { copying_ = on; }
    // The copy of a source buffer, null when it was not copied.
    TextBuffer* copyOf(const TextBuffer* source) const;

private:
    std::map<const TextBuffer*, TextBuffer*> copies_;
    TextBufferRegistry* source_;
    bool copying_ = true;
};
