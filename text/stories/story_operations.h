// Small operations on stories that many subsystems call: the add-on entries over a
// StoryRef, wrappers over a story's selection, the current paragraph format that
// composition loads run by run, the runs that take the story's current attributes, the
// shared tab lists, and the format of empty stories after a document is read. The
// current formats are program-wide (window thread only) and belong to this file.
#pragma once

#include <cstdint>

#include "resources/resource_records.h"
#include "text/stories/story.h"
#include "text/stories/story_entries.h"

class ItemObject;

// The paragraph state that composition reads.
struct CurrentParagraphFormat {
    int32_t recordIndex = -1;
    TextAttributeTables* tables = nullptr;
    Handle tabs;  // a copy of the record's tab stops, empty for none (owned)
    ParagraphAttributes attributes;
    int32_t styleId = 0;
    // Set by composition: a record already current is not loaded again.
    int16_t cacheFlag = 0;
    HjSetRecord hjSettings;
};
CurrentParagraphFormat& currentParagraphFormat();
// Frees the tab copy (the exit clean-up and the tests).
void clearCurrentParagraphFormat();

// Hook 645: modules may change the paragraph block that composition is about to use.
constexpr int16_t kHookParagraphFormatLoaded = 645;
#define PARAGRAPH_LOAD_BLOCK_FIELDS(FIELD)  \
    FIELD(reserved, 0, uint32_t[2], swap)   \
    FIELD(box, 8, uint32_t, swap)           \
    FIELD(runIndex, 12, int32_t, swap)      \
    FIELD(attributes, 16, uint32_t, swap)   \
    FIELD(styleId, 20, int32_t, swap)
GALLEY_RECORD(ParagraphLoadBlock, 24, PARAGRAPH_LOAD_BLOCK_FIELDS)

// The box that composition works on; null outside composition.
extern ItemObject* compositionCurrentBox;

// Over the story's selection.
int32_t getSelectionAttributes(StoryRef story, int32_t kind, void* data);
int32_t setSelectionAttribute(StoryRef story, int32_t kind, int32_t value, ParagraphFormatRecord* record);
int32_t selectionRangeAttributes(StoryRef story, int16_t kind, CharacterAttributes* out, int16_t unionMode);
int32_t applySelectionCharacterAttribute(StoryRef story, int16_t kind, int32_t value,
                                         const CharacterAttributeBlock* block, int16_t force);
int32_t applyRunAttributes(StoryRef story, int16_t kind, int32_t value, const CharacterAttributeBlock* block);
void clearOutValue(int32_t ignored, int32_t* out);

// The record of the story's typing attributes (no module data list), one use more.
int32_t typingAttributesRecord(Story* story);
// The record of the document's first paragraph style, one use more.
int32_t firstParagraphStyleRecord(Story* story);
// The first run takes the record of the story's current attributes.
void refreshFirstCharacterRun(StoryRef story);
void refreshFirstParagraphRun(StoryRef story);
// The paragraph run's format becomes the current paragraph format. A composition job
// offers the format to modules with its own cached block (hook 645 once per load), so it
// loads without raising the hook here.
enum class ParagraphLoadHook : uint8_t { raise, leftToCaller };
void loadParagraphFormat(StoryRef story, int32_t runIndex, ParagraphLoadHook hook = ParagraphLoadHook::raise);
// The paragraph run takes the current paragraph format (with undo).
void setParagraphFormatOfRun(StoryRef story, int32_t runIndex);

// Tab lists: the index of a list in use with the same stops (one use more), else of a
// free or new entry holding a copy; -1 for null stops or when memory ran out.
int32_t findOrAddTabList(TabListTable& table, Handle tabs);
int32_t findOrAddTabList(Handle tabs);
// With dispose, the current paragraph format forgets an entry that is freed.
void releaseTabListEntry(TabListTable& table, int32_t index, bool dispose);
void releaseTabListEntry(int32_t index);

// After reading: an empty story of a first text box takes its typing attributes as its
// first run's format (a group: each member).
void syncEmptyStoryFormat(ItemObject* item);

// Bits 0x200 and 0x08 of word 8 of a text box property record; false without the table.
bool textBoxPropertyClearsHyphenationByte(int32_t propertyIndex);
bool textBoxPropertyClearsParagraphBit(int32_t propertyIndex);
