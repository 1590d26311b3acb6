// The text services that the style-sheet code calls and the text code will own: numbered
// style names, number formats, placeholders, the OpenType tags of a feature mask, font
// names, attribute re-basing, the usage tests of styles and H&J sets, and the program's
// fixed texts of style descriptions. Each gives the least behaviour its callers rely on,
// behind one function, until the text code replaces it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "resources/resource_records.h"
#include "toolbox/memory.h"

class CharacterStyleList;
class ListDefinitionList;
class ParagraphStyleList;

// String lists of the style code: the reserved style name (entry 192) and the stems of
// numbered default names (entry 192 + kind); the phrases of descriptions; the names of the
// languages (entry language + 1, the language byte of the character attributes); the
// description's fixed texts.
constexpr int16_t kStyleNamesList = 500;
constexpr int16_t kReservedStyleNameEntry = 192;
constexpr int16_t kStylePhrasesList = 504;
constexpr int16_t kLanguageNamesList = 499;
constexpr int16_t kDescriptionTextsList = 9310;
// Interface strings: the font of no name, and the name of a paragraph's own character
// attributes.
constexpr int32_t kUnnamedFontString = 106;
constexpr int32_t kOwnAttributesString = 356;

// The entries of the description texts list.
enum class DescriptionText : int16_t {
    itemSeparator = 1,
    itemSeparatorScript20 = 2,
    basedOnJoiner = 3,
    addedPrefix = 4,
    removedPrefix = 5,
    typeStyleSeparator = 6,
    listSeparator = 7,
    moreMark = 8,
    missingFontMark = 9,
    placeholder = 10,
};

// A string of a string list of the program's resources ("" when absent).
std::string styleString(int16_t list, int16_t index);
std::string descriptionText(DescriptionText which);

// The reserved style name, and the default name numbered n of a kind within maximum
// characters.
std::string reservedStyleName();
std::string makeDefaultName(int32_t kind, int32_t n, int32_t maximum);
// A name's stem and trailing number (0 without one), and the two joined within maximum.
void splitNumberedName(const std::string& name, int32_t maximum, std::string& stem, int32_t& number);
std::string makeNumberedName(const std::string& stem, int32_t number, int32_t maximum);

// The text of a 16.16 value in one of the description's formats (100, 101, 107, 109, 115,
// 116, 4117); the flag comes from the current document's settings.
std::string formatMeasure(int32_t format, int32_t value, int32_t formatFlag);
std::string formatAutoMeasure(int32_t value, bool isAuto);
// The program's type-style mask table: entry i is named by phrase i of the phrases list.
// Entry 1 is plain type, which no bit stands for.
constexpr uint16_t kTypeStyleMasks[13] = {0,     0,     0x001, 0x002, 0x004, 0x008, 0x010,
                                          0x020, 0x040, 0x080, 0x100, 0x200, 0x400};
// A baseline shift (a share of the size) as a distance: minus the share of the size. The
// product saturates, and so does its negation.
int32_t baselineShiftDistance(int32_t share, int32_t size);
// Replaces "^n" (n 1 or 2) of a phrase by the text.
std::string substitutePlaceholder(const std::string& phrase, int32_t n, const std::string& text);

// The OpenType tags that the low 25 bits of a feature mask select (the tags composition
// applies), in the order the style descriptions name them.
std::vector<std::string> openTypeFeatureTags(uint32_t mask);
// The text of a key equivalent: its modifier names (bit 0 Shift, 1 Ctrl, 2 Alt) and the key.
std::string keyEquivalentText(int16_t keyChar, int16_t modifiers);
// The name of an installed font, "" when none is known.
std::string fontNameOfNumber(int16_t fontNumber);
// The name of the installed font that a typed name finds (family names are found without
// regard to case), "" when it finds none.
std::string fontCanonicalName(const std::string& typed);

// Re-basing a style's attributes from its old parent to a new one: what the style took
// from the old parent follows the new one, what it set itself stays.
void rebaseCharacterAttributes(const StyleCharacterAttributes& oldParent, const StyleCharacterAttributes& newParent,
                               StyleCharacterAttributes& style);
// The 136 bytes of paragraph attributes at record offset 106 and the tab stops; a changed
// tab handle replaces the style's.
void rebaseParagraphAttributes(const ParagraphStyleRecord& oldParent, const ParagraphStyleRecord& newParent,
                               ParagraphStyleRecord& style);

// The list definitions' entries that name an old id of the kind (ofParagraphStyles 1
// paragraph styles, 0 character styles) name the new id at the same position instead; the
// first old id that matches counts. Both handles hold 32-bit ids.
void redirectListStyles(ListDefinitionList& lists, Handle oldIds, Handle newIds, int32_t ofParagraphStyles);
// Rebuilds the two font name tables of the default style sheets ("FHDL" 1 from the
// character styles, 2 from the paragraph styles' own attributes): a 16-bit count, then
// per font in ascending number its number, a zero word and two zero-ended names. paramErr
// when a table would name more fonts than its count holds (that table is left as it was),
// memFullErr without memory; else noErr.
OSErr rebuildStyleFontTables(const ParagraphStyleList& paragraphs, const CharacterStyleList& characters, Handle first,
                             Handle second);
// Takes a recorded key press (the key in the low 16 bits, the modifiers above) as a
// style's key equivalent.
// The header is packed: its fields are written by value.
void recordKeyEquivalent(intptr_t keyPress, StyleSheetHeader& header);
constexpr intptr_t keyPressValue(int16_t keyChar, int16_t modifiers) {
    return static_cast<intptr_t>(static_cast<uint16_t>(keyChar)) | (static_cast<intptr_t>(static_cast<uint16_t>(modifiers)) << 16);
}

// Whether the text of the current project uses a style (kind 0 character, 1 paragraph)
// or an H&J set; and whether a dash or stripe is used in the project (or, for -1, the
// current layout): by an item's frame or line, by a paragraph rule of a style sheet (with
// checkParagraphStyles; the program's default style sheets when no layout is current) or
// of formatted text, or by the frame of one of the program's default items.
int32_t isStyleUsedInText(int32_t id, int32_t kind, int32_t flag);
int32_t isHjSetUsedInText(int32_t id);
bool isDashStyleInUse(int32_t projectId, int32_t dashId, bool checkParagraphStyles);
// A default item that is neither a line nor a group has a frame of the dash or stripe.
bool isDashFrameOnDefaultItem(int32_t dashId);
// Add-on slot 292: isDashStyleInUse for the current project, with paragraph styles.
bool apiIsDashStyleInUse(int32_t dashId);
