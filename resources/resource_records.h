// The fixed records of five resource kinds (character and paragraph style sheets, dashes
// and stripes, H&J sets, list definitions), the tab stop, the kinds, the special ids of
// references and the references each record makes to other kinds. All values are
// little-endian in memory; reserved bytes are carried unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/dash_stripe_record.h"
#include "toolbox/record_layout.h"

// The resource kinds. Any other positive value is a kind an add-on module registered.
enum class ResourceKind : int32_t {
    characterStyles = 1,
    paragraphStyles = 2,
    colours = 3,
    dashes = 4,
    hyphenationSets = 5,
    listDefinitions = 6,
    outputStyles = 7,
};

// Special ids of 32-bit reference fields: none of them names a resource.
constexpr int32_t kNoResourceId = 0;
constexpr int32_t kSelfStyleId = -1;        // a next-style field: the style itself
constexpr int32_t kOwnCharacterAttributes = -2;  // a paragraph's character style field
constexpr int32_t kReservedReferenceId = -3;
constexpr bool isResourceReference(int32_t id) { return id != 0 && id != -1 && id != -2 && id != -3; }
// A 16-bit reference field names a resource when it is not negative.
constexpr bool isResourceReference16(int16_t id) { return id >= 0; }

// Names: C strings of at most 63 characters in 64-byte fields.
constexpr int32_t kResourceNameField = 64;
constexpr int32_t kResourceNameMaximum = kResourceNameField - 1;
constexpr uint16_t kStyleByteOrderII = 0x4949;
// styleFlags bits.
constexpr uint16_t kStyleFlagLocked = 0x0100;
constexpr uint16_t kStyleFlagCharacterStyle = 0x2000;
// paragraphFlags bits that switch the two rules on.
constexpr uint16_t kParagraphFirstRule = 0x0020;
constexpr uint16_t kParagraphSecondRule = 0x0040;

// The common head of both style-sheet records.
#define STYLE_SHEET_HEADER_FIELDS(FIELD)           \
    FIELD(name, 0, char[64], keep)                 \
    FIELD(keyEquivalentChar, 64, int16_t, swap)    \
    FIELD(keyEquivalentModifiers, 66, int16_t, swap) \
    FIELD(styleFlags, 68, uint16_t, swap)          \
    FIELD(basedOnId, 70, int32_t, swap)            \
    FIELD(nextStyleId, 74, int32_t, swap)          \
    FIELD(reserved78, 78, int32_t, swap)           \
    FIELD(reserved82, 82, int16_t, swap)           \
    FIELD(reserved84, 84, uint16_t, swap)          \
    FIELD(byteOrder, 86, uint16_t, keep)           \
    FIELD(unstreamed88, 88, uint8_t[4], keep)
GALLEY_RECORD(StyleSheetHeader, 92, STYLE_SHEET_HEADER_FIELDS)

// The character attributes of a character style, and a paragraph style's own.
#define STYLE_CHARACTER_ATTRIBUTES_FIELDS(FIELD) \
    FIELD(fontNumber, 0, int16_t, swap)          \
    FIELD(typeStyle, 2, uint16_t, swap)          \
    FIELD(fontSize, 4, int32_t, swap)            \
    FIELD(blockValue8, 8, int32_t, swap)         \
    FIELD(reserved12, 12, uint16_t, swap)        \
    FIELD(charFlags, 14, uint16_t, swap)         \
    FIELD(values16, 16, int32_t[5], swap)        \
    FIELD(bytes36, 36, uint8_t[4], keep)         \
    FIELD(words40, 40, int16_t[2], swap)         \
    FIELD(value44, 44, int32_t, swap)            \
    FIELD(words48, 48, int16_t[2], swap)         \
    FIELD(openTypeFeatures, 52, uint32_t, swap)  \
    FIELD(value56, 56, uint32_t, swap)           \
    FIELD(charFlags2, 60, uint16_t, swap)        \
    FIELD(word62, 62, uint16_t, swap)            \
    FIELD(blockValue64, 64, int32_t, swap)       \
    FIELD(blockValue68, 68, int32_t, swap)       \
    FIELD(colourId, 72, int16_t, swap)           \
    FIELD(word74, 74, uint16_t, swap)            \
    FIELD(values76, 76, uint32_t[3], swap)
