/*
 * Implements the story and text buffer handles and the copying of selected text through them. An
 * operation asks the handle's hold or reference for its object first, so a vanished story or
 * buffer gives a neutral answer such as null, 0 or the position passed in. A story copy cuts the
 * source into chunks lying within one character run and one paragraph, puts the format into the
 * target's typing attributes, inserts the text, then sets paragraph formats. A buffer copy moves
 * characters only. The two factory functions give null for unregistered objects, and enumerators
 * rely on that to end a walk.
 */
#include "text/story_handles.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "document/project_object.h"
#include "fonts/font_service.h"
#include "text/stories/storage_checks.h"
#include "text/stories/story_attribute_undo.h"
#include "text/stories/story_attributes.h"
#include "text/stories/story_hold.h"
#include "text/stories/story_operations.h"
#include "text/stories/text_buffer.h"
#include "text/stories/text_buffer_registry.h"
#include "text/stories/text_change_undo.h"
#include "text/text_attribute_tables.h"
#include "text/text_resource_copy.h"
#include "undo/undo_stack.h"

namespace {

// The text-change notice and the paragraph recomposition of the copies: the range
// recomposed in the boxes of the story.
constexpr int16_t kRecomposeRange = 2;
// The run class whose presence in a selection stops a story copy (anchored items).
constexpr uint32_t kUncopiableRunClass = kRunClassAnchoredItem;
constexpr int8_t kForward = 1;

// The stories sharing the buffer insert with the story's insertion kind (the class of
// its typing attributes).
void shareInsertKind(Story& s) {
    if (TextBufferRegistry* registry = s.textStore())
        registry->setInsertKind(s.buffer(), static_cast<int32_t>(s.typingAttributes().values16[3]));
}

UndoHistory* projectHistory(const TextBufferRegistry* registry) {
    ProjectObject* project = registry ? registry->project() : nullptr;
    return project ? project->projectUndoHistory() : nullptr;
}

// A chunk buffer: the local 256 characters, or one allocated for a larger chunk.
class ChunkBuffer {
public:
    // Storage for up to wanted characters; *size is cut to what was had.
    uint16_t* take(int32_t* size, bool allocate) {
        // The caller must go by *size afterwards, not by what it asked for. With 1000 characters
        // wanted and no memory, *size comes back as 256 and the copy loop goes round again for the
        // rest. The pointer holds until the next take, which may resize large_ and move it.
        if (*size > kLocalCopyCharacters && allocate) {
            try {
                large_.resize(size_t(*size));
                return large_.data();
            } catch (const std::bad_alloc&) {
            }
        }
        *size = std::min(*size, kLocalCopyCharacters);
        return local_;
    }

private:
    uint16_t local_[kLocalCopyCharacters];
    std::vector<uint16_t> large_;
};

// A copy is one undoable step: an undo action of a text change, closed on every path
// out. (A group of kind 0 would only close the history and leave nothing to undo.)
class CopyUndoScope {
public:
    CopyUndoScope() { beginUndoAction(kTextChangeUndoKind, 0); }
    ~CopyUndoScope() { endUndoAction(); }
    CopyUndoScope(const CopyUndoScope&) = delete;
    CopyUndoScope& operator=(const CopyUndoScope&) = delete;
};

class StoryHandleImpl final : public StoryHandle {
public:
    // The story is dereferenced here without a check, so handles are made through newStoryHandle,
    // which has tested it.
    explicit StoryHandleImpl(const Story* story) : hold_(story), history_(story->undoHistory()) {}

