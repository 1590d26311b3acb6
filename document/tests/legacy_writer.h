// A writer of legacy document files for the tests only: a document described in memory
// written in the layout the legacy reader reads, for every version band, in either byte
// order, plain or enciphered, with 16- or 32-bit block numbers.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "toolbox/types.h"

// Text boxes: the settings an old record holds at 166 and a current one in its text-box
// part (the chain flags are the item's chainFlags).
struct LegacyTestTextSettings {
    int32_t textStart = 0;
    uint8_t lineListState = 0, linesMovedBack = 0;
    uint8_t columnFlags = 0;  // bits 3 to 5 of the flag byte: the two column flags, the line list's
    Fixed gutter = 0, insets[4] = {}, angle = 0, field24 = 0;
    uint8_t columns = 0, field25 = 0;
    int32_t field26 = 0, field27 = 0;
    int16_t composerValue = 0;  // old records: from version 63, 'MM' only
    uint16_t anchoredCount = 0;  // old 'II' records: from version 63
    uint8_t lastFour[4] = {};    // fields 33 to 36, which old records do not hold
    // Old records only: the chain links as stored (212, 216; never taken by the reader),
    // the composition flags (230) and the two keep-together counts (236, 237).
    int32_t storedLinks[2] = {};
    uint16_t compositionFlags = 0;
    uint8_t keepCounts[2] = {};
};

// Below 64, picture boxes: the picture's colour byte and shade, the screen byte with the
// values of a screen of the user's own, and the picture flag word, as the old record holds
// them.
struct LegacyTestPictureSettings {
    uint8_t colour = 0;
    Fixed shade = 0;
    uint8_t screen = 0, screenFlag = 0;
    Fixed screenAngle = 0, screenFrequency = 0;
    uint16_t flags = 0;
    // The placement of a box's picture (with a picture file): the scales, the size factors,
    // the offsets, the skew and the angle.
    Fixed scales[2] = {1 << 16, 1 << 16}, factors[2] = {1 << 16, 1 << 16}, offsets[2] = {};
    Fixed pictureSkew = 0, pictureAngle = 0;
};

struct LegacyTestItem {
    uint8_t kind = 3;  // the legacy ItemKind (old records: the old type is derived with the shape)
    uint8_t shape = 5;
    int32_t id = 1;
    int32_t outline[4] = {72 << 16, 72 << 16, 144 << 16, 504 << 16};
    int32_t rotation = 0, skew = 0;
    // Below 64: the flag word at 32 (a box's corners are added from its shape) and the
    // two anchor words at 28 and 30.
    uint16_t oldFlagWord = 0;
    int16_t anchorNumber = 0;
    uint16_t relatedNumber = 0;
    int16_t colour = 0;  // below 64 the old colour byte (255 no colour), else the colour id
    uint8_t flags0 = 0;
    // Below 64: the old type and sub-type (bytes 0 and 35 of the record; a 34-byte head
    // stores the code that gives both) when not derived from the kind and shape (type 0).
    uint8_t oldType = 0, oldSubType = 0;
    // Below 64, items other than text boxes: the block number at 6 (a text box's is its
    // story's).
    int32_t oldBlock = 0;
    // Every item but a group: its frame (below 64 the colour is the old colour byte, and the
    // style byte names a dash of the layout's list).
    Fixed frameWidth = 0, frameShade = 1 << 16;
    int16_t frameColour = 1;
    uint8_t frameStyle = 0;
    std::string text;  // text boxes: their story
    uint8_t chainFlags = 0;  // text boxes: bit 1 automatic, bit 0 right page
    LegacyTestTextSettings textSettings;
    LegacyTestPictureSettings pictureSettings;
    std::string oldName;     // below 64: an 'nEAX' chunk of the item's tagged data
    // Below 64, picture boxes: the picture file record as stored (a 32-byte head and the
    // file name as a C string); empty for none.
    std::vector<uint8_t> pictureFile;
    // Below 64, free shapes (shape codes 3, 4, 10 and 11): the points (v, h) of the one
    // contour of their polygon block (none: an empty block); a block's bytes as stored,
    // when not empty, instead.
    std::vector<std::pair<Fixed, Fixed>> polygon;
    std::vector<uint8_t> polygonBlock;
    // Below 64, lines, text boxes and picture boxes with a runaround (and every picture box
    // of 'II' files up to 61): the points of their runaround block's one contour (none: an
    // empty block).
    std::vector<std::pair<Fixed, Fixed>> runaroundPolygon;
    // From version 64, groups: the positions of their members among the spread's items,
    // each after the group (the list in write order: a group followed by its members).
    std::vector<int32_t> members;
    // From version 64, text boxes: the id of the next box of the chain (0: none), which
    // shows this box's story and stores none of its own.
    int32_t nextBoxId = 0;
    // From version 64, text boxes: the story's character and paragraph runs {format,
    // length} (none: empty blocks), 8 bytes each with 32-bit block numbers, else 16-bit
    // pairs; a run block's bytes as stored, when not empty, instead of its runs.
    std::vector<std::pair<int32_t, int32_t>> characterRuns, paragraphRuns;
    std::vector<uint8_t> characterRunBlock, paragraphRunBlock;
};

struct LegacyTestSpread {
    int16_t pages = 1;
    int16_t masterPage = 0;     // the master page each page uses
    int16_t numberingCode = 0;  // and its numbering code
    // Each page's and the spread's element table and tagged data as stored, the name.
    std::vector<uint8_t> elements, chunks;
    // 'II' files: the guides block, and when it is not empty the blocks of its two handles.
    std::vector<uint8_t> guides, guideHandles[2];
    std::string name;
    std::vector<LegacyTestItem> items;
};

