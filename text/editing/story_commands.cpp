#include "text/editing/story_commands.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>

#include "document/current_document.h"
#include "document/document_record.h"
#include "document/modified_state.h"
#include "items/item_object.h"
#include "text/composition/recomposition_queue.h"
#include "text/editing/text_selection.h"
#include "text/stories/box_stories.h"
#include "text/stories/story_attributes.h"
#include "text/stories/text_buffer.h"
#include "text/stories/text_buffer_registry.h"
#include "toolbox/types.h"
#include "undo/box_contents.h"

namespace {

// The character kind of the relative shift (kTextRelativeShift less its entry flags).
constexpr int16_t kRelativeShiftKind = 10;
// Entry kinds of 100 and more ask the story not to flush its composition.
constexpr int16_t kNoFlushOffset = 100;
// The changed state the text commands give the current document.
constexpr uint8_t kDocumentChangedByText = 3;
// What a change answers for a value its field cannot hold.
constexpr int32_t kValueOutOfRange = paramErr;

bool isParagraphKind(int16_t kind) { return kind >= kParagraphKindBase; }
int16_t characterKindOf(int16_t kind) {
    int16_t k = int16_t(std::abs(int32_t(kind)));
    if (k >= kNoFlushOffset) k = int16_t(k - kNoFlushOffset);
    return k;
}

// Kerning and tracking travel through the commands as Fixed amounts of units; the story
// keeps them as whole units (hundredths of an em, as composition reads them). Every other
// kind is kept in the form the commands give it.
bool isWholeUnitKind(int16_t characterKind) {
    return characterKind == kTextKerning || characterKind == kTextTracking;
}

// The stored form of a command's value, rounded to the nearest whole unit for kerning and
// tracking; false when the kind's field cannot hold it (the value is refused, not cut).
bool storedFormOf(int16_t kind, int32_t value, int32_t* stored) {
    if (isParagraphKind(kind)) {
        *stored = value;
        // The tab list kinds take the Handle of the stops, which the story copies.
        const int16_t k = int16_t(kind - kParagraphKindBase);
        return k == kAttributeWholeBlock || k == kParagraphTabList || fieldHolds(paragraphField(k), value);
    }
    const int16_t k = characterKindOf(kind);
    if (isWholeUnitKind(k)) {
        *stored = wholeKernUnits(value);
        return true;
    }
    *stored = value;
    // Kind 21's value is a list object, not the field's contents.
    return k == kCharacterHandleList || fieldHolds(characterField(k), value);
}

// The command's form of a stored value: whole units of kerning and tracking as Fixed,
// held to the Fixed range (a stored value past +-32767 units cannot come from a command).
int32_t commandFormOf(int16_t kind, int32_t stored) {
    if (isParagraphKind(kind) || !isWholeUnitKind(characterKindOf(kind)) || stored == kMixedAttribute) return stored;
    return int32_t(std::clamp(stored, -0x7FFF, 0x7FFF)) * 0x10000;
}

}  // namespace

int32_t BoxCommandStory::textLength() const { return story_->characterCount(); }
int32_t BoxCommandStory::selectionStart() const { return story_->selectionStart(); }
int32_t BoxCommandStory::selectionEnd() const { return story_->selectionEnd(); }

void BoxCommandStory::setSelection(int32_t from, int32_t to) {
    const int32_t n = story_->characterCount();
    from = std::clamp(from, 0, n);
    to = std::clamp(to, from, n);
    story_->textStore()->setSelection(story_->buffer(), from, to, false);
}

int32_t BoxCommandStory::wordBoundaryBefore(int32_t position) const { return story_->wordBoundaryBefore(position); }

int32_t BoxCommandStory::currentValue(int16_t kind) const {
    const int32_t s = story_->selectionStart(), e = story_->selectionEnd();
    if (isParagraphKind(kind))
        return story_->rangeParagraphAttributes(s, e, int16_t(kind - kParagraphKindBase), nullptr);
    return commandFormOf(kind, story_->selectionCharacterAttributes(characterKindOf(kind), nullptr, 0));
}

int32_t BoxCommandStory::characterValue(int32_t position, int16_t kind) const {
    const int32_t count = story_->characterCount();
    if (position < 0 || position > count) return 0;
    // At the story's end (all of an empty story) what is in force is what text typed there
    // takes: the insertion point's attributes.
    const int32_t to = position < count ? position + 1 : position;
    return commandFormOf(kind, story_->rangeAttributes(position, to, characterKindOf(kind), nullptr, 0));
}

