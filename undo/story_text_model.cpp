/*
 * Gives undo work a way to edit a story, keep its format runs and swap its whole state. TextModel
 * reaches the story and its buffer and makes its edits with undo recording suspended. The run
 * functions copy formats out by value and splice them back into the run tables, keeping the use
 * counts of the shared format records in balance. StoryState combines both: it captures text,
 * runs, styles and selection, and each restore exchanges the kept state with the present one.
 */
#include "undo/story_text_model.h"

#include <algorithm>

#include "document/document_operations.h"
#include "items/item_kinds.h"
#include "items/item_object.h"
#include "text/stories/box_stories.h"
#include "text/stories/text_buffer.h"
#include "text/stories/text_buffer_registry.h"
#include "text/text_attribute_tables.h"
#include "undo/item_snapshot.h"
#include "undo/undo_stack.h"

Story* textBoxStory(const ItemObject* box) { return storyOf(storyRefOfTextBox(const_cast<ItemObject*>(box))); }

// ---- The text model ----

TextModel::TextModel(Story* story)
    : handle_(newStoryHandle(story)), buffer_(story ? story->buffer() : nullptr) {}

// The stamp is just the character count, so two texts of equal length give the same stamp.
int32_t TextModel::stamp() const {
    TextBuffer* b = buffer();
    return b ? b->characterCount() : 0;
}

// Stories that share one buffer are all returned, because an edit to the text reaches each of
// them. Sharers of another type are passed over.
std::vector<Story*> TextModel::attributeObjects() const {
    std::vector<Story*> out;
    TextBuffer* b = buffer();
    if (!b) return out;
    TextBufferRegistry* registry = b->registry();
    for (TextBufferSharer* s = registry->nextSharer(b, nullptr); s; s = registry->nextSharer(b, s))
        if (auto* story = dynamic_cast<Story*>(s)) out.push_back(story);
    return out;
}

// Without a story the position becomes -1 and found is not written. Otherwise only the low byte of
// the code at the boundary is handed back.
bool TextModel::findMarker(int32_t* position, uint32_t code, uint32_t* found, int32_t limit) const {
    Story* s = story();
    if (!s) {
        *position = -1;
        return false;
    }
    uint32_t c = 0;
    const bool hit = s->nextRunBoundary(position, 1, code, &c, limit);
    if (found) *found = c & 0xFF;
    return hit;
}

int32_t TextModel::nextBoundary(int32_t position, int32_t limit) const {
    Story* s = story();
    if (!s) return limit;
    // The result is at least one past the position, so a stepping loop cannot stall, and never
    // beyond the limit. From 10 with limit 20, a skip that answers 10 gives 11 and one that
    // answers 25 gives 20.
    return std::min(std::max(s->skipSpecialRuns(position, 1, kMaskStepAfter), position + 1), limit);
}

namespace {
// The model's own edits are never recorded: they are undo work themselves.
class QuietEdit {
public:
    QuietEdit() { suspendUndo(1); }
    // Runs on every way out of the scope, so a failed insert cannot leave recording suspended.
    ~QuietEdit() { suspendUndo(0); }
    QuietEdit(const QuietEdit&) = delete;
    QuietEdit& operator=(const QuietEdit&) = delete;
};
}  // namespace

bool TextModel::insert(int32_t start, int32_t length, const uint16_t* characters) {
    Story* s = story();
    if (!s) return false;
    QuietEdit quiet;
    return s->insertText(start, length, characters);
}

void TextModel::remove(int32_t start, int32_t length) {
    if (Story* s = story()) {
        QuietEdit quiet;
        s->deleteText(start, length);
    }
}

void TextModel::select(int32_t from, int32_t to) {
    TextBuffer* b = buffer();
    if (!b) return;
    const int32_t n = b->characterCount();
    // Both ends are clamped because the text may now be shorter than when the selection was kept:
    // 40 to 50 in a text of 45 characters becomes 40 to 45.
    b->registry()->setSelection(b, std::clamp(from, 0, n), std::clamp(to, 0, n), true);
}

// ---- Runs kept by value ----

