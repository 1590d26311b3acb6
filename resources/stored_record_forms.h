// The packed forms in which format 'C' files store style sheets and list definitions, the
// converters between them and the working records, and the readers and writers of the
// packed lists. A packed record is smaller than the working one: fields that only the
// working form has are zero (or their fixed default) after expanding, and what packing
// drops is not stored. In a packed list, references to other records of the list (based on,
// next style, a paragraph's character style, a list level's style) are positions from 1;
// reading turns them back into ids, and a position that no record holds clears the
// reference.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/dash_stripe_record.h"
#include "resources/resource_records.h"
#include "text/stories/format_records.h"
#include "toolbox/memory.h"
#include "toolbox/record_layout.h"

class ResourceList;
class ParagraphStyleList;
class CharacterStyleList;
class TypedStream;

constexpr int32_t kPackedStyleHeaderSize = 84;
constexpr int32_t kPackedCharacterAttributesSize = 56;
constexpr int32_t kPackedParagraphAttributesSize = 92;
constexpr int32_t kPackedCharacterStyleSize = 140;
constexpr int32_t kPackedParagraphStyleSize = 244;
constexpr int32_t kPackedListRecordSize = 324;
constexpr int32_t kPackedHyphenationRecordSize = 112;
constexpr int32_t kPackedDashRecordSize = 252;

#define PACKED_CHARACTER_ATTRIBUTES_FIELDS(FIELD) \
    FIELD(fontNumber, 0, int16_t, swap)           \
    FIELD(typeStyle, 2, uint16_t, swap)           \
    FIELD(fontSize, 4, int32_t, swap)             \
    FIELD(value8, 8, int32_t, swap)               \
    FIELD(colourId, 12, int16_t, swap)            \
    FIELD(charFlags, 14, uint16_t, swap)          \
    FIELD(value16, 16, int32_t, swap)             \
    FIELD(values20, 20, int32_t[5], swap)         \
    FIELD(bytes40, 40, uint8_t[2], keep)          \
    FIELD(kind42, 42, int16_t, swap)              \
    FIELD(words44, 44, int16_t[2], swap)          \
    FIELD(value48, 48, int32_t, swap)             \
    FIELD(words52, 52, int16_t[2], swap)
GALLEY_RECORD(PackedCharacterAttributes, 56, PACKED_CHARACTER_ATTRIBUTES_FIELDS)

#define PACKED_STYLE_HEADER_FIELDS(FIELD)            \
    FIELD(name, 0, char[64], keep)                   \
    FIELD(keyEquivalentChar, 64, int16_t, swap)      \
    FIELD(keyEquivalentModifiers, 66, int16_t, swap) \
    FIELD(position, 68, int16_t, swap)               \
    FIELD(styleFlags, 70, uint16_t, swap)            \
    FIELD(basedOn, 72, int16_t, swap)                \
    FIELD(nextStyle, 74, int16_t, swap)              \
    FIELD(value76, 76, int32_t, swap)                \
    FIELD(word80, 80, int16_t, swap)                 \
    FIELD(word82, 82, uint16_t, swap)
GALLEY_RECORD(PackedStyleHeader, 84, PACKED_STYLE_HEADER_FIELDS)

#define PACKED_CHARACTER_STYLE_FIELDS(FIELD)       \
    FIELD(header, 0, PackedStyleHeader, swap)      \
    FIELD(character, 84, PackedCharacterAttributes, swap)
GALLEY_RECORD(PackedCharacterStyle, 140, PACKED_CHARACTER_STYLE_FIELDS)

#define PACKED_PARAGRAPH_ATTRIBUTES_FIELDS(FIELD) \
    FIELD(flags, 0, uint16_t, swap)               \
    FIELD(bytes2, 2, uint8_t[6], keep)            \
    FIELD(word8, 8, int16_t, swap)                \
    FIELD(bytes10, 10, uint8_t[2], keep)          \
    FIELD(values12, 12, int32_t[6], swap)         \
    FIELD(value36, 36, int32_t, swap)             \
    FIELD(value40, 40, int32_t, swap)             \
    FIELD(word44, 44, int16_t, swap)              \
    FIELD(word46, 46, int16_t, swap)              \
    FIELD(value48, 48, int32_t, swap)             \
    FIELD(values52, 52, int32_t[4], swap)         \
    FIELD(word68, 68, int16_t, swap)              \
    FIELD(word70, 70, int16_t, swap)              \
    FIELD(value72, 72, int32_t, swap)             \
    FIELD(values76, 76, int32_t[3], swap)         \
    FIELD(word88, 88, int16_t, swap)              \
    FIELD(bytes90, 90, uint8_t[2], keep)