    // The copy takes its history from the story as it is now, not from history_, and is null once
    // the story is gone.
    std::unique_ptr<StoryHandle> copy() const override { return newStoryHandle(story()); }
    bool equals(const SecondaryRoot& other) const override {
        const auto* h = dynamic_cast<const StoryHandleImpl*>(&other);
        // Compared by tables and id rather than by story pointer, so two handles made at different
        // times for one story are equal.
        return h && h->hold_.tables() == hold_.tables() && h->hold_.storyId() == hold_.storyId();
    }
    Story* story() const override { return hold_.story(); }
    TextAttributeTables* tables() const override { return hold_.tables(); }
    uint32_t storyId() const override { return hold_.storyId(); }
    UndoHistory* undoHistory() const override { return history_; }
    UndoHistory* governingHistory() const override {
        const Story* s = story();
        if (!s) return nullptr;
        // history_ is returned only while the story can still be found; a handle whose story is
        // gone answers null here, though undoHistory() still gives the history taken at the start.
        if (!s->tables()->attachedItems(s).empty()) return history_;
        return projectHistory(s->textStore());
    }
    Handle textHandle() const override {
        const Story* s = story();
        return s && s->buffer() ? s->buffer()->dataChunks() : Handle();
    }
    // With the story gone the position comes back unchanged, so a caller that loops until the
    // caret moves must not take this for progress.
    int32_t previousCaretPosition(int32_t p) const override {
        const Story* s = story();
        return s ? s->previousCaretPosition(p) : p;
    }
    int32_t nextCaretPosition(int32_t p) const override {
        const Story* s = story();
        return s ? s->nextCaretPosition(p) : p;
    }
    int32_t skipSpecialRuns(int32_t p, int16_t direction, uint32_t mask) const override {
        const Story* s = story();
        return s ? s->skipSpecialRuns(p, direction, mask) : p;
    }
    bool nextRunBoundary(int32_t* p, int8_t direction, uint32_t wanted, uint32_t* found,
                         int32_t limit) const override {
        const Story* s = story();
        return s && s->nextRunBoundary(p, direction, wanted, found, limit);
    }
    std::map<int32_t, DocumentItems*> documentMap() const override {
        const Story* s = story();
        return s ? s->documentItemSetValues() : std::map<int32_t, DocumentItems*>{};
    }
    std::unique_ptr<TextBufferHandle> bufferHandle() const override {
        const Story* s = story();
        return s ? newTextBufferHandle(s->buffer()) : nullptr;
    }

