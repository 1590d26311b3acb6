// Hyphenation at the end of a line: the hyphenation service (libhyphen's pattern
// dictionaries behind a word's two point masks), the masks that the line composer walks,
// and the glyph work when a line ends at a point: the hyphen put into the box's line
// list, a word's last character split off, and the ranges handed back to be shaped again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "text/composition/line_checkpoints.h"
#include "toolbox/memory.h"
#include "toolbox/types.h"

class CompositionContext;
class LineItemList;
class Story;
class FontCacheEntry;

// ---- The hyphenation service ----

// The dictionary of a language byte; languages without one are not hyphenated.
struct HyphenationLanguage {
    uint8_t language;
    const char* dictionary;
};
constexpr HyphenationLanguage kHyphenationLanguages[] = {
    {0, "hyph_en_US.dic"},
};
// Where the dictionaries lie (the system's folder unless set; tests set their own).
void setHyphenationFolder(const std::string& folder);
const std::string& hyphenationFolder();
// Forgets the dictionaries opened and the last word's special points.
void resetHyphenationService();

// The points of the characters [wordStart, wordEnd] of the story: the bit of the word's
// character i is n - 1 - i (n the word's length), so that the last character is bit 0;
// specialPoints marks the points that carry a replacement. False without points.
bool hyphenateWord(const Story* story, CompositionContext* job, int32_t wordStart, int32_t wordEnd, uint32_t* points,
                   uint32_t* specialPoints, void* scratch, int32_t code, uint8_t language);
// The same over plain text (the service's own tests and callers without a story).
bool hyphenateText(const std::u16string& word, uint32_t* points, uint32_t* specialPoints, uint8_t language);

// Kinds of a special point.
enum : int16_t {
    kSpecialPointKeeps = 1,     // the replacement leaves the text before the break
    kSpecialPointReplaces = 3,  // one character before the break is replaced
    kSpecialPointSecond = 4,    // more than one: a second character follows
};
// The character and kind of the special point at bit 31 of the aligned special mask
// (the last hyphenated word's); 0 and kind 0 when there is none.
uint16_t hyphenationPointInfo(uint32_t specialMask, int16_t* kind);
// Whether the point of the kind and character needs a second character.
bool hyphenationQuery(int16_t kind, uint16_t character, int32_t flag);

// ---- The masks of the word being walked ----

constexpr int16_t kHyphenShiftNone = int16_t(0x8000);

struct HyphenationMasks {
    uint32_t points = 0;
    uint32_t specialPoints = 0;
    int16_t shift = kHyphenShiftNone;
    uint8_t prepared = 0;
    uint8_t noHyphenation = 0;
};
void shiftHyphenBits(HyphenationMasks& masks, int32_t n);

// Asks for the points of the word from the checkpoint's position to position - 1 and
// aligns the masks so that the word's first character stands at bit 31. With points,
// the walk restarts: the item index and position go back to the item before the
// checkpoint's, the progress to the checkpoint's, the next attribute change to -1.
bool prepareHyphenation(HyphenationMasks& masks, const Story* story, CompositionContext* job, int32_t* position,
                        const LineCheckpoint& checkpoint, LineProgress* progress, int32_t* nextChange,
                        const LineItemList& items, int32_t* itemIndex, uint8_t language);

// ---- Glyph work at a hyphenation point ----

// Glyph flag bits that end a word for wordEndPosition (flags 2, 6 and 7).
constexpr uint16_t kWordEndFlagMask = 0xC4;

int32_t itemCharacterCount(const LineItemList& items, int32_t itemIndex);
int32_t wordEndPosition(int32_t itemIndex, const LineItemList& items);
// The first and last item of the word of the item: with whole runs (fonts shaped by
// their layout tables) the character run's items from the line start, else from the
// checkpoint before the item to the word's end. Answers the last item.
int32_t wordItemRange(bool wholeRuns, int32_t itemIndex, const LineItemList& items, int32_t lineStart,
                      const Story* story, const LineCheckpointQueue& checkpoints, int32_t* firstItem,
                      int32_t* lastItem);

// Kinds of the hyphenation record.
enum : uint8_t {
    kHyphenInsertItem = 1,
    kHyphenNothing = 2,
    kHyphenReplaceLastFirst = 3,
    kHyphenReplaceLastLast = 5,
};
struct HyphenKindRecord {
    uint8_t kind = kHyphenInsertItem;
    uint8_t extra = 0;
    int16_t testedCharacter = 0;
    int16_t hyphenCharacter = '-';
};
// The glyph of a character in the font of the hyphen's run.
class HyphenGlyphSource {
public:
    virtual ~HyphenGlyphSource() = default;
    virtual uint16_t glyphOf(uint32_t character) const = 0;
};
// Puts the hyphen into the list after the item; answers the hyphen's item.
int32_t insertHyphenGlyph(const HyphenGlyphSource& glyphs, LineItemList& items, int32_t itemIndex,
                          const HyphenKindRecord& kind);
// The item's last character becomes an item of its own after it.
void splitLastCharacter(int32_t itemIndex, LineItemList& items);
// Splits the item's last character off and hands the word's two halves back to be shaped.
void requestHyphenReshape(int32_t itemIndex, LineItemList& items, CompositionContext& phase, int32_t firstItem,
                          int32_t lastItem);
// Hands back the word up to the hyphen with attribute kinds switched off (older versions
// first hand the part before the hyphen).
void requestMaskedReshape(CompositionContext& phase, LineItemList& items, int32_t firstItem, int32_t hyphenItem);

// What a reshape record asks of the job.
constexpr int32_t kReshapeResumeCode = 0;
constexpr int32_t kReshapeAwaitedState = 20;

// The kerning between the glyph after a break and the last glyph of the word before it.
Fixed kernAfterBreak(int32_t itemIndex, const LineItemList& items, const Story* story, const FontCacheEntry* font,
                     uint32_t secondStyleWord, int16_t compositionVersion);
