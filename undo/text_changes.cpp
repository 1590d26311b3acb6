/*
 * Takes text out of a story and puts it back with its formatting. buildTextChanges turns one
 * TextChange into a removal change for inserted text, or into one or more span changes for deleted
 * text. Each change copies the characters, finds a story through the source's buffer and captures
 * runs and typing attributes from the model's attribute objects. Span changes read the story as
 * they are built, so their list must be made while the deleted text is still there. TextEditRecord
 * works separately, with a whole story state captured before the edit and a settings snapshot that
 * finish completes.
 */
#include "undo/text_changes.h"

#include <algorithm>

#include "document/document_operations.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "items/document_switch.h"
#include "items/item_kinds.h"
#include "items/item_object.h"
#include "items/item_reference.h"
#include "text/composition/recomposition_queue.h"
#include "text/stories/text_buffer.h"
#include "text/stories/text_buffer_registry.h"
#include "text/text_attribute_tables.h"
#include "undo/item_snapshot.h"
#include "undo/settings_snapshot.h"

// ---- Pieces and captures ----

template <class Kept>
int32_t FormatRunPiece<Kept>::capture(const Story* target) {
    // Shrinks length_ to what the captured run covers and returns the position after it, where the
    // next piece should begin. Returning start_ means nothing was captured.
    auto run = std::make_unique<Kept>();
    if (!captureRun(target, start_, start_ + length_, run.get())) {
        run_.reset();
        return start_;
    }
    length_ = run->length;
    run_ = std::move(run);
    return start_ + length_;
}

template <class Kept>
void FormatRunPiece<Kept>::restore(Story* target) const {
    // A piece whose capture failed holds no run and leaves the story untouched.
    if (run_) setRecordOver(target, start_, start_ + length_, run_->record);
}

// The template bodies live in this file, so each kept run type used elsewhere needs its
// instantiation here, or linking fails.
template class FormatRunPiece<KeptCharacterRun>;
template class FormatRunPiece<KeptParagraphRun>;

// Walks the range twice, once for character runs and once for paragraph runs. A range ending in a
// break gets one more position in the character pass alone: start 10 and length 5 cover 10 to 16
// for characters but 10 to 15 for paragraphs.
TextRunCapture::TextRunCapture(const Story* target, int32_t start, int32_t length, bool endsWithBreak) {
    auto collect = [&](int32_t end, auto make) {
        int32_t previous = -1;
        for (int32_t position = start; position < end && position > previous;) {
            std::unique_ptr<TextRunPiece> piece = make(position, end - position);
            const int32_t next = piece->capture(target);
            // A capture that makes no progress ends the pass; without this the loop could add
            // pieces for the same position.
            if (next <= position) break;
            pieces_.push_back(std::move(piece));
            previous = position;
            position = next;
        }
    };
    collect(start + length + (endsWithBreak ? 1 : 0),
            [](int32_t p, int32_t n) { return std::make_unique<CharacterRunPiece>(p, n); });
    collect(start + length, [](int32_t p, int32_t n) { return std::make_unique<ParagraphRunPiece>(p, n); });
}

void TextRunCapture::applyTo(Story* target) const {
    for (const auto& piece : pieces_) piece->restore(target);
}

// ---- Run states ----

TextRunState::TextRunState(Story* story, int32_t position) : handle_(newStoryHandle(story)), position_(position) {}

// Keeps the typing attributes and the format of the run at position_, clamped to the last
// character: position 8 in a story of 5 characters reads position 4. An empty story has no run, so
// hasRun_ becomes false and restore falls back to the typing attributes.
void TextRunState::capture() {
    Story* s = story();
    if (!s) return;
    typing_ = s->typingAttributes();
    CharacterFormatRecord r;
    int32_t start;
    const int32_t n = s->characterCount();
    const int32_t at = std::min(position_, n > 0 ? n - 1 : 0);
    hasRun_ = n > 0 && s->characterFormatOfRun(s->runAtPosition(at, &start, true), &r);
    if (hasRun_) runFormat_ = r.attributes;
}

// Flag 1 asks for the run's format; other values, or a missing run, give back the typing
// attributes seen by capture.
void TextRunState::restore(int16_t flag) {
    Story* s = story();
    if (!s) return;
    s->typingAttributes() = flag == 1 && hasRun_ ? runFormat_ : typing_;
}

