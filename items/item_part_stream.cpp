#include "items/item_part_stream.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <set>
#include <typeinfo>
#include <utility>

#include "fileformat/byte_order.h"
#include "fileformat/byte_swap.h"
#include "fileformat/file_error.h"
#include "fileformat/handle_guard.h"
#include "fileformat/handle_stream.h"
#include "fileformat/layout_swap.h"
#include "document/collect/item_module_data_conversion.h"
#include "document/open/file_progress.h"
#include "document/ruler_guides.h"
#include "document/tag_container.h"
#include "geometry/shape_handle.h"
#include "items/group_item.h"
#include "items/item_accessors.h"
#include "items/item_geometry.h"
#include "items/item_hit_testing.h"
#include "items/item_teardown.h"
#include "items/item_kinds.h"
#include "items/item_record_forms.h"
#include "items/item_structure.h"
#include "items/ole_object_record.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "items/prototype_items.h"
#include "pictures/picture_registry.h"
#include "pictures/records/picture_file_record.h"
#include "pictures/picture_save_registries.h"
#include "pictures/stored_picture_contents.h"
#include "toolbox/api_error.h"
#include "items/text_box_item.h"
#include "items/text_box_records.h"

namespace {

const char kSource[] = "item_part_stream";
constexpr int32_t kWriteLine = 40;
constexpr int32_t kReadLine = 56;
// Box numbers stay below the limit of unresolved links.
constexpr uint32_t kBoxNumberLimit = 0xFFFF;
// The swap templates of a page entry and of a picture box's rest in either format.
constexpr int16_t kPageEntryTemplate = 26;
constexpr int16_t kOldPictureRestTemplate = 65, kPictureRestTemplate = 87;
// The swap direction into the file's order when writing, out of it when reading.
constexpr int kToFileOrder = 0, kFromFileOrder = 1;

[[noreturn]] void damaged(OSErr code = paramErr) { throw FileErrorB(code, kSource, kReadLine); }

Handle handleAt(const uint8_t* at) {
    Handle h;
    std::memcpy(&h, at, sizeof h);
    return h;
}
void putHandle(uint8_t* at, Handle h) { std::memcpy(at, &h, sizeof h); }

uint16_t swap16(uint16_t v) { return static_cast<uint16_t>((v << 8) | (v >> 8)); }
uint32_t swap32(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

uint16_t shapeOf(const ItemObject& item) { return item.shapeCode & kShapeCodeMask; }

// Whether the item's outline handle follows its rest.
bool writesOutlineHandle(const ItemObject& item, bool oldForm) {
    if (!ownsShapeHandleCode(shapeOf(item))) return false;
    return item.kind != kItemLine || !oldForm;
}

TextBoxItem* textBoxOf(ItemObject& item) {
    return item.kind == kItemTextBox ? dynamic_cast<TextBoxItem*>(&item) : nullptr;
}

// The rest of a stored record after its common part, in memory order.
void swapRest(uint8_t kind, uint8_t* rest, int32_t size, bool oldForm, int direction) {
    if (kind == kItemPictureBox) {
        swapBytesByTemplate(rest, oldForm ? kOldPictureRestTemplate : kPictureRestTemplate, size, direction);
    } else if (kind == kItemTextBox) {
        RecordLayout<TextBoxRecordPart>::swapBytes(rest, size);
    } else if (kind == kItemGroup && size >= 8) {
        uint16_t w;
        for (int at : {0, 2}) {
            std::memcpy(&w, rest + at, 2);
            w = swap16(w);
            std::memcpy(rest + at, &w, 2);
        }
        uint32_t v;
        std::memcpy(&v, rest + 4, 4);
        v = swap32(v);
        std::memcpy(rest + 4, &v, 4);
    }
}

Kind5Item* kind5Of(ItemObject& item) {
    return item.kind == kItemLine ? dynamic_cast<Kind5Item*>(&item) : nullptr;
}

// The item's runaround path handle: the handle its contour names when the item has
// runaround path data and that handle lives (a path's store number names none here).
Handle runaroundPathOf(const ItemObject& item) {
    const Handle h = Handle::fromRef(itemAuxDataPointer(&item));
    return h && HandleIsValid(h) ? h : Handle();
}

// A shape as a file of the other byte order stores it: a copy in that order, or null when
// the file's order is the program's own (or there is no shape) and the shape goes as it is.
Handle storedShapeCopy(Handle shape, ByteOrderWord byteOrder) {
    if (byteOrder == kLittleEndianOrder || !shape || !HandleIsValid(shape) || HandleSize(shape) == 0) return Handle();
    HandleGuard copy;
    if (HandleDuplicateInto(shape, &copy.h) != noErr) throw FileError(memFullErr, kSource, kWriteLine);
    swapShapeHandleToBigEndian(copy.h);
    return copy.release();
}

// A shape read from a file, brought into the program's order; a shape whose counts or
// offsets lead outside its block is damage. A null handle (no shape) stays null.
void takeStoredShape(Handle shape, ByteOrderWord byteOrder) {
    if (!shape) return;
    if (byteOrder != kLittleEndianOrder) swapShapeHandle(shape);
    if (!shapeFitsItsBlock(shape)) damaged();
}

void setRunaroundPathRef(ItemObject& item, Handle path) {
    ContourSpec contour = itemRunaroundContour(item);
    contour.auxData[0] = path.ref();
    setItemRunaroundContour(item, contour);
}

// Which kinds carry runaround path data after their rest: text boxes, kind-5 items,
// picture boxes (within their picture content) and plain line shapes.
bool writesRunaroundPath(const ItemObject& item) {
    switch (item.kind) {
    case kItemTextBox:
    case kItemLine:
    case kItemPictureBox: return true;
    case kItemPlain: return shapeOf(item) >= 1 && shapeOf(item) <= 4;
    default: return false;
    }
}

void collectInOrder(ItemObject* item, std::vector<ItemObject*>& out) {
    out.push_back(item);
    if (item->kind == kItemGroup)
        for (ItemObject* member : item->members) collectInOrder(member, out);
}

}  // namespace

std::vector<ItemObject*> spreadItemsInOrder(const SpreadRecord& spread) {
    std::vector<ItemObject*> out;
    for (ItemObject* item = spread.firstItem; item; item = item->next) collectInOrder(item, out);
    return out;
}

ItemPartStream::ItemPartStream(DocumentFile& file, uint8_t versionLetter, ByteOrderWord byteOrder)
    : file_(file),
      context_(std::make_unique<ItemStreamContext>(static_cast<DocumentRecord*>(nullptr), nullptr, 0, 0, versionLetter,
                                                   byteOrder)) {}

ItemPartStream::~ItemPartStream() { releaseReplacementItems(); }

// ---- primitives ----

void ItemPartStream::writeHandle(int32_t partId, Handle h, int mode) {
    if (OSErr err = file_.writeHandle(partId, h, 0, mode)) throw FileError(err, kSource, kWriteLine);
}

Handle ItemPartStream::readHandle(int32_t partId, int mode) {
    Handle h = nullptr;
    if (OSErr err = file_.readHandle(partId, &h, mode)) {
        HandleDispose(h);
        throw FileErrorB(err, kSource, kReadLine);
    }
    if (h && HandleSize(h) == 0) HandleDisposeClear(&h);
    return h;
}

void ItemPartStream::writeBytes(int32_t partId, const void* bytes, int32_t n) {
    if (OSErr err = file_.writeBytes(partId, n, bytes, 0)) throw FileError(err, kSource, kWriteLine);
}

void ItemPartStream::readBytes(int32_t partId, void* bytes, int32_t n) {
    if (OSErr err = file_.readBytes(partId, n, bytes)) throw FileErrorB(err, kSource, kReadLine);
}

void ItemPartStream::writeRecordBytes(int32_t partId, const uint8_t* bytes, int32_t n) {
    if (!handleForm || plain) return writeBytes(partId, bytes, n);
    HandleGuard h(HandleNew(n));
    if (!h.h) throw FileError(memFullErr, kSource, kWriteLine);
    std::memcpy(*h.h, bytes, static_cast<size_t>(n));
    writeHandle(partId, h.h, 0);
}

void ItemPartStream::readRecordBytes(int32_t partId, uint8_t* bytes, int32_t n) {
    if (!handleForm) return readBytes(partId, bytes, n);
    HandleGuard h(readHandle(partId, 0));
    if ((h.h ? HandleSize(h.h) : 0) != n) damaged();
    if (n) std::memcpy(bytes, *h.h, static_cast<size_t>(n));
}

// ---- element tables ----

namespace {

// The elements (guide records) of a table of the other byte order, field by field.
void swapElements(Handle table, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        RecordLayout<GuideRecord>::swapBytes(*table + kElementTableHead + i * kElementSize, kElementSize);
}

}  // namespace

void ItemPartStream::writeElementTable(Handle table, int32_t partId) {
    const int32_t n = elementTableCount(table);
    if (n < 0) throw FileError(paramErr, kSource, kWriteLine);
    if (!table) return writeHandle(partId, nullptr, 1);
    // The copy carries no handle values: a flag says that a chunk handle follows.
    HandleGuard copy(table);
    if (HandleDuplicate(&copy.h)) {
        copy.h = nullptr;
        throw FileError(memFullErr, kSource, kWriteLine);
    }
    for (int32_t i = 0; i < n; ++i) {
        uint8_t* element = *copy.h + kElementTableHead + i * kElementSize;
        const Handle chunks = handleAt(element + kElementChunks);
        // Only a shape's handle is a reference; other kinds keep their geometry there.
        if (elementOwnsHandle(element[kElementKind])) putHandle(element + kElementHandle, nullptr);
        putHandle(element + kElementChunks, chunks ? Handle::fromRef(1) : Handle());
    }
    if (swapped()) {
        auto* counts = HandleAs<uint16_t>(copy.h);
        for (int i = 0; i < 4; ++i) counts[i] = swap16(counts[i]);
        swapElements(copy.h, n);
    }
    writeHandle(partId, copy.h, 1);
    HandleLockScope lock(table);
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* element = *table + kElementTableHead + i * kElementSize;
        if (elementOwnsHandle(element[kElementKind])) writeHandle(partId, handleAt(element + kElementHandle), 1);
        if (Handle chunks = handleAt(element + kElementChunks)) writeHandle(partId, chunks, 0);
    }
}

