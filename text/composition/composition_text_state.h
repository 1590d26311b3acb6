// The text state of a composition in progress: the bracket that opens and closes it
// (hook 211), the character format loaded at a position with its font-selection shortcut
// (hook 644), the tab-stop search and tab alignment, and the small services that line
// composition and kerning use. The state is program-wide and lives on the window thread.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "document/document_listener.h"
#include "geometry/fixed_matrix.h"
#include "resources/resource_records.h"
#include "text/composition/character_widths.h"
#include "toolbox/memory.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"

class AttributeTest;
class ItemObject;
class Story;
class FontCacheEntry;
struct HookParameterBlock;

constexpr int16_t kHookCompositionState = 211;
constexpr int16_t kHookCharacterFormatLoaded = 644;

// Hook 211: the box (null at the close), the mode and 1 at the opening, 0 at the close.
#define COMPOSITION_STATE_BLOCK_FIELDS(FIELD) \
    FIELD(reserved, 0, uint32_t[2], swap)     \
    FIELD(box, 8, uint32_t, swap)             \
    FIELD(mode, 12, int16_t, swap)            \
    FIELD(opening, 14, int16_t, swap)
GALLEY_RECORD(CompositionStateBlock, 16, COMPOSITION_STATE_BLOCK_FIELDS)

// Hook 644: handlers may change the 16-bit value of the character format being loaded.
#define CHARACTER_LOAD_BLOCK_FIELDS(FIELD)  \
    FIELD(reserved, 0, uint32_t[2], swap)   \
    FIELD(box, 8, uint32_t, swap)           \
    FIELD(position, 12, int32_t, swap)      \
    FIELD(attributes, 16, uint32_t, swap)   \
    FIELD(value, 20, int16_t, swap)         \
    FIELD(unused, 22, uint8_t[2], keep)
GALLEY_RECORD(CharacterLoadBlock, 24, CHARACTER_LOAD_BLOCK_FIELDS)

// What decides whether the font selected last still serves.
struct SelectedFontKey {
    const void* tables = nullptr;
    uint16_t style = 0;
    int16_t font = 0;
    Fixed size = 0;
    int32_t scale = 0;
    int16_t hjSet = 0;
};

// The transform of the box being composed: its matrix, and whether its text is
// transformed (beyond a translation, flipped, of line shape, or anchored in a host text
// box that is one of these). A line-shaped box is kept with the path of shape codes 3 and
// 4 (index 0; null and -1 for straight lines and other boxes) and three counters from 0.
struct BoxTransformState {
    FixedMatrix matrix{};
    uint8_t transformed = 0;
    ItemObject* lineBox = nullptr;
    uint32_t linePath = 0;
    int32_t linePathIndex = -1;
    std::array<int32_t, 3> lineCounters{};
};

struct TextStateGlobals {
    int16_t depth = 0;
    uint8_t stateChanged = 0;
    int32_t tabIndex = -1;
    ItemObject* box = nullptr;
    BoxTransformState boxTransform;  // of the box an opening named
    SelectedFontKey selected;
    int32_t tracking = 0, kerning = 0;  // 1/100 values of the loaded format
    Fixed letterSpacing = 0;
    // The horizontal and vertical size factors of the selected font (its size times its
    // scale in that direction); the letter spacing scales by the horizontal one.
    Fixed sizeFactor = 0x10000;
    Fixed verticalSizeFactor = 0x10000;
    Fixed baseSpacing = 0;  // the font's own tracking at its size
    WordSpacingPair wordSpacing;
    // Counters that show what a load did: font selections, glyph-value resets and
    // recomputations of the next character's code.
    int32_t fontSelections = 0;
    int32_t glyphValueResets = 0;
    int32_t nextCodeRecomputes = 0;
};
TextStateGlobals& textStateGlobals();
// Back to the state of a program that has not composed (tests, and after an error).
void resetTextStateGlobals();

// FixedMultiply(size factor, (tracking + kerning) / 100 + base), the division going
// toward zero.
Fixed letterSpacingOf(Fixed sizeFactor, int32_t tracking, int32_t kerning, Fixed base);

// The opening sets the box transform globals for a box given (none kept without one).
void openCompositionState(ItemObject* box, int16_t mode);
void closeCompositionState();
// Opens the bracket for a scope.
class CompositionStateScope {
public:
    CompositionStateScope(ItemObject* box, int16_t mode) { openCompositionState(box, mode); }
    ~CompositionStateScope() { closeCompositionState(); }
    CompositionStateScope(const CompositionStateScope&) = delete;
    CompositionStateScope& operator=(const CompositionStateScope&) = delete;
};

// Loads the character format of the run at the position as the current character format;
// answers 1 when a font was selected, 0 when the selected one still serves, -1 without a
// story or run.
int32_t loadCharacterFormatAt(Handle storyRef, int32_t position);

// The width of a character in the font of the current character format; 0 without a
// current document or font service.
Fixed currentFontCharacterWidth(uint16_t character);

// The largest ascent and descent of the text from a position up to its first hard
// break, each run measured in its own font; false without a story. The box's form reads
// the box's story from the box's first position.
bool lineExtentOfText(const Story* story, int32_t from, Fixed* ascent, Fixed* descent);
bool lineExtentOfFirstLine(ItemObject* box, Fixed* ascent, Fixed* descent);