    std::unique_ptr<ParagraphAttributeSet> currentParagraphSet() const override {
        Story* s = story();
        if (!s) return nullptr;
        TextAttributeTables* t = s->tables();
        return makeParagraphAttributeSnapshot(s->paragraphAttributes(), t->formatRecords().tabLists(),
                                              styleNameOfId(t->paragraphStyles(), s->paragraphStyleId()));
    }
    std::unique_ptr<ParagraphAttributeSet> paragraphSetAt(int32_t position, int32_t* start,
                                                          int32_t* end) const override {
        const Story* s = story();
        if (!s) return nullptr;
        int32_t run = 0;
        // The run is found once and its start reused for the bounds: a run starting at 12 with
        // length 8 gives start 12 and end 20. Either pointer may be null, and neither is written
        // when the story is gone.
        const int32_t runStart = s->readRunAt(position, &run);
        const StoryRun entry = s->paragraphRun(run);
        if (start) *start = runStart;
        if (end) *end = runStart + entry.length;
        TextAttributeTables* t = s->tables();
        const ParagraphFormatRecord record = t->formatRecords().paragraphRecord(entry.record);
        return makeParagraphAttributeSnapshot(record.attributes, t->formatRecords().tabLists(),
                                              styleNameOfId(t->paragraphStyles(), record.styleId));
    }
    std::unique_ptr<CharacterAttributeSet> currentCharacterSet() const override {
        const Story* s = story();
        if (!s) return nullptr;
        TextAttributeTables* t = s->tables();
        return makeCharacterAttributeSnapshot(s->typingAttributes(), s->characterStyleId(), t->characterStyles(),
                                              t->colourTable(), t->formatRecords().handleLists());
    }
    std::unique_ptr<CharacterAttributeSet> characterSetAt(int32_t position, int32_t* start,
                                                          int32_t* end) const override {
        const Story* s = story();
        if (!s) return nullptr;
        int32_t runStart = 0;
        const int32_t run = s->runAtPosition(position, &runStart);
        if (start) *start = runStart;
        if (end) *end = runStart + s->characterRun(run).length;
        CharacterFormatRecord record;
        // The bounds are already written at this point, so a null result does not mean that start
        // and end were left alone.
        if (!s->characterFormatOfRun(run, &record)) return nullptr;
        TextAttributeTables* t = s->tables();
        return makeCharacterAttributeSnapshot(record.attributes, record.styleId, t->characterStyles(),
                                              t->colourTable(), t->formatRecords().handleLists());
    }
    void setTypingSet(const CharacterAttributeSet& set) override {
        Story* s = story();
        if (!s) return;
        TextAttributeTables* t = s->tables();
        int32_t styleId = 0;
        // The set is read straight into the story's typing attributes. The insertion kind is taken
        // from those same attributes, so shareInsertKind has to come after this.
        readCharacterAttributeSet(set, &s->typingAttributes(), &styleId, t->characterStyles(), t->colourTable(),
                                  t->formatRecords().handleLists());
        s->setCharacterStyleId(styleId);
        shareInsertKind(*s);
    }
    void setParagraphSet(const ParagraphAttributeSet& set) override {
        Story* s = story();
        if (!s) return;
        const auto name = set.styleName();
        s->setParagraphStyleId(styleIdOfName(s->tables()->paragraphStyles(), name.get()));
        // Only the attributes are asked for; the tab list, the third argument, is not taken over
        // here, unlike in applyParagraphSet.
        set.rawContents(&s->paragraphAttributes(), nullptr, nullptr);
    }
    int32_t applyCharacterSet(int32_t from, int32_t to, const CharacterAttributeSet& set) override;
    int32_t applyParagraphSet(int32_t from, int32_t to, const ParagraphAttributeSet& set) override {
        Story* s = story();
        if (!s) return 0;
        const auto name = set.styleName();
        ParagraphFormatRecord record;
        record.styleId = styleIdOfName(s->tables()->paragraphStyles(), name.get());
        // The tab list is passed on only as this handle's reference, so the handle is kept in a
        // local that lasts until the call has returned.
        Handle tabs;
        set.rawContents(&record.attributes, nullptr, &tabs);
        return s->applyParagraphAttributeChecked(from, to, kAttributeWholeBlock, int32_t(tabs.ref()), &record);
    }
    void copySelectedText(const StoryHandle& other) override;

private:
    StoryHold hold_;
    UndoHistory* history_;
};

int32_t StoryHandleImpl::applyCharacterSet(int32_t from, int32_t to, const CharacterAttributeSet& set) {
    Story* s = story();
    if (!s) return 0;
    TextAttributeTables* t = s->tables();
    CharacterAttributeBlock block;
    // Zeroed so that a field the reading does not set has a known value; the list reference tested
    // after the change counts as none when it is 0.
    std::memset(static_cast<void*>(&block.attributes), 0, sizeof block.attributes);
    int32_t styleId = -1;
    HandleListTable& lists = t->formatRecords().handleLists();
    readCharacterAttributeSet(set, &block.attributes, &styleId, t->characterStyles(), t->colourTable(), lists);
    block.styleId = int16_t(styleId);
    const int32_t result = s->applyCharacterAttribute(from, to, kAttributeWholeBlock, 0, &block, 1);
    // The records that took the list hold uses of their own; the one reading gave back goes.
    if (const int16_t list = block.attributes.words48[0]; list > 0) releaseFormatList(lists, list - 1);
    shareInsertKind(*s);
    t->queueStoryRecomposition(s, from, to, kRecomposeRange);
    return result;
}

// The copy of a selection between stories, run by run and paragraph by paragraph.
class StoryCopy {
public:
    StoryCopy(Story& source, Story& target) : a_(source), b_(target) {}
    void run();

private:
    void takeCharacterFormat(int32_t run, bool chunkEmpty);
    void takeParagraphFormat(int32_t sourceRun);

