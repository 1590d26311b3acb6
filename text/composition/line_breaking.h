// Where one line of a box's line items breaks: the class of each item, how special and
// control characters act, the break opportunities and their checkpoints, justification at
// each opportunity, tabs, hyphens and the indent-here character. `breakLine` walks the
// items of one line attempt; the line composer sets it up from the phase and finishes the
// line it answers. Window thread only (the hyphenation service is program-wide).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "text/composition/composition_text_state.h"
#include "text/composition/line_checkpoints.h"
#include "text/composition/line_hyphenation.h"
#include "text/composition/line_metrics.h"
#include "toolbox/types.h"

class LineItemList;

// ---- Item classes ----

enum : int32_t {
    kItemWordSpace = 0,
    kItemFixedSpace = 1,
    kItemGlyph = 3,
    kItemControl = 4,
    kItemSpecial = 5,
};
// Item flag bits that choose the class, and the glyph flags the walk reads.
enum : uint16_t {
    kItemFlagSpace = 1u << 2,
    kItemFlagWordSpace = 1u << 3,
    kItemFlagControl = 1u << 4,
    kItemFlagHidden = 1u << 9,
    kItemFlagSpecial = 1u << 10,
    kItemFlagWordEnd = 1u << 12,
    // A hyphen glyph the composer put in at an automatic hyphenation point: no character
    // of its own, its advance the hyphen's. The walk passes over it; a line ending at its
    // point takes it.
    kItemFlagInsertedHyphen = 1u << 13,
};
int32_t lineItemClass(uint16_t flags);
// The class of an item of the list; an index outside it counts as control.
int32_t lineItemClassAt(const LineItemList& items, int32_t index);

// What a special character (class 5) does.
enum class SpecialAction {
    Advance,           // an ordinary advance by the item's width
    ForcedBreak,       // 7, 11, 12, U+2028
    BoxBreak,          // 29: ends the line unless the box says otherwise
    IndentHere,        // 30
    Discretionary,     // 31, U+00AD
    ZeroWidthBreak,    // U+200B
    Glue,              // U+2060, U+FEFF
};
SpecialAction specialAction(uint32_t character);

// The character tests the composer chooses: a soft break keeps a justified line justified;
// the non-breaking spaces never end a line.
bool isSoftBreak(uint32_t character);
bool isNonBreakingSpace(uint32_t character);
bool isParagraphEndCharacter(uint32_t character);
// A line ending with this character ends with a hyphen.
bool endsWithHyphenCharacter(uint32_t character, bool emDashHyphenates, bool enDashHyphenates);

// ---- The rules that change with the document's composition version, read once ----

struct ComposerRules {
    bool forcedBreakAddsCharacterAmount;  // 7, 11, 12, U+2028 advance 4 pt plus the minimum amount
    bool fixedSpaceAddsCharacterAmount;
    bool hyphenAddsTracking;
    bool pilcrowHalfAndSpace;             // a paragraph end: half a pilcrow plus a spaced space
    bool enDashEndsWithHyphen;
    bool hyphenFailTakesLastPoint;        // a hyphen that does not fit ends at the pending point
    bool indentHereBecomesTab;            // a starved indent-here character becomes a tab
    bool tabKeepsTrailingSpace;
    bool justifiedLinesHyphenateEarly;    // an overflowing optimum pen tries hyphenation first
    bool changedRunsFitWhole;             // a run whose attributes changed fits whole or ends the line
    bool glyphAfterBreakKerns;            // the glyph after a break takes back its kerning
    bool hyphenFitCountsKerning;          // a hyphen fits with its kerning to the glyph before
};
ComposerRules composerRules(int16_t compositionVersion);

// ---- One line attempt ----

// The H&J values in force.
struct LineHyphenation {
    bool automatic = false;
    int32_t minimumBefore = 2;     // characters before a hyphen
    int32_t minimumWord = 0;       // characters between the word's start and the break glyph
    int32_t minimumAfter = 0;      // characters after a hyphen
    int32_t smallestWord = 0;      // shorter words are not hyphenated
    Fixed zone = 0;                // hyphenation zone; 0 none
    int16_t inRowLimit = 8;        // 8: no limit
    uint8_t language = 0;
};

// The extra width per word space and per character at minimum and at optimum spacing.
struct LineSpacingAmounts {
    Fixed wordMinimum = 0, wordOptimum = 0;
    Fixed characterMinimum = 0, characterOptimum = 0;
};

// The 32-bit words of a run's 88-byte character attributes.
constexpr int32_t kRunAttributeWords = 22;

// What a run gives the items under it.
struct LineRunFacts {
    bool noBreak = false;          // style bit 0x80: spaces do not break
    bool noHyphenation = false;
    Fixed tracking = 0;            // letter spacing of the run
    uint8_t hyphenKind26 = 0;      // the 8-bit attribute of kind 26 (older dash rule)
    // The run font's measures; 0 leaves the line's. Items with the small-caps flag
    // hyphenate with the small-caps font's hyphen when the run sets small caps.
    Fixed spaceWidth = 0, enSpaceWidth = 0;
    Fixed hyphenWidth = 0, smallCapsHyphenWidth = 0;
    bool smallCaps = false;
    // The paragraph's style keeps its end inside the line.
    bool paragraphEndGoesOn = false;
    // The run's attributes word by word: a run whose words differ from the run before it
    // is a changed run (from version 10).
    std::array<uint32_t, kRunAttributeWords> attributeWords{};
};
class LineRunSource {
public:
    virtual ~LineRunSource() = default;
    // The facts of the run at the position and where the next run starts.
    virtual LineRunFacts runAt(int32_t position, int32_t* nextChange) const = 0;
    // The kerning held in the advance of a glyph item that a line ending after it takes
    // back (0 without a font).
    virtual Fixed kernAfterBreak(int32_t itemIndex) const {
        (void)itemIndex;
        return 0;
    }
    // The kerning between the glyph of the character at the position and the hyphen that
    // a line break puts after it.
    virtual Fixed hyphenKerningAt(int32_t position, uint16_t glyph) const {
        (void)position, (void)glyph;
        return 0;
    }
};
// Every position one run of plain text.
class PlainRunSource : public LineRunSource {
public:
    explicit PlainRunSource(LineRunFacts facts = {}) : facts_(facts) {}
    LineRunFacts runAt(int32_t, int32_t* nextChange) const override;

private:
    LineRunFacts facts_;
};

