// The spread-and-item part of a document file: the document's spreads (master spreads
// first) with their page tables, element tables and handles, and the items on each
// spread, whose records are scrambled with the running key (fileformat/
// item_record_scrambler.h). One stream serves one save or one open; the writer and the
// reader visit records and parts in the same order, so that the keys stay in step.
//
// A spread's items are written in chain order, each group followed by its members, and a
// group stores its members as their positions among the spread's items. Text-box chains
// are stored as the boxes' numbers in the order of the whole part. Nothing read from the
// file is trusted: a count, size, position or link that does not fit throws FileErrorB.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fileformat/document_file.h"
#include "fileformat/item_record_scrambler.h"
#include "items/item_object.h"
#include "items/item_stream_context.h"
#include "items/replacement_items.h"
#include "toolbox/types.h"

class HandleStream;

class ItemPartStream {
public:
    // versionLetter 'C' (148-byte records) or 'D' (202-byte records). byteOrder is the
    // file's: documents are written "II", and a file of the other order ("MM", as a
    // converter writes it) is swapped field by field on the way in and out.
    ItemPartStream(DocumentFile& file, uint8_t versionLetter, ByteOrderWord byteOrder);
    ItemPartStream(ItemPartStream&&) = default;
    // Deletes the replacement items of a 'C' save.
    ~ItemPartStream();

    // The keys as the open or save code set them; changed record by record.
    ItemScrambleKeys keys;
    // Set when a document (not a library) is written or read: only then the document key
    // turns after each item.
    bool withDocument = true;
    // The document's filler flag: a 16-bit word stands before an item when FillerTest
    // passes on the running key.
    bool fillerWords = false;
    // Reading: the document's change flags ask for item outlines on whole points (the
    // corners of shape kinds 1, 2, 5 to 9 and 12 and every item's first geometry word).
    bool wholePointSnap = false;
    // Records travel as whole handles instead of bytes.
    bool handleForm = false;
    // Writing only: the structure without item data (records as zero bytes, counts 0).
    bool plain = false;
    // The document written or read; -1 for none. Modules are asked for replacement items
    // of this document in a 'C' save.
    int32_t documentId = -1;
    // Writing the older form: the part, made by the caller, into which each picture box
    // written puts its content (its id, -1 for none, then its stored record); 0: none.
    int32_t oldPicturesPart = 0;

    // Writes the spreads in order, then their items; the caller has opened the part.
    // Throws FileError when a write fails.
    // The share of the current file progress (document/open/file_progress.h) that the
    // spreads move through, spread by spread, while they are written or read; 0: none.
    int32_t progressSpan = 0;

    void writeSpreadsAndItems(int32_t partId, const std::vector<SpreadRecord*>& spreads);
    // Reads spreadCount spreads; the caller owns them. Throws FileErrorB.
    std::vector<std::unique_ptr<SpreadRecord>> readSpreadsAndItems(int32_t partId, int32_t spreadCount);

    // One item's content part (first pass) and its record with its parts (second pass).
    void writeItemContent(ItemObject& item, int32_t partId);
    void writeItem(ItemObject& item, int32_t partId);
    // Numbers the items of every spread in write order; the number of a text box is what
    // its neighbours store as their link, the position of a member what its group stores.
    // A writer that writes items one by one calls it first.
    void numberItems(const std::vector<SpreadRecord*>& spreads);
    // One scrambled record with its rest: the item, owned by the caller, or null when the
    // record's kind has no item. Throws FileErrorB.
    std::unique_ptr<ItemObject> readItem(int32_t partId);
    void readItemParts(int32_t partId, ItemObject& item);
    // Reading the older form, after the spreads: the picture boxes read take their
    // contents from the part the writer filled, one entry per box. Throws FileErrorB.
    void readOldPictureContents(int32_t partId);

    // Reading spreads whose heads another reader reads, item by item, with the groups and
    // text-box chains that readSpreadsAndItems rebuilds: beginReadingItems before the first
    // spread; holdSpreadItem for each item read (numbered in the part and owned by the
    // stream from then on), its parts read after it; adoptSpreadItems after a spread's
    // last item (groups claim their members, the others join the spread's chain); and
    // resolveBoxLinks after the last spread. Each throws FileErrorB on damage.
    void beginReadingItems();
    ItemObject& holdSpreadItem(std::unique_ptr<ItemObject> item, SpreadRecord& spread);
    void adoptSpreadItems(SpreadRecord& spread);
    void resolveBoxLinks();