    Story& a_;
    Story& b_;
    int32_t position_ = 0;  // in B
    bool continuesParagraph_ = false;
    bool firstBoundary_ = true;
    int32_t extraRecord_ = -1;  // a record of B's tables made for a module data list
};

// Moves the format of a source run into B's typing attributes. It has to run before insertText,
// which is passed characters but no format.
void StoryCopy::takeCharacterFormat(int32_t run, bool chunkEmpty) {
    a_.loadCharacterFormatOfRun(run);
    CharacterFormatRecord record;
    if (!a_.characterFormatOfRun(run, &record)) return;
    TextAttributeTables* from = a_.tables();
    TextAttributeTables* to = b_.tables();
    int16_t& font = record.attributes.fontNumber;
    // Font numbers of zero and above pass unchanged, as does a negative one the font service
    // knows. Other negative numbers are mapped from A's font lists to B's; font refers into
    // record, so the result travels on with the other attributes.
    if (font < 0 && !(fontServiceExists() && fontService().fontExists(font)))
        mapFontNumber(from->fontList1(), from->fontList2(), to->fontList1(), to->fontList2(), font);
    // A list reference means something only within its own tables: reference 5 of A may be another
    // list in B, or none. Between different tables the list is therefore added to B through a
    // record, and the reference is read back from that record. If that fails, or the chunk is
    // empty, the reference becomes 0. Within the same tables it stays as it is.
    if (handleListRef(record) > 0 && from != to && !chunkEmpty) {
        // B's tables get the module data list under a reference of their own.
        const FormatList* list = from->formatRecords().handleLists().list(uint32_t(handleListRef(record) - 1));
        FormatList none;
        CharacterFormatRecord candidate = record;
        extraRecord_ = to->formatRecords().findOrAddCharacterFormat(candidate, list ? list : &none, nullptr);
        handleListRef(record) = extraRecord_ >= 0 ? handleListRef(to->formatRecords().characterRecord(extraRecord_))
                                                  : int16_t(0);
    } else if (from != to) {
        handleListRef(record) = 0;
    }
    b_.typingAttributes() = record.attributes;
    b_.setCharacterStyleId(record.styleId);
}

// Called at the end of each source paragraph and at the end of the selection. The flag is raised
// only around the load, and the whole flags byte is put back so that A's other flags keep their
// values.
void StoryCopy::takeParagraphFormat(int32_t sourceRun) {
    const uint8_t flags = a_.flags;
    a_.flags |= kStoryFlagInsertingFormatted;
    loadParagraphFormat(a_.ref(), sourceRun);
    a_.flags = flags;
    // Text put into the middle of a paragraph does not reformat it. With B holding x and the copy
    // bringing ab, a paragraph end, then cd, the paragraph now reading xab keeps B's format and
    // the one with cd takes A's. At position 0 or just after a paragraph end, the first one takes
    // A's format too.
    const bool skip = firstBoundary_ && continuesParagraph_;
    firstBoundary_ = false;
    if (skip) return;
    // The paragraph the copied text ended in: the one of the last character copied, or of
    // the insertion point when nothing was.
    int32_t run = 0;
    const int32_t start = b_.readRunAt(position_, &run);
    setParagraphFormatOfRun(b_.ref(), run);
    b_.tables()->queueStoryRecomposition(&b_, start, start + b_.paragraphRun(run).length, kRecomposeRange);
}

// Copies the selection of A to the start of B's selection; text selected in B is not removed. Both
// ends are clamped to the text, so e is never below s.
void StoryCopy::run() {
    const int32_t s = std::clamp(a_.selectionStart(), 0, a_.characterCount());
    int32_t e = std::clamp(a_.selectionEnd(), s, a_.characterCount());
    const int32_t n = e - s;
    int32_t probe = s;
    uint32_t found = 0;
    // One run of this class anywhere in the selection stops the whole copy before B is touched.
    // The search works on probe, as nextRunBoundary moves the position it is given.
    if (n > 0 && a_.nextRunBoundary(&probe, kForward, kUncopiableRunClass, &found, e)) return;
    if (n >= 1 && !enoughMemoryFor(n, true)) return;

    position_ = std::clamp(b_.selectionStart(), 0, b_.characterCount());
    // Position 5 after a letter continues a paragraph; position 0, or one just after a paragraph
    // end, starts one.
    continuesParagraph_ = position_ > 0 && !isParagraphEnd(b_.characterAt(position_ - 1));
    // The copy gives B's paragraph at the insertion point A's format: its record comes
    // before the text's, so that Undo, going backwards, puts it back once the text is out.
    if (b_.textStore()->recordsUndo()) {
        auto* record = new StoryAttributeUndoRecord(kStoryAttributeUndoKind, kParagraphAttributesDetail);
        record->addChange(b_, position_, 0);
        UndoRecord* pushed = record;
        pushUndoRecord(pushed);
        endUndoGroup();
    }

    ChunkBuffer buffer;
    int32_t p = s;
    // No run has the number -1, so the first chunk loads its format in every case.
    int32_t lastCharacterRun = -1;
    do {
        int32_t characterStart = 0, paragraphRun = 0;
        // The runs are looked up again for each chunk, since inserting into the same story shifts
        // the bounds found before.
        const int32_t characterRun = a_.runAtPosition(p, &characterStart);
        const int32_t paragraphStart = a_.readRunAt(p, &paragraphRun);
        const int32_t characterEnd = characterStart + a_.characterRun(characterRun).length;
        const int32_t paragraphEnd = paragraphStart + a_.paragraphRun(paragraphRun).length;
        // The chunk ends at the nearest of the three limits. With p at 10, the selection ending at
        // 40, the character run at 25 and the paragraph at 18, it takes 8 characters, and the next
        // chunk goes from 18 to 25.
        int32_t size = std::min({e, characterEnd, paragraphEnd}) - p;
        if (size < 0) size = 0;
        uint16_t* characters = buffer.take(&size, true);

        if (characterRun != lastCharacterRun) takeCharacterFormat(characterRun, size == 0);
        lastCharacterRun = characterRun;
        // Decided before p and e move below, because paragraphEnd still counts positions as they
        // were before the insertion. It uses the size that take allowed: a chunk cut to 256
        // characters stops short of the paragraph end, so the format waits for the last piece.
        const bool boundary = p + size == paragraphEnd || p + size == e;
        if (size > 0) {
            a_.buffer()->copyText(p, size, characters);
            const int32_t at = position_;
            b_.insertText(at, size, characters);
            position_ += size;
            const int32_t readAt = p;
            p += size;
            // A copy into its own text moves what is still to be read.
            if (a_.buffer() == b_.buffer()) {
                // Text inserted at or before the reading point pushes the unread part along. With
                // the selection from 10 to 20 and 6 characters inserted at 10, p goes from 10 to
                // 16 and then 22, while e becomes 26: the 4 characters left are read from their
                // new place.
                if (at <= readAt) p += size;
                if (at < e) e += size;
            }
        }
        // The extra record kept the list in B's tables until the text was in; its use is given
        // back now, once per chunk, so no use is left over.
        if (extraRecord_ >= 0) {
            b_.tables()->formatRecords().releaseCharacterUses(&extraRecord_, 1);
            extraRecord_ = -1;
        }
        if (boundary) {
            const int32_t at = position_;
            // Steps back onto the last character copied. If that was a paragraph end at 9,
            // position 10 already belongs to the next paragraph, which must not get this format.
            // The true position is restored straight after.
            if (size > 0) position_ = at - 1;
            takeParagraphFormat(paragraphRun);
            position_ = at;
        }
        // An empty range makes one empty chunk; a chunk cut short by memory goes on.
        if (size == 0) break;
    } while (p < e);
}

}  // namespace

