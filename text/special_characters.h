// The Insert Character commands: the special characters of two submenus (breaking and
// non-breaking, listed in special_characters.def) inserted into a text box's story at its
// selection with undo, the page-number characters and the right-indent tab among them
// (text/ui/special_character_menus.h holds the menus and their enabling). Window thread
// only.
#pragma once

#include <cstdint>


class ItemObject;

// The command of the Insert Character item, and the items that open the two submenus.
constexpr int32_t kInsertCharacterCommand = 904;
constexpr uint16_t kBreakingSubmenuItem = 3301;
constexpr uint16_t kNonBreakingSubmenuItem = 3302;

// The tables: 0 the two submenu items, 1 the breaking characters, 2 the non-breaking ones.
enum SpecialCharacterTable : int32_t {
    kSubmenuTable = 0,
    kBreakingTable = 1,
    kNonBreakingTable = 2,
};
// Entries of a table (2, 24, 16; 0 for another number), its menu items and the values
// they insert (the submenu table has no values: null).
int32_t specialCharacterCount(int32_t table);
const uint16_t* specialCharacterItems(int32_t table);
const uint16_t* specialCharacterValues(int32_t table);
// The menu text of a breaking or non-breaking item; null for another number.
const char* specialCharacterText(uint16_t menuItem);

// The value at the first index whose key equals key; 0 when none.
uint16_t specialCharValue(int32_t count, const uint16_t* keys, uint16_t key, const uint16_t* values);

// Special values of the breaking table that the space command turns into special forms.
constexpr uint16_t kPreviousPageNumberValue = 1;
constexpr uint16_t kNextPageNumberValue = 3;
constexpr uint16_t kRightIndentTabValue = 9;
// The class sub-kind of the page-number character of value 1, 2 or 3 (5, 6, 7).
constexpr uint8_t kPageNumberSubKindOffset = 4;
// The style bit of characters inserted as non-breaking (and of the right-indent tab).
constexpr uint16_t kStyleNoBreak = 0x0080;

// Inserts one character at the selection of the box's story, replacing the selected
// text, in one undo action of kind 1; the caret then stands after it and typing goes on
// with the attributes it had. nonBreaking gives the character the no-break style bit; a
// sub-kind (5 to 7 the page numbers) makes it a special run of that class. False, with
// nothing changed, for a box without a story or a story that may not change now.
bool insertCharacterAtSelection(ItemObject* textBox, uint16_t character, bool nonBreaking, uint8_t subKind);

// The commands, by menu item. An item that the table lacks inserts nothing (false).
// The character of a breaking item, as it is.
bool insertSpecialCharacter(ItemObject* textBox, uint16_t menuItem);
// The character of a non-breaking item, with the no-break bit.
bool insertNonBreakingCharacter(ItemObject* textBox, uint16_t menuItem);
// A breaking item with its special values: 1 to 3 insert the page-number character (4)
// of sub-kind 5 to 7, 9 the right-indent tab (9 with the no-break bit); any other value
// is inserted as it is.
bool insertSpaceCharacter(ItemObject* textBox, uint16_t menuItem);
// The command switch's entry: the item of either submenu runs its command; false for
// a command that is no special character.
bool runSpecialCharacterCommand(ItemObject* textBox, int32_t command);