// ---- Changes ----

namespace {
bool isBreakCharacter(uint16_t c) { return c == 11 || c == 12 || c == 13 || c == 0x2029; }

// The first Story among the buffer's sharers stands for them all; null when the buffer is gone or
// no sharer is a Story.
Story* modelStoryOf(const TextChange& source) {
    TextBuffer* b = source.buffer.buffer();
    if (!b) return nullptr;
    TextBufferRegistry* registry = b->registry();
    for (TextBufferSharer* s = registry->nextSharer(b, nullptr); s; s = registry->nextSharer(b, s))
        if (auto* story = dynamic_cast<Story*>(s)) return story;
    return nullptr;
}
}  // namespace

// stamp_ is read from model_, so model_ must be declared before it in the class. A negative count
// becomes 0, and the extra zero element keeps characters_ non-empty and terminated.
TextRangeChange::TextRangeChange(const TextChange& source)
    : model_(modelStoryOf(source)), start_(source.position), length_(std::max(source.count, 0)), stamp_(model_.stamp()) {
    characters_.assign(size_t(length_) + 1, 0);
    if (length_ > 0 && source.characters) std::copy_n(source.characters, length_, characters_.begin());
}

bool TextRangeChange::endsWithBreak() const { return length_ > 0 && isBreakCharacter(characters_[size_t(length_ - 1)]); }

// The states are created on the first call that finds attribute objects; later calls refresh those
// same states. With copyTyping the story's live typing attributes are then overwritten, which has
// to come after state->capture() so that the saved ones are the old ones.
void TextRangeChange::captureRunStates(bool copyTyping) {
    if (runStates_.empty()) {
        for (Story* s : model_.attributeObjects()) runStates_.push_back(std::make_unique<TextRunState>(s, start_));
    }
    for (auto& state : runStates_) {
        state->capture();
        Story* s = state->story();
        if (!copyTyping || !s || start_ >= s->characterCount()) continue;
        // The format in force at the start, unless its run is a special one.
        int32_t runStart;
        CharacterFormatRecord r;
        if (s->characterFormatOfRun(s->runAtPosition(start_, &runStart, true), &r) &&
            (runClassWord(r) & kRunClassKindMask) == 0)
            s->typingAttributes() = r.attributes;
    }
}

// emplace keeps an existing entry, so a second call does not replace a story's first capture.
void TextRangeChange::captureAttributes() {
    for (Story* s : model_.attributeObjects())
        attributeCaptures_.emplace(s->ref(), std::make_unique<TextRunCapture>(s, start_, length_, endsWithBreak()));
}

// Stories without a capture, such as ones that joined the model later, are skipped.
void TextRangeChange::applyAttributes() {
    for (Story* s : model_.attributeObjects()) {
        auto it = attributeCaptures_.find(s->ref());
        if (it != attributeCaptures_.end()) it->second->applyTo(s);
    }
}

TextRemovalChange::TextRemovalChange(const TextChange& source) : TextRangeChange(source) {
    if (!model_.attributeObjects().empty()) captureAttributes();
}

void TextRemovalChange::removeText() {
    captureRunStates(true);
    // The runs must be taken before the removal, while the range still holds its text.
    removed_ = BufferRangeRuns(model_.buffer(), start_, length_, endsWithBreak());
    model_.remove(start_, length_);
    applyAttributes();
}

// Typing attributes are set to the run format for the insertion, and after the selection has moved
// to the end of the text they are set again as flag chooses. If the insertion fails, that second
// step is not reached.
void TextRemovalChange::insertText(int16_t flag) {
    for (auto& state : runStates_) state->restore(1);
    // Runs are put back only over text that went in.
    if (!model_.insert(start_, length_, characters_.data())) return;
    removed_.restore();
    model_.select(start_ + length_, start_ + length_);
    for (auto& state : runStates_) state->restore(flag);
}

// True when the other change starts where this one ends and its stamp is higher by this length:
// start 10, length 3, stamp 40 matches start 13, stamp 43.
bool TextRemovalChange::follows(const TextRangeChange& other) const {
    const auto* o = dynamic_cast<const TextRemovalChange*>(&other);
    return o && model_.sameText(o->model()) && start_ + length_ == o->start() && stamp_ + length_ == o->stamp();
}