std::unique_ptr<StoryHandle> newStoryHandle(const Story* story) {
    // Null is accepted, so callers can pass on the result of a failed lookup or cast without
    // testing it.
    if (!story || !story->tables() || !story->tables()->isRegistered(story->ref())) return nullptr;
    return makeOrNull<StoryHandleImpl>(story);
}

void StoryHandleImpl::copySelectedText(const StoryHandle& other) {
    // Opened before the checks, so its destructor closes the action on the early return as well;
    // it must outlive the run call so that all insertions fall into one step.
    CopyUndoScope step;
    Story* a = other.story();
    Story* b = story();
    if (!a || !b || !a->buffer() || !b->buffer()) return;
    StoryCopy(*a, *b).run();
}

// ---- Text buffers ----

int32_t TextBufferInfo::sharingStoryCount() const {
    // Counted anew on each call. buffer_ is a plain pointer without a use of its own, so the
    // buffer has to outlive this object.
    return buffer_ && buffer_->registry() ? buffer_->registry()->sharerCount(buffer_) : 0;
}

namespace {

// Null for a sharer of another kind, which newStoryHandle turns into a null handle.
Story* sharerStory(TextBufferSharer* sharer) { return dynamic_cast<Story*>(sharer); }

class TextBufferHandleImpl final : public TextBufferHandle {
public:
    // The reference holds the use and the buffer's history (that of its sharing stories).
    explicit TextBufferHandleImpl(TextBuffer* buffer) : ref_(buffer), registry_(buffer->registry()) {}