Handle ItemPartStream::readElementTable(int32_t partId) {
    HandleGuard table(readHandle(partId, 1));
    if (!table.h) return nullptr;
    if (swapped() && HandleSize(table.h) >= kElementTableHead) {
        auto* counts = HandleAs<uint16_t>(table.h);
        for (int i = 0; i < 4; ++i) counts[i] = swap16(counts[i]);
    }
    const int32_t n = elementTableCount(table.h);
    if (n < 0) damaged();
    // The kind that says whether a shape follows is read in host order.
    if (swapped()) swapElements(table.h, n);
    std::vector<bool> chunked(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        uint8_t* element = *table.h + kElementTableHead + i * kElementSize;
        chunked[static_cast<size_t>(i)] = handleAt(element + kElementChunks).ref() != 0;
        if (elementOwnsHandle(element[kElementKind])) putHandle(element + kElementHandle, nullptr);
        putHandle(element + kElementChunks, nullptr);
    }
    struct TableGuard {
        Handle* t;
        ~TableGuard() {
            if (t) disposeElementTable(t);
        }
    } guard{&table.h};
    for (int32_t i = 0; i < n; ++i) {
        const int32_t at = kElementTableHead + i * kElementSize;
        if (elementOwnsHandle((*table.h)[at + kElementKind])) {
            Handle h = readHandle(partId, 1);
            putHandle(*table.h + at + kElementHandle, h);
        }
        if (chunked[static_cast<size_t>(i)]) {
            Handle h = readHandle(partId, 0);
            putHandle(*table.h + at + kElementChunks, h);
        }
    }
    guard.t = nullptr;
    return table.release();
}

// ---- writing ----

void ItemPartStream::numberItems(const std::vector<SpreadRecord*>& spreads) {
    auto& numbers = context_->firstItemMap;
    auto& positions = context_->secondItemMap;
    numbers.clear();
    positions.clear();
    uint32_t number = 0;
    for (SpreadRecord* spread : spreads) {
        int32_t position = 0;
        for (ItemObject* item : spreadItemsInOrder(*spread)) {
            if (++number >= kBoxNumberLimit) throw FileError(paramErr, kSource, kWriteLine);
            numbers[item] = static_cast<int32_t>(number);  // below kBoxNumberLimit
            positions[item] = position++;
        }
    }
}

namespace {

// Moves the current file progress through span as spreads are done, from where it stood
// when the spreads began.
class SpreadProgress {
public:
    SpreadProgress(int32_t span, size_t spreads)
        : progress_(span > 0 ? currentFileProgress() : nullptr), base_(progress_ ? progress_->value() : 0),
          span_(span), total_(spreads) {}
    void spreadDone() {
        if (!progress_ || total_ == 0) return;
        ++done_;
        progress_->setProgressValue(base_ + static_cast<int32_t>(static_cast<int64_t>(span_) * done_ / total_));
    }

private:
    FileProgress* progress_;
    int32_t base_;
    int32_t span_;
    size_t total_;
    size_t done_ = 0;
};

}  // namespace

void ItemPartStream::writeSpreadsAndItems(int32_t partId, const std::vector<SpreadRecord*>& spreads) {
    numberItems(spreads);
    if (oldForm() && !plain) collectReplacementItems();
    writtenPictureIds_.clear();
    claimedPictureIds_.clear();
    for (SpreadRecord* spread : spreads)
        for (ItemObject* item : spreadItemsInOrder(*spread)) {
            ItemObject& written = writtenForm(*item);
            writeItemContent(written, partId);
            if (written.kind != kItemPictureBox) continue;
            if (const PictureContent* content = pictureContentOf(&written))
                if (content->contentId >= 0) claimedPictureIds_.insert(content->contentId);
        }
    // A box whose replacement is no text box leaves its chain in the file: its neighbours
    // store no link to it.
    for (auto& [item, entry] : replacements_)
        if (entry.leavesChain) context_->firstItemMap.erase(item);
    SpreadProgress progress(progressSpan, spreads.size());
    for (SpreadRecord* spread : spreads) {
        writeSpread(*spread, partId);
        progress.spreadDone();
    }
}

void ItemPartStream::collectReplacementItems() {
    releaseReplacementItems();
    replacements_ = ::collectReplacementItems(documentId);
}

void ItemPartStream::releaseReplacementItems() { ::releaseReplacementItems(replacements_); }

ItemObject& ItemPartStream::writtenForm(ItemObject& item) {
    ItemObject* replacement = replacementOf(replacements_, item);
    return replacement ? *replacement : item;
}

void ItemPartStream::writeItemOrReplacement(ItemObject& item, int32_t partId) {
    ItemObject& written = writtenForm(item);
    if (&written == &item) return writeItem(item, partId);
    // A box replaced by a box stands in the chain of the one it replaces while it is written.
    struct ChainPlace {
        ItemObject* box;
        ~ChainPlace() {
            if (box) box->nextBox = box->previousBox = nullptr;
        }
    } place{written.kind == kItemTextBox && item.kind == kItemTextBox ? &written : nullptr};
    if (place.box) {
        place.box->nextBox = item.nextBox;
        place.box->previousBox = item.previousBox;
    }
    writeItem(written, partId);
    item.auxValues[0] = written.auxValues[0];
}

void ItemPartStream::writeSpread(SpreadRecord& spread, int32_t partId) {
    const uint16_t flags = swapped() ? swap16(spread.spreadFlags) : spread.spreadFlags;
    writeBytes(partId, &flags, 2);
    const int16_t pages = spreadPageCount(spread);
    {
        // The page table without its in-memory references.
        HandleGuard copy(spread.pageTable);
        if (!spread.pageTable) copy.h = HandleNewClear(sizeof(PageTableHead));
        else if (HandleDuplicate(&copy.h)) copy.h = nullptr;
        if (!copy.h) throw FileError(memFullErr, kSource, kWriteLine);
        for (int16_t i = 0; i < pages; ++i) {
            uint8_t* entry = *copy.h + sizeof(PageTableHead) + i * sizeof(PageEntry);
            for (int at : {16, 20, 60, 68, 72, 76, 80, 84, 88, 92, 96}) std::memset(entry + at, 0, 4);
            std::memset(entry + 64, 0, 4);
        }
        if (swapped()) {
            auto* head = HandleAs<PageTableHead>(copy.h);
            head->pageCount = static_cast<int16_t>(swap16(static_cast<uint16_t>(head->pageCount)));
            swapBytesByTemplate(*copy.h + sizeof(PageTableHead), kPageEntryTemplate,
                                HandleSize(copy.h) - static_cast<int32_t>(sizeof(PageTableHead)), kToFileOrder);
        }
        writeHandle(partId, copy.h, 1);
    }
    for (int16_t i = 0; i < pages; ++i) {
        const PageEntry* page = spreadPageEntry(spread, i);
        const Handle elements = page->elements, chunks = page->chunks;
        writeElementTable(elements, partId);
        writeHandle(partId, chunks, 0);
    }
    writeElementTable(spread.clipRecords, partId);
    // A file of the other byte order carries no list of two handles: its reader takes none.
    if (!swapped()) writeHandleList(spread, partId);
    writeHandle(partId, spread.chunks, 0);
    writeHandle(partId, spread.text, 1);
    if (!oldForm()) {
        writeStream(partId, [&](HandleStream& s) { s.write(spread.spreadData); });
        writeStream(partId, [&](HandleStream& s) { s.write(spread.spreadValue2); });
    }
    const std::vector<ItemObject*> items = spreadItemsInOrder(spread);
    int32_t count = 0;
    if (!plain) count = scrambleItemCount(static_cast<int32_t>(items.size()), keys);
    if (swapped()) count = static_cast<int32_t>(swap32(static_cast<uint32_t>(count)));
    writeBytes(partId, &count, 4);
    for (ItemObject* item : items) writeItemOrReplacement(*item, partId);
}

void ItemPartStream::writeHandleList(const SpreadRecord& spread, int32_t partId) {
    if (!spread.auxHandles) return writeHandle(partId, nullptr, 1);
    if (HandleSize(spread.auxHandles) < 8) throw FileError(paramErr, kSource, kWriteLine);
    HandleGuard empty(HandleNewClear(8));
    if (!empty.h) throw FileError(memFullErr, kSource, kWriteLine);
    writeHandle(partId, empty.h, 1);
    const Handle first = HandleAs<Handle>(spread.auxHandles)[0];
    const Handle second = HandleAs<Handle>(spread.auxHandles)[1];
    writeHandle(partId, first, 1);
    writeHandle(partId, second, 1);
}

