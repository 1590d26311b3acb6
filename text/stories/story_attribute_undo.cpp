/*
 * Saves the formats over a range of a story before a change and puts them back on undo, or puts
 * the changed ones back on redo. A record holds changes, and each change holds a snapshot from
 * before it and, from its first undo on, one from after it. Restoring has two steps: prepare turns
 * the saved contents into format records and takes a use of each, then apply hands those uses to
 * the story or gives them back. A change must be added before the story is altered, because its
 * snapshot is read at that moment.
 */
#include "text/stories/story_attribute_undo.h"

#include <algorithm>

#include "text/stories/text_buffer.h"
#include "text/text_attribute_tables.h"
#include "toolbox/memory.h"
#include "undo/undo_stack.h"

// ---- Snapshots ----

StoryRangeSnapshot::StoryRangeSnapshot(const Story& story, int32_t position, int32_t length)
    : position_(position), length_(length), textCount_(story.characterCount()),
      typing_(story.typingAttributes()), characterStyleId_(story.characterStyleId()) {
    FormatRecords& records = story.tables()->formatRecords();
    const int32_t end = position + length;
    if (length > 0) {
        int32_t start;
        int32_t i = story.runAtPosition(position, &start, true);
        for (; i < story.characterRunCount() && start < end; ++i) {
            const StoryRun run = story.characterRun(i);
            // The piece is the part of the run inside the range: for position 10 and length 5, a
            // run of 4 characters starting at 8 gives 10 to 12, a piece of 2.
            const int32_t a = std::max(start, position), b = std::min(start + run.length, end);
            start += run.length;
            if (b <= a) continue;
            CharacterPiece piece{records.characterRecord(run.record), std::nullopt, b - a};
            const int16_t ref = handleListRef(piece.record);
            // The reference is one-based with 0 for none, so reference 3 names list 2.
            if (const FormatList* list = ref > 0 ? records.handleLists().list(uint32_t(ref - 1)) : nullptr)
                piece.list = *list;
            // The list's contents travel beside the record, so the index is cleared and cannot
            // name another list later.
            handleListRef(piece.record) = 0;
            characters_.push_back(std::move(piece));
        }
    }
    int32_t last;
    story.readRunAt(position, &firstParagraph_);
    // Reading at end - 1 keeps a range that stops at a paragraph's start from taking in that
    // paragraph. The max serves a caret: position 5 with length 0 reads at 5, not 4.
    story.readRunAt(end >= textCount_ ? textCount_ : std::max(position, end - 1), &last);
    for (int32_t r = firstParagraph_; r <= last; ++r) {
        ParagraphPiece piece{records.paragraphRecord(story.paragraphRun(r).record), Handle()};
        const int16_t ref = piece.record.attributes.tabListRef;
        if (ref >= 0) {
            Handle stops = Handle::fromRef(records.tabLists().entry(ref).stops);
            if (stops && HandleDuplicateInto(stops, &piece.tabs) != noErr) piece.tabs = Handle();
        }
        piece.record.attributes.tabListRef = -1;
        paragraphs_.push_back(piece);
    }
}

// The tab stop copies belong to this snapshot alone, which is why copying a snapshot is deleted.
StoryRangeSnapshot::~StoryRangeSnapshot() {
    for (ParagraphPiece& p : paragraphs_) HandleDisposeClear(&p.tabs);
}

bool StoryRangeSnapshot::prepare(const Story& story, Prepared& out) const {
    FormatRecords& records = story.tables()->formatRecords();
    // Any uses still held by out would be lost here, so it must have been applied or released
    // before.
    out = Prepared{};
    bool ok = true;
    for (const CharacterPiece& piece : characters_) {
        int32_t found;
        const int32_t index = records.findOrAddCharacterFormat(piece.record, piece.list ? &*piece.list : nullptr, &found);
        if (index < 0) {
            ok = false;
            break;
        }
        // An index is stored once its use is taken, so a release after a failure gives back
        // exactly what was taken.
        out.runs.push_back({index, piece.length});
    }
    for (size_t k = 0; ok && k < paragraphs_.size(); ++k) {
        const int32_t index = records.findOrAddParagraphFormat(paragraphs_[k].record, paragraphs_[k].tabs);
        if (index < 0) ok = false;
        else out.paragraphs.push_back(index);
    }
    if (!ok) release(story, out);
    return ok;
}