namespace {

// A run table as a plain list, for the splice below.
std::vector<StoryRun> characterRunsOf(const Story* story) {
    std::vector<StoryRun> out;
    for (int32_t i = 0; i < story->characterRunCount(); ++i) out.push_back(story->characterRun(i));
    return out;
}

// While a list of run entries that hold uses is not yet in a story, it is a run user of
// its own, so that a compaction in between rewrites its indexes too.
class PendingRuns : public FormatRunUser {
public:
    // Both arguments are held by reference, so the list must be declared before this object and
    // outlive it.
    PendingRuns(FormatRecords& records, std::vector<StoryRun>& runs) : records_(records), runs_(runs) {
        records_.addRunUser(this);
    }
    ~PendingRuns() override { records_.removeRunUser(this); }
    int32_t characterRunCount() const override { return static_cast<int32_t>(runs_.size()); }
    int32_t& characterRunRecord(int32_t run) override { return runs_[size_t(run)].record; }
    int32_t paragraphRunCount() const override { return 0; }
    // Never needed for a real run, as the count above is 0; the dummy only gives the reference
    // something to refer to.
    int32_t& paragraphRunRecord(int32_t) override { return dummy_; }
    void markRunsChanged() override {}

private:
    FormatRecords& records_;
    std::vector<StoryRun>& runs_;
    int32_t dummy_ = 0;
};

}  // namespace

bool captureRun(const Story* story, int32_t position, int32_t limit, KeptCharacterRun* out) {
    if (!story || position < 0 || position >= story->characterCount() || limit <= position) return false;
    int32_t start;
    const int32_t i = story->runAtPosition(position, &start, true);
    if (!story->characterFormatOfRun(i, &out->record)) return false;
    // Keeps the part of the run from the position up to the limit. For a run covering 10 to 30,
    // position 15 and limit 25 give length 10, and position plus length is where the next capture
    // starts.
    out->length = std::min(start + story->characterRun(i).length, limit) - position;
    return out->length > 0;
}

bool captureRun(const Story* story, int32_t position, int32_t limit, KeptParagraphRun* out) {
    if (!story || position < 0 || position >= story->characterCount() || limit <= position) return false;
    int32_t index;
    const int32_t start = story->readRunAt(position, &index);
    const StoryRun run = story->paragraphRun(index);
    if (run.record < 0) return false;
    out->record = story->tables()->formatRecords().paragraphRecord(run.record);
    // A record that nothing uses is not a live format, so it is not kept.
    if (out->record.useCount <= 0) return false;
    out->length = std::min(start + run.length, limit) - position;
    return out->length > 0;
}

// Builds a complete new run list beside the old one and then writes it into the story's table.
// With runs A of 10 and B of 10 and X set over 5 to 15, the list becomes A 5, X 10, B 5.
bool setRecordOver(Story* story, int32_t from, int32_t to, const CharacterFormatRecord& record) {
    if (!story || from < 0 || to > story->characterCount() || from >= to) return false;
    FormatRecords& records = story->tables()->formatRecords();
    const std::vector<StoryRun> old = characterRunsOf(story);
    std::vector<StoryRun> fresh;
    PendingRuns pending(records, fresh);
    int32_t found;
    const int32_t index = records.findOrAddCharacterFormat(record, nullptr, &found);
    if (index < 0) return false;
    // The runs before the range, the range as one run, the runs after it; every entry of
    // the new list holds a use of its own.
    auto append = [&](int32_t rec, int32_t length, bool ownUse) {
        if (length <= 0) {
            if (ownUse) records.releaseCharacterUses(&rec, 1);
            return;
        }
        if (!fresh.empty() && fresh.back().record == rec) {
            fresh.back().length += length;
            if (ownUse) records.releaseCharacterUses(&rec, 1);
            return;
        }
        if (!ownUse) records.addCharacterUse(rec);
        StoryRun run;
        run.record = rec;
        run.length = length;
        fresh.push_back(run);
    };
    int32_t s = 0;
    bool placed = false;
    for (const StoryRun& run : old) {
        const int32_t e = s + run.length;
        append(run.record, std::min(e, from) - s, false);
        // The new run goes in at the first old run that reaches the start of the range. Later runs
        // then add only what lies beyond its end.
        if (!placed && e >= from) {
            append(index, to - from, true);
            placed = true;
        }
        append(run.record, e - std::max(s, to), false);
        s = e;
    }
    // Reached when the old runs end before the range starts, or when there are none.
    if (!placed) append(index, to - from, true);
    // The story's table takes the new list's length, then its entries; the old entries'
    // uses go last, in one batch.
    const int32_t want = static_cast<int32_t>(fresh.size());
    const int32_t have = story->characterRunCount();
    std::vector<int32_t> released;
    if (want > have) {
        if (!story->insertCharacterRuns(want - have, 0)) {
            for (StoryRun& run : fresh) released.push_back(run.record);
            records.releaseCharacterUses(released.data(), static_cast<int32_t>(released.size()));
            return false;
        }
    } else if (want < have) {
        story->removeCharacterRuns(want, have - want);
    }
    // The pointer is taken only after the table has its final length, because resizing may move
    // the block.
    StoryRun* entries = HandleAs<StoryRun>(story->characterRunTable());
    for (int32_t i = 0; i < want; ++i) {
        released.push_back(entries[i].record);
        entries[i] = fresh[size_t(i)];
    }
    // The story's table now holds these uses. Emptying the list stops the pending user from
    // presenting the same entries a second time.
    fresh.clear();
    story->invalidateRunCache();
    story->markRunsChanged();
    records.releaseCharacterUses(released.data(), static_cast<int32_t>(released.size()));
    return true;
}