GALLEY_RECORD(PackedParagraphAttributes, 92, PACKED_PARAGRAPH_ATTRIBUTES_FIELDS)

// Offset 92 holds the tab handle in memory; the stored list writes 0 there and the tab
// stops after the record.
#define PACKED_PARAGRAPH_STYLE_FIELDS(FIELD)           \
    FIELD(header, 0, PackedStyleHeader, swap)          \
    FIELD(characterStyle, 84, int16_t, swap)           \
    FIELD(bytes86, 86, uint8_t[2], keep)               \
    FIELD(tabResourceId, 88, int16_t, swap)            \
    FIELD(tabCount, 90, uint16_t, swap)                \
    FIELD(tabs, 92, uint32_t, swap)                    \
    FIELD(paragraph, 96, PackedParagraphAttributes, swap) \
    FIELD(character, 188, PackedCharacterAttributes, swap)
GALLEY_RECORD(PackedParagraphStyle, 244, PACKED_PARAGRAPH_STYLE_FIELDS)

#define PACKED_LIST_LEVEL_FIELDS(FIELD)  \
    FIELD(style, 0, int16_t, swap)       \
    FIELD(value2, 2, uint8_t, keep)      \
    FIELD(value3, 3, uint8_t, keep)      \
    FIELD(styleKind, 4, int16_t, swap)   \
    FIELD(formatStyle, 6, int16_t, swap)
GALLEY_RECORD(PackedListLevel, 8, PACKED_LIST_LEVEL_FIELDS)

#define PACKED_LIST_RECORD_FIELDS(FIELD)        \
    FIELD(name, 0, char[64], keep)              \
    FIELD(position, 64, int16_t, swap)          \
    FIELD(flags, 66, uint16_t, swap)            \
    FIELD(levels, 68, PackedListLevel[32], swap)
GALLEY_RECORD(PackedListRecord, 324, PACKED_LIST_RECORD_FIELDS)

// The format records of the text attribute tables as stored: the style id in 16 bits,
// then the packed attributes.
constexpr int32_t kPackedCharacterFormatRecordSize = 64;
constexpr int32_t kPackedParagraphFormatRecordSize = 100;
#define PACKED_CHARACTER_FORMAT_RECORD_FIELDS(FIELD) \
    FIELD(useCount, 0, int32_t, swap)                \
    FIELD(styleId, 4, int16_t, swap)                 \
    FIELD(pad6, 6, int16_t, swap)                    \
    FIELD(attributes, 8, PackedCharacterAttributes, swap)
GALLEY_RECORD(PackedCharacterFormatRecord, 64, PACKED_CHARACTER_FORMAT_RECORD_FIELDS)
#define PACKED_PARAGRAPH_FORMAT_RECORD_FIELDS(FIELD) \
    FIELD(useCount, 0, int32_t, swap)                \
    FIELD(styleId, 4, int16_t, swap)                 \
    FIELD(pad6, 6, int16_t, swap)                    \
    FIELD(attributes, 8, PackedParagraphAttributes, swap)
GALLEY_RECORD(PackedParagraphFormatRecord, 100, PACKED_PARAGRAPH_FORMAT_RECORD_FIELDS)

// An H&J set as stored: position is the set's place in its list, from 1; a last-word
// setting of 0 stands for 8.
#define PACKED_HJ_SET_FIELDS(FIELD)          \
    FIELD(position, 0, int16_t, swap)        \
    FIELD(word2, 2, uint16_t, swap)          \
    FIELD(bytes4, 4, uint8_t[4], keep)       \
    FIELD(value8, 8, int32_t, swap)          \
    FIELD(word12, 12, uint16_t, swap)        \
    FIELD(bytes14, 14, uint8_t[2], keep)     \
    FIELD(values16, 16, int32_t[7], swap)    \
    FIELD(reserved44, 44, uint8_t[4], keep)  \
    FIELD(name, 48, char[64], keep)
GALLEY_RECORD(PackedHjSet, 112, PACKED_HJ_SET_FIELDS)