void ItemPartStream::writeItemContent(ItemObject& item, int32_t partId) {
    // Text boxes keep their story's id as their content reference (the layout writer
    // sets it), and picture boxes of format 'D' keep their picture in the document's
    // registry: neither needs a part.
    if (item.kind == kItemPictureBox && !oldForm()) item.auxValues[0] = 0;
    Kind5Item* kind5 = kind5Of(item);
    if (!kind5) return;
    // A kind-5 item's content goes into a part of its own whenever it has some: every
    // save makes the file anew, so a part of an earlier save is not there to keep. An
    // item without content names no part, so that the reader opens none.
    const Handle content = item.contentRefs[0];
    if (!content || HandleSize(content) == 0) {
        item.auxValues[0] = 0;
        return;
    }
    // A plain write hands the file no content.
    if (plain) return;
    const int32_t part = file_.newPartId();
    if (part <= 0 || part == partId) throw FileError(paramErr, kSource, kWriteLine);
    if (OSErr err = file_.createPart(part, file_.blockSize() - 4, true)) throw FileError(err, kSource, kWriteLine);
    item.auxValues[0] = part;
    writeHandle(part, content, 1);
    kind5->byteB = 0;  // byte B: the content changed since the last save
    if (OSErr err = file_.closePart(part)) throw FileError(err, kSource, kWriteLine);
}

void ItemPartStream::writeStream(int32_t partId, const std::function<void(HandleStream&)>& fill) {
    HandleGuard h;
    try {
        HandleStream stream(HandleStream::kDefaultGrowthStep, HandleStream::kDefaultGrowthStep);
        fill(stream);
        h.h = stream.fitHandleToData();
    } catch (int) {
        throw FileError(memFullErr, kSource, kWriteLine);
    }
    writeHandle(partId, h.h, 0);
}

void ItemPartStream::readStream(int32_t partId, const std::function<void(HandleStream&)>& take) {
    HandleGuard h(readHandle(partId, 0));
    // Files written before these streams were kept hold no handle: the object keeps what
    // it has.
    if (!h.h) return;
    HandleStream stream(h.h, false);
    take(stream);
    // A stream holds what its object wrote and nothing more.
    if (stream.count() != (h.h ? HandleSize(h.h) : 0)) damaged();
}

void ItemPartStream::writeShape(int32_t partId, Handle shape) {
    HandleGuard stored(storedShapeCopy(shape, context_->byteOrder));
    writeHandle(partId, stored.h ? stored.h : shape, 1);
}

Handle ItemPartStream::readShape(int32_t partId) {
    HandleGuard shape(readHandle(partId, 1));
    takeStoredShape(shape.h, context_->byteOrder);
    return shape.release();
}

void ItemPartStream::writeRunaroundPath(int32_t partId, const ItemObject& item) {
    // A plain write stores the path too and counts it: the running key is the one key a
    // plain write moves.
    if (itemAuxDataPointer(&item) == 0) return;
    writeShape(partId, runaroundPathOf(item));
    keys.itemScrambleKey = static_cast<uint16_t>(keys.itemScrambleKey + 1);
}

void ItemPartStream::readRunaroundPath(int32_t partId, ItemObject& item) {
    // The reference in the record read names a handle of the run that wrote the file.
    setRunaroundPathRef(item, Handle());
    if (!runaroundFollows_.erase(&item)) return;
    Handle path = readShape(partId);
    HandleDisposeClear(&item.ownedRunaroundPath);
    item.ownedRunaroundPath = path;
    setRunaroundPathRef(item, path);
    keys.itemScrambleKey = static_cast<uint16_t>(keys.itemScrambleKey + 1);
}

namespace {

// What the three item streams of format 'D' hold: the item's tags, its module data by
// code, and the bytes of its data object.
void writeTagEntries(HandleStream& stream, const TagContainer* tags) {
    stream.write(static_cast<int32_t>(tags ? tags->entries().size() : 0));
    if (!tags) return;
    for (const auto& [key, data] : tags->entries()) {
        stream.write(static_cast<uint32_t>(key.first));
        stream.write(key.second);
        stream.write(data);
    }
}

// A count or length read from a stream, checked against what the stream still holds.
int32_t readLength(HandleStream& stream, int32_t elementSize) {
    int32_t n = 0;
    stream.read(n);
    const int32_t held = stream.handle() ? HandleSize(stream.handle()) : 0;
    if (n < 0 || n > (held - stream.count()) / elementSize) damaged();
    return n;
}

void readTagEntries(HandleStream& stream, TagContainer& tags) {
    const int32_t n = readLength(stream, 10);
    for (int32_t i = 0; i < n; ++i) {
        uint32_t code = 0;
        int16_t index = 0;
        stream.read(code);
        stream.read(index);
        HandleGuard data;
        stream.read(data.h);
        if (!data.h) continue;
        if (tags.set(static_cast<FourCharCode>(code), index, data.h) != noErr) damaged();
        data.h = nullptr;
    }
}

void writeTags(HandleStream& stream, const ItemObject& item) { writeTagEntries(stream, item.tagsIfMade()); }
void readTags(HandleStream& stream, ItemObject& item) { readTagEntries(stream, item.tags()); }

void writeModuleData(HandleStream& stream, const ItemModuleData& data) {
    stream.write(static_cast<int32_t>(data.size()));
    for (const auto& [code, bytes] : data) {
        stream.write(code);
        stream.write(static_cast<int32_t>(bytes.size()));
        if (!bytes.empty()) stream.writeBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
    }
}

void readModuleData(HandleStream& stream, ItemObject& item) {
    const int32_t n = readLength(stream, 8);
    item.moduleData.clear();
    for (int32_t i = 0; i < n; ++i) {
        uint32_t code = 0;
        stream.read(code);
        std::vector<uint8_t> bytes(static_cast<size_t>(readLength(stream, 1)));
        if (!bytes.empty()) stream.readBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
        item.moduleData[code] = std::move(bytes);
    }
}

void writeDataObject(HandleStream& stream, const ItemObject& item) {
    const std::vector<uint8_t>* data = item.dataObject ? &item.dataObject->data : nullptr;
    stream.write(static_cast<int32_t>(data ? data->size() : 0));
    if (data && !data->empty()) stream.writeBytes(data->data(), static_cast<int32_t>(data->size()));
}

void readDataObject(HandleStream& stream, ItemObject& item) {
    const int32_t n = readLength(stream, 1);
    if (n == 0) return;
    std::vector<uint8_t>& data = itemDataObject(&item)->data;
    data.resize(static_cast<size_t>(n));
    stream.readBytes(data.data(), n);
}

}  // namespace

void ItemPartStream::writeItemStreams(int32_t partId, const ItemObject& item) {
    writeStream(partId, [&](HandleStream& s) { writeTags(s, item); });
    writeStream(partId, [&](HandleStream& s) { writeModuleData(s, item.moduleData); });
    writeStream(partId, [&](HandleStream& s) { writeDataObject(s, item); });
}

void ItemPartStream::readItemStreams(int32_t partId, ItemObject& item) {
    readStream(partId, [&](HandleStream& s) { readTags(s, item); });
    readStream(partId, [&](HandleStream& s) { readModuleData(s, item); });
    readStream(partId, [&](HandleStream& s) { readDataObject(s, item); });
}