// The measures of the run font at a line's start that the composer needs.
struct LineFontMeasures {
    Fixed spaceWidth = 0, enSpaceWidth = 0, pilcrowWidth = 0, hyphenWidth = 0;
};
// What a composing phase may add to the paragraph format: the tab stops, the runs' facts
// and the run font's measures. A phase without them composes with no tab stops, plain
// runs and measures taken from the line's items.
class LineComposerSources {
public:
    virtual ~LineComposerSources() = default;
    virtual TabSettings tabSettingsAt(int32_t position) const = 0;
    virtual const LineRunSource& runSource() const = 0;
    virtual LineFontMeasures fontMeasuresAt(int32_t position) const = 0;
    // The document lets an em dash end a line with a hyphen.
    virtual bool emDashHyphenates() const { return false; }
    // The glyph of the hyphen character in the font of the run at the position (0: none).
    virtual uint16_t hyphenGlyphAt(int32_t position, uint32_t character) const {
        (void)position, (void)character;
        return 0;
    }
};

// Bits of the box's text property record the walk reads.
struct LineBoxProperties {
    bool boxBreakGoesOn = false;          // word 3 bit 28: character 29 does not end the line
    bool discretionaryNoHyphen = false;   // word 3 bit 27
    bool indentHereOff = false;           // flag byte bit 0
};

struct LineDropCapSettings {
    int32_t characterCount = 0;
    int32_t lineCount = 0;
};

struct LineBreakSettings {
    int16_t compositionVersion = 13;
    int32_t alignment = 0;
    Fixed lineStart = 0, lineEnd = 0;  // from the column's left, indents applied
    Fixed columnLeft = 0;
    Fixed tabOrigin = 0;
    SpacingValues spacing;             // the H&J set's spacing for this alignment
    Fixed flushZone = 0;
    LineHyphenation hyphenation;
    LineSpacingAmounts amounts;
    Fixed spaceWidth = 0, enSpaceWidth = 0;  // of the run's font
    Fixed pilcrowWidth = 0;
    Fixed hyphenWidth = 0;             // the run font's U+002D
    bool emDashHyphenates = false;     // the document's second flag byte, bit 3
    bool paragraphEndGoesOn = false;   // the paragraph style keeps its end inside the line
    LineDropCapSettings dropCap;       // a drop cap that starts this line
    int16_t hyphensInRowCounter = 8;   // what remains of the limit
    int32_t hyphenLimitPosition = -1;  // a position the line's glyphs stop at; -1 none
    LineBoxProperties box;
    TabSettings tabs;
    LineProgress start;                // the running values the line starts with
};

// How a line attempt ended.
enum class LineBreakOutcome {
    Broken,         // at the end checkpoint
    TextExhausted,  // the story or the items ended: the line ends where they do
};

struct LineBreakResult {
    LineBreakOutcome outcome = LineBreakOutcome::Broken;
    LineCheckpoint end{};          // where the line ends and its running values
    int32_t endItem = -1;          // the item the line's last checkpoint follows
    int32_t nextItem = -1;         // the first item of the next line
    int32_t stopPosition = 0;      // where the walk stood when the line ended
    uint32_t breakCharacter = 0;   // the character at the end (the last one taken)
    bool forcedBreak = false;      // ended by a forced break or a paragraph end
    bool softBreak = false;
    bool paragraphEnd = false;
    bool endsWithHyphen = false;
    bool automaticHyphen = false;  // at a hyphenation point the line put in
    bool discretionaryHyphen = false;
    bool justified = false;
    bool tabBeforeEnd = false;     // a tab lies in the line
    bool endsAfterTab = false;
    bool ruleChangedTab = false;   // the starved indent-here character became a tab
    int32_t tabCount = 0;
    int32_t tabCountAtIndent = 0;
    int32_t attempts = 0;          // restarts of the walk for hyphenation
    bool dropCapEnded = false;     // the line's drop cap ended: the indent goes on
    Fixed dropCapRight = 0;        // its right edge from the column's left
};

// The characters of the story being composed.
class LineCharacterSource {
public:
    virtual ~LineCharacterSource() = default;
    virtual int32_t length() const = 0;
    // 0 outside the text.
    virtual uint16_t characterAt(int32_t position) const = 0;
};
class TextCharacters : public LineCharacterSource {
public:
    explicit TextCharacters(std::u16string text) : text_(std::move(text)) {}
    int32_t length() const override { return int32_t(text_.size()); }
    uint16_t characterAt(int32_t p) const override {
        return p >= 0 && p < length() ? uint16_t(text_[size_t(p)]) : 0;
    }

private:
    std::u16string text_;
};

// Walks the items from the start position for one line; the items' metric advances are
// their widths.
LineBreakResult breakLine(const LineBreakSettings& settings, const LineCharacterSource& text,
                          const LineItemList& items, int32_t startPosition, const LineRunSource& runs);
