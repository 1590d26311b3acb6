// A layout written to a document file and read back: the root part holds the layout's
// settings, name and print and output settings, the part directory of the document-level
// parts, and then the spread-and-item part (items/item_part_stream.h). The writer writes
// "II" or, as a converter, "MM"; the reader takes either. Failures throw FileError
// (writing) and FileErrorB (reading), and a document never opens silently truncated.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "fileformat/item_record_scrambler.h"
#include "fileformat/part_directory.h"
#include "toolbox/types.h"

class DocumentCodec;
class TagContainer;
class DocumentFile;
class DocumentRecord;
class ResourceTables;
struct DocumentSettingsRecord;

// Keys of the part directory: the text tables' two font handles, the colour list and the
// resource lists, the text tables' tab lists and list table, the
// text tables themselves (stories, text buffers and format records) and the data they
// keep for the reader and writer; from format 'D' on also the model's two attribute
// dispatchers (record fields, text-box fields) and its document id table.
constexpr int16_t kFontHandleKey1 = 2;
constexpr int16_t kFontHandleKey2 = 3;
constexpr int16_t kColourTableKey = 4;
// Keys 5 to 9: the resource lists, each written and read as the list's own stream form.
constexpr int16_t kHyphenationListKey = 5;
constexpr int16_t kDashListKey = 6;
constexpr int16_t kParagraphStyleListKey = 7;
constexpr int16_t kCharacterStyleListKey = 8;
constexpr int16_t kListDefinitionListKey = 9;
constexpr int16_t kTabListsKey = 10;
constexpr int16_t kListTableKey = 11;
constexpr int16_t kTextTablesKey = 12;
constexpr int16_t kTextChunksKey = 13;
constexpr int16_t kRecordDispatcherKey = 14;
constexpr int16_t kTextBoxDispatcherKey = 15;
constexpr int16_t kDocumentIdTableKey = 18;
// The tags of the layout's pages (their labels among them): a count, then per tag its
// page, code, index and handle.
constexpr int16_t kPageTagsKey = 19;
// Present when the dispatchers' members name their layouts (the count of layouts of the
// file, a u32): each member is its item's id and its layout's place in the file. Without
// it, a member is its item's id in the layout read.
constexpr int16_t kMemberLayoutsKey = 21;
// The layout's item lists (the linked items that behave as one): a count, then each list
// in its stored form for the version letter, as a handle.
constexpr int16_t kItemListsKey = 22;
// The layout's stored settings record (492 bytes in the file's byte order) as one handle.
constexpr int16_t kSettingsRecordKey = 23;
// The page insertion's section starts and automatic text boxes: a count and page numbers,
// then a count and item ids; written only when either is not empty.
constexpr int16_t kPageInsertionKey = 24;
// The layout's own module data (its coded data blocks): a count, then per block its code,
// index and handle. A 'C' file leaves out the blocks of owners registered as dropped.
constexpr int16_t kLayoutModuleDataKey = 25;
// The layout's font tables (document/open/layout_font_parts.h); a file without them keeps
// the tables the layout was made with.
constexpr int16_t kFontTablesKey = 26;
// The layout's extra block (the record's auxiliary handle, auxHandle), as it is.
constexpr int16_t kExtraBlockKey = 27;
// The model's picture file records and picture entries (pictures/records/stored_pictures.h),
// one handle in the file's byte order; written when the registry holds any.
constexpr int16_t kPictureRecordsKey = 28;
// From format 'D' on, the attribute marks of the layout's items (the sets each item and a
// text box's text carry, with their flags), written when any item carries one: a count,
// then per item its id and its two mark lists, each a count and (set id, flag) pairs.
constexpr int16_t kItemAttributeMarksKey = 29;
// In a 'C' file, the contents of the layout's picture boxes, which that form's box records
// do not keep: per picture box, in the order the boxes are stored, the content's id (-1
// for none) and its stored record; written when a box holds a content.
constexpr int16_t kOldPictureBoxesKey = 30;

// Bit 3 of the layout's first flag byte: a filler word may stand before an item.
constexpr uint8_t kItemFillerFlag = 0x08;

