// Where the item layer meets the stories: the story a text box shows, the positions of
// anchor characters in it (an anchor character carries the anchored item's number as its
// 16-bit value, in a character run of the anchored-item class), and the tests whether a
// box's story or its text buffer is busy. Window thread only.
#pragma once

#include <cstdint>
#include <vector>

class ItemObject;
class Story;
struct StyleCharacterAttributes;
using CharacterAttributes = StyleCharacterAttributes;
class TextAttributeTables;

// The tables of the item's open document, else the tables that text code works with.
TextAttributeTables* textTablesOfItem(const ItemObject* item);
// The story a text box shows; null for another kind or a box that shows none.
Story* storyOfTextBox(const ItemObject* box);

// The number that the anchor character at the position carries; 0 when the character
// there is no anchor character.
int16_t anchorNumberAt(const Story* story, int32_t position);
// The position of the anchor character that carries the item's anchor number, searching
// the anchor runs of the story from the start; where the search ended (the story's end)
// when none carries it, 0 for a null item or story.
int32_t anchorPositionInStory(const Story* story, const ItemObject* item);
// The numbers of the anchor characters of the story from `from` up to `end`.
std::vector<int16_t> anchorNumbersInRange(const Story* story, int32_t from, int32_t end);
// The anchor search of reattachAnchoredItems over the box's story (installed by default).
void storyAnchorNumbers(const ItemObject* textBox, int32_t end, std::vector<int16_t>* out);
// Puts an anchor character into the story at a position, in the given attributes (the
// typing attributes when null); the story's typing attributes stay as they were.
void insertAnchorCharacter(Story* story, int32_t position, int16_t anchorNumber, const CharacterAttributes* attributes);
// The anchor character inserter of anchorItemInText over the box's story (installed by
// default): at the position, or for -1 in place of the selection, after which the caret
// stands. A position outside the text leaves it as it is.
void insertBoxAnchorCharacter(ItemObject* textBox, int32_t position, int16_t anchorNumber);

// The story of the box refuses changes through its own listener registry, or through
// the registry of its text buffer; false for a box that shows no story.
bool isStoryBusy(const ItemObject* textBox);
bool isStoryBufferBusy(const ItemObject* textBox);