// A font of font list 1 and an entry of font list 2 (from 63), as the test writes them;
// 'MM' files store their names as length-prefixed Mac text.
struct LegacyTestFont {
    int16_t id = 0;
    std::string family, second;
};
struct LegacyTestFontEntry {
    uint16_t kind = 0;
    uint32_t first = 0, second = 0;
    std::string names[3];
};

struct LegacyTestDocument {
    uint8_t version = 64;
    ByteOrderWord order = kLittleEndianOrder;
    bool variant = false;
    bool encrypted = false;  // from version 66
    bool longBlocks = false; // from version 64
    uint8_t firstFlagByte = 0;
    uint16_t seeds[2] = {0x1234, 0x0101};
    int32_t printJobSize = 376;
    uint8_t printJobByte = 0;
    std::string jobText;  // below 64: the print job's text  // every byte of the print job but its first 100 is 0
    uint8_t masterSpreads = 0;
    int32_t pageWidth = 612 << 16;
    int32_t spreadMargin = 36 << 16;
    // The settings record values placed at offsets of the 492-byte layout (host order),
    // and below 64 values placed at offsets of the older record itself.
    std::vector<std::pair<int16_t, int32_t>> settings, oldSettings;
    std::vector<LegacyTestSpread> spreads = {LegacyTestSpread{}};
    std::vector<int32_t> chain;  // numbers of one index block, written at the end
    bool boxesShareFirstStory = false;  // every text box names the first box's story block
    // Below 64 the H&J sets in their old layout; from version 64: the stored parts of the style sheets (paragraph styles, then
    // character styles), H&J sets, dashes and list definitions, as their readers take them.
    std::vector<uint8_t> paragraphStyles, characterStyles, hyphenation, dashes, lists;
    // Behind the lists, as stored ('II' layouts): from 64 the item-record list's records (the
    // list written when there are any), for 'B' the text-data table's present entries'
    // blocks, the character and paragraph formats, from 64 each tab list's stops (empty for
    // an entry without stops), from 56 the document's tagged data.
    std::vector<std::vector<uint8_t>> itemRecords, textData, tabLists;
    std::vector<uint8_t> characterFormats, paragraphFormats, documentChunks;
    std::vector<uint8_t> colours;  // the colour-list part as stored (a second, empty part follows)
    std::vector<LegacyTestFont> fonts;
    uint32_t fontEntriesHead[3] = {};
    std::vector<LegacyTestFontEntry> fontEntries;  // from 63
};

class ItemObject;
// The item a test item describes, as the writer stores it (the caller owns it).
ItemObject* makeLegacyTestItem(const LegacyTestItem& item);

std::vector<uint8_t> writeLegacyDocument(const LegacyTestDocument& document);
// The old type of an item (the first of the types that give its kind; a plain item's by its
// shape: 0 and 1 for lines of shape 1 and 2, 6 for boxes of shapes 5 to 8).
uint8_t oldTypeOfItem(const LegacyTestItem& item);
// A document of two spreads (two pages and one): a text box, a picture box with a cyan
// frame and a line 2 points wide on the first (with a plain item and a group), a text box
// with a 32-character story on the second; two fonts in its lists.
LegacyTestDocument legacySampleDocument(uint8_t version, ByteOrderWord order);
// From version 64: a document of two spreads whose first holds a group of a text box and a
// plain item, the box's chain going on at the first box of the second spread (followed by
// a plain item).
LegacyTestDocument legacyLinkedDocument(uint8_t version, ByteOrderWord order);
// Fills the parts behind the lists of the document's band: two item records, a text-data
// entry of one record, two character formats, a tab list with stops and one without, one
// paragraph format and two chunks of the tag 'dTAG' ("abc", "defg") in the band's chunk
// layout.
void fillLegacyTextParts(LegacyTestDocument& d);
// The parts a formatted story needs and the first box's story over them, in the file's
// byte order (below 64 the formats in the old 46- and 256-byte records, with no tab lists): 'II' files from 65 get a character style, a paragraph style and two
// H&J sets; three character formats, two paragraph formats (the first naming the second
// H&J set and the tab list with two stops) and a tab list with stops and one without; the
// story "Spring seeds\rgrow tall\rin May" in three character runs and two paragraph runs.
// The stored use counts are 99, which the reader does not trust.
void fillLegacyFormattedStory(LegacyTestDocument& d);
// The tab stops that story's first paragraph format holds, in host order.
std::vector<uint8_t> legacyTestTabStops();
// A style sheet of the records below 64: its name, flags, based-on and next styles'
// positions, key equivalent, font, size and leading (the paragraph attributes' first
// value), its own position.
struct LegacyTestOldStyle {
    std::string name;
    uint16_t flags = 0;
    int16_t basedOn = 0, next = 0, key = 0, position = 0;
    int16_t font = 0;
    Fixed size = 0, leading = 0;
};
// Old style records as files below 64 store them, in the byte order (a 306-byte head and
// the name as a C string, padded to even).
std::vector<uint8_t> legacyOldStyleSheets(const std::vector<LegacyTestOldStyle>& styles, bool bigEndian);

// An older colour list (format 1: 48-byte heads) of the named colours, as 'II' files below
// 'CLST' lists store it.
std::vector<uint8_t> legacyOlderColourList(const std::vector<std::string>& names);