void ItemPartStream::writeItem(ItemObject& item, int32_t partId) {
    const bool old = oldForm();
    const int32_t size = itemRecordStoredSize(item.kind, old);
    const int32_t common = itemRecordCommonSize(old);
    const ItemForm form = old ? ItemForm::old : ItemForm::full;
    if (size == 0 || item.storedFormSize(form) > static_cast<size_t>(size))
        throw FileError(paramErr, kSource, kWriteLine);
    item.auxPair[1] = 0;
    if (!plain && fillerWords && itemFillerDue(keys.itemScrambleKey)) {
        const uint16_t filler = 0;
        writeBytes(partId, &filler, 2);
    }
    std::vector<uint8_t> record(static_cast<size_t>(size), 0);
    int32_t contentReference = 0;
    if (!plain) {
        {
            // The record stores the box's links as box numbers; the pointers come back
            // when the record is written, also when the write throws.
            struct LinksBack {
                TextBoxItem* box;
                ItemObject* next;
                ItemObject* previous;
                ~LinksBack() {
                    if (!box) return;
                    box->nextBox = next;
                    box->previousBox = previous;
                }
            };
            TextBoxItem* box = textBoxOf(item);
            const LinksBack links{box, box ? box->nextBox : nullptr, box ? box->previousBox : nullptr};
            if (box) {
                auto number = [&](ItemObject* link) {
                    const auto& numbers = context_->firstItemMap;
                    auto found = link ? numbers.find(link) : numbers.end();
                    return found == numbers.end() ? nullptr : boxLinkFromNumber(static_cast<uint32_t>(found->second));
                };
                box->nextBox = number(links.next);
                box->previousBox = number(links.previous);
            }
            item.writeStoredForm(form, record.data(), record.size());
        }
        auto* full = reinterpret_cast<StoredItemRecord*>(record.data());
        auto* oldRecord = reinterpret_cast<OldStoredItemRecord*>(record.data());
        // No handle value goes into the file: the outline handle follows the rest, and
        // the third reference says whether a chunk handle follows.
        const uint32_t chunkFlag = item.contentRefs[2] ? 1 : 0;
        if (old) {
            if (ownsShapeHandleCode(shapeOf(item))) oldRecord->outline[0] = 0;
            oldRecord->contentRefs[2] = chunkFlag;
            contentReference = oldRecord->aux1;
        } else {
            if (ownsShapeHandleCode(shapeOf(item))) full->outline[0] = 0;
            full->contentRefs[2] = chunkFlag;
            contentReference = full->aux1;
        }
        scrambleItemRecord(record.data(), old, keys.itemScrambleKey);
        if (swapped()) {
            if (old) RecordLayout<OldStoredItemRecord>::swapBytes(record.data(), common);
            else RecordLayout<StoredItemRecord>::swapBytes(record.data(), common);
            swapRest(item.kind, record.data() + common, size - common, old, kToFileOrder);
        }
    }
    writeRecordBytes(partId, record.data(), common);
    {
        // The OLE slot: a picture box's object as its stored bytes, else an empty handle.
        const auto* box = dynamic_cast<const PictureBoxItem*>(&item);
        HandleGuard ole(box ? storedObjectData(*box) : nullptr);
        if (box && box->oleObject && !ole.h) throw FileError(memFullErr, kSource, kWriteLine);
        writeHandle(partId, ole.h, 1);
    }
    if (!plain && item.contentRefs[2]) {
        writeHandle(partId, item.contentRefs[2], 0);
        if (item.rotation == kItemMarkerRotation && item.skew == kItemMarkerSkew) {
            const uint8_t marker = 0;
            writeBytes(partId, &marker, 1);
        }
    }
    if (!old) {
        writeItemStreams(partId, item);
    } else {
        // An older file keeps no other stream: its module data as converted for it.
        const ItemModuleData converted = convertItemModuleData(item, static_cast<uint8_t>(context_->version));
        writeStream(partId, [&](HandleStream& s) { writeModuleData(s, converted); });
    }
    writeRecordBytes(partId, record.data() + common, size - common);
    if (!plain && withDocument) advanceKeysAfterItem(keys, contentReference);

    if (item.kind == kItemGroup) {
        HandleGuard positions(HandleNew(static_cast<int32_t>(4 * item.members.size())));
        if (!positions.h) throw FileError(memFullErr, kSource, kWriteLine);
        for (size_t i = 0; i < item.members.size(); ++i) {
            const auto& spreadPositions = context_->secondItemMap;
            auto found = spreadPositions.find(item.members[i]);
            const int32_t position = found == spreadPositions.end() ? -1 : found->second;
            const uint32_t stored = swapped() ? swap32(static_cast<uint32_t>(position)) : static_cast<uint32_t>(position);
            std::memcpy(*positions.h + 4 * i, &stored, 4);
        }
        writeHandle(partId, positions.h, 1);
        return;
    }
    // A kind-5 item's runaround path comes before its outline, every other kind's after.
    if (item.kind == kItemLine) writeRunaroundPath(partId, item);
    if (writesOutlineHandle(item, old)) writeShape(partId, itemShapeHandle(item));
    // The older form keeps the boxes' contents in a part of their own, one entry per box
    // in the order the boxes are written, so that a reader that knows nothing of them
    // reads the boxes as before.
    if (item.kind == kItemPictureBox && !old) writePictureContent(partId, item);
    if (item.kind == kItemPictureBox && old && !plain && oldPicturesPart > 0) writePictureContent(oldPicturesPart, item);
    if (item.kind != kItemLine && writesRunaroundPath(item)) writeRunaroundPath(partId, item);
    if (item.kind == kItemTextBox && !old) {
        const auto& box = static_cast<const TextBoxItem&>(item);
        writeStream(partId, [&](HandleStream& s) { s.write(box.resetMarker); });
        writeStream(partId, [&](HandleStream& s) { s.write(box.auxHandle); });
    }
}

namespace {

// The block ids a saved record names for a content: the id of its file record and the
// key of its data entry when it has them, else the ones it keeps.
// The last byte of the stored record (kept zero otherwise): bit 0 set when the picture's
// data follow the record in its handle.
constexpr size_t kStoredDataFlagOffset = offsetof(StoredPictureRecord, reserved3);
constexpr uint8_t kStoredDataFlag = 0x01;
// Bit 1: the box's clipping path follows the data, its length first.
constexpr uint8_t kStoredClippingFlag = 0x02;

// Appends a length and the bytes of a block to a record; the flag bit says it follows.
void appendCountedBlock(Handle record, Handle block, uint8_t flag, ByteOrderWord byteOrder) {
    const int32_t at = HandleSize(record);
    const int32_t n = HandleSize(block);
    if (n > INT32_MAX - at - 4) throw FileError(memFullErr, kSource, kWriteLine);
    if (HandleSetSizeChecked(record, at + 4 + n) != noErr) throw FileError(memFullErr, kSource, kWriteLine);
    (*record)[kStoredDataFlagOffset] |= flag;
    const uint32_t length = byteOrder == kLittleEndianOrder ? uint32_t(n) : reverseBytes32(uint32_t(n));
    std::memcpy(*record + at, &length, 4);
    std::memcpy(*record + at + 4, *block, size_t(n));
}
// Reads a block appended by appendCountedBlock at `at` into a new handle; its length is
// not trusted beyond the record's end.
Handle readCountedBlock(Handle record, int32_t& at, ByteOrderWord byteOrder) {
    if (HandleSize(record) - at < 4) damaged();
    uint32_t length = 0;
    std::memcpy(&length, *record + at, 4);
    if (byteOrder != kLittleEndianOrder) length = reverseBytes32(length);
    at += 4;
    if (length == 0 || length > uint32_t(HandleSize(record) - at)) damaged();
    Handle block;
    if (HandleNewInto(&block, int32_t(length)) != noErr) throw FileErrorB(memFullErr, kSource, kReadLine);
    std::memcpy(*block, *record + at, length);
    at += int32_t(length);
    return block;
}

void nameStoredBlocks(const PictureContent& content, int32_t& fileRecordBlock, int32_t& dataBlock) {
    if (const PictureFileRecord* file = content.fileRecord()) fileRecordBlock = file->id;
    if (content.pictureRegistry && content.entryNumber >= 0 &&
        content.pictureRegistry->entryMap().findEntry(uint32_t(content.entryNumber)))
        dataBlock = content.entryNumber;
}

}  // namespace

void ItemPartStream::writePictureContent(int32_t partId, ItemObject& box) {
    // The content's id in the part, then its parameter record. A box without an imported
    // picture names -1 and nothing follows, as files written before contents were kept.
    PictureContent* content = pictureContentOf(&box);
    int32_t id = -1;
    if (content) {
        // Ids are unique within the part: a content without one, or one whose id another
        // content took, gets the lowest that no content of the part holds, so that no
        // content written later loses its own.
        id = content->contentId;
        if (id < 0 || writtenPictureIds_.count(id)) {
            id = 0;
            while (writtenPictureIds_.count(id) || claimedPictureIds_.count(id)) ++id;
        }
        writtenPictureIds_.insert(id);
    }
    HandleGuard key(HandleNew(4));
    if (!key.h) throw FileError(memFullErr, kSource, kWriteLine);
    const int32_t stored = swapped() ? int32_t(reverseBytes32(uint32_t(id))) : id;
    std::memcpy(*key.h, &stored, 4);
    writeHandle(partId, key.h, 0);
    if (!content) return;
    // A clipping path kept in the program's store is read in first, or the save fails:
    // it is never left out of the document.
    if (const int16_t error = loadPictureBlock(&box)) throw FileError(error, kSource, kWriteLine);
    const PictureBoxParts* parts = pictureBoxParts(&box);
    // A save in an older format writes the copy that modules converted for it.
    PictureConversionRegistry* conversion = content->pictureRegistry ? content->pictureRegistry->saveConversion() : nullptr;
    PictureContent& written = conversion ? conversion->contentToWrite(*content) : *content;
    HandleGuard record(storedPictureContent(written, id, context_->byteOrder, parts ? parts->pictureBlock : Handle()));
    writeHandle(partId, record.h, 0);
}

void ItemPartStream::readPictureContent(int32_t partId, ItemObject& box) {
    int32_t id = 0;
    {
        HandleGuard key(readHandle(partId, 0));
        if (!key.h || HandleSize(key.h) != 4) damaged();
        std::memcpy(&id, *key.h, 4);
    }
    if (swapped()) id = int32_t(reverseBytes32(uint32_t(id)));
    if (id == -1) return;
    // Two contents of one id in a part is damage, as is a record of another size or id.
    if (id < 0 || !readPictureIds_.insert(id).second) damaged();
    HandleGuard record(readHandle(partId, 0));
    HandleGuard clipping;
    setPictureContent(&box, pictureContentFromStored(record.h, id, context_->byteOrder, &clipping.h), true);
    if (PictureBoxParts* parts = clipping.h ? pictureBoxParts(&box) : nullptr) {
        HandleDisposeClear(&parts->pictureBlock);
        parts->pictureBlock = clipping.release();
        parts->blockNumber = 0;
    }
}