TextSpanChange::TextSpanChange(const TextChange& source) : TextRangeChange(source) {
    captureRunStates(false);
    captureAttributes();
}

void TextSpanChange::removeText() { model_.remove(start_, length_); }

// The flag is ignored: typing attributes are not switched back after the insertion as they are in
// TextRemovalChange.
void TextSpanChange::insertText(int16_t) {
    for (auto& state : runStates_) state->restore(1);
    if (!model_.insert(start_, length_, characters_.data())) return;
    model_.select(start_ + length_, start_ + length_);
    applyAttributes();
}

// Here both changes share a start and the other's stamp is lower by this length: start 10, length
// 3, stamp 40 matches start 10, stamp 37.
bool TextSpanChange::follows(const TextRangeChange& other) const {
    const auto* o = dynamic_cast<const TextSpanChange*>(&other);
    return o && model_.sameText(o->model()) && start_ == o->start() && stamp_ - length_ == o->stamp();
}

// ---- Building ----

namespace {

bool opensPiece(uint32_t code) { return code == kOpeningMarker5 || code == kOpeningMarker6; }
bool closesPiece(uint32_t code) { return code == kClosingMarker5 || code == kClosingMarker6; }
// Together these turn an opening code into the closing code to search for: the pair bits are
// cleared and the closing bit is set, so 0x45 would become 0x25.
constexpr uint32_t kPairBits = 0xC0;
constexpr uint32_t kClosingBit = 0x20;

// Whether a deletion is cut at all: a marker at its start, or an opening marker of the
// two cutting kinds anywhere in it.
bool rangeIsCut(const TextModel& model, int32_t start, int32_t end) {
    int32_t p = start;
    uint32_t code = 0;
    model.findMarker(&p, 0, &code, end);
    if (p < 0) return false;
    if (p == start) return true;
    int32_t q = p;
    if (model.findMarker(&q, kOpeningMarker5, &code, end) && q >= 0) return true;
    // The search works through q and may have moved it, so the second kind starts again from the
    // beginning.
    q = start;
    return model.findMarker(&q, kOpeningMarker6, &code, end) && q >= 0;
}

}  // namespace

void buildTextChanges(const TextChange& source, int16_t detail, TextChangeList& changes) {
    buildTextChanges(modelStoryOf(source), source, detail, changes);
}

// The story passed in decides only where a deletion is cut; each change looks up its own story
// from the source. Details other than inserted and deleted add nothing, and a deletion with no
// story stays one span.
void buildTextChanges(Story* story, const TextChange& source, int16_t detail, TextChangeList& changes) {
    if (detail == kTextInsertedDetail) {
        changes.push_back(std::make_unique<TextRemovalChange>(source));
        return;
    }
    if (detail != kTextDeletedDetail) return;
    const TextModel model(story);
    const int32_t start = source.position;
    const int32_t end = start + std::max(source.count, 0);
    if (!story || !rangeIsCut(model, start, end)) {
        changes.push_back(std::make_unique<TextSpanChange>(source));
        return;
    }
    // Pieces go in at the front, so the list runs from the last piece to the first, ahead of
    // anything already in it. Each piece keeps its position in the uncut text, and its characters
    // pointer moves by the same offset.
    auto emit = [&](int32_t from, int32_t to) {
        if (to <= from) return;
        TextChange piece = source;
        piece.position = from;
        piece.count = to - from;
        piece.characters = source.characters ? source.characters + (from - start) : nullptr;
        changes.insert(changes.begin(), std::make_unique<TextSpanChange>(piece));
    };
    // With a range of 10 to 20, an opening marker at 14 and its partner at 17, the pieces are
    // 10-14, 14-18 and 18-20, listed in reverse.
    int32_t pieceStart = start;
    int32_t position = start;
    uint32_t code = 0;
    while (position < end) {
        int32_t at = position;
        uint32_t found = 0;
        model.findMarker(&at, code, &found, end);
        // With no further marker, or no partner for an opened piece, the rest of the range becomes
        // one piece.
        if (at < 0 || at < position) {
            emit(pieceStart, end);
            pieceStart = position = end;
        } else if (opensPiece(found)) {
            // The marker opens the next piece; its partner is searched next.
            code = (found & ~kPairBits) | kClosingBit;
            emit(pieceStart, at);
            pieceStart = at;
            position = at + 1;
        } else if (closesPiece(found)) {
            position = at + 1;
            emit(pieceStart, position);
            pieceStart = position;
            code = 0;
        } else {
            // Taking at least at + 1 keeps the loop moving even when the boundary does not
            // advance.
            const int32_t next = model.nextBoundary(at, end);
            position = std::max(next, at + 1);
            // Another marker ends a piece only if it began that piece or reaches the end. In 10 to
            // 20, a marker at 10 with its boundary at 13 gives 10-13, while one at 15 with its
            // boundary at 17 stays inside 13-20.
            if (at == pieceStart || position >= end) {
                emit(pieceStart, std::min(position, end));
                pieceStart = std::min(position, end);
            }
        }
    }
    // Needed when an opening marker sits on the last position: at 19 of 10 to 20 the loop ends
    // with 19-20 still pending. Otherwise the range is empty and emit ignores it.
    emit(pieceStart, end);
}

