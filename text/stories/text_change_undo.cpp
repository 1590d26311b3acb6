/*
 * Keeps a text edit as an item holding its characters, its position and the formatting runs it
 * needs, and replays it against the buffer in either direction. A record collects items in the
 * order the edits were made, undoes them from last to first and redoes them from first to last.
 * The text changes in prepareUndo and prepareRedo; undoBody and redoBody then set just the
 * selection saved before or after the edits. Items reach their buffer through a counted reference
 * that looks it up again at the time of use, so once the registry is gone a step fails instead of
 * touching freed memory.
 */
#include "text/stories/text_change_undo.h"

#include <set>

#include "text/stories/story_attribute_undo.h"
#include "text/stories/text_buffer.h"
#include "text/stories/text_buffer_registry.h"
#include "text/story_handles.h"
#include "undo/undo_stack.h"

// ---- References ----

TextBufferRef::TextBufferRef(TextBuffer* buffer) {
    if (!buffer) return;
    registry_ = buffer->registry();
    // buffer() hands the serial to the liveness check together with the pointer, since an address
    // alone could be that of a later registry.
    registrySerial_ = registry_->serial();
    buffer_ = buffer;
    id_ = buffer->bufferId();
    scope_ = buffer->undoScope();
    take();
}

TextBufferRef::TextBufferRef(const TextBufferRef& other)
    : registry_(other.registry_), registrySerial_(other.registrySerial_), buffer_(other.buffer_), id_(other.id_),
      scope_(other.scope_) {
    take();
}

TextBufferRef& TextBufferRef::operator=(const TextBufferRef& other) {
    // Without this test drop() would clear the very fields that are copied next, and a
    // self-assignment would end up referring to nothing.
    if (this == &other) return *this;
    drop();
    registry_ = other.registry_;
    registrySerial_ = other.registrySerial_;
    buffer_ = other.buffer_;
    id_ = other.id_;
    scope_ = other.scope_;
    take();
    return *this;
}

TextBufferRef::~TextBufferRef() { drop(); }

TextBuffer* TextBufferRef::buffer() const {
    // The order matters: registry_ is dereferenced only once the liveness check has passed, and
    // holds() then vouches for the buffer pointer.
    if (!registry_ || !textBufferRegistryIsLive(registry_, registrySerial_) || !registry_->holds(buffer_)) return nullptr;
    return buffer_;
}

void TextBufferRef::take() {
    if (TextBuffer* b = buffer()) registry_->addSharer(b, nullptr);
}

void TextBufferRef::drop() {
    if (TextBuffer* b = buffer()) registry_->release(b, nullptr);
    registry_ = nullptr;
    buffer_ = nullptr;
}

// ---- Runs ----

BufferRangeRuns::BufferRangeRuns() = default;
// The special members are defaulted here because the header only forward-declares StoryHandle and
// StoryRangeSnapshot, and destroying the unique_ptr members needs the complete types.
BufferRangeRuns::BufferRangeRuns(BufferRangeRuns&&) noexcept = default;
BufferRangeRuns& BufferRangeRuns::operator=(BufferRangeRuns&&) noexcept = default;
BufferRangeRuns::~BufferRangeRuns() = default;

BufferRangeRuns::BufferRangeRuns(TextBuffer* b, int32_t position, int32_t length, bool endsWithBreak) {
    // A null buffer or a range outside the text leaves the list empty, and restore() then does
    // nothing.
    if (!b || position < 0 || length < 0 || position + length > b->characterCount()) return;
    // A range of 3 characters at 4 that ends with a break is kept as 4 characters, 4 to 7. A break
    // that ends the text has nothing after it to add.
    if (endsWithBreak && length > 0 && position + length < b->characterCount()) ++length;
    TextBufferRegistry* registry = b->registry();
    for (TextBufferSharer* s = registry->nextSharer(b, nullptr); s; s = registry->nextSharer(b, s))
        if (auto* story = dynamic_cast<Story*>(s); story && story->tables())
            stories_.push_back({newStoryHandle(story), std::make_unique<StoryRangeSnapshot>(*story, position, length)});
}

void BufferRangeRuns::restore() const {
    for (const StoryRuns& kept : stories_)
        if (Story* story = kept.story ? kept.story->story() : nullptr) kept.runs->restore(*story);
}

// ---- Items ----

TextChangeItem::TextChangeItem(int16_t detail, const TextChange& change)
    : detail_(detail), buffer_(change.buffer), position_(change.position) {
    if (change.count > 0 && change.characters)
        characters_.assign(change.characters, change.characters + change.count);
    // The record is made while the text is as it was before the edit.
    if (detail_ == kTextDeletedDetail)
        runs_ = captureRange(buffer());
    else
        paragraphBefore_ = BufferRangeRuns(buffer(), position_, 0);
}

TextChangeItem::~TextChangeItem() = default;

BufferRangeRuns TextChangeItem::captureRange(TextBuffer* b) const {
    // The item's own copy of the characters tells whether the range ends with a break, so the
    // buffer must hold this same text at position_ when the runs are taken.
    if (characters_.empty()) return {};
    return BufferRangeRuns(b, position_, count(), isParagraphEnd(characters_.back()));
}

std::unique_ptr<TextChangeItem> makeTextChangeItem(const TextChange& change, int16_t detail) {
    if (detail != kTextInsertedDetail && detail != kTextDeletedDetail) return nullptr;
    return std::make_unique<TextChangeItem>(detail, change);
}