// Paragraph runs are never split: every run that the range touches changes as a whole, and the run
// at the start changes even for an empty range. With runs of 10, 20 and 10 characters, 5 to 12
// changes the first two.
bool setRecordOver(Story* story, int32_t from, int32_t to, const ParagraphFormatRecord& record) {
    if (!story || from < 0 || from > story->characterCount()) return false;
    FormatRecords& records = story->tables()->formatRecords();
    int32_t first;
    const int32_t firstStart = story->readRunAt(from, &first);
    std::vector<int32_t> runs{first};
    int32_t s = firstStart + story->paragraphRun(first).length;
    for (int32_t i = first + 1; i < story->paragraphRunCount() && s < to; ++i) {
        runs.push_back(i);
        s += story->paragraphRun(i).length;
    }
    std::vector<int32_t> released;
    for (int32_t i : runs) {
        // Asked for once per run, because each table entry must hold a use of its own.
        const int32_t index = records.findOrAddParagraphFormat(record, nullptr);
        if (index < 0) break;
        released.push_back(story->paragraphRunRecord(i));
        story->paragraphRunRecord(i) = index;
    }
    // The cached run may still carry a replaced record index.
    paragraphRunCache() = {};
    story->markRunsChanged();
    // Old uses go last, when no entry refers to them any more. If a run already had this format,
    // its extra use is taken off again here, leaving the count as it was.
    records.releaseParagraphUses(released.data(), static_cast<int32_t>(released.size()));
    return !released.empty();
}

// ---- The state of a whole story ----

StoryState::StoryState(const TextModel& model, int32_t) : model_(model) {}

void StoryState::capture() {
    Story* s = model_.story();
    if (!s) return;
    const int32_t n = s->characterCount();
    characters_.assign(size_t(n), 0);
    if (n > 0) copyStoryText(s->buffer(), 0, n, characters_.data());
    runs_ = std::make_unique<StoryRangeSnapshot>(*s, 0, n);
    typing_ = s->typingAttributes();
    characterStyleId_ = s->characterStyleId();
    paragraphStyleId_ = s->paragraphStyleId();
    selectionStart_ = s->selectionStart();
    selectionEnd_ = s->selectionEnd();
    captured_ = true;
}

// The kept text goes in after the present text before the present text goes, so that
// running out of memory leaves the story as it was.
bool StoryState::restore(int16_t) {
    Story* s = model_.story();
    if (!s || !captured_) return false;
    // Taken before any change, so that it can become the kept state at the end and the next
    // restore goes the other way.
    StoryState present(model_, -1);
    present.capture();
    const int32_t presentCount = s->characterCount();
    if (!characters_.empty() && !model_.insert(presentCount, characterCount(), characters_.data())) return false;
    // With 5 present and 3 kept characters, the insert at 5 makes 8 and removing the first 5
    // leaves the kept 3 at position 0, where the runs restored next expect them.
    model_.remove(0, presentCount);
    if (runs_) runs_->restore(*s);
    s->typingAttributes() = typing_;
    s->setCharacterStyleId(characterStyleId_);
    s->setParagraphStyleId(paragraphStyleId_);
    model_.select(selectionStart_, selectionEnd_);
    // Set again so that the kept typing attributes stand even if selecting has replaced them.
    s->typingAttributes() = typing_;
    *this = std::move(present);
    return true;
}