// ---- Tab stops ----

enum : uint8_t { kTabLeft = 0, kTabCentre = 1, kTabRight = 2, kTabAlign = 3 };
constexpr uint16_t kDecimalTabCharacter = '.';

// A tab stop as the paragraph's tab list holds it.
struct TabStopEntry {
    uint8_t kind = kTabLeft;
    uint8_t fill = 0;  // 0: the document's default
    uint16_t alignCharacter = ' ';
    Fixed position = 0;
};
std::vector<TabStopEntry> tabStopsOf(Handle stops);

// What the tab search reads of the paragraph, box and document.
struct TabSettings {
    std::vector<TabStopEntry> stops;
    bool rightIndentTab = false;  // style bit 0x80 of the character format
    Fixed columnWidth = 0;
    Fixed leftIndent = 0, firstIndent = 0, rightIndent = 0;
    Fixed interval = 0;  // the document's default tab interval; 0 or less: none
    int16_t compositionVersion = 13;
    uint8_t defaultFillChoice = 0;  // bit 0 of the document's flag byte
};
struct TabStopAnswer {
    Fixed distance = 0;
    // The stop's index, or for a default stop the remainder of max(position, limit).
    int32_t indexOrRemainder = -1;
    uint8_t kind = kTabLeft;
    uint16_t fill = ' ';
    uint16_t alignCharacter = ' ';
    bool found = false;  // false: no stop, the tab takes no width
};
constexpr uint16_t kDefaultTabFills[2] = {' ', '.'};
TabStopAnswer nextTabStop(const TabSettings& settings, Fixed position, Fixed* limit);
// The current document's default tab interval (that of a new document when none is).
Fixed documentTabInterval();
// Which default fill the current document chooses (0 or 1), and that fill: the fill of a
// tab stop without its own.
uint8_t documentTabFillChoice();
uint16_t documentDefaultTabFill();

// One line item as the tab measurement walks it.
struct MeasuredItem {
    uint16_t character = 0;
    Fixed advance = 0;
    bool invisible = false;
    bool isTab = false;
};
struct TabMeasure {
    uint8_t kind = kTabRight;
    uint16_t alignCharacter = ' ';
    Fixed limit = 0;
    Fixed letterSpacing = 0;
    int16_t compositionVersion = 13;
    Fixed pilcrowWidth = 0;  // character 182
    Fixed spaceWidth = 0;
    bool lineEndsHere = false;  // the items end the line: its final line end counts
};
// The width of the text after a tab up to where the tab aligns, at most the limit.
Fixed measureToTab(const MeasuredItem* items, int32_t count, const TabMeasure& m);

// How far the text after a tab moves: kind 0 shifts by the remaining width under the
// line's alignment (1 centred, 2 right), kind 1 centres, kinds 2 and 3 right-align.
struct TabOffsetInput {
    uint8_t kind = kTabLeft;
    bool flag = false;
    Fixed width = 0;      // the tab's distance
    Fixed lineRight = 0;  // the width is capped by it
    Fixed interval = 0;
    int16_t alignment = 0;
    bool centring = false;
    Fixed measured = 0;
};
Fixed tabOffset(const TabOffsetInput& in);

// ---- Small services ----

// A question put to the listeners of a document (its views): the data asked about, and
// the answer byte that a listener able to answer sets.
class DocumentQuestion : public DocumentNotification {
public:
    uint32_t data = 0;
    mutable uint8_t answer = 0;
    void applyTo(DocumentListener& listener) const override;
};
// A document listener that answers questions also derives from this.
class DocumentQuestionListener {
public:
    virtual ~DocumentQuestionListener() = default;
    virtual void answerQuestion(const DocumentQuestion& question) = 0;
};
// Clears the block's answer, stores the data and hands the block to every listener of
// the document; the answer they left (0 without a document).
uint8_t askDocumentListeners(DocumentQuestion& block, DocumentRecord* document, uint32_t data);

// The index of an entry with the key in a Handle of {int16 key, int16 value} entries
// sorted by key; -1 for none, a null or an empty table.
int16_t searchKeyedTable(int16_t key, Handle table);
// 'head' value at 36 over (value at 40 - value at 36) of the entry's font; 0 when the
// table cannot be read.
double fontHeadRatio(const FontCacheEntry* entry);
double headTableRatio(const uint8_t* head, size_t size);
// The baseline offset from kinds 10, 11, 12 and 15: the format's first offset up or
// down, the second down, the third scaled by the font size.
struct BaselineOffsets {
    Fixed first = 0, second = 0, third = 0;
};
Fixed baselineOffsetFor(const AttributeTest& test, const BaselineOffsets& offsets, Fixed fontSize);
bool isHardBreak(uint32_t ch);
// Level above 12: class O of the text-encoding service. Below: bit 4 of the current
// character-class table (256 bytes) at the character's Windows code-page value; false for
// a character without one ('?') or without a table.
constexpr uint8_t kCodePageClassBit = 0x10;
bool isClassByCodePage(uint16_t character, int16_t level);
bool textBoxPropertyFlag200(int32_t index);
bool textBoxPropertyFlag100000(int32_t index);