void ItemPartStream::readOldPictureContents(int32_t partId) {
    // One entry per picture box read, in the order they were read; a part that holds
    // fewer is damage.
    const std::vector<ItemObject*> boxes = std::exchange(oldPictureBoxes_, {});
    for (ItemObject* box : boxes) readPictureContent(partId, *box);
}

Handle storedPictureContent(PictureContent& content, int32_t id, ByteOrderWord byteOrder, Handle clippingPath) {
    // The record names the content's file record and entry by the ids under which the
    // document's picture part keeps them; the content's own fields are left as they were.
    struct Written {
        PictureContent& c;
        int32_t saved[3];
        ~Written() {
            c.contentId = saved[0];
            c.fileRecordBlock = saved[1];
            c.dataBlock = saved[2];
        }
    } written{content, {content.contentId, content.fileRecordBlock, content.dataBlock}};
    content.contentId = id;
    nameStoredBlocks(content, content.fileRecordBlock, content.dataBlock);
    // Data kept in a store's block are written as the data in memory are: a block that
    // cannot be read fails the save rather than leave the picture out of the document.
    if (!content.data && content.blockNumber != 0)
        if (const OSErr error = loadContentData(content)) throw FileError(error, kSource, kWriteLine);
    HandleGuard record;
    try {
        record.h = storeParameters(content, kPackedPictureVersion, byteOrder);
    } catch (const ApiError&) {
        throw FileError(paramErr, kSource, kWriteLine);
    }
    if (!record.h) throw FileError(memFullErr, kSource, kWriteLine);
    // The picture's data bytes follow the record, their length first, when the content
    // has them: the flag bit in the record's last byte says so, so that a record written
    // without it (or by an older writer) reads as a content without data.
    if (content.data && HandleSize(content.data) > 0) appendCountedBlock(record.h, content.data, kStoredDataFlag, byteOrder);
    // The box's clipping path the same way, its shape in the file's byte order.
    if (clippingPath && HandleIsValid(clippingPath) && HandleSize(clippingPath) > 0) {
        HandleGuard path(storedShapeCopy(clippingPath, byteOrder));
        appendCountedBlock(record.h, path.h ? path.h : clippingPath, kStoredClippingFlag, byteOrder);
    }
    // The content's tags (the colour definitions among them) follow the record (and its
    // data) in its handle; a record alone is a content without tags, as files written
    // before them.
    if (!content.contentTags.empty()) {
        const int32_t at = HandleSize(record.h);
        try {
            HandleStream stream(HandleStream::kDefaultGrowthStep, HandleStream::kDefaultGrowthStep);
            writeTagEntries(stream, &content.contentTags);
            HandleGuard tags(stream.fitHandleToData());
            const int32_t n = tags.h ? HandleSize(tags.h) : 0;
            if (!tags.h || HandleSetSizeChecked(record.h, at + n) != noErr) throw FileError(memFullErr, kSource, kWriteLine);
            std::memcpy(*record.h + at, *tags.h, size_t(n));
        } catch (int) {
            throw FileError(memFullErr, kSource, kWriteLine);
        }
    }
    return record.release();
}

std::unique_ptr<PictureContent> pictureContentFromStored(Handle record, int32_t id, ByteOrderWord byteOrder,
                                                         Handle* clippingPath) {
    // A record of another size or id is damage.
    if (!record || HandleSize(record) < int32_t(sizeof(StoredPictureRecord))) damaged();
    const StoredPictureRecord r = readStoredRecord(record, kPackedPictureVersion, byteOrder);
    if (r.contentId != id) damaged();
    auto content = std::make_unique<PictureContent>(nullptr, 0);
    applyStoredRecord(*content, r);
    content->contentId = id;
    content->fileRecordBlock = r.fileRecordBlock;
    content->dataBlock = r.dataBlock;
    int32_t at = int32_t(sizeof(StoredPictureRecord));
    // The picture's data, when the record's flag says it follows: its length is not
    // trusted beyond the handle's end.
    if ((*record)[kStoredDataFlagOffset] & kStoredDataFlag) {
        content->data = readCountedBlock(record, at, byteOrder);
        content->dataSize = HandleSize(content->data);
    }
    // The box's clipping path: a shape whose counts and offsets must stay inside its block.
    if ((*record)[kStoredDataFlagOffset] & kStoredClippingFlag) {
        HandleGuard path(readCountedBlock(record, at, byteOrder));
        if (!path.h) damaged();
        takeStoredShape(path.h, byteOrder);
        if (clippingPath) *clippingPath = path.release();
    }
    // What follows is the content's tags, and nothing else.
    if (const int32_t extra = HandleSize(record) - at; extra > 0) {
        HandleGuard tags(HandleNew(extra));
        if (!tags.h) throw FileErrorB(memFullErr, kSource, kReadLine);
        std::memcpy(*tags.h, *record + at, size_t(extra));
        HandleStream stream(tags.h, false);
        readTagEntries(stream, content->contentTags);
        if (stream.count() != extra) damaged();
    }
    // The steps are not stored: the parameters give them again.
    content->refreshSteps();
    return content;
}

bool sameStoredPictureContent(const PictureContent& wrote, const PictureContent& read) {
    StoredPictureRecord a = storedRecordOf(wrote);
    const StoredPictureRecord b = storedRecordOf(read);
    nameStoredBlocks(wrote, a.fileRecordBlock, a.dataBlock);
    if (a.contentId < 0) a.contentId = b.contentId;
    const int32_t wroteBytes = wrote.data ? HandleSize(wrote.data) : 0;
    const int32_t readBytes = read.data ? HandleSize(read.data) : 0;
    const bool sameData =
        wroteBytes == readBytes && (wroteBytes == 0 || std::memcmp(*wrote.data, *read.data, size_t(wroteBytes)) == 0);
    return std::memcmp(&a, &b, sizeof a) == 0 && sameData &&
           wrote.contentTags.entries().size() == read.contentTags.entries().size();
}

// ---- reading ----

std::vector<std::unique_ptr<SpreadRecord>> ItemPartStream::readSpreadsAndItems(int32_t partId, int32_t spreadCount) {
    if (spreadCount < 0 || spreadCount > 0x7FFF) damaged();
    beginReadingItems();
    std::vector<std::unique_ptr<SpreadRecord>> spreads;
    SpreadProgress progress(progressSpan, static_cast<size_t>(spreadCount));
    for (int32_t n = 0; n < spreadCount; ++n) {
        spreads.push_back(std::make_unique<SpreadRecord>(-1));
        readSpread(*spreads.back(), partId);
        progress.spreadDone();
    }
    resolveBoxLinks();
    return spreads;
}

void ItemPartStream::beginReadingItems() {
    readItems_.clear();
    storedLinks_.clear();
    spreadItems_.clear();
    memberPositions_.clear();
}

ItemObject& ItemPartStream::holdSpreadItem(std::unique_ptr<ItemObject> item, SpreadRecord& spread) {
    item->spreadLink = &spread;
    item->next = nullptr;
    item->parent = nullptr;
    if (readItems_.size() + 1 >= kBoxNumberLimit) damaged();
    readItems_.push_back(item.get());
    spreadItems_.push_back(item.get());
    const auto position = static_cast<int32_t>(spreadItems_.size() - 1);
    context_->itemEntries[static_cast<int32_t>(readItems_.size())] = {item.get(), position};
    return *item.release();
}

void ItemPartStream::adoptSpreadItems(SpreadRecord& spread) {
    const std::vector<ItemObject*>& items = spreadItems_;
    const auto count = static_cast<int32_t>(items.size());
    // A member lies after its group and belongs to one group only, so groups never
    // contain themselves.
    std::vector<bool> claimed(items.size());
    for (size_t g = 0; g < items.size(); ++g) {
        auto found = memberPositions_.find(items[g]);
        if (found == memberPositions_.end()) continue;
        for (int32_t position : found->second) {
            if (position <= static_cast<int32_t>(g) || position >= count || claimed[static_cast<size_t>(position)])
                damaged();
            claimed[static_cast<size_t>(position)] = true;
        }
    }
    // Nothing below throws: ownership moves to the groups and the chain.
    for (size_t g = 0; g < items.size(); ++g) {
        auto found = memberPositions_.find(items[g]);
        if (found == memberPositions_.end()) continue;
        auto& group = static_cast<GroupItem&>(*items[g]);
        for (int32_t position : found->second) {
            ItemObject* member = items[static_cast<size_t>(position)];
            group.members.push_back(member);
            setItemParent(member, &group, false);
        }
    }
    ItemObject** link = &spread.firstItem;
    while (*link) link = &(*link)->next;
    const size_t firstNumber = readItems_.size() - items.size() + 1;
    for (size_t i = 0; i < items.size(); ++i) {
        ItemObject* item = context_->takeItem(static_cast<int32_t>(firstNumber + i));
        if (claimed[i]) continue;
        *link = item;
        link = &item->next;
    }
    spreadItems_.clear();
    memberPositions_.clear();
}