// What the writer needs besides the layout: the keys its items are scrambled with, the
// part the layout goes into (0: the file's root part), whether the model's parts (fonts,
// resource and text tables, dispatchers, id table) go with it, the layouts whose stories
// the text tables keep (none: this layout's), and further directory entries (the parts
// of a project file, written by the caller).
struct DocumentWriteOptions {
    ItemScrambleKeys keys{0x5A17, 0x2C49};
    int32_t layoutPart = 0;
    bool modelParts = true;
    std::vector<int32_t> storyLayouts;
    std::vector<std::pair<int16_t, int32_t>> extraParts;
    // The share of the file progress the layout's spreads move through as they are written.
    int32_t progressSpan = 0;
    // Told once the resource lists are written, before the parts that follow them.
    std::function<void(ResourceTables&)> resourceListsWritten;
};
// What the reader is told: the layout's part (0: the root), whether the model's parts
// are read with it (a project's later layouts share what its first one brought), and the
// layouts of the file.
struct DocumentReadOptions {
    int32_t layoutPart = 0;
    bool modelParts = true;
    // The file's layouts in file order, made before the first is read (none: this one
    // alone); the members of the model's dispatchers name them by place.
    std::vector<int32_t> layouts;
    // The share of the file progress the layout's spreads move through as they are read.
    int32_t progressSpan = 0;
};

// Writes the layout into the file's root part and the parts of its directory. The file
// decides the version letter ('C' or 'D') and the byte order.
void writeLayoutFile(DocumentRecord& layout, DocumentFile& file, uint8_t versionLetter,
                     const DocumentWriteOptions& options = {});
// Reads a layout written by writeLayoutFile into a record the document table made and
// prepared (initDocumentRecord): its settings, name, handles and spreads are replaced.
// Nothing read is trusted; a count that does not fit its handle throws FileErrorB, and a
// box that names a story the file lacks, or a directory entry that names the layout's own
// part, is damage (eofErr), never a layout shown without its text.
void readLayoutFile(DocumentRecord& layout, DocumentFile& file, uint8_t versionLetter,
                    const DocumentReadOptions& options = {});
// The directory stored with the layout of the part (0: the root), read without the rest.
PartDirectory readLayoutDirectory(DocumentFile& file, uint8_t versionLetter, int32_t layoutPart = 0);

// The settings record a layout is stored with: its view's state, or without a view its
// own settings at full scale.
DocumentSettingsRecord storedSettingsRecordOf(const DocumentRecord& layout);
// Single facts of the layout of the part (0: the root), read without the rest. The stored
// settings record in host order (false when the layout stores none; a record too short
// is damage, FileErrorB); the module data block under a code and index (the caller's;
// null when the layout keeps none).
bool readStoredSettingsRecord(DocumentFile& file, uint8_t versionLetter, int32_t layoutPart,
                              DocumentSettingsRecord* out);
Handle readStoredLayoutModuleData(DocumentFile& file, uint8_t versionLetter, int32_t layoutPart, FourCharCode code,
                                  int16_t index);

// A new part of the codec's file, selected for writing. Throws FileError.
int32_t newSelectedPart(DocumentCodec& codec);

// The module data blocks of a layout or a project as a part of its own: a count, then each
// block's code, index and bytes, as a file of the letter keeps them (a 'C' file through
// their modules' converters). The new part, or 0 when no block is kept. Throws FileError.
int32_t writeModuleDataPart(DocumentCodec& codec, const TagContainer& blocks, uint8_t versionLetter);
// Reads such a part into the container. A count or a length the part does not hold is
// damage (FileErrorB).
void readModuleDataPart(DocumentCodec& codec, int32_t part, TagContainer& into);

// The master page of an automatic text box (bit 1 of its flags) on a master spread whose
// first master page is firstPage: the spread's second page when its bit 0 (right page) is
// set, else the first; 0 when the box is none or the page lies beyond the spread's pages.
int32_t automaticTextBoxPage(uint16_t textBoxFlags, int32_t firstPage, int32_t spreadPages);

// The page text-box table of a layout whose spreads were just read or copied: it held
// boxes of the layout's old items, and the automatic text boxes of master spreads take
// their places again, each at its master page (automaticTextBoxPage). Their flags stay
// as they are.
void registerMasterTextBoxes(DocumentRecord& layout);

// What differs between two layouts, in plain words, one line each (none: they are equal):
// settings, name, print and output settings, every spread with its pages, element
// tables, handles and items field by field, groups and text-box chains by position, and
// the story each chain shows: its text, its runs and the format records they name; for a
// 'D' layout also the handler sets and attribute sets of both dispatchers, their members
// by item id, and the document id table.
std::vector<std::string> layoutDifferences(const DocumentRecord& wrote, const DocumentRecord& read);