void StoryRangeSnapshot::release(const Story& story, Prepared& prepared) const {
    FormatRecords& records = story.tables()->formatRecords();
    for (const StoryRun& r : prepared.runs) records.releaseCharacterUses(&r.record, 1);
    if (!prepared.paragraphs.empty())
        records.releaseParagraphUses(prepared.paragraphs.data(), int32_t(prepared.paragraphs.size()));
    // Emptying the lists makes a second release do nothing.
    prepared = Prepared{};
}

bool StoryRangeSnapshot::apply(Story& story, Prepared& prepared) const {
    FormatRecords& records = story.tables()->formatRecords();
    // The runs fit only a text of the same length that still has all the saved paragraphs.
    if (story.characterCount() != textCount_ ||
        firstParagraph_ + int32_t(paragraphs_.size()) > story.paragraphRunCount()) {
        release(story, prepared);
        return false;
    }
    // replaceCharacterRuns takes the runs' uses, or gives them back when it fails.
    if (!prepared.runs.empty() && !story.replaceCharacterRuns(position_, position_ + length_, prepared.runs.data(),
                                                              int32_t(prepared.runs.size()))) {
        // The runs' uses are already settled, so they are dropped from the list before release,
        // which would give them back a second time. The paragraphs' uses are still held and do go
        // back.
        prepared.runs.clear();
        release(story, prepared);
        return false;
    }
    prepared.runs.clear();
    for (size_t k = 0; k < prepared.paragraphs.size(); ++k) {
        const int32_t run = firstParagraph_ + int32_t(k);
        int32_t old = story.paragraphRunRecord(run);
        story.paragraphRunRecord(run) = prepared.paragraphs[k];
        // The use taken by prepare now belongs to the run, and the use the run had of its old
        // record ends.
        records.releaseParagraphUses(&old, 1);
    }
    prepared.paragraphs.clear();
    paragraphRunCache().owner = nullptr;
    story.markRunsChanged();
    // The restored formats are composed again: the characters' range and the whole
    // paragraphs whose formats came back.
    int32_t from = position_, to = position_ + length_, start = 0;
    // Sums paragraph lengths to find where the saved paragraphs start and end. With lengths 10, 20
    // and 30, and only the second saved, a range of 15 to 18 widens to 10 to 30.
    for (int32_t r = 0; r < firstParagraph_ + int32_t(paragraphs_.size()); ++r) {
        const int32_t length = story.paragraphRun(r).length;
        if (r == firstParagraph_) from = std::min(from, start);
        start += length;
    }
    if (!paragraphs_.empty()) to = std::max(to, start);
    story.tables()->queueStoryRecomposition(&story, from, to, kRangeRecomposeForm);
    return true;
}

bool StoryRangeSnapshot::restore(Story& story) const {
    // Tested before prepare so that no records are made for a text that cannot take them; apply
    // tests it again for callers that use the two halves.
    if (story.characterCount() != textCount_) return false;
    Prepared prepared;
    return prepare(story, prepared) && apply(story, prepared);
}

void StoryRangeSnapshot::restoreTyping(Story& story) const {
    if (length_ != 0 || story.characterCount() != textCount_ || story.selectionStart() != position_ ||
        story.selectionEnd() != position_)
        return;
    story.typingAttributes() = typing_;
    story.setCharacterStyleId(characterStyleId_);
}

// ---- Changes ----

StoryAttributeChange::StoryAttributeChange(Story& story, int32_t position, int32_t length)
    : handle_(newStoryHandle(&story)), position_(position), length_(length),
      before_(std::make_unique<StoryRangeSnapshot>(story, position, length)) {}