void ItemPartStream::readSpread(SpreadRecord& spread, int32_t partId) {
    readBytes(partId, &spread.spreadFlags, 2);
    if (swapped()) spread.spreadFlags = swap16(spread.spreadFlags);
    Handle table = readHandle(partId, 1);
    if (!table || HandleSize(table) < static_cast<int32_t>(sizeof(PageTableHead))) {
        HandleDispose(table);
        damaged();
    }
    spread.pageTable = table;
    const int32_t entryBytes = HandleSize(table) - static_cast<int32_t>(sizeof(PageTableHead));
    clampStringsByTemplate(*table + sizeof(PageTableHead), kPageEntryTemplate, entryBytes, swapped() ? 1 : 0);
    if (swapped()) swapBytesByTemplate(*table + sizeof(PageTableHead), kPageEntryTemplate, entryBytes, kFromFileOrder);
    auto* head = HandleAs<PageTableHead>(table);
    if (swapped()) head->pageCount = static_cast<int16_t>(swap16(static_cast<uint16_t>(head->pageCount)));
    const int16_t pages = head->pageCount;
    if (pages < 0 || HandleSize(table) < static_cast<int32_t>(sizeof(PageTableHead) + pages * sizeof(PageEntry))) {
        head->pageCount = 0;
        damaged();
    }
    // References that only mean something in memory are never taken from the file.
    for (int16_t i = 0; i < pages; ++i) {
        PageEntry* page = spreadPageEntry(spread, i);
        page->elements = nullptr;
        page->chunks = nullptr;
        page->label = nullptr;
        page->backgroundKey = 0;
    }
    for (int16_t i = 0; i < pages; ++i) {
        Handle elements = readElementTable(partId);
        spreadPageEntry(spread, i)->elements = elements;
        Handle chunks = readHandle(partId, 0);
        PageEntry* page = spreadPageEntry(spread, i);
        page->chunks = chunks;
        page->flags &= static_cast<uint8_t>(~kPageInRun);
    }
    spread.clipRecords = readElementTable(partId);
    if (!swapped()) {
        Handle list = readHandle(partId, 1);
        if (list) {
            // The list holds file bytes until its two handles are read in: the spread
            // takes it only once it holds none of them.
            if (HandleSize(list) != 8) {
                HandleDispose(list);
                damaged();
            }
            std::memset(*list, 0, 8);
            spread.auxHandles = list;
            for (int i = 0; i < 2; ++i) {
                Handle inner = readHandle(partId, 1);
                HandleAs<Handle>(spread.auxHandles)[i] = inner;
            }
        }
    }
    spread.chunks = readHandle(partId, 0);
    spread.text = readHandle(partId, 1);
    if (!oldForm()) {
        readStream(partId, [&](HandleStream& s) {
            HandleDisposeClear(&spread.spreadData);
            s.read(spread.spreadData);
        });
        readStream(partId, [&](HandleStream& s) { s.read(spread.spreadValue2); });
    }
    int32_t stored = 0;
    readBytes(partId, &stored, 4);
    if (swapped()) stored = static_cast<int32_t>(swap32(static_cast<uint32_t>(stored)));
    const int32_t count = unscrambleItemCount(stored, keys);
    if (count < 0) damaged();
    // The spread's items, in the order written; a group claims its members afterwards.
    // The context owns each item until the spread or a group adopts it.
    for (int32_t i = 0; i < count; ++i) {
        if (fillerWords && itemFillerDue(keys.itemScrambleKey)) {
            uint16_t filler;
            readBytes(partId, &filler, 2);
        }
        readItemParts(partId, holdSpreadItem(readItem(partId), spread));
    }
    adoptSpreadItems(spread);
}

namespace {

// Bits 6 to 8 of the cache word: what an item read from a file computes afresh. Bit 6
// of the first flag word is a run-time state that no item read holds.
constexpr uint16_t kReadCacheBits = 0x01C0;
constexpr uint16_t kRunTimeStateBit = 0x0040;
// The geometry bytes that the reader's re-apply of a line's geometry reads and writes.
constexpr size_t kGeometryFlagByte = 4, kGeometryShapeWord = 6, kGeometryPrototypeWord = 16;
constexpr uint8_t kGeometryReapplyBit = 0x01;

const ItemObject& defaultOfKind(uint8_t kind) {
    PrototypeItems& defaults = prototypeItems();
    switch (kind) {
    case kItemPlain: return defaults.plain;
    case kItemGroup: return defaults.group;
    case kItemTextBox: return defaults.textBox;
    case kItemPictureBox: return defaults.pictureBox;
    case kItemLine: return defaults.kind5;
    default: return defaults;
    }
}

// What an item just read drops or takes afresh: a plain shape of codes 5 to 9 keeps no
// runaround contour or path (the path reference in the stored contour names nothing in
// memory and is never disposed), and a line whose geometry asks for it has its geometry
// applied again with the prototype's word.
void normaliseReadItem(ItemObject& item) {
    item.thirdFlags |= kReadCacheBits;
    item.firstFlags &= static_cast<uint16_t>(~kRunTimeStateBit);
    const uint16_t shape = shapeOf(item);
    if (item.kind == kItemPlain && shape >= 5 && shape <= 9) {
        ContourSpec contour = itemRunaroundContour(item);
        if (contour.type >= 2 || contour.auxData[0] != 0) {
            contour.type = 0;
            contour.auxData[0] = 0;
            setItemRunaroundContour(item, contour);
        }
    }
    auto* bytes = reinterpret_cast<uint8_t*>(item.geometry.words);
    int16_t shapeWord;
    std::memcpy(&shapeWord, bytes + kGeometryShapeWord, 2);
    if (shape >= 1 && shape <= 4 && shapeWord != 0 && (bytes[kGeometryFlagByte] & kGeometryReapplyBit)) {
        ItemGeometry geometry = item.geometry;
        auto* to = reinterpret_cast<uint8_t*>(geometry.words);
        to[kGeometryFlagByte] &= static_cast<uint8_t>(~kGeometryReapplyBit);
        std::memcpy(to + kGeometryPrototypeWord,
                    reinterpret_cast<const uint8_t*>(defaultOfKind(item.kind).geometry.words) + kGeometryPrototypeWord, 2);
        ++item.lockBypassCount;
        item.setItemGeometry(&geometry, nullptr);
        --item.lockBypassCount;
    }
}

// Rounded to the nearest whole point; a value past the largest whole point stays on it
// instead of wrapping to the negative end.
Fixed onWholePoint(Fixed v) {
    const int64_t rounded = (int64_t{v} + 0x8000) & ~int64_t{0xFFFF};
    return static_cast<Fixed>(std::min<int64_t>(rounded, 0x7FFF0000));
}

void snapToWholePoints(ItemObject& item) {
    const uint8_t shape = shapeOf(item);
    if (shape == 1 || shape == 2 || (shape >= 5 && shape <= 9) || shape == 12)
        for (int i = 0; i < 4; ++i) item.outline[i] = onWholePoint(item.outline[i]);
    item.geometry.words[0] = onWholePoint(item.geometry.words[0]);
}

}  // namespace

std::unique_ptr<ItemObject> ItemPartStream::readItem(int32_t partId) {
    const bool old = oldForm();
    const int32_t common = itemRecordCommonSize(old);
    std::vector<uint8_t> record(static_cast<size_t>(common));
    readRecordBytes(partId, record.data(), common);
    if (swapped()) {
        if (old) RecordLayout<OldStoredItemRecord>::swapBytes(record.data(), common);
        else RecordLayout<StoredItemRecord>::swapBytes(record.data(), common);
    }
    unscrambleItemRecordHead(record.data(), old, keys.itemScrambleKey);
    const uint8_t kind = record[static_cast<size_t>(old ? 42 : 36)];
    const int32_t size = itemRecordStoredSize(kind, old);
    if (size == 0 || kind == kItemSpread) damaged();
    std::unique_ptr<ItemObject> item(newItemOfKindOrNull(kind));
    if (!item) throw FileErrorB(memFullErr, kSource, kReadLine);
    const ItemForm form = old ? ItemForm::old : ItemForm::full;
    if (item->storedFormSize(form) > static_cast<size_t>(size)) damaged();
    unscrambleItemRecordTail(record.data(), old, keys, withDocument);

    HandleGuard ole(readHandle(partId, 1));  // the OLE slot: a picture box's stored object
    int32_t rotation, skew;
    uint32_t chunkFlag;
    std::memcpy(&rotation, record.data() + (old ? 16 : 10), 4);
    std::memcpy(&skew, record.data() + (old ? 20 : 14), 4);
    std::memcpy(&chunkFlag, record.data() + (old ? 32 : 26), 4);
    Handle chunks = nullptr;
    if (chunkFlag != 0) {
        chunks = readHandle(partId, 0);
        item->contentRefs[2] = chunks;
        if (rotation == kItemMarkerRotation && skew == kItemMarkerSkew) {
            uint8_t marker;
            readBytes(partId, &marker, 1);
        }
    }
    if (!old) readItemStreams(partId, *item);
    else readStream(partId, [&](HandleStream& s) { readModuleData(s, *item); });
    record.resize(static_cast<size_t>(size));
    readRecordBytes(partId, record.data() + common, size - common);
    if (swapped()) swapRest(kind, record.data() + common, size - common, old, kFromFileOrder);

    item->contentRefs[2] = nullptr;
    item->readStoredForm(form, record.data(), record.size(), true);
    item->contentRefs[2] = chunks;
    if (wholePointSnap) snapToWholePoints(*item);
    int32_t id;
    std::memcpy(&id, record.data() + (old ? 8 : 2), 4);
    item->itemId = id == -1 ? 0 : id;
    if (item->auxValues[0] < 0) item->auxValues[0] = 0;
    if (ownsShapeHandleCode(shapeOf(*item))) item->outline[0] = 0;
    item->auxPair[1] = 0;
    // Whether the runaround path follows is read from the record before its reference,
    // which names a handle of the writing run, is cleared.
    if (writesRunaroundPath(*item) && itemAuxDataPointer(item.get()) != 0) runaroundFollows_.insert(item.get());
    normaliseReadItem(*item);
    if (itemRunaroundContour(*item).auxData[0] != 0) setRunaroundPathRef(*item, Handle());
    if (Kind5Item* kind5 = kind5Of(*item)) {
        kind5->half = -1;  // the mapped value, found again when it is asked for
        kind5->byteB = 0;
    }
    if (TextBoxItem* box = textBoxOf(*item)) {
        storedLinks_.push_back({box, {boxLinkNumber(box->nextBox), boxLinkNumber(box->previousBox)}});
        box->nextBox = box->previousBox = nullptr;
    }
    if (auto* box = dynamic_cast<PictureBoxItem*>(item.get()); box && ole.h) {
        // The box keeps the stored object; bytes the object took into a storage of its
        // own are the reader's to free. It counts as a link of no document until the
        // layout takes the box (joinObjectDocument).
        const int32_t documentId = box->documentId;
        box->documentId = -1;
        HandleDispose(loadStoredObject(*box, ole.release()));
        box->documentId = documentId;
    }
    return item;
}

