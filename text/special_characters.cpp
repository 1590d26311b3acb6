/*
 * Maps the menu items of two submenus to characters and inserts the chosen one into the story of a
 * text box. The rows are read from one .def file and split at compile time into parallel arrays of
 * items and values, which the lookups search in step. A command passes from
 * runSpecialCharacterCommand to the function for its submenu, which picks the character, style bit
 * and sub-kind; insertCharacterAtSelection then does the edit for all of them. A looked-up value
 * of 0 means that the table lacks the item.
 */
#include "text/special_characters.h"

#include <array>
#include <iterator>

#include "text/stories/box_stories.h"
#include "text/stories/format_records.h"
#include "text/stories/story.h"
#include "text/stories/text_buffer.h"
#include "text/stories/text_buffer_registry.h"
#include "text/stories/text_change_undo.h"
#include "undo/undo_stack.h"

namespace {

constexpr uint16_t kSubmenuItems[] = {kBreakingSubmenuItem, kNonBreakingSubmenuItem};

// One row of a submenu's table.
struct SpecialCharacterRow {
    uint16_t item;
    uint16_t value;
    const char* text;
};

// The .def file is included twice, and the macro defined at the time turns its rows into
// initialisers for the table being built.
#define BREAKING_CHARACTER(item, value, text) {item, value, text},
constexpr SpecialCharacterRow kBreakingRows[] = {
#include "text/special_characters.def"
};
#undef BREAKING_CHARACTER
#define NON_BREAKING_CHARACTER(item, value, text) {item, value, text},
constexpr SpecialCharacterRow kNonBreakingRows[] = {
#include "text/special_characters.def"
};
#undef NON_BREAKING_CHARACTER

// The item numbers or the values of a table as a table of their own.
template <size_t N>
constexpr std::array<uint16_t, N> column(const SpecialCharacterRow (&rows)[N], uint16_t SpecialCharacterRow::*field) {
    std::array<uint16_t, N> out{};
    for (size_t i = 0; i < N; ++i) out[i] = rows[i].*field;
    return out;
}
// Index i means the same character in the item array and the value array, because both are taken
// from the rows in order; specialCharValue depends on that.
constexpr auto kBreakingItems = column(kBreakingRows, &SpecialCharacterRow::item);
constexpr auto kBreakingValues = column(kBreakingRows, &SpecialCharacterRow::value);
constexpr auto kNonBreakingItems = column(kNonBreakingRows, &SpecialCharacterRow::item);
constexpr auto kNonBreakingValues = column(kNonBreakingRows, &SpecialCharacterRow::value);

constexpr int32_t kBreakingCount = int32_t(std::size(kBreakingItems));
constexpr int32_t kNonBreakingCount = int32_t(std::size(kNonBreakingItems));
// A row added to or taken from the .def file stops the build here until the counts are changed
// too.
static_assert(kBreakingCount == 24 && kNonBreakingCount == 16, "the submenus hold 24 and 16 characters");

// The page-number character that stands for a counted special run in the text.
constexpr uint16_t kSpecialRunCharacter = 4;
constexpr uint16_t kTab = 9;

uint16_t breakingValue(uint16_t menuItem) {
    return specialCharValue(kBreakingCount, kBreakingItems.data(), menuItem, kBreakingValues.data());
}

}  // namespace

int32_t specialCharacterCount(int32_t table) {
    switch (table) {
        case kSubmenuTable: return int32_t(std::size(kSubmenuItems));
        case kBreakingTable: return kBreakingCount;
        case kNonBreakingTable: return kNonBreakingCount;
        default: return 0;
    }
}

const uint16_t* specialCharacterItems(int32_t table) {
    switch (table) {
        case kSubmenuTable: return kSubmenuItems;
        case kBreakingTable: return kBreakingItems.data();
        case kNonBreakingTable: return kNonBreakingItems.data();
        default: return nullptr;
    }
}

const uint16_t* specialCharacterValues(int32_t table) {
    if (table == kBreakingTable) return kBreakingValues.data();
    if (table == kNonBreakingTable) return kNonBreakingValues.data();
    return nullptr;
}