bool TextChangeItem::continuedBy(const TextChangeItem& next) const {
    if (next.detail_ != detail_ || !sameText(next)) return false;
    // Three characters inserted at 10 are continued by an insertion at 13. For deletions, one
    // character removed at 10 is continued by one removed at 9 (backward, 9 + 1 = 10) or again at
    // 10 (forward, where the following text has moved up).
    if (detail_ == kTextInsertedDetail) return next.position_ == position_ + count();
    return next.position_ + next.count() == position_ || next.position_ == position_;
}

bool TextChangeItem::undo() {
    TextBuffer* b = buffer();
    if (!b) return false;
    if (detail_ == kTextInsertedDetail) {
        if (position_ + count() > b->characterCount()) return false;
        // The runs have to be taken while the text is still there, since redo() puts them back.
        // The paragraph format is restored after the deletion, when the text again matches the
        // moment it was kept.
        runs_ = captureRange(b);
        b->applyDeletion(position_, count());
        paragraphBefore_.restore();
    } else {
        // Equality is allowed, because text deleted from the very end goes back in at the count.
        if (position_ > b->characterCount()) return false;
        if (!b->applyInsertion(position_, count(), characters_.data())) return false;
        runs_.restore();
    }
    return true;
}

bool TextChangeItem::redo() {
    TextBuffer* b = buffer();
    if (!b) return false;
    if (detail_ == kTextInsertedDetail) {
        if (position_ > b->characterCount()) return false;
        if (!b->applyInsertion(position_, count(), characters_.data())) return false;
        runs_.restore();
    } else {
        if (position_ + count() > b->characterCount()) return false;
        // runs_ is not taken again here: the runs kept when the item was made still describe this
        // range and serve the next undo.
        b->applyDeletion(position_, count());
    }
    return true;
}

// ---- Selection ----

void SelectionRestorer::save() {
    if (TextBuffer* b = buffer_.buffer()) {
        start_ = b->selectionStart();
        end_ = b->selectionEnd();
    }
}

void SelectionRestorer::restore() {
    TextBuffer* b = buffer_.buffer();
    if (!b || (b->selectionStart() == start_ && b->selectionEnd() == end_)) return;
    b->registry()->setSelection(b, start_, end_, true);
}

// ---- Records ----

TextChangeUndoRecord::TextChangeUndoRecord(int16_t kind, int16_t detail) : DocumentKindUndoRecord(kind, detail) {}

TextChangeUndoRecord::~TextChangeUndoRecord() = default;

void TextChangeUndoRecord::addChange(const TextChange& change) {
    // Items take the record's own detail and continuedBy() demands equal details, so a record
    // holds either insertions or deletions, not a mix.
    std::unique_ptr<TextChangeItem> item = makeTextChangeItem(change, detail());
    if (!item) return;
    if (items_.empty()) {
        // The moment before the first change, and (until the group ends) after it.
        before_ = std::make_unique<SelectionRestorer>(change.buffer);
        before_->save();
        after_ = std::make_unique<SelectionRestorer>(change.buffer);
    }
    items_.push_back(std::move(item));
}

bool TextChangeUndoRecord::absorb(UndoRecord*& incoming) {
    if (isUndoActionOpen() && isUndoSuspended()) return false;
    auto* next = dynamic_cast<TextChangeUndoRecord*>(incoming);
    if (!next || next->items_.empty() || items_.empty()) return false;
    // A character typed at 5 and the next at 6 join here, since 5 + 1 = 6. On a merge the incoming
    // record is deleted along with its selections, and the caller's pointer is nulled so that it
    // cannot be used again.
    if (items_.back()->continuedBy(*next->items_.front())) {
        for (auto& item : next->items_) items_.push_back(std::move(item));
        next->items_.clear();
        delete incoming;
        incoming = nullptr;
        return true;
    }
    if (items_.front()->sameText(*next->items_.front())) {
        // This record's end and the next one's start are the same moment.
        after_.reset();
        // From then on undoing the later record or redoing this one sets no selection of its own;
        // the outer ends of the two records still do.
        next->before_.reset();
    }
    return false;
}

void TextChangeUndoRecord::finish() {
    if (after_) after_->save();
}

// The items change the text before modules hear of the step, all or none: when one
// cannot (memory ran out), those already changed go back and the record stays as it was,
// to be tried again. Going back over insertions deletes, which needs no memory.
bool TextChangeUndoRecord::prepareUndo(int16_t) {
    // The selection now is the one a redo comes back to (saved again at the next try).
    if (after_) after_->save();
    // Later positions count on the earlier edits being in place, hence the reverse order. With
    // three items, if item 1 fails after item 2 was undone, item 2 is redone and item 0 is never
    // touched.
    for (size_t i = items_.size(); i-- > 0;) {
        if (items_[i]->undo()) continue;
        for (size_t j = i + 1; j < items_.size(); ++j) items_[j]->redo();
        return false;
    }
    return true;
}

bool TextChangeUndoRecord::prepareRedo() {
    for (size_t i = 0; i < items_.size(); ++i) {
        // If item 2 fails, items 1 and 0 are undone in that order. The walk back uses up i itself,
        // which is fine because the function returns right after it.
        if (items_[i]->redo()) continue;
        while (i-- > 0) items_[i]->undo();
        return false;
    }
    return true;
}

void TextChangeUndoRecord::undoBody(int16_t) {
    if (before_) before_->restore();
}

void TextChangeUndoRecord::redoBody() {
    if (after_) after_->restore();
}