GALLEY_RECORD(StyleCharacterAttributes, 88, STYLE_CHARACTER_ATTRIBUTES_FIELDS)

// "STYT": the font number lies at record offset 92.
#define CHARACTER_STYLE_RECORD_FIELDS(FIELD) \
    FIELD(header, 0, StyleSheetHeader, swap) \
    FIELD(character, 92, StyleCharacterAttributes, swap)
GALLEY_RECORD(CharacterStyleRecord, 180, CHARACTER_STYLE_RECORD_FIELDS)

// The settings of one of a paragraph's two rules: its dash, shade and colour among them.
#define PARAGRAPH_RULE_FIELDS(FIELD)      \
    FIELD(dashId, 0, int16_t, swap)       \
    FIELD(word2, 2, int16_t, swap)        \
    FIELD(value4, 4, int32_t, swap)       \
    FIELD(shade, 8, int32_t, swap)        \
    FIELD(colourId, 12, int16_t, swap)    \
    FIELD(word14, 14, uint16_t, swap)     \
    FIELD(values16, 16, uint32_t[3], swap) \
    FIELD(values28, 28, int32_t[2], swap)
GALLEY_RECORD(ParagraphRule, 36, PARAGRAPH_RULE_FIELDS)
// Where the two rules lie in the 136-byte paragraph attribute block (above, below), and so
// their shades (each rule's +8).
constexpr int32_t kParagraphRuleAt[2] = {44, 88};
constexpr int32_t kParagraphRuleShadeAt[2] = {kParagraphRuleAt[0] + 8, kParagraphRuleAt[1] + 8};

// "STYP". tabs is the Handle (its 32-bit reference) of tabCount TabStops; the record owns it.
#define PARAGRAPH_STYLE_RECORD_FIELDS(FIELD)   \
    FIELD(header, 0, StyleSheetHeader, swap)   \
    FIELD(characterStyleId, 92, int32_t, swap) \
    FIELD(bytes96, 96, uint8_t[2], keep)       \
    FIELD(tabResourceId, 98, int16_t, swap)    \
    FIELD(tabCount, 100, uint16_t, swap)       \
    FIELD(tabs, 102, uint32_t, swap)           \
    FIELD(paragraphFlags, 106, uint16_t, swap) \
    FIELD(bytes108, 108, uint8_t[6], keep)     \
    FIELD(hjSetId, 114, int16_t, swap)         \
    FIELD(bytes116, 116, uint8_t[2], keep)     \
    FIELD(measures118, 118, int32_t[3], swap)  \
    FIELD(measure130, 130, int32_t, swap)      \
    FIELD(measures134, 134, int32_t[2], swap)  \
    FIELD(values142, 142, int32_t[2], swap)    \
    FIELD(firstRule, 150, ParagraphRule, swap) \
    FIELD(values186, 186, int32_t[2], swap)    \
    FIELD(secondRule, 194, ParagraphRule, swap) \
    FIELD(value230, 230, int32_t, swap)        \
    FIELD(words234, 234, int16_t[2], swap)     \
    FIELD(value238, 238, int32_t, swap)        \
    FIELD(character, 242, StyleCharacterAttributes, swap) \
    FIELD(unstreamed330, 330, uint8_t[2], keep)
GALLEY_RECORD(ParagraphStyleRecord, 332, PARAGRAPH_STYLE_RECORD_FIELDS)

// The language bytes of the style sheets: a character style's is its attribute kind 26
// (block byte 37), a paragraph style has that one and its own (paragraph kind 25, block
// byte 11). A byte of 0xFF is "not set": start-up gives it the default language.
constexpr uint8_t kStyleLanguageUnset = 0xFF;
inline uint8_t& characterLanguageByte(StyleCharacterAttributes& a) { return a.bytes36[1]; }
inline uint8_t& paragraphLanguageByte(ParagraphStyleRecord& r) { return r.bytes116[1]; }

// The references of the two rules.
inline int16_t firstRuleDashId(const ParagraphStyleRecord& r) { return r.firstRule.dashId; }
inline int16_t firstRuleColourId(const ParagraphStyleRecord& r) { return r.firstRule.colourId; }
inline int16_t secondRuleDashId(const ParagraphStyleRecord& r) { return r.secondRule.dashId; }
inline int16_t secondRuleColourId(const ParagraphStyleRecord& r) { return r.secondRule.colourId; }