    // 'C' saves: asks the modules which items the file holds in another form; each such
    // item is written as its replacement (made once, on first use) in both passes and
    // takes over the replacement's content reference. The document keeps its items.
    void collectReplacementItems();
    void releaseReplacementItems();

private:
    bool oldForm() const { return context_->version == 'C'; }
    bool swapped() const { return context_->swapsFields(); }
    void writeSpread(SpreadRecord& spread, int32_t partId);
    // The item, or the replacement that the file holds in its place.
    ItemObject& writtenForm(ItemObject& item);
    void writeItemOrReplacement(ItemObject& item, int32_t partId);
    // A spread's list of two handles: an empty list of 8 bytes, then both handles.
    void writeHandleList(const SpreadRecord& spread, int32_t partId);
    void readSpread(SpreadRecord& spread, int32_t partId);
    // A HandleStream that `fill` writes, stored as one handle (mode 0); and one read back
    // that `take` must read to its end.
    void writeStream(int32_t partId, const std::function<void(HandleStream&)>& fill);
    void readStream(int32_t partId, const std::function<void(HandleStream&)>& take);
    // Format 'D': the item's tags, module data and data object, one stream each.
    void writeItemStreams(int32_t partId, const ItemObject& item);
    void readItemStreams(int32_t partId, ItemObject& item);
    // The runaround path handle of an item that has runaround path data; the running key
    // counts each one.
    void writeRunaroundPath(int32_t partId, const ItemObject& item);
    void readRunaroundPath(int32_t partId, ItemObject& item);
    // A shape handle (an outline or runaround path) in the file's byte order; read back,
    // its counts and offsets must stay inside its block. A null handle stays null.
    void writeShape(int32_t partId, Handle shape);
    Handle readShape(int32_t partId);
    void readKind5Content(int32_t partId, ItemObject& item);
    // Format 'D': a picture box's content, as its id and stored parameter record.
    void writePictureContent(int32_t partId, ItemObject& box);
    void readPictureContent(int32_t partId, ItemObject& box);
    void writeElementTable(Handle table, int32_t partId);
    Handle readElementTable(int32_t partId);
    void writeHandle(int32_t partId, Handle h, int mode);
    Handle readHandle(int32_t partId, int mode);
    void writeBytes(int32_t partId, const void* bytes, int32_t n);
    void readBytes(int32_t partId, void* bytes, int32_t n);
    void writeRecordBytes(int32_t partId, const uint8_t* bytes, int32_t n);
    void readRecordBytes(int32_t partId, uint8_t* bytes, int32_t n);

    DocumentFile& file_;
    // The list's shared state: format version and byte order; writing, each item's number
    // in the part (from 1, firstItemMap) and its position on its spread (secondItemMap);
    // reading, the items of the spread being read until the spread adopts them
    // (itemEntries, by number), so that a damaged list frees what it made.
    std::unique_ptr<ItemStreamContext> context_;
    ReplacementItems replacements_;
    // Reading: the items by number, and the links each box stored.
    std::vector<ItemObject*> readItems_;
    std::vector<std::pair<ItemObject*, std::pair<uint32_t, uint32_t>>> storedLinks_;
    // Reading: the items of the current spread in the order read, and the stored member
    // positions of its groups.
    std::vector<ItemObject*> spreadItems_;
    std::map<ItemObject*, std::vector<int32_t>> memberPositions_;
    // Reading: the items read whose record says that a runaround path follows their rest.
    std::set<const ItemObject*> runaroundFollows_;
    // Reading the older form: the picture boxes read, in order, whose contents the
    // layout's picture box part holds.
    std::vector<ItemObject*> oldPictureBoxes_;
    // The ids of the picture contents written and read in this part, and, writing, the
    // ids the part's contents hold.
    std::set<int32_t> writtenPictureIds_, readPictureIds_, claimedPictureIds_;
};

// The items of a spread in the order they are written: chain order, each group followed
// by its members (depth first).
std::vector<ItemObject*> spreadItemsInOrder(const SpreadRecord& spread);

class PictureContent;
// The stored form of a picture content as a box keeps it: its parameter record under the
// id in the byte order, naming its file record and entry by their stored ids, then the
// picture's data bytes (when it has them), the box's clipping path (when given, its shape
// in the byte order) and its tags. Throws FileError when it cannot be made.
Handle storedPictureContent(PictureContent& content, int32_t id, ByteOrderWord byteOrder, Handle clippingPath = Handle());
// A new content of the stored form (in no registry yet), with its data, and the box's
// clipping path into *clippingPath when one follows (dropped without it); a form of another
// size or id, data or a path longer than the form, a path whose counts or offsets lead
// outside its bytes, or tags that are not all it holds, throw FileErrorB.
std::unique_ptr<PictureContent> pictureContentFromStored(Handle record, int32_t id, ByteOrderWord byteOrder,
                                                         Handle* clippingPath = nullptr);
// Whether a content read back holds what the written one stores (its id taken as the
// read one's when it had none), its data bytes included. Throws ApiError for a content that cannot be stored.
bool sameStoredPictureContent(const PictureContent& wrote, const PictureContent& read);

// Whether two handles hold the same bytes (two null handles do).
bool sameHandleBytes(Handle a, Handle b);
// What differs between spreads written and spreads read back, one line each: the stored
// page entries, element tables, handles, and every item in the stored form given, with
// groups and text-box chains compared by position. None: they are equal.
std::vector<std::string> spreadDifferences(const std::vector<SpreadRecord*>& wrote,
                                           const std::vector<SpreadRecord*>& read, ItemForm form);
