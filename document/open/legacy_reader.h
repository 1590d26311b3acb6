// The legacy reader: document files of the formats before 'C' (and later files without
// the 'VKW3' signature) read into one fresh layout of a new project: the 16-byte header
// and the settings record, the document-level blocks (version stamp, print job, layout
// record, block chain), then the spreads with their pages and items and the stories of
// their text boxes. Every count, length and position read is held to the file's bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "document/document_file_info.h"
#include "fileformat/file_backend.h"
#include "fileformat/item_record_scrambler.h"
#include "toolbox/memory.h"
#include "toolbox/record_layout.h"
#include "toolbox/types.h"

class DocumentRecord;
class ItemObject;
class LegacyDocumentFile;
struct ItemGeometry;
class ProjectObject;

constexpr FourCharCode kVariantSignature = fourCC("VKWa");
constexpr int16_t kLegacyRefusedOrder = 88;  // a big-endian file in silent mode
constexpr int16_t kLegacyDamaged = -39;     // eofErr: what a damaged file ends with

// Whether a 16-byte header belongs to the legacy reader: 'II' or 'MM', a version up to
// 'B', or a later one without the signature; versions above 0xFF are no document's.
bool isLegacyHeader(const DocumentFileHeader& header);

// The header-block count of a version (3 below 'B', 4 from it).
int16_t legacyHeaderBlocks(uint8_t version);
// The 32-bit block-number flag: bit 14 of the settings word at 264.
constexpr uint16_t kLongBlockNumbers = 0x4000;

// The layout record of the file's auxiliary block: the spread counts, layout flags, page
// width and spread margin.
#define LEGACY_LAYOUT_RECORD_FIELDS(FIELD)        \
    FIELD(documentSpreads, 0, int16_t, swap)      \
    FIELD(masterSpreads, 2, uint8_t, keep)        \
    FIELD(layoutFlags, 3, uint8_t, keep)          \
    FIELD(pageWidth, 4, int32_t, swap)            \
    FIELD(spreadMargin, 8, int32_t, swap)         \
    FIELD(pageHeight, 12, int32_t, swap)
GALLEY_RECORD(LegacyLayoutRecord, 16, LEGACY_LAYOUT_RECORD_FIELDS)

// The old item record of versions below 64, as far as it is read: type, colour, id, block
// number, flags, tagged-data word and the rectangle at 132; but for groups the frame
// follows (width at 148, shade at 152, colour byte at 156, frame style byte at 157), and
// for picture boxes the picture's fields from 158.
constexpr int32_t kOldItemRecordSize = 260;
int32_t oldItemHeadSize(uint8_t version);          // 40 from 63, else 34
// 260 text boxes, 240 pictures, 148 groups (types 2 and 11), else 160.
int32_t oldItemRecordSizeOfType(uint8_t oldType);
// The size of the picture part old picture items (types 4 and 5) store in place of the
// record's bytes from 132: 104 below version 56, 112 in 'II' files from 63, else 108; 0
// for the other types.
int32_t oldPicturePartSize(uint8_t oldType, uint8_t version, bool bigEndian);

// What the colour bytes of old records name: the layout's colour ids, as the colour part
// left them (an older list's colours renumbered as they joined the layout's).
struct OldColourIds {
    std::map<uint8_t, int16_t> renumbered;
    std::function<bool(int16_t)> known;  // whether the layout's colour list holds the id
};
// The colour id of an old colour byte, into *id: 255 is no colour, a renumbered colour
// its new id, a colour the layout holds its own id; any other leaves *id (the starting
// value) as it is.
constexpr uint8_t kOldNoColour = 255;
void oldColourToColourId(const OldColourIds& ids, const uint8_t* old, int16_t* id);
// The frame fields of an old frame style byte in the geometry: the style of that id in the
// layout's dash and stripe list (a dash; an id the list lacks draws solid, as any frame
// style does). The mode is 0, the only one old records use.
void frameFromOldStyle(uint8_t style, ItemGeometry& geometry, int32_t mode);
// The item's name (the 'Vnam' tag) from a length-prefixed text: false, and the item
// unnamed, for a text longer than the tag's 64 bytes or when memory runs out.
bool setItemNameText(ItemObject& item, const uint8_t* name);
// The item becomes the layout's: it lies in its document, and its id (when it has one)
// finds it through the layout's items.
void adoptItemOwner(ItemObject& item, const DocumentRecord& owner);
// The defaults of items of the format version: up to 63 files kept no opacity, so the
// frame, the gaps of its style and the background are opaque.
void applyItemVersionDefaults(uint8_t version, ItemObject& item);
// The program's item kind of a legacy ItemKind: the same number (0 lines and shapes,
// which are plain items of a line or box shape, 2 group, 3 text box, 4 picture box, 5 an
// add-on module's item), but kind 1, which no item on a spread can be, is a plain item.
uint8_t programKindOf(uint8_t legacyKind);
// The shape code an old record's type gives (with its sub-type at 35 and the 16-bit flag
// word at 32, host order): types 0 and 1 lines (1 any angle, 2 orthogonal), 2 and 11
// (groups) none, 3 a text box by its sub-type (3 the flag word's corners, 4 an oval, 9, 5
// and above a free shape, 11, else a rectangle), 6 a box whose corners come from bits 9
// and 10 of the flag word (5 plus their value), 7 and 8 free shapes (11), every other a
// rectangle.
uint8_t oldItemShapeCode(uint8_t oldType, uint8_t subType, uint16_t flagWord);
// The ItemKind of an old type: 2 and 11 groups, 3 text boxes, 4, 5 and 12 to 15 picture
// boxes, every other a plain item.
uint8_t itemKindOfOldType(uint8_t oldType);

// The old records' part of the item scramble (from version 56): the type byte and the
// 32-bit id at 2 mixed with the running key, which then moves on by the second seed plus
// one. Applied again it unmixes. Records of versions 64 to 66 take the scramble of the
// 148-byte item records (fileformat/item_record_scrambler.h).
void scrambleOldItemHead(uint8_t* record, ItemScrambleKeys& keys);

// The block chain of the file's index blocks (the first number stands at the end of the
// header area's last block but one) into the file's list: the falling numbers up to a
// zero or one not smaller than the one before.
OSErr readBlockChain(LegacyDocumentFile& file);

// Whether daylight saving time is in effect where the program runs (the local time's
// flag, unless a test set another query): 'II' picture file records below 64 store their
// times in local standard time of the 1970 epoch.
using DaylightSavingQuery = bool (*)();
void setDaylightSavingQuery(DaylightSavingQuery query);
// The time of an 'II' picture file record below 64 in seconds from 1904: 2,082,830,400
// added, 3,600 taken off when daylight saving is off, 18,000 more from version 63.
uint32_t legacyPictureTimeToMac(uint32_t stored, uint8_t version, bool daylightSaving);

// Reads the legacy file (its backend, reference number or 0, name) into a new project with
// one layout. 0 or the code of the failure; project and layout name what was made, also
// on failure (the caller disposes of them).
int16_t readLegacyDocument(std::unique_ptr<FileBackend> backend, int16_t refNum, const std::string& name,
                           uint32_t documentType, ProjectObject*& project, DocumentRecord*& layout);