// A dash-and-stripe definition as stored: id is the record's id in its list; the element
// count is one byte.
#define PACKED_DASH_RECORD_FIELDS(FIELD)        \
    FIELD(elements, 0, Fixed[42], swap)         \
    FIELD(id, 168, int16_t, swap)               \
    FIELD(kind, 170, uint8_t, keep)             \
    FIELD(originMark, 171, uint8_t, keep)       \
    FIELD(elementCount, 172, uint8_t, keep)     \
    FIELD(pad173, 173, uint8_t, keep)           \
    FIELD(relative, 174, uint8_t, keep)         \
    FIELD(stretchToCorners, 175, uint8_t, keep) \
    FIELD(name, 176, char[64], keep)            \
    FIELD(reserved240, 240, uint32_t, swap)     \
    FIELD(patternLength, 244, Fixed, swap)      \
    FIELD(joinStyle, 248, int16_t, swap)        \
    FIELD(capStyle, 250, int16_t, swap)
GALLEY_RECORD(PackedDashRecord, 252, PACKED_DASH_RECORD_FIELDS)

// Paragraph flag words: packed bits 0-7 are working bits 0-7, packed 8-11 are working 9,
// 11, 12, 13; packing also stores working bits 14 and 15 as packed 12 and 13.
uint16_t convertParagraphFlags(uint16_t packed);
uint16_t convertParagraphFlagsBack(uint16_t working);

// Record converters. The working target is cleared first; the packed target too.
void expandCharacterAttributes(const PackedCharacterAttributes& packed, StyleCharacterAttributes& working);
void packCharacterAttributes(const StyleCharacterAttributes& working, PackedCharacterAttributes& packed);
// The paragraph attributes of a paragraph style: the 136 bytes from offset 106 of the
// working record.
void expandParagraphAttributes(const PackedParagraphAttributes& packed, ParagraphStyleRecord& working);
bool packParagraphAttributes(const ParagraphStyleRecord& working, PackedParagraphAttributes& packed);
void expandStyleHeader(const PackedStyleHeader& packed, StyleSheetHeader& working);
void packStyleHeader(const StyleSheetHeader& working, PackedStyleHeader& packed);
void expandCharacterStyle(const PackedCharacterStyle& packed, CharacterStyleRecord& working);
void packCharacterStyle(const CharacterStyleRecord& working, PackedCharacterStyle& packed);
// The working record gets its own copy of the tab stops (none: a null handle); memFullErr
// when it cannot be made. Packing leaves the tab handle field 0 and, without tab stops,
// the tab fields too.
OSErr expandParagraphStyle(const PackedParagraphStyle& packed, const TabStop* tabs, ParagraphStyleRecord& working);
bool packParagraphStyle(const ParagraphStyleRecord& working, PackedParagraphStyle& packed);
void expandListRecord(const PackedListRecord& packed, ListDefinitionRecord& working);
void packListRecord(const ListDefinitionRecord& working, PackedListRecord& packed);
// The 136-byte paragraph attribute block of the working form, wherever it lies (a
// paragraph style's at +106, a paragraph format record's at +8). The rules' shades (+52,
// +96) are kept in packed +36 and +90; packing answers false (the packed record is then
// not whole) when a shade lies outside 0 to full, which the packed form cannot hold.
void expandParagraphAttributeBlock(const PackedParagraphAttributes& packed, uint8_t* working);
bool packParagraphAttributeBlock(const uint8_t* working, PackedParagraphAttributes& packed);
// Handles of format records, packed to working and back: the target is made cleared with
// as many records as the source holds whole (null for a null source). memFullErr when it
// cannot be made, paramErr when a style id does not fit the packed 16 bits or a rule's
// shade its packed form; the target is then null.
OSErr expandCharacterFormatRecords(Handle source, Handle* target);
OSErr expandParagraphFormatRecords(Handle source, Handle* target);
OSErr packCharacterFormatRecords(Handle source, Handle* target);
OSErr packParagraphFormatRecords(Handle source, Handle* target);

// The fonts a format 'C' file names by script: a font used in text of the Greek,
// Cyrillic, Central European or Turkish script kind (6, 7, 29, 35) is stored as a font
// of its own, named by the family and the script's suffix (" Greek", " Cyr", " CE",
// " Tur"), under a font number the font service does not use. The table {source font,
// new font, kind} is program-wide: buildFontRemapTable makes it for the character format
// records of a save, packCharacterAttributes remaps through it, and
// packCharacterFormatRecords disposes of it. A name already in the name list adds nothing.
struct FontRemapEntry {
    int16_t source = 0, font = 0, kind = 0;
};
const std::vector<FontRemapEntry>& fontRemapTable();
// Builds the table from a handle of 96-byte character format records; *names gets a copy
// of the name list (i16 count, then {i16 font, u8 script, u8 0, family\0, second\0})
// with an entry for each new font, or null when nothing was added. memFullErr when the
// copy cannot be made; paramErr when the list would hold more entries than its count can
// name (nothing is remapped).
OSErr buildFontRemapTable(Handle nameList, Handle characterRecords, Handle* names);
void disposeFontRemapTable();