// A tab stop of a paragraph style and of a "PTAB" resource: its kind data as it stands,
// then its position.
#define TAB_STOP_FIELDS(FIELD)             \
    FIELD(kindData, 0, uint8_t[4], keep)   \
    FIELD(position, 4, int32_t, swap)
GALLEY_RECORD(TabStop, 8, TAB_STOP_FIELDS)

// "HJHL".
#define HJ_SET_RECORD_FIELDS(FIELD)          \
    FIELD(unstreamed0, 0, uint8_t[2], keep)  \
    FIELD(word2, 2, uint16_t, swap)          \
    FIELD(bytes4, 4, uint8_t[4], keep)       \
    FIELD(value8, 8, int32_t, swap)          \
    FIELD(hjFlags, 12, uint16_t, swap)       \
    FIELD(bytes14, 14, uint8_t[2], keep)     \
    FIELD(values16, 16, int32_t[7], swap)    \
    FIELD(unstreamed44, 44, uint8_t[4], keep) \
    FIELD(name, 48, char[64], keep)
GALLEY_RECORD(HjSetRecord, 112, HJ_SET_RECORD_FIELDS)

// "LNDF": DashStripeRecord, declared with the stroke code that reads it.

// One level of a list definition: a styleId of -1 ends the used entries.
#define LIST_DEFINITION_ENTRY_FIELDS(FIELD)  \
    FIELD(styleId, 0, int32_t, swap)         \
    FIELD(entryValue1, 4, uint8_t, keep)     \
    FIELD(entryValue2, 5, uint8_t, keep)     \
    FIELD(styleKind, 6, int16_t, swap)       \
    FIELD(formatStyleId, 8, int32_t, swap)   \
    FIELD(unstreamed12, 12, uint8_t[4], keep)
GALLEY_RECORD(ListDefinitionEntry, 16, LIST_DEFINITION_ENTRY_FIELDS)
constexpr int32_t kListEntriesEnd = -1;
constexpr int16_t kListEntryParagraphStyle = 0;
constexpr int16_t kListEntryCharacterStyle = 1;
constexpr int32_t kListDefinitionEntries = 32;

// "LIST".
#define LIST_DEFINITION_RECORD_FIELDS(FIELD)         \
    FIELD(name, 0, char[64], keep)                   \
    FIELD(word64, 64, uint16_t, swap)                \
    FIELD(unstreamed66, 66, uint8_t[2], keep)        \
    FIELD(entries, 68, ListDefinitionEntry[32], swap) \
    FIELD(unstreamed580, 580, uint8_t[4], keep)
GALLEY_RECORD(ListDefinitionRecord, 584, LIST_DEFINITION_RECORD_FIELDS)

// The record size of a kind with a fixed record (1, 2, 4, 5, 6), else 0.
int32_t resourceRecordSize(ResourceKind kind);
// The offset of the name field in a kind's record, or -1.
int32_t resourceNameOffset(ResourceKind kind);

// The name in a 64-byte field: up to its first zero, at most 63 characters (a field
// without a zero counts as its first 63).
std::string recordName(const char (&field)[kResourceNameField]);
// Writes a name of at most 63 characters and its zero; the bytes after the zero stay.
void setRecordName(char (&field)[kResourceNameField], const std::string& name);

// A reference of one record to a resource of a kind.
struct ResourceReference {
    ResourceKind kind;
    int32_t id;
    friend bool operator==(const ResourceReference&, const ResourceReference&) = default;
};
// What a record refers to, in the order the dependency code visits it. H&J sets and
// dashes refer to nothing.
std::vector<ResourceReference> recordReferences(const CharacterStyleRecord& record);
std::vector<ResourceReference> recordReferences(const ParagraphStyleRecord& record);
std::vector<ResourceReference> recordReferences(const ListDefinitionRecord& record);

// Paragraph records own their tab handle: a copy duplicates it, a release disposes it.
void duplicateParagraphTabs(ParagraphStyleRecord& record);
void releaseParagraphTabs(ParagraphStyleRecord& record);
