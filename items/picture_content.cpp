#include "items/picture_content.h"

#include <algorithm>
#include <cstring>

#include "document/document_operations.h"
#include "document/item_notification.h"
#include "fileformat/document_file.h"
#include "geometry/shape_bounds.h"
#include "items/item_object.h"

DocumentFile* programPictureStore = nullptr;

namespace {

// The picture file record that a plain content's data reference holds.
constexpr int kNameOffset = 38;
constexpr int kFlagWordOffset = 4;
constexpr int kHalfOffset = 26;
constexpr int kRectOffset = 10;
constexpr uint16_t kAllowedFlagBits = (1u << 5) | (1u << 6) | (1u << 7) | (1u << 13) | (1u << 14) | (1u << 15);
constexpr uint8_t kFromProgramStoreBit = 0x80;
constexpr int32_t kInitialBlockSize = 1020;
constexpr int kBlockStoreMode = 2;  // compressed, never enciphered

// Whether a block read from a store has a sound shape directory (contour offsets inside
// the block), so that its cached facts may be cleared.
bool holdsShapeDirectory(Handle h) {
    const int32_t size = HandleSize(h);
    if (size < kShapeHeaderSize) return false;
    const int count = shapeContourCount(h);
    if (kShapeHeaderSize + 4 * static_cast<int64_t>(count) > size) return false;
    for (int i = 0; i < count; ++i) {
        const int32_t offset = contourOffset(*h, i);
        if (offset < kShapeHeaderSize + 4 * count || static_cast<int64_t>(offset) + kContourHeadSize > size) return false;
    }
    return true;
}

bool holds(Handle h, int offset, int width) { return h && offset >= 0 && HandleSize(h) >= offset + width; }

template <class T>
T readAt(Handle h, int offset) {
    T value{};
    if (holds(h, offset, sizeof(T))) std::memcpy(&value, *h + offset, sizeof(T));
    return value;
}

template <class T>
void writeAt(Handle h, int offset, T value) {
    if (holds(h, offset, sizeof(T))) std::memcpy(*h + offset, &value, sizeof(T));
}

}  // namespace

std::unique_ptr<PictureDataRecord> PictureContent::dataRecord() {
    if (!data) return nullptr;
    auto record = std::make_unique<PictureDataRecord>();
    if (HandleDuplicateInto(data, &record->data) != 0) return nullptr;
    record->size = dataSize;
    record->second = dataSecond;
    return record;
}

void PlainPictureContent::copyFrom(const PictureContentBase& other) {
    first = other.first;
    second = other.second;
    if (auto* plain = dynamic_cast<const PlainPictureContent*>(&other)) {
        if (plain == this) return;
        Handle reference;
        if (plain->dataReference) HandleDuplicateInto(plain->dataReference, &reference);
        HandleDisposeClear(&dataReference);
        fields = plain->fields;
        dataReference = reference;
    } else if (auto* picture = dynamic_cast<const PictureContent*>(&other)) {
        fields.colour = picture->colourSub.colour;
        fields.colourSecond = picture->colourSub.second;
        second.value = picture->colourSub.shade;
        fields.byte = picture->byteSetting;
    }
}

int32_t PlainPictureContent::fileRecordValue(int offset) const {
    if (offset != 0 && offset != 6 && offset != 28 && offset != 32) return 0;
    return readAt<int32_t>(dataReference, offset);
}

void PlainPictureContent::setFileRecordValue(int offset, int32_t value) {
    if (offset == 0 || offset == 6 || offset == 28 || offset == 32) writeAt(dataReference, offset, value);
}

bool PlainPictureContent::fileRecordFlag(int bit) const {
    const uint16_t mask = static_cast<uint16_t>(1u << bit);
    return (mask & kAllowedFlagBits) && (readAt<uint16_t>(dataReference, kFlagWordOffset) & mask);
}

void PlainPictureContent::setFileRecordFlag(int bit, bool on) {
    const uint16_t mask = static_cast<uint16_t>(1u << bit);
    if (!(mask & kAllowedFlagBits)) return;
    const uint16_t word = readAt<uint16_t>(dataReference, kFlagWordOffset);
    writeAt<uint16_t>(dataReference, kFlagWordOffset, on ? word | mask : word & ~mask);
}

int16_t PlainPictureContent::fileRecordHalf() const { return readAt<int16_t>(dataReference, kHalfOffset); }
void PlainPictureContent::setFileRecordHalf(int16_t value) { writeAt(dataReference, kHalfOffset, value); }