bool StoryAttributeChange::undo() {
    Story* s = story();
    if (!s) return false;
    // Taken at the first undo, just before the old runs return, and kept for later ones. As later
    // changes of the record are undone first, it shows the story right after this change.
    if (!after_) after_ = std::make_unique<StoryRangeSnapshot>(*s, position_, length_);
    return before_->restore(*s);
}

bool StoryAttributeChange::redo() {
    Story* s = story();
    // Without an earlier undo there is no snapshot to go forward to.
    if (!s || !after_) return false;
    return after_->restore(*s);
}

void StoryAttributeChange::restoreTyping(bool undone) {
    Story* s = story();
    const StoryRangeSnapshot* snapshot = undone ? before_.get() : after_.get();
    if (s && snapshot) snapshot->restoreTyping(*s);
}

bool StoryAttributeChange::sameAs(const StoryAttributeChange& other) const {
    // The first test keeps two changes whose stories are both gone from matching as null with
    // null.
    return story() && story() == other.story() && position_ == other.position_ && length_ == other.length_;
}

// ---- Selections ----

StorySelectionState::StorySelectionState(Story& story)
    : handle_(newStoryHandle(&story)), start_(story.selectionStart()), end_(story.selectionEnd()) {}

void StorySelectionState::restore(bool selectionOnly) {
    Story* s = handle_ ? handle_->story() : nullptr;
    if (!s || !s->buffer()) return;
    const int32_t count = s->characterCount();
    // The text may have become shorter, so both ends are held within it. The selection is stored
    // first because the refreshes below read it.
    s->buffer()->storeSelection(std::clamp(start_, 0, count), std::clamp(end_, 0, count));
    if (selectionOnly) return;
    s->refreshTypingAttributes();
    s->refreshParagraphAttributes();
}

// ---- Records ----

StoryAttributeUndoRecord::StoryAttributeUndoRecord(int16_t kind, int16_t detail)
    : DocumentKindUndoRecord(kind, int16_t(detail | kDetailUndoneBit)) {}

StoryAttributeUndoRecord::~StoryAttributeUndoRecord() = default;

void StoryAttributeUndoRecord::addChange(Story& story, int32_t position, int32_t length) {
    // The selection is kept from before the first change; later changes leave it alone.
    if (changes_.empty()) selection_ = std::make_unique<StorySelectionState>(story);
    changes_.push_back(std::make_unique<StoryAttributeChange>(story, position, length));
}

bool StoryAttributeUndoRecord::sameRange(const StoryAttributeUndoRecord& other) const {
    return detail() == other.detail() && (detail() & kDetailUndoneBit) && !changes_.empty() &&
           !other.changes_.empty() && changes_.front()->sameAs(*other.changes_.front());
}

bool StoryAttributeUndoRecord::absorb(UndoRecord*& incoming) {
    if (undoState() == kUndoUndoing || undoState() == kUndoRedoing) return false;
    auto* next = dynamic_cast<StoryAttributeUndoRecord*>(incoming);
    // Only a change of the same range joins: another range is a step of its own.
    if (!next || next == this || !sameRange(*next)) return false;
    // The joined changes go after this record's own, so undo reaches them first. This record's
    // older selection stays, and the incoming one is deleted with its record.
    for (auto& change : next->changes_) changes_.push_back(std::move(change));
    next->changes_.clear();
    delete incoming;
    // The caller's pointer is cleared because the record it named is gone.
    incoming = nullptr;
    return true;
}

void StoryAttributeUndoRecord::undoBody(int16_t) {
    // Last change first: each snapshot was taken with the earlier changes already in place, so the
    // oldest state must be put back last.
    for (auto it = changes_.rbegin(); it != changes_.rend(); ++it) (*it)->undo();
    if (selection_) selection_->restore();
    // The selection's refresh read the typing attributes from the text; a caret's own come back.
    for (auto it = changes_.rbegin(); it != changes_.rend(); ++it) (*it)->restoreTyping(true);
}

void StoryAttributeUndoRecord::redoBody() {
    // Redo goes in the order the changes were made, the reverse of undo.
    for (auto& change : changes_) change->redo();
    if (selection_) selection_->restore();
    for (auto& change : changes_) change->restoreTyping(false);
}
