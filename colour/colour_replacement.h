// Colour replacement: when a colour is deleted and another takes its place, every use
// of the old colour moves to the new one: the items of every layout of the project, the
// style sheets (the document's, or the program's defaults without a document), the text
// formats and add-on modules' data (hook 17 with the replacement map). Also the marking
// of the style sheets' colours in a usage table, and the replacement that asks the user
// (the replacement dialog) which colour takes the old one's place. Window thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "colour/colour_usage.h"
#include "resources/resource_list.h"
#include "toolbox/memory.h"
#include "toolbox/record_layout.h"

class DocumentRecord;
class ItemObject;
class ResourceList;

// Hook 17: the colour use of add-on modules. Operation 2 hands them the replacement map
// (an object reference of its first entry; entries: highest id + 1), operation 0 asks
// whether they use a colour.
constexpr int16_t kHookColourUse = 17;
enum : int32_t { kColourUseAsk = 0, kColourUseReplace = 2 };
#define COLOUR_USE_BLOCK_FIELDS(FIELD)       \
    FIELD(reserved, 0, uint32_t[2], swap)    \
    FIELD(operation, 8, int32_t, swap)       \
    FIELD(count, 12, int32_t, swap)          \
    FIELD(data, 16, uint32_t, swap)
GALLEY_RECORD(ColourUseBlock, 20, COLOUR_USE_BLOCK_FIELDS)

// An entry of the replacement map that keeps its id.
constexpr int16_t kColourKeepsId = -1;
// The usage bit of the colours of style sheets.
constexpr uint16_t kUsedByStyleSheet = 0x1;

// The program's default style lists ('STYP' 1 and 'STYT' 1), read when made and written
// back by store: what uses colours while no document is open.
struct DefaultStyleLists {
    DefaultStyleLists();
    void store();
    ParagraphStyleList paragraphs;
    CharacterStyleList characters;
};

// Error codes of replaceColour.
enum : int32_t {
    kReplaceNoMemory = 1,
    kReplaceBadOldId = 4,
    kReplaceBadNewId = 5,
    kReplaceStylesFailed = 12,
    kReplaceNoTable = 28,
};

// Add-on slot 2854: replaces old by new everywhere (error pair).
int32_t replaceColour(int16_t oldId, int16_t newId);
// Replaces the ids of oldIds (i16 each) by those of newIds (null: by 1, the black) in
// the style lists (old ids beyond highestId are passed by) and, when `items` is set (and start-up has finished with a document
// current), in the items and text formats of the current project. 1, or 0 without old
// ids, with fewer new ids than old ones, or without memory (then nothing has changed).
int32_t replaceColoursInStyles(ResourceList* paragraphStyles, ResourceList* characterStyles, Handle oldIds,
                               Handle newIds, int16_t highestId, int32_t items);

// Replaces every colour of the item (and of a group's members) with a map entry other
// than -1; map holds count entries. True when the item changed.
bool replaceColoursInItem(ItemObject* item, const int16_t* map, int32_t count);
// The same for the item alone (a group or spread holds no colours of its own).
bool replaceColoursOfItem(ItemObject* item, const int16_t* map, int32_t count);

// Marks with usage bit 1 the colours of the paragraph styles (their two rules and their
// text) and of the character styles.
void markColoursOfRecordLists(ColourUsageTable usage, ResourceList* paragraphStyles, ResourceList* characterStyles);
// The colours of the document's style sheets and text formats (the defaults without a
// document). Answers 0.
int32_t markStyleColours(ColourUsageTable usage, DocumentRecord* document);

// The replacement dialog: the colour that takes the old one's place, or -1 when the
// user cancels. Installed by the colour dialogs; tests script it.
using ColourReplacementChooser = std::function<int16_t(int16_t oldId)>;
void setColourReplacementChooser(ColourReplacementChooser chooser);
// Asks the chooser and replaces; -1 when cancelled or no chooser is installed, else
// replaceColour's answer.
int32_t replaceColourByChoice(int16_t oldId);