const char* specialCharacterText(uint16_t menuItem) {
    for (const SpecialCharacterRow& row : kBreakingRows)
        if (row.item == menuItem) return row.text;
    for (const SpecialCharacterRow& row : kNonBreakingRows)
        if (row.item == menuItem) return row.text;
    return nullptr;
}

uint16_t specialCharValue(int32_t count, const uint16_t* keys, uint16_t key, const uint16_t* values) {
    if (!keys || !values) return 0;
    for (int32_t i = 0; i < count; ++i)
        if (keys[i] == key) return values[i];
    return 0;
}

bool insertCharacterAtSelection(ItemObject* textBox, uint16_t character, bool nonBreaking, uint8_t subKind) {
    Story* story = storyOf(storyRefOfTextBox(textBox));
    TextBuffer* buffer = story ? story->buffer() : nullptr;
    // These tests come before the undo action is opened, so a refusal leaves neither an empty
    // action nor changed text.
    if (!buffer || !buffer->mayChange() || buffer->registry()->isReadOnly()) return false;
    TextBufferRegistry* registry = buffer->registry();

    beginUndoAction(kTextChangeUndoKind, 0);
    const int32_t start = buffer->selectionStart();
    const int32_t end = buffer->selectionEnd();
    // After the deletion the selection is collapsed to start, which is also where the character
    // goes in.
    if (end > start) {
        story->deleteText(start, end - start);
        registry->setSelection(buffer, start, start, false);
    }
    // The character takes the typing attributes with the bit and class asked for; every
    // story of the buffer types it alike, then gets its own attributes back.
    TypingAttributesSnapshot saved(registry, buffer);
    CharacterFormatRecord typed;
    typed.attributes = story->typingAttributes();
    if (nonBreaking) typed.attributes.typeStyle = uint16_t(typed.attributes.typeStyle | kStyleNoBreak);
    if (subKind) runClassWord(typed) = subKind;
    // The insertion takes its attributes from the typing attributes, so they are set first and
    // restored from saved afterwards.
    registry->setTypingAttributes(buffer, typed.attributes);
    story->countFieldCharacters(1);
    story->insertText(start, 1, &character);
    registry->setSelection(buffer, start + 1, start + 1, true);
    registry->restoreTypingAttributes(buffer, saved);
    endUndoAction();
    return true;
}

bool insertSpecialCharacter(ItemObject* textBox, uint16_t menuItem) {
    const uint16_t value = breakingValue(menuItem);
    return value && insertCharacterAtSelection(textBox, value, false, 0);
}

bool insertNonBreakingCharacter(ItemObject* textBox, uint16_t menuItem) {
    const uint16_t value = specialCharValue(kNonBreakingCount, kNonBreakingItems.data(), menuItem, kNonBreakingValues.data());
    return value && insertCharacterAtSelection(textBox, value, true, 0);
}

bool insertSpaceCharacter(ItemObject* textBox, uint16_t menuItem) {
    const uint16_t value = breakingValue(menuItem);
    if (!value) return false;
    // These values choose a sub-kind and are not stored as they are: value 2 becomes character 4
    // with sub-kind 2 + 4 = 6.
    if (value >= kPreviousPageNumberValue && value <= kNextPageNumberValue)
        return insertCharacterAtSelection(textBox, kSpecialRunCharacter, false,
                                          uint8_t(value + kPageNumberSubKindOffset));
    // The no-break bit is what tells this tab from an ordinary one.
    if (value == kRightIndentTabValue) return insertCharacterAtSelection(textBox, kTab, true, 0);
    return insertCharacterAtSelection(textBox, value, false, 0);
}

bool runSpecialCharacterCommand(ItemObject* textBox, int32_t command) {
    // Checked before the narrowing, which would turn 65537 into item 1.
    if (command < 0 || command > 0xFFFF) return false;
    const uint16_t item = uint16_t(command);
    // Goes through insertSpaceCharacter and not insertSpecialCharacter, so that page numbers and
    // the right-indent tab get their special forms.
    if (breakingValue(item)) return insertSpaceCharacter(textBox, item);
    if (specialCharValue(kNonBreakingCount, kNonBreakingItems.data(), item, kNonBreakingValues.data()))
        return insertNonBreakingCharacter(textBox, item);
    return false;
}