    std::unique_ptr<TextBufferHandle> copy() const override { return newTextBufferHandle(buffer()); }
    bool equals(const SecondaryRoot& other) const override {
        const auto* h = dynamic_cast<const TextBufferHandleImpl*>(&other);
        return h && h->registry_ == registry_ && h->ref_.bufferId() == ref_.bufferId();
    }
    TextBuffer* buffer() const override { return ref_.buffer(); }
    TextBufferRegistry* registry() const override { return registry_; }
    uint32_t bufferId() const override { return ref_.bufferId(); }
    UndoHistory* undoHistory() const override { return ref_.scope(); }
    Handle textHandle() const override {
        TextBuffer* b = buffer();
        return b ? b->dataChunks() : Handle();
    }
    int32_t characterCount() const override {
        TextBuffer* b = buffer();
        return b ? b->characterCount() : 0;
    }
    int32_t selectionStart() const override {
        TextBuffer* b = buffer();
        return b ? b->selectionStart() : 0;
    }
    int32_t selectionEnd() const override {
        TextBuffer* b = buffer();
        return b ? b->selectionEnd() : 0;
    }
    void setSelection(int32_t start, int32_t end) override {
        if (TextBuffer* b = buffer()) registry_->setSelection(b, start, end, false);
    }
    void copyText(int32_t position, int32_t count, uint16_t* out) const override {
        if (TextBuffer* b = buffer()) copyStoryText(b, position, count, out);
    }
    void copyText8(int32_t position, int32_t count, uint8_t* out) const override {
        TextBuffer* b = buffer();
        // The limit is formed by subtraction, so a large position cannot overflow a sum. For 10
        // characters and a count of 4, position 6 is the last one accepted. A request outside the
        // range writes nothing to out.
        if (b && out && count > 0 && position >= 0 && position <= b->characterCount() - count)
            b->copyText8(position, count, out);
    }
    void insertText(int32_t position, int32_t count, const uint16_t* characters) override {
        if (TextBuffer* b = buffer()) b->insertTextUndoable(position, count, characters);
    }
    void insertBytes(int32_t position, int32_t count, const uint8_t* bytes) override {
        if (TextBuffer* b = buffer()) b->insertBytesUndoable(position, count, bytes, true);
    }
    void deleteText(int32_t position, int32_t count) override {
        if (TextBuffer* b = buffer()) b->deleteTextUndoable(position, count);
    }
    std::unique_ptr<TextBufferInfo> info() const override {
        TextBuffer* b = buffer();
        return b ? makeOrNull<TextBufferInfo>(b) : nullptr;
    }
    void copySelectedText(const TextBufferHandle& other) override;
    std::unique_ptr<StoryEnumerator> storyEnumerator() const override { return enumerator(false); }
    std::unique_ptr<StoryEnumerator> reverseStoryEnumerator() const override { return enumerator(true); }

private:
    std::unique_ptr<StoryEnumerator> enumerator(bool reverse) const {
        TextBuffer* b = buffer();
        // The caller gets an enumerator without a current story, which reads as one already at its
        // end; null is left to mean that memory ran out.
        if (!b) return makeOrNull<StoryEnumerator>();
        // A reverse walk starts at the last sharer, or it would end at once.
        TextBufferSharer* first = reverse ? registry_->previousSharer(b, nullptr) : registry_->nextSharer(b, nullptr);
        return makeOrNull<StoryEnumerator>(b, newStoryHandle(sharerStory(first)), reverse);
    }