void ItemPartStream::readItemParts(int32_t partId, ItemObject& item) {
    const bool old = oldForm();
    if (item.kind == kItemGroup) {
        // The members' positions on the spread; they become items when the spread ends.
        HandleGuard positions(readHandle(partId, 1));
        const int32_t bytes = positions.h ? HandleSize(positions.h) : 0;
        if (bytes % 4 != 0 || bytes / 4 != static_cast<GroupItem&>(item).storedMemberCount) damaged();
        std::vector<int32_t>& list = memberPositions_[&item];
        for (int32_t at = 0; at < bytes; at += 4) {
            uint32_t v;
            std::memcpy(&v, *positions.h + at, 4);
            list.push_back(static_cast<int32_t>(swapped() ? swap32(v) : v));
        }
        return;
    }
    if (item.kind == kItemLine) {
        readKind5Content(partId, item);
        readRunaroundPath(partId, item);
    }
    if (writesOutlineHandle(item, old)) {
        Handle shape = readShape(partId);
        item.outline[0] = static_cast<int32_t>(shape.ref());
    }
    if (item.kind == kItemPictureBox && !old) readPictureContent(partId, item);
    if (item.kind == kItemPictureBox && old) oldPictureBoxes_.push_back(&item);
    if (item.kind != kItemLine) readRunaroundPath(partId, item);
    if (item.kind == kItemTextBox && !old) {
        auto& box = static_cast<TextBoxItem&>(item);
        readStream(partId, [&](HandleStream& s) { s.read(box.resetMarker); });
        readStream(partId, [&](HandleStream& s) {
            HandleDisposeClear(&box.auxHandle);
            s.read(box.auxHandle);
        });
    }
}

void ItemPartStream::readKind5Content(int32_t partId, ItemObject& item) {
    const int32_t part = item.auxValues[0];
    if (part <= 0) return;
    // The content lies in a part of its own; the part being read is none of them.
    if (part == partId) damaged();
    if (OSErr err = file_.openPart(part)) throw FileErrorB(err, kSource, kReadLine);
    Handle content = nullptr;
    const OSErr err = file_.readHandle(part, &content, 1);
    const OSErr closed = file_.closePart(part);
    if (err != noErr || closed != noErr) {
        HandleDispose(content);
        throw FileErrorB(err != noErr ? err : closed, kSource, kReadLine);
    }
    if (content && HandleSize(content) == 0) HandleDisposeClear(&content);
    HandleDisposeClear(&item.contentRefs[0]);
    item.contentRefs[0] = content;
}

void ItemPartStream::resolveBoxLinks() {
    auto boxOf = [&](uint32_t number) -> TextBoxItem* {
        if (number == 0) return nullptr;
        if (number > readItems_.size()) damaged();
        TextBoxItem* box = textBoxOf(*readItems_[number - 1]);
        if (!box) damaged();
        return box;
    };
    struct Unlink {
        ItemPartStream* stream;
        ~Unlink() {
            if (stream)
                for (auto& entry : stream->storedLinks_) entry.first->nextBox = entry.first->previousBox = nullptr;
        }
    } unlink{this};
    for (auto& [item, links] : storedLinks_) {
        auto* box = static_cast<TextBoxItem*>(item);
        TextBoxItem* following = boxOf(links.first);
        TextBoxItem* previous = boxOf(links.second);
        box->nextBox = following;
        box->previousBox = previous;
    }
    // Each link has its counterpart, and every chain starts at a box without previous.
    std::set<const ItemObject*> reached;
    size_t linked = 0;
    for (auto& [item, links] : storedLinks_) {
        if (item->nextBox && item->nextBox->previousBox != item) damaged();
        if (item->previousBox && item->previousBox->nextBox != item) damaged();
        if (item->nextBox || item->previousBox) ++linked;
        if (item->previousBox || !item->nextBox) continue;
        // A box lies in one chain only, so meeting one again is a damaged chain (or a loop).
        for (const ItemObject* box = item; box; box = box->nextBox)
            if (!reached.insert(box).second) damaged();
    }
    if (reached.size() != linked) damaged();
    unlink.stream = nullptr;
}

// ---- comparison ----

bool sameHandleBytes(Handle a, Handle b) {
    if (!a || !b) return !a && !b;
    return HandleSize(a) == HandleSize(b) && std::memcmp(*a, *b, static_cast<size_t>(HandleSize(a))) == 0;
}

namespace {

// The page entry bytes that a file keeps: up to the fields the writer clears, without
// the two handles.
constexpr int32_t kStoredPageBytes = 60;

bool sameElementTables(Handle a, Handle b) {
    const int32_t n = elementTableCount(a);
    if (n != elementTableCount(b)) return false;
    if (n > 0 && std::memcmp(*a, *b, kElementTableHead) != 0) return false;
    for (int32_t e = 0; e < n; ++e) {
        const uint8_t* x = *a + kElementTableHead + e * kElementSize;
        const uint8_t* y = *b + kElementTableHead + e * kElementSize;
        if (std::memcmp(x, y, kElementHandle) != 0) return false;
        if (!sameHandleBytes(handleAt(x + kElementHandle), handleAt(y + kElementHandle))) return false;
        if (!sameHandleBytes(handleAt(x + kElementChunks), handleAt(y + kElementChunks))) return false;
    }
    return true;
}

// The stored form without the values of the outline handle and of the runaround path
// handle, which only memory gives meaning (the handles are compared by their bytes).
std::vector<uint8_t> storedFieldsOf(const ItemObject& item, ItemForm form) {
    std::vector<uint8_t> out(item.storedFormSize(form));
    item.writeStoredForm(form, out.data(), out.size());
    const bool old = form == ItemForm::old;
    if (out.size() < static_cast<size_t>(itemRecordCommonSize(old))) return out;
    if (ownsShapeHandleCode(shapeOf(item)))
        std::memset(out.data() + (old ? offsetof(OldStoredItemRecord, outline) : offsetof(StoredItemRecord, outline)), 0, 4);
    const size_t runaround = old ? offsetof(OldStoredItemRecord, runaround) : offsetof(StoredItemRecord, runaround);
    std::memset(out.data() + runaround + offsetof(ContourSpec, auxData), 0, 4);
    return out;
}

// The names of the fields of a record, by its field list (nested records field by
// field), whose bytes differ between a and b; size bytes of each are given.
void differingFields(const RecordFieldInfo* fields, int32_t count, const uint8_t* a, const uint8_t* b, size_t size,
                     const std::string& prefix, std::vector<std::string>& out) {
    for (int32_t i = 0; i < count; ++i) {
        const RecordFieldInfo& f = fields[i];
        if (static_cast<size_t>(f.offset + f.size) > size) continue;
        if (std::memcmp(a + f.offset, b + f.offset, static_cast<size_t>(f.size)) == 0) continue;
        if (f.record && f.size == f.elementSize)
            differingFields(f.recordFields, f.recordFieldCount, a + f.offset, b + f.offset,
                            static_cast<size_t>(f.size), prefix + f.name + ".", out);
        else
            out.push_back(prefix + f.name);
    }
}

template <class Record>
void differingFields(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t from,
                     std::vector<std::string>& out) {
    if (a.size() < from + sizeof(Record) || b.size() < from + sizeof(Record)) return;
    const auto& fields = RecordLayout<Record>::kFields;
    differingFields(fields, static_cast<int32_t>(std::size(fields)), a.data() + from, b.data() + from, sizeof(Record),
                    "", out);
}

// What differs in the stored record of two items of one kind: the names of the common
// fields and of the kind part's fields (by their lists), or the kind part as a whole.
std::vector<std::string> recordDifferences(const ItemObject& x, const ItemObject& y, ItemForm form) {
    const std::vector<uint8_t> a = storedFieldsOf(x, form), b = storedFieldsOf(y, form);
    std::vector<std::string> out;
    if (a == b) return out;
    const bool old = form == ItemForm::old;
    if (old) differingFields<OldStoredItemRecord>(a, b, 0, out);
    else differingFields<StoredItemRecord>(a, b, 0, out);
    const size_t common = static_cast<size_t>(itemRecordCommonSize(old));
    if (x.kind == kItemTextBox) {
        differingFields<TextBoxRecordPart>(a, b, common, out);
    } else if (a.size() != b.size() ||
               (a.size() > common && std::memcmp(a.data() + common, b.data() + common, a.size() - common) != 0)) {
        out.push_back("kind part");
    }
    if (out.empty()) out.push_back("record");
    return out;
}

bool sameBytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) { return a == b; }