FixedRect PlainPictureContent::fileRecordRect() const { return readAt<FixedRect>(dataReference, kRectOffset); }
void PlainPictureContent::setFileRecordRect(Fixed top, Fixed left, Fixed bottom, Fixed right) {
    writeAt(dataReference, kRectOffset, FixedRect{top, left, bottom, right});
}

String PlainPictureContent::fileRecordName() const {
    if (!holds(dataReference, kNameOffset, 1)) return String();
    const char* name = reinterpret_cast<const char*>(*dataReference + kNameOffset);
    const size_t room = static_cast<size_t>(HandleSize(dataReference) - kNameOffset);
    return String(std::string_view(name, strnlen(name, room)));
}

bool PlainPictureContent::setFileRecordName(const char* name) {
    if (!dataReference || !name) return false;
    const size_t length = std::strlen(name);
    if (length > INT32_MAX - kNameOffset - 1) return false;
    if (HandleSetSizeChecked(dataReference, static_cast<int32_t>(length) + kNameOffset + 1) != 0) return false;
    std::memcpy(*dataReference + kNameOffset, name, length + 1);
    return true;
}

bool PlainPictureContent::hasFileRecordName() const {
    return holds(dataReference, kNameOffset, 1) && (*dataReference)[kNameOffset] != 0;
}

PictureBoxParts* pictureBoxParts(ItemObject* box) {
    if (!box || box->kind != kItemPictureBox) return nullptr;
    if (!box->pictureParts) box->pictureParts = new PictureBoxParts;
    return box->pictureParts;
}

PictureContent* pictureContentOf(ItemObject* box) {
    PictureBoxParts* parts = pictureBoxParts(box);
    return parts ? dynamic_cast<PictureContent*>(parts->content.get()) : nullptr;
}

PlainPictureContent* plainContentOf(ItemObject* box) {
    PictureBoxParts* parts = pictureBoxParts(box);
    return parts ? dynamic_cast<PlainPictureContent*>(parts->content.get()) : nullptr;
}

PictureDataRecord* pictureContentData(ItemObject* box, std::unique_ptr<PictureDataRecord>& holder) {
    PictureBoxParts* parts = pictureBoxParts(box);
    holder = parts ? parts->content->dataRecord() : nullptr;
    return holder.get();
}

bool pictureContentIsEmpty(ItemObject* box) {
    std::unique_ptr<PictureDataRecord> holder;
    PictureDataRecord* record = pictureContentData(box, holder);
    if (holder) HandleDisposeClear(&holder->data);
    return record == nullptr;
}

void setPictureContent(ItemObject* box, std::unique_ptr<PictureContentBase> content, bool deleteOld,
                       std::unique_ptr<PictureContentBase>* old) {
    PictureBoxParts* parts = pictureBoxParts(box);
    if (!parts || !content) return;
    std::unique_ptr<PictureContentBase> previous = std::move(parts->content);
    parts->content = std::move(content);
    if (!deleteOld && old) *old = std::move(previous);
    else if (!deleteOld) previous.release();  // the caller keeps its own pointer to it
}

bool setPictureContentFrom(ItemObject* box, uint32_t source) {
    PlainPictureContent* plain = plainContentOf(box);
    if (!plain) return false;
    plain->fields.source = source;
    const DocumentRecord* document = documentOfItem(box);
    const bool inDocument = box->itemDocumentId() != -1;
    // The old content is deleted only once the new one exists.
    auto made = std::make_unique<PictureContent>(document ? documentPictureRegistry(*document) : nullptr,
                                                 static_cast<int32_t>(source));
    made->changeCode = inDocument ? kContentForDocumentBox : kContentForFreeBox;
    made->madeFor = inDocument ? box : nullptr;
    made->first = plain->first;
    made->second = plain->second;
    setPictureContent(box, std::move(made), true);
    return true;
}

bool setPictureContentSource(ItemObject* box, const uint32_t pair[2]) {
    if (PictureContent* picture = pictureContentOf(box)) {
        picture->sourcePair[0] = pair[0];
        picture->sourcePair[1] = pair[1];
        return true;
    }
    if (PlainPictureContent* plain = plainContentOf(box)) plain->fields.source = pair[0];
    return false;
}

int16_t pictureContentFlag(ItemObject* box) {
    const PictureContent* picture = pictureContentOf(box);
    return picture ? picture->flag16 : 0;
}

int32_t pictureContentValue(ItemObject* box) {
    const PictureContent* picture = pictureContentOf(box);
    return picture ? picture->value32 : 0;
}

void setPictureContentFlag(ItemObject* box, int32_t value) {
    if (PictureContent* picture = pictureContentOf(box)) picture->value32 = value;
}

void releasePictureContent(ItemObject* box) {
    if (PictureContent* picture = pictureContentOf(box)) picture->releaseData();
}