    TextBufferRef ref_;
    // Calls go through this pointer only after buffer() has returned a buffer, because that result
    // is null once the registry is gone.
    TextBufferRegistry* registry_;
};

// Copies characters without formats, in chunks of the planned size. For 10000 characters that is
// 4096, 4096 and 1808; an empty selection inserts nothing.
void TextBufferHandleImpl::copySelectedText(const TextBufferHandle& other) {
    CopyUndoScope step;
    TextBuffer* a = other.buffer();
    TextBuffer* b = buffer();
    if (!a || !b) return;
    const int32_t start = std::clamp(a->selectionStart(), 0, a->characterCount());
    const int32_t end = std::clamp(a->selectionEnd(), start, a->characterCount());
    int32_t remaining = end - start;
    BufferCopyChunk plan = bufferCopyChunk(remaining, true);
    std::vector<uint16_t> large;
    uint16_t local[kLocalCopyCharacters];
    uint16_t* chunk = local;
    if (!plan.local) {
        try {
            large.resize(size_t(plan.size));
            chunk = large.data();
        } catch (const std::bad_alloc&) {
            // chunk still points at local, since it is reassigned only after resize has succeeded.
            // The plan must shrink with it to 256, or the copy would run past the local array.
            plan = bufferCopyChunk(remaining, false);
        }
    }
    int32_t from = start;
    int32_t to = std::clamp(b->selectionStart(), 0, b->characterCount());
    while (remaining > 0) {
        const int32_t size = std::min(plan.size, remaining);
        a->copyText(from, size, chunk);
        b->insertTextUndoable(to, size, chunk);
        from += size;
        to += size;
        remaining -= size;
    }
}

}  // namespace

// The limits belong to the smaller case: 256 characters use the local buffer, 257 ask for a buffer
// of 257, 4096 for one of 4096, and 10000 are read 4096 at a time. Without allocation the answer
// is 256 for any length.
BufferCopyChunk bufferCopyChunk(int32_t length, bool canAllocate) {
    if (length <= kLocalCopyCharacters || !canAllocate) return {kLocalCopyCharacters, true};
    if (length <= kLargeCopyCharacters) return {length, false};
    return {kLargeCopyCharacters, false};
}

std::unique_ptr<TextBufferHandle> newTextBufferHandle(TextBuffer* buffer) {
    // The buffer is dereferenced to reach its registry, so the pointer must be null or a living
    // buffer.
    if (!buffer || !buffer->registry() || !buffer->registry()->holds(buffer)) return nullptr;
    return makeOrNull<TextBufferHandleImpl>(buffer);
}

bool TextBufferReference::release() const {
    // The registry pointer may outlive its registry, so it is checked together with the serial
    // before anything is called through it. False covers three cases: no such registry, no such
    // buffer, or a buffer that still has uses.
    if (!textBufferRegistryIsLive(registry, serial)) return false;
    TextBuffer* buffer = registry->bufferById(bufferId);
    return buffer && registry->release(buffer, nullptr);
}

StoryEnumerator::StoryEnumerator(TextBuffer* buffer, std::unique_ptr<StoryHandle> current, bool reverse)
    : buffer_(buffer), current_(std::move(current)), reverse_(reverse) {}

// The step starts from the current story's own buffer. Once the story or its buffer is gone, the
// walk ends, and further calls leave it at the end.
void StoryEnumerator::advance() {
    Story* s = current_ ? current_->story() : nullptr;
    if (!s || !s->buffer()) {
        current_.reset();
        return;
    }
    TextBufferRegistry* registry = s->buffer()->registry();
    TextBufferSharer* next = reverse_ ? registry->previousSharer(s->buffer(), s) : registry->nextSharer(s->buffer(), s);
    // The old handle is replaced only after the new one is made, so the current story stays held
    // while its neighbour is looked up.
    current_ = newStoryHandle(dynamic_cast<Story*>(next));
}

bool StoryEnumerator::differs(const StoryEnumerator& other) const {
    if (bool(current_) != bool(other.current_)) return true;
    // Stories are compared, not handles, as each enumerator owns a handle object of its own. Two
    // enumerators at their end do not differ.
    return current_ && current_->story() != other.current_->story();
}