// The tags of an item as values; an item without tags has none.
std::map<std::pair<FourCharCode, int16_t>, std::vector<uint8_t>> tagValues(const ItemObject& item) {
    std::map<std::pair<FourCharCode, int16_t>, std::vector<uint8_t>> out;
    if (const TagContainer* tags = item.tagsIfMade())
        for (const auto& [key, h] : tags->entries())
            if (h) out[key].assign(*h, *h + HandleSize(h));
    return out;
}

std::vector<uint8_t> dataObjectBytes(const ItemObject& item) {
    return item.dataObject ? item.dataObject->data : std::vector<uint8_t>();
}

// What an item keeps apart from its record: the content of a kind-5 item, the runaround
// path, and in format 'D' its three streams and a text box's two.
// A picture box's content as format 'D' keeps it: the record that was written against
// the one read. A content saved without an id is read under the one the save gave it.
void pictureContentDifferences(const ItemObject& x, const ItemObject& y, const std::string& item,
                               std::vector<std::string>& out) {
    const PictureContent* a = pictureContentOf(const_cast<ItemObject*>(&x));
    const PictureContent* b = pictureContentOf(const_cast<ItemObject*>(&y));
    if (!a && !b) return;
    if (!a || !b) {
        out.push_back(item + (a ? ": its picture content is missing" : ": holds a picture content it had not"));
        return;
    }
    try {
        if (!sameStoredPictureContent(*a, *b)) out.push_back(item + ": its picture content differs");
    } catch (const ApiError&) {
        out.push_back(item + ": its picture content cannot be stored");
    }
}

void contentDifferences(const ItemObject& x, const ItemObject& y, ItemForm form, const std::string& item,
                        std::vector<std::string>& out) {
    if (x.kind == kItemLine && !sameHandleBytes(x.contentRefs[0], y.contentRefs[0]))
        out.push_back(item + ": its content differs");
    if (writesRunaroundPath(x) && !sameHandleBytes(runaroundPathOf(x), runaroundPathOf(y)))
        out.push_back(item + ": its runaround path differs");
    if (form == ItemForm::old) {
        if (convertItemModuleData(x, 'C') != y.moduleData) out.push_back(item + ": its module data differ");
        return;
    }
    if (tagValues(x) != tagValues(y)) out.push_back(item + ": its tags differ");
    if (x.moduleData != y.moduleData) out.push_back(item + ": its module data differ");
    if (!sameBytes(dataObjectBytes(x), dataObjectBytes(y))) out.push_back(item + ": its data object differs");
    if (x.kind == kItemPictureBox) pictureContentDifferences(x, y, item, out);
    if (x.kind == kItemTextBox) {
        const auto& a = static_cast<const TextBoxItem&>(x);
        const auto& b = static_cast<const TextBoxItem&>(y);
        if (a.resetMarker != b.resetMarker) out.push_back(item + ": its text value differs");
        if (!sameHandleBytes(a.auxHandle, b.auxHandle)) out.push_back(item + ": its extra object differs");
    }
}

int32_t positionIn(const std::vector<ItemObject*>& items, const ItemObject* item) {
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] == item) return static_cast<int32_t>(i);
    return -1;
}

}  // namespace

std::vector<std::string> spreadDifferences(const std::vector<SpreadRecord*>& wrote,
                                           const std::vector<SpreadRecord*>& read, ItemForm form) {
    std::vector<std::string> out;
    if (wrote.size() != read.size())
        return {std::to_string(read.size()) + " spreads instead of " + std::to_string(wrote.size())};
    std::vector<ItemObject*> allWrote, allRead;
    for (size_t s = 0; s < wrote.size(); ++s) {
        const SpreadRecord& a = *wrote[s];
        const SpreadRecord& b = *read[s];
        const std::string spread = "spread " + std::to_string(s + 1);
        if (a.spreadFlags != b.spreadFlags) out.push_back(spread + ": its flags differ");
        const int16_t pages = spreadPageCount(a);
        if (pages != spreadPageCount(b)) {
            out.push_back(spread + ": " + std::to_string(spreadPageCount(b)) + " pages instead of " +
                          std::to_string(pages));
            continue;
        }
        for (int16_t p = 0; p < pages; ++p) {
            const std::string page = spread + ", page " + std::to_string(p + 1);
            auto* x = reinterpret_cast<const uint8_t*>(spreadPageEntry(a, p));
            auto* y = reinterpret_cast<const uint8_t*>(spreadPageEntry(b, p));
            if (std::memcmp(x, y, offsetof(PageEntry, elements)) != 0 ||
                std::memcmp(x + offsetof(PageEntry, masterPage), y + offsetof(PageEntry, masterPage),
                            kStoredPageBytes - offsetof(PageEntry, masterPage)) != 0)
                out.push_back(page + ": its settings differ");
            if (!sameElementTables(spreadPageEntry(a, p)->elements, spreadPageEntry(b, p)->elements))
                out.push_back(page + ": its element table differs");
            if (!sameHandleBytes(spreadPageEntry(a, p)->chunks, spreadPageEntry(b, p)->chunks))
                out.push_back(page + ": its data chunks differ");
        }
        if (!sameElementTables(a.clipRecords, b.clipRecords)) out.push_back(spread + ": its clip records differ");
        if (!sameHandleBytes(a.text, b.text)) out.push_back(spread + ": its text differs");
        if (!sameHandleBytes(a.chunks, b.chunks)) out.push_back(spread + ": its data chunks differ");
        if (!a.auxHandles != !b.auxHandles ||
            (a.auxHandles && b.auxHandles &&
             (!sameHandleBytes(HandleAs<Handle>(a.auxHandles)[0], HandleAs<Handle>(b.auxHandles)[0]) ||
              !sameHandleBytes(HandleAs<Handle>(a.auxHandles)[1], HandleAs<Handle>(b.auxHandles)[1]))))
            out.push_back(spread + ": its two extra handles differ");
        if (form != ItemForm::old) {
            if (!sameHandleBytes(a.spreadData, b.spreadData)) out.push_back(spread + ": its extra data differ");
            if (a.spreadValue2 != b.spreadValue2) out.push_back(spread + ": its 32-bit value differs");
        }

        const std::vector<ItemObject*> itemsA = spreadItemsInOrder(a), itemsB = spreadItemsInOrder(b);
        if (itemsA.size() != itemsB.size()) {
            out.push_back(spread + ": " + std::to_string(itemsB.size()) + " items instead of " +
                          std::to_string(itemsA.size()));
            continue;
        }
        for (size_t i = 0; i < itemsA.size(); ++i) {
            const ItemObject& x = *itemsA[i];
            const ItemObject& y = *itemsB[i];
            const std::string item = spread + ", item " + std::to_string(x.itemId);
            if (x.kind != y.kind || typeid(x) != typeid(y)) {
                out.push_back(item + ": of another kind");
                continue;
            }
            if (x.itemId != y.itemId) out.push_back(item + ": read as item " + std::to_string(y.itemId));
            for (const std::string& field : recordDifferences(x, y, form))
                out.push_back(item + ": its field " + field + " differs");
            contentDifferences(x, y, form, item, out);
            if (!sameHandleBytes(itemShapeHandle(x), itemShapeHandle(y))) out.push_back(item + ": its outline differs");
            if (!sameHandleBytes(x.contentRefs[2], y.contentRefs[2])) out.push_back(item + ": its data chunks differ");
            if (positionIn(itemsA, x.parent) != positionIn(itemsB, y.parent)) out.push_back(item + ": in another group");
            bool sameMembers = x.members.size() == y.members.size();
            for (size_t m = 0; sameMembers && m < x.members.size(); ++m)
                sameMembers = positionIn(itemsA, x.members[m]) == positionIn(itemsB, y.members[m]);
            if (!sameMembers) out.push_back(item + ": its members differ");
        }
        allWrote.insert(allWrote.end(), itemsA.begin(), itemsA.end());
        allRead.insert(allRead.end(), itemsB.begin(), itemsB.end());
    }
    if (allWrote.size() != allRead.size()) return out;
    for (size_t i = 0; i < allWrote.size(); ++i) {
        if (positionIn(allWrote, allWrote[i]->nextBox) != positionIn(allRead, allRead[i]->nextBox) ||
            positionIn(allWrote, allWrote[i]->previousBox) != positionIn(allRead, allRead[i]->previousBox))
            out.push_back("item " + std::to_string(allWrote[i]->itemId) + ": its text chain differs");
    }
    return out;
}
