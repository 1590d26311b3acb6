// Reading documents of older formats: the gaps of the 'VKWa' variant's named records
// removed, rectangles narrowed to the older 16-bit form, and the notice a layout's
// listeners get once it has been opened.
#pragma once

#include <cstdint>
#include <optional>

#include "document/document_listener.h"
#include "document/document_file_info.h"
#include "fileformat/byte_order.h"
#include "fileformat/document_cipher.h"
#include "toolbox/memory.h"
#include "toolbox/types.h"

class ColourTable;
class ResourceList;
class DocumentRecord;
class LayoutView;

// Records of the 'VKWa' variant carry gaps that the other platforms' records lack; each
// operation packs every record of the block in place and shrinks the block. A record
// that runs past the block's end, or a name without its end inside the block, leaves the
// block unchanged and answers paramErr.
// H&J sets: 24 bytes, then 8 bytes each from +36, +56 and +76, then the name from +84 to
// +48: 64 bytes from version '?' on, else the name's characters and their zero, padded
// to an even length.
OSErr compactNamedRecords84(Handle records, uint8_t versionLetter);
// Paragraph styles: 40 bytes, then 266 bytes from +42 to +40, then the name (its
// characters and their zero, padded to an even length) from +308 to +306.
OSErr compactNamedRecords308(Handle records);
// 48-byte records: 40 bytes, then 6 bytes from +42 to +40, 46 bytes each.
OSErr compactRecords48(Handle records);

// How far the read of an older file has come: 2 once its 16-byte header is in, 4 when its
// header block marks it (bit 0 of byte 6). Program-wide, window thread only.
extern int16_t olderReadStage;
constexpr int16_t kOlderHeaderRead = 2;
constexpr int16_t kOlderMarkedRead = 4;
// Set while the header blocks of files are scrambled (each byte combined with the low
// byte of its offset); the save dialog sets it.
extern uint8_t headerScrambleFlag;

// The size of the header block behind the 16-byte header of an older file: none up to
// version '/'; 272 bytes for 'MM' files below ':' and 'II' files up to '='; 312 below 64;
// 492 from 64 on.
int32_t olderHeaderBlockSize(uint8_t versionLetter, ByteOrderWord order);

// The header block of an older file from its stored bytes (those behind the 16-byte
// header; eofErr when fewer than the version's size are available): unscrambled, in host
// order, with the cipher context it asks for, as readOldHeader gives it.
OSErr decodeOldHeaderBlock(const uint8_t* stored, int64_t available, uint8_t versionLetter, ByteOrderWord order,
                           Handle* headerBlock, DocumentCipherContext* cipher);
// The 'SWAP' template of the header block of a version.
int16_t olderHeaderTemplate(uint8_t versionLetter);

// Opens the file for reading, reads its 16-byte header and the header block of its version
// (unscrambled, in host order) into a new *headerBlock (null up to version '/'), and
// answers the file's reference number in *refNum. From version 'B' a block whose byte
// 265 has bit 4 set gives the document's cipher context in *cipher (else a context that
// does not encipher). The first error is answered; the file is then closed again and
// nothing is kept.
OSErr readOldHeader(const FileSpec& file, DocumentFileHeader& header, Handle* headerBlock, int16_t* refNum,
                    DocumentCipherContext* cipher);

// What the readers of the older parts need of their file: its version letter, its byte
// order, whether it is of the 'VKWa' variant, and the blocks of its parts, one after
// another. The legacy document file gives them.
class OlderPartSource {
public:
    virtual ~OlderPartSource() = default;
    virtual uint8_t versionLetter() const = 0;
    virtual ByteOrderWord byteOrder() const = 0;
    virtual bool variantFile() const { return false; }
    // The next part's block of the kind; null with noErr for an empty part. The caller
    // owns the block.
    virtual OSErr readPart(int16_t kind, Handle* block) = 0;
};
// The kind of block the older parts are read as: 3 below version 66 ('B'), else 4.
int16_t olderPartKind(uint8_t versionLetter);

// List definitions of versions 64 to 67: their 324-byte records (before version 66 with
// the style kind of every used level cleared) added to the list under new ids, their
// references still positions. A part that is not whole records, or a record the list
// refuses, ends the read with paramErr (the records before it stay); other versions
// read nothing.
OSErr readOldLists(OlderPartSource& file, ResourceList& lists);
// Dashes and stripes of versions 64 to 'C': the list is emptied, then each 252-byte
// record is added under its stored id. A part that is not whole records, an id that
// cannot be had or an element count above the record's room ends the read with
// paramErr. Other versions read nothing.
OSErr readOldDashes(OlderPartSource& file, ResourceList& dashes);
// Each whole 252-byte dash-and-stripe record of the block (host order) added to the list
// in its working form under the id it stores; a record the list refuses (an id that
// cannot be had, more elements than it has room for) ends the adding with paramErr.
OSErr addOldDashStripes(Handle records, ResourceList& dashes);
// H&J sets of versions 64 to 'C': the 112-byte records (those of the 'VKWa' variant compacted
// first) in the working form, in a new block for *sets. A part that is not whole
// records gives paramErr and no block. Other versions read nothing.
OSErr readOldHyphenation(OlderPartSource& file, Handle* sets);

// Style sheets of versions 64 to 'B', in new blocks of their working records (332-byte
// paragraph styles, each with its own tab stops, and 180-byte character styles, each
// marked as a character style): the paragraph part, the tab stops of each paragraph style
// that has any (one part each), then the character part. Version 64 records lack the 4
// bytes at +76 that later ones hold (240 and 136 bytes). References stay positions. A
// part that is not whole records gives paramErr and no blocks; fewer tab stops than a
// style counts keep the ones there are. Other versions read nothing. The blocks the
// outputs held before (null or of an earlier read) are released first.
OSErr readOldStyleSheets(OlderPartSource& file, Handle* paragraphStyles, Handle* characterStyles);

// An older colour list block (its format byte at 0, its count at 1, its records from 34,
// each a fixed head and a zero-ended name padded to even) brought to format 4, whose
// heads are the 50 bytes of the colour records of today, and loaded into a new colour
// table. Formats 0 to 2 get the fields later formats added; formats 3 and 4 have their
// unused fields cleared; a block that is damaged (cut short, a name without its end,
// more records than it holds) or of a format above 4 gives null and stays as it was.
// The block is disposed of with dispose set, whatever the answer.
ColourTable* upgradeColourListBlock(Handle block, bool dispose);

// The four values of a rectangle in order in the 16-bit form; answers the last. A value
// the 16-bit form cannot hold answers nothing and leaves the output as it was.
std::optional<int16_t> rectToShortRect(const int32_t (&rect)[4], int16_t (&out)[4]);

// The notice a layout's listeners get through applyNotification once it has been read and
// completed; a listener that waits for it tells it from other notices by its kind.
class DocumentOpenedNotice : public DocumentNotification {
public:
    void applyTo(DocumentListener&) const override {}
};

// The notice a layout's listeners get when its view takes a new scale: the scale on the
// screen, the view's scale times the layout's scale factor.
class ScaleChangeNotice : public DocumentNotification {
public:
    explicit ScaleChangeNotice(int32_t value) : value(value) {}
    void applyTo(DocumentListener&) const override {}
    int32_t value;
};

// The view takes the new scale; once start-up has finished it takes the layout's merged
// change flags as well; the listeners of its layout get a ScaleChangeNotice.
void applyViewScale(LayoutView& view, Fixed newScale);

// Tells the layout's listeners that it has been opened.
void notifyDocumentOpened(DocumentRecord& layout);
