// Records of the older formats brought to the current layouts: each converter takes a
// Handle of old records in host byte order and turns it, in place, into the current
// layout. A record that runs past the block's end leaves the block as it was and answers
// paramErr; a failed allocation answers its code with the block unchanged. An empty or
// null block converts to an empty result.
#pragma once

#include <cstdint>

#include "toolbox/memory.h"

// Tagged chunks {u16 size, u32 tag, data padded to even} into {u32 size, u32 tag, u32 3,
// data padded to even}.
OSErr convertOldTaggedChunks(Handle chunks);
// An element table (an 8-byte head with two 16-bit counts, then 14-byte entries) into
// 40-byte entries: the old bytes, then zeros; in the word at 12 the bits 0x00C8 cleared
// and 0x0030 set, byte 13 cleared; the head's fields at 4 and 6 cleared.
OSErr convertOldElementTable(Handle elements);
// A picture file record (a 32-byte head and the file name as a C string) into the 38-byte
// head of the legacy file-information record, the name from 38: the 32-bit field at 0, 2
// bytes at 4, the 32-bit fields at 6 to 22, the 16-bit field at 26 and the 32-bit field
// at 28 as they were, zeros at 32 and 36.
OSErr convertOldPictureFileRecord(Handle record);
// H&J records of a 48-byte head and a C-string name (padded to even) into 112-byte
// records: convertOldHyphenationRecords, then relayHyphenationRecords.
OSErr convertOldHyphenationSets(Handle sets);
// The old records into 112-byte records: the old bytes at the start, then byte 14 gets old
// byte 2, 15 old byte 3, 0 old byte 0 and 3 old byte 1. A name past 63 bytes is damage.
OSErr convertOldHyphenationRecords(Handle sets);
// 112-byte records re-laid field by field; a zero byte at 7 becomes 8. A block that is not
// whole records is damage.
OSErr relayHyphenationRecords(Handle sets);
// Font list 1 of versions below 64 (a 16-bit count, then per font a 16-bit id and two C
// strings) into the current layout: per font the id, its technology byte as
// fontTechnologyOfId gives it, a zero byte, then the two strings. A font whose strings
// run past the block, or a count above the fonts there, is damage (paramErr).
OSErr convertOldFontList1(Handle list);
// The technology byte of a font id: the font service's kind of its plain face, 0 for a
// font it cannot give.
uint8_t fontTechnologyOfId(int16_t font);
// Font list 2 as version 63 stored it (a 12-byte head, then entries of 14 bytes and three
// C strings): the 32-bit word at 2 of the entry at position n (from 0) grows by 2n. An
// entry that runs past the block is damage (paramErr), the block left as it was.
OSErr fixFontList2Entries(Handle list);
// Whether a font list 1 of the current layout is whole: its count of entries, each four
// bytes and two C strings, within the block.
bool fontList1IsWhole(Handle list);
// The picture part that old picture items store after their head (104, 108 or 112 bytes,
// in the file's byte order) moved into its places in the 260-byte old item record, which
// stays in that order: 24 bytes from 0 to 132, the 16-bit field at 24 to 156, the 8 bytes
// at 26 to 158, the 32-bit field at 34 to 36, bits 0 and 1 of byte 38 into bits 9 and 10
// of the flag word at 32, bytes 39 and 40 to 167 and 168, the 32-bit fields at 44 and 48
// to 172 and 176, bytes 52 and 53 to 180 and 181, nine 32-bit fields from 54 to 182,
// bytes 90 to 93 to 218, the 32-bit fields at 94 and 98 to 222 and 226, bits 0 to 13 of
// the 16-bit field at 102 to the word at 230 and its bit 14 into bit 12 of the flag word,
// and the 32-bit fields at 104 and 108, when the part holds them, to 232 and 236. False,
// nothing moved, for a part of another size.
bool convertOldPictureSubRecord(const uint8_t* sub, int32_t size, bool bigEndian, uint8_t* oldItem);

struct StyleCharacterAttributes;
struct ParagraphAttributes;
// Character formats below version 64: 46-byte records of a 16-bit use count and 44 bytes
// of attributes, laid out as the first 44 bytes of the packed character attributes (font,
// type style, size, the value at 8, colour id, flags, the values from 16, the bytes at 40
// and the script kind at 42); what packed attributes add beyond them takes its default.
constexpr int32_t kOldCharacterFormatSize = 46, kOldCharacterAttributesSize = 44;
// Paragraph formats below version 64: 256-byte records of a 16-bit use count, 248 bytes
// of attributes whose first 88 are laid out as those of the packed paragraph attributes
// (the rest, the old inline tab stops, is not the current formats'), and the paragraph
// style's position in the signed byte at 250.
constexpr int32_t kOldParagraphFormatSize = 256, kOldParagraphAttributesTaken = 88;
// The working character attributes of an old attribute block (host order).
void convertOldCharacterAttributes(const uint8_t* old, StyleCharacterAttributes& working);
// The working paragraph attributes of an old attribute block (host order); no tab list.
void convertOldParagraphAttributes(const uint8_t* old, ParagraphAttributes& working);
// Old character formats (host order) into a new block of 96-byte working records: the use
// count widened, no character style (-3), the attributes converted. A block that is not
// whole records is damage (paramErr, nothing made).
OSErr convertOldCharacterFormats(Handle old, Handle* converted);
// Old paragraph formats (host order) into a new block of 144-byte working records: the use
// count widened, the style position sign-extended, no tab list, the attributes converted.
OSErr convertOldParagraphFormats(Handle old, Handle* converted);
// Old character and paragraph formats of 'MM' files into host order, in place; the part
// of a paragraph record beyond its taken attributes stays as it lies. Records cut short
// at the block's end are left for the converters to refuse.
void swapOldCharacterFormats(Handle old);
void swapOldParagraphFormats(Handle old);

struct ParagraphStyleRecord;
struct CharacterStyleRecord;
// Style sheets below version 64: records of a 306-byte head and the name as a C string,
// each padded to an even length. The head (host order): the key equivalent's character
// and modifiers (0, 2), the style flags (4), the based-on and next styles' positions from
// 1 (6, 8), the character attributes as old character formats hold them (14, 44 bytes),
// the paragraph attributes as old paragraph formats hold them (60, 88 bytes), the old
// program's tab stops and settings up to 298 (not the current styles'), the style's own
// position (298) and six bytes the current styles do not keep.
constexpr int32_t kOldStyleHeadSize = 306;
// The paragraph style of one old record (its name at most 63 bytes, else paramErr), with no
// tab stops; with a character style given, that style is made from the record too, under
// the same name, and the paragraph style names it (position 1), else no character style
// (-2).
OSErr convertOldStyleRecord(const uint8_t* old, int32_t size, ParagraphStyleRecord& paragraph,
                            CharacterStyleRecord* character);
// The old records into new blocks of 332-byte paragraph styles and the one 180-byte
// character style the first record yields (both null for an empty block). A record cut
// short or whose name has no end in the block is damage (paramErr, nothing made).
OSErr convertOldStyleSheets(Handle old, Handle* paragraphStyles, Handle* characterStyle);
// Old style sheets of 'MM' files into host order, in place; a record cut short stops the
// walk, left for the converter to refuse.
void swapOldStyleSheets(Handle old);