int32_t BoxCommandStory::applyAttribute(int16_t kind, int32_t value) {
    int32_t stored = 0;
    if (!storedFormOf(kind, value, &stored)) return kValueOutOfRange;
    if (isParagraphKind(kind))
        return story_->applyParagraphAttribute(story_->selectionStart(), story_->selectionEnd(),
                                               int16_t(kind - kParagraphKindBase), stored, nullptr);
    return story_->applyTextAttribute(kind, stored);
}

std::vector<CommandRun> BoxCommandStory::selectionRuns() const {
    std::vector<CommandRun> runs;
    const int32_t s = story_->selectionStart(), e = story_->selectionEnd();
    for (int32_t p = s; p < e;) {
        int32_t start = 0;
        const int32_t i = story_->runAtPosition(p, &start, true);
        const int32_t length = story_->characterRun(i).length;
        if (i < 0 || length <= 0 || start + length <= p) break;
        const int32_t end = std::min(start + length, e);
        CommandRun run;
        run.start = p;
        run.length = end - p;
        run.marker = story_->runClass(i) & kClassSpecialBits;
        run.size = story_->rangeAttributes(p, end, kCharacterSize, nullptr, 0);
        run.shift = story_->rangeAttributes(p, end, kRelativeShiftKind, nullptr, 0);
        runs.push_back(run);
        p = end;
    }
    return runs;
}

int32_t BoxCommandStory::applyToRun(size_t run, int16_t kind, int32_t value) {
    const std::vector<CommandRun> runs = selectionRuns();
    if (run >= runs.size()) return 0;
    const CommandRun& r = runs[run];
    int32_t stored = 0;
    if (!storedFormOf(kind, value, &stored)) return kValueOutOfRange;
    return story_->applyCharacterAttribute(r.start, r.start + r.length, characterKindOf(kind), stored, nullptr, 0);
}

Fixed BoxCommandStory::typingShift() const {
    return readField(&story_->typingAttributes(), characterField(kRelativeShiftKind));
}

void BoxCommandStory::setTypingShift(Fixed shift) {
    writeField(&story_->typingAttributes(), characterField(kRelativeShiftKind), shift);
}

// A story whose listeners hold it refuses every change, so nothing could be recorded.
bool BoxCommandStory::canRecordTextUndo(int16_t) const { return !story_->isBusy(); }

bool BoxCommandStory::lastBoxEndsAtTextEnd() const {
    ItemObject* last = box_;
    if (!last) return false;
    for (int guard = 0; last->nextBox && guard < 1 << 16; ++guard) last = last->nextBox;
    return boxStartComposed(last, 0) + boxTextLength(last, 0) == story_->characterCount();
}

void BoxCommandStory::showSelection(bool shown) {
    if (shown) showTextSelection(box_);
    else hideTextSelection(box_);
}

void BoxCommandStory::recompose() { flushPendingRecomposition(1); }

namespace {
// One view per live story. Never destroyed: a story freed at exit still tells its view.
std::map<Story*, std::unique_ptr<BoxCommandStory>>& storyViews() {
    static auto* views = new std::map<Story*, std::unique_ptr<BoxCommandStory>>;
    return *views;
}
}  // namespace

BoxCommandStory::BoxCommandStory(Story* story, ItemObject* box) : story_(story), box_(box) {
    story_->addObserver(this);
}

BoxCommandStory::~BoxCommandStory() { story_->removeObserver(this); }

// A story made later at the freed one's address gets a view of its own.
void BoxCommandStory::storyGoing(Story* story) { storyViews().erase(story); }

CommandStory* commandStoryOfTextBox(ItemObject* item) {
    Story* story = storyOf(storyRefOfTextBox(item));
    if (!story) return nullptr;
    std::unique_ptr<BoxCommandStory>& view = storyViews()[story];
    if (!view) view = std::make_unique<BoxCommandStory>(story, item);
    view->setBox(item);
    return view.get();
}

size_t commandStoryViewCount() { return storyViews().size(); }

void installStoryCommands() {
    TextCommandSettings settings = textCommandSettings();
    settings.storyOfTextBox = commandStoryOfTextBox;
    settings.contentTool = [] { return pendingTool == kContentTool; };
    settings.markDocumentChanged = [] {
        if (DocumentRecord* document = currentDocument()) setDocumentModifiedState(*document, kDocumentChangedByText);
    };
    setTextCommandSettings(std::move(settings));
}