// ---- The text-edit record ----

TextEditRecord::TextEditRecord(int16_t kind, int16_t detail)
    : DocumentKindUndoRecord(kind, detail), settings_(std::make_unique<SettingsSnapshot>(recordDocumentIndex())) {}

TextEditRecord::~TextEditRecord() {
    handle_.reset();
    state_.reset();
}

// With a null story the record keeps no text state, and undo and redo still move the settings.
void TextEditRecord::capture(Story* story) {
    if (!story) return;
    handle_ = newStoryHandle(story);
    const TextModel model(story);
    state_ = std::make_unique<StoryState>(model, -1);
    state_->capture();
}

// Call this once the edit is done, since redo puts back the settings captured here.
void TextEditRecord::finish() {
    settings_->captureAfter();
    setFlagBits(kFinishedFlag, true);
}

UndoHistory* TextEditRecord::history() const {
    if (Story* s = story()) return s->undoHistory();
    return DocumentKindUndoRecord::history();
}

// The text goes back before modules hear of the step; a story that cannot take it
// (memory ran out) stays as it is and the record is kept to be tried again.
bool TextEditRecord::prepareUndo(int16_t) { return restoreText(); }

// The state kept at undo is the one after the edit.
bool TextEditRecord::prepareRedo() { return restoreText(); }

// Nothing captured, or a story that has gone, counts as success, so the settings can still be
// undone; a failed restore is what returns false.
bool TextEditRecord::restoreText() { return !state_ || !story() || state_->restore(0); }

void TextEditRecord::undoBody(int16_t flag) {
    settings_->restoreBefore();
    DocumentKindUndoRecord::undoBody(flag);
}

void TextEditRecord::redoBody() {
    settings_->restoreAfter();
    DocumentKindUndoRecord::redoBody();
}

// ---- The scratch text box ----

ItemObject* makeScratchTextBox(int32_t spreadId) {
    DocumentRecord* scrap = documentTableBuilt() ? documentTable().documentAtIndex(scrapDocumentIndex) : nullptr;
    if (!scrap || !scrap->spreads) return nullptr;
    const int32_t spreads = HandleSize(scrap->spreads) / static_cast<int32_t>(sizeof(ItemObject*));
    SpreadRecord* spread = nullptr;
    for (int32_t i = 0; i < spreads; ++i) {
        auto* s = static_cast<SpreadRecord*>(HandleAs<ItemObject*>(scrap->spreads)[i]);
        // The first spread found serves as a fallback until the wanted id turns up: among ids 4, 7
        // and 9, asking for 7 gives 7 and asking for 8 gives 4.
        if (s && (s->itemId == spreadId || !spread)) spread = s;
        if (s && s->itemId == spreadId) break;
    }
    TextAttributeTables* tables = documentTextAttributeTables(*scrap);
    if (!spread || !tables) return nullptr;
    DocumentSwitch current(scrapDocumentIndex);
    ItemObject* box = newItemOfKindOrNull(kItemTextBox);
    if (!box) return nullptr;
    box->documentId = scrap->documentId;
    spread->appendItem(box);
    // The box is already on the spread here, so a failed story means discarding it before
    // returning null.
    if (!tables->createStory(false, kReasonBoxChain, box, nullptr)) {
        discardItem(box);
        return nullptr;
    }
    removePendingRecomposition(box);
    return box;
}