// The position and the id are the list writer's (left 0 here).
void expandHyphenationRecord(const PackedHjSet& packed, HjSetRecord& working);
void packHyphenationRecord(const HjSetRecord& working, PackedHjSet& packed);
// False when the element count does not fit its byte (nothing is then packed).
void expandDashRecord(const PackedDashRecord& packed, DashStripeRecord& working);
bool packDashRecord(const DashStripeRecord& working, PackedDashRecord& packed);

// The packed lists of a format 'C' file: a 32-bit count, then each packed record in the
// stream's byte order (swapped: the stream's order is not the host's), a paragraph style
// followed by its tab stops. Writing turns references into positions; a reference to a
// record the list lacks is stored as none, and a list of more records than a 16-bit
// position names throws FileError (paramErr). Reading replaces what the list held; the
// references stay positions until resolveParagraphStyleRefs / resolveCharacterStyleRefs /
// resolveListDefinitionRefs. Throws what the stream throws; a count beyond what the stream
// holds fails at the stream's end, before more than one record is made.
// A paragraph style names its H&J set by position too.
void writeParagraphStyleList(TypedStream& stream, bool swapped, ResourceList& paragraphs, const ResourceList& characters,
                             const ResourceList& hyphenation);
void writeCharacterStyleList(TypedStream& stream, bool swapped, ResourceList& characters);
void writeListDefinitions(TypedStream& stream, bool swapped, ResourceList& lists, const ResourceList& paragraphs,
                          const ResourceList& characters);
void readParagraphStyleList(TypedStream& stream, bool swapped, ResourceList& paragraphs);
void readCharacterStyleList(TypedStream& stream, bool swapped, ResourceList& characters);
void readListDefinitions(TypedStream& stream, bool swapped, ResourceList& lists);
// H&J sets keep their places (a set's reserved name gives it its reserved id again);
// dashes keep their ids, and a dash whose id cannot be had, or whose element count is
// above the record's room, fails the read (FileError paramErr). A dash id or element count
// wider than its stored field fails the write.
void writeHyphenationList(TypedStream& stream, bool swapped, ResourceList& hyphenation);
void readHyphenationList(TypedStream& stream, bool swapped, ResourceList& hyphenation);
void writeDashList(TypedStream& stream, bool swapped, ResourceList& dashes);
void readDashList(TypedStream& stream, bool swapped, ResourceList& dashes);
// A packed dash added under its stored id: false when its id is negative or cannot be
// had, or its element count is above the record's room.
bool addPackedDash(ResourceList& dashes, const PackedDashRecord& packed);

// Positions from 1 into ids, each record that changed stored back: a paragraph style's
// based-on and next style (in its own list), its character style (in the character
// list) and its H&J set, a character style's next style, a list level's style (in the list its kind
// names). A special id (0, -1, -2, -3) stays; a position outside the list clears the
// reference.
void resolveParagraphStyleRefs(ResourceList& paragraphs, const ResourceList& characters,
                               const ResourceList& hyphenation);
void resolveCharacterStyleRefs(ResourceList& characters);
// A reference to a record of the list as a format 'C' file stores it (a position from 1;
// 0 and the special ids as they are; an id the list lacks as none) and back (a position
// the list lacks as none).
int16_t storedPositionOf(const ResourceList& list, int32_t id);
int32_t idAtStoredPosition(const ResourceList& list, int32_t position);
void resolveListDefinitionRefs(ResourceList& lists, const ResourceList& paragraphs, const ResourceList& characters);

// A version 67 file's style sheets once their references are ids: a paragraph style that
// names a character style takes that style's character attributes, and both are stored
// back; one with its own attributes (-2) is stored back as it is; none (0, -1, -3) and a
// style the list lacks stay. Every character style no paragraph style named is stored
// back, so that a next style of -1 becomes its own id.
void linkStyleLists(ParagraphStyleList& paragraphs, CharacterStyleList& characters);
