/*
 * Links text boxes and anchored items to the story text. A box leads to its document's tables and
 * through them to its story; the searches then hop between runs of the anchored-item class and
 * read the number each anchor character holds. Insertion lends the story typing attributes of that
 * class while one character goes in. A missing story ends a call quietly, with null, zero, false
 * or an empty list.
 */
#include "items/item_stories.h"

#include "document/document_model.h"
#include "document/document_record.h"
#include "document/item_notification.h"
#include "items/item_object.h"
#include "text/stories/format_records.h"
#include "text/stories/story.h"
#include "text/stories/text_buffer.h"
#include "text/text_attribute_tables.h"

namespace {

// Searches for anchor characters go on three positions after each one found.
constexpr int32_t kAnchorStride = 3;

bool isAnchorRunAt(const Story* story, int32_t position) {
    int32_t start = 0;
    const int32_t run = story->runAtPosition(position, &start, true);
    return story->runClass(run) == kRunClassAnchoredItem;
}

// The next anchor character at or after the position, before the limit; -1 when none.
int32_t nextAnchorFrom(const Story* story, int32_t position, int32_t limit) {
    int32_t at = position;
    uint32_t found = 0;
    if (!story->nextRunBoundary(&at, 1, kRunClassAnchoredItem, &found, limit)) return -1;
    return at >= position && at < limit ? at : -1;
}

}  // namespace

TextAttributeTables* textTablesOfItem(const ItemObject* item) {
    // The current tables serve in three cases: no open document for the item, no model in it, or a
    // model without tables.
    if (DocumentRecord* record = documentOfItem(item))
        if (record->model && record->model->textAttributeTables) return record->model->textAttributeTables;
    return currentTextAttributeTables;
}

Story* storyOfTextBox(const ItemObject* box) {
    if (!box || box->kind != kItemTextBox) return nullptr;
    TextAttributeTables* tables = textTablesOfItem(box);
    return tables ? storyOf(tables->storyOfItem(box)) : nullptr;
}

// The run class tells an anchor from plain text: a letter A in an ordinary run gives 0, not 65.
// The cast undoes the one made on insertion, so -2, stored as 0xFFFE, reads back as -2.
int16_t anchorNumberAt(const Story* story, int32_t position) {
    if (!story || position < 0 || position >= story->characterCount() || !isAnchorRunAt(story, position)) return 0;
    return static_cast<int16_t>(story->characterAt(position));
}

int32_t anchorPositionInStory(const Story* story, const ItemObject* item) {
    if (!story || !item) return 0;
    const int32_t end = story->characterCount();
    int32_t p = 0;
    while (p < end) {
        const int32_t at = nextAnchorFrom(story, p, end);
        if (at < 0) break;
        p = at;
        // Only the number is compared, so the story must be the one the item is anchored in; the
        // same number in another story would match too.
        if (anchorNumberAt(story, p) == item->anchorNumber) return p;
        p += kAnchorStride;
    }
    return p;
}

std::vector<int16_t> anchorNumbersInRange(const Story* story, int32_t from, int32_t end) {
    std::vector<int16_t> numbers;
    if (!story) return numbers;
    if (from < 0) from = 0;
    if (end > story->characterCount()) end = story->characterCount();
    for (int32_t p = from; p < end;) {
        const int32_t at = nextAnchorFrom(story, p, end);
        if (at < 0) break;
        if (int16_t n = anchorNumberAt(story, at)) numbers.push_back(n);
        p = at + kAnchorStride;
    }
    return numbers;
}

void insertAnchorCharacter(Story* story, int32_t position, int16_t anchorNumber, const CharacterAttributes* attributes) {
    if (!story || position < 0 || position > story->characterCount()) return;
    const CharacterAttributes typing = story->typingAttributes();
    if (attributes) story->typingAttributes() = *attributes;
    // Set after the given attributes are copied in, since those would overwrite the class; without
    // it anchorNumberAt would not recognise the character.
    story->typingAttributes().values16[3] = static_cast<int32_t>(kRunClassAnchoredItem);
    const auto character = static_cast<uint16_t>(anchorNumber);
    story->insertText(position, 1, &character);
    story->typingAttributes() = typing;
}

void insertBoxAnchorCharacter(ItemObject* textBox, int32_t position, int16_t anchorNumber) {
    Story* story = storyOfTextBox(textBox);
    if (!story) return;
    const bool atSelection = position == -1;
    if (atSelection) {
        position = story->selectionStart();
        const int32_t end = story->selectionEnd();
        if (end > position) story->deleteText(position, end - position);
    }
    // Counted after the selection is deleted, so that count + 1 below shows the character went in
    // before the caret moves. With 5 to 8 selected in 20 characters, 17 remain, the anchor at 5
    // makes 18 and the caret goes to 6.
    const int32_t count = story->characterCount();
    insertAnchorCharacter(story, position, anchorNumber, nullptr);
    if (atSelection && story->characterCount() == count + 1 && story->buffer())
        story->buffer()->storeSelection(position + 1, position + 1);
}

// The list is replaced, not added to; a box without a story leaves it empty.
void storyAnchorNumbers(const ItemObject* textBox, int32_t end, std::vector<int16_t>* out) {
    // Anchor numbers are unique in a story, so numbers of the text that earlier boxes of
    // the chain show name none of this box's items: the search may start at the story's
    // start.
    if (out) *out = anchorNumbersInRange(storyOfTextBox(textBox), 0, end);
}

bool isStoryBusy(const ItemObject* textBox) {
    Story* story = storyOfTextBox(textBox);
    return story && story->listeners().isLocked();
}

bool isStoryBufferBusy(const ItemObject* textBox) {
    Story* story = storyOfTextBox(textBox);
    return story && story->bufferBusy();
}