PictureContent* retainPictureContent(ItemObject* box) {
    PictureContent* picture = pictureContentOf(box);
    if (picture) ++picture->uses;
    return picture;
}

void releasePictureContentUse(ItemObject* box) {
    if (PictureContent* picture = pictureContentOf(box); picture && picture->uses > 0) --picture->uses;
}

void copyPictureContentSub(ItemObject* to, ItemObject* from) {
    const PictureContent* source = pictureContentOf(from);
    PictureContent* target = pictureContentOf(to);
    if (source && target) target->colourSub = source->colourSub;
}

void copyPictureContentValue(ItemObject* to, ItemObject* from) {
    const PictureContent* source = pictureContentOf(from);
    PictureContent* target = pictureContentOf(to);
    if (source && target) target->sourceValue = source->sourceValue;
}

bool samePictureContentSub(ItemObject* a, ItemObject* b) {
    const PictureContent* first = pictureContentOf(a);
    const PictureContent* second = pictureContentOf(b);
    return first && second && first->colourSub == second->colourSub;
}

bool pictureBoxHasPicture(ItemObject* box) {
    const PictureBoxParts* parts = pictureBoxParts(box);
    return parts && parts->pictureKind >= 2 && (parts->pictureBlock || parts->blockNumber != 0);
}

int16_t pictureDisplayColourInfo(ItemObject* box) {
    const PictureContent* picture = pictureContentOf(box);
    return picture ? picture->colourAnswer() : 0;
}

void* pictureContentFirstAdapter(ItemObject* box) {
    PictureContent* picture = pictureContentOf(box);
    return picture ? picture->firstAdapter() : nullptr;
}

void* pictureContentSecondAdapter(ItemObject* box) {
    PictureContent* picture = pictureContentOf(box);
    return picture ? picture->secondAdapter() : nullptr;
}

Handle takePictureData(ItemObject* box) {
    std::unique_ptr<PictureDataRecord> holder;
    PictureDataRecord* record = pictureContentData(box, holder);
    if (!record) return nullptr;
    const Handle data = record->data;
    record->data = nullptr;
    return data;
}

void pictureSummaryOf(ItemObject* box, PictureSummary* out) {
    std::memset(out, 0, sizeof *out);
    const PictureContent* picture = pictureContentOf(box);
    if (!picture || !picture->hasPicture()) return;
    out->hasPicture = 1;
    out->byteSetting = picture->byteSetting;
    out->flag16 = picture->flag16;
    out->value32 = picture->value32;
    out->sourceValue = picture->sourceValue;
    std::memcpy(out->name, picture->name, sizeof out->name - 1);
}

int16_t loadPictureBlock(ItemObject* box) {
    PictureBoxParts* parts = pictureBoxParts(box);
    if (!parts || parts->pictureBlock || parts->blockNumber == 0) {
        if (box) box->pictureBlockLoaded = 1;
        return 0;
    }
    if (!programPictureStore || parts->blockNumber > 0) return -50;
    DocumentFile& store = *programPictureStore;
    const int32_t part = -parts->blockNumber;
    RunPosition saved{};
    store.getPartPosition(part, &saved);
    if (const OSErr error = store.openPart(part)) {
        store.setPartPosition(part, &saved);
        return error;
    }
    Handle block;
    // Read back the way it was written: a compressing store compresses mode 2 blocks.
    const OSErr result = store.readHandle(part, &block, kBlockStoreMode);
    if (result == 0 && block && HandleSize(block) > 0) {
        (*block)[0] |= kFromProgramStoreBit;
        parts->pictureBlock = block;
    } else {
        HandleDisposeClear(&block);
    }
    store.setPartPosition(part, &saved);
    if (parts->pictureBlock) {
        if (holdsShapeDirectory(parts->pictureBlock)) invalidateShapeBounds(parts->pictureBlock, -1);
        box->pictureBlockLoaded = 1;
    }
    return result;
}

int16_t storePictureBlock(ItemObject* box) {
    PictureContent* picture = pictureContentOf(box);
    if (!picture || !picture->data || picture->blockNumber != 0) return 0;
    if (!programPictureStore) return -50;
    DocumentFile& store = *programPictureStore;
    const int32_t part = store.newPartId();
    if (OSErr error = store.createPart(part, kInitialBlockSize, false)) return error;
    if (OSErr error = store.openPart(part)) return error;
    if (OSErr error = store.writeHandle(part, picture->data, 0, kBlockStoreMode)) return error;
    if (OSErr error = store.closePart(part)) return error;
    picture->blockNumber = -part;
    picture->dataSize = HandleSize(picture->data);
    picture->releaseData();
    return 0;
}
