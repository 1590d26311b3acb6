#include "items/picture_content.h"

#include "pictures/boxes/picture_data.h"
#include "pictures/content/colour_definition_tags.h"
#include "pictures/content/picture_parameter_undo.h"
#include "pictures/picture_registry.h"
#include "pictures/records/picture_file_table.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "document/document_operations.h"
#include "document/item_notification.h"
#include "fileformat/document_file.h"
#include "geometry/shape_bounds.h"
#include "items/item_object.h"
#include "items/picture_box_item.h"
#include "modules/hook_bus.h"
#include "toolbox/object_refs.h"
#include "undo/undo_history.h"
#include "undo/undo_stack.h"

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

void PlainPictureContent::copySettingsFrom(const PictureContentBase& other) {
    if (&other == this) return;
    if (const auto* plain = dynamic_cast<const PlainPictureContent*>(&other)) {
        // The data reference is the other content's own file record.
        const Handle own = dataRef;
        colour = plain->colour;
        colourSecondValue = plain->colourSecondValue;
        shade = plain->shade;
        secondScale = plain->secondScale;
        firstValue = plain->firstValue;
        firstScale = plain->firstScale;
        firstShort = plain->firstShort;
        firstSecondShort = plain->firstSecondShort;
        flag = plain->flag;
        pair[0] = plain->pair[0];
        pair[1] = plain->pair[1];
        for (int i = 0; i < 8; ++i) values[i] = plain->values[i];
        byte = plain->byte;
        kindSetting = plain->kindSetting;
        value32 = plain->value32;
        shortValue = plain->shortValue;
        dataRef = own;
        secondValue = plain->secondValue;
        secondShort = plain->secondShort;
        source = plain->source;
        bytes[0] = plain->bytes[0];
        bytes[1] = plain->bytes[1];
        lastValue = plain->lastValue;
    }
}

PictureFileRecord* PictureContent::fileRecord() const {
    PictureFileTable* table = fileTableOfRef(fileTable_);
    return table ? table->findRecordById(fileRecordId_) : nullptr;
}

void PictureContent::useFileRecord(PictureFileRecord* record) {
    if (PictureFileRecord* old = fileRecord()) {
        if (old == record) return;
        old->table->removeUser(old, this);
    }
    fileTable_ = 0;
    fileRecordId_ = -1;
    if (!record || !record->table) return;
    record->table->addUser(record, this);
    fileTable_ = fileTableRef(record->table);
    fileRecordId_ = record->id;
}

void PictureContent::adoptStoredFileRecord(PictureFileRecord* record) {
    if (!record || !record->table || fileRecord()) return;
    record->table->adoptStoredUser(record, this);
    fileTable_ = fileTableRef(record->table);
    fileRecordId_ = record->id;
}

void PictureContent::useDataEntry(int32_t id) {
    if (id == entryNumber && (id == -1 || entryHeldIn_ == ObjectRefOf(pictureRegistry))) return;
    // The reference is taken before the old one goes: the id may be the same entry's. -1
    // (none) asks nothing of the registry, which may be gone when the content goes.
    PictureEntryMap* map = id != -1 && pictureRegistry ? &pictureRegistry->entryMap() : nullptr;
    const bool holds = map && map->findEntry(uint32_t(id));
    if (holds) map->addEntryRef(uint32_t(id));
    // A registry that went released its entries with it.
    if (auto* held = ObjectFromRefAs<PictureRegistry>(entryHeldIn_)) held->entryMap().releaseEntry(uint32_t(entryNumber));
    entryNumber = id;
    entryHeldIn_ = holds ? ObjectRefOf(pictureRegistry) : 0;
}

void PictureContent::adoptStoredEntry(int32_t id) {
    if (id < 0 || !pictureRegistry || entryHeldIn_) return;
    if (!pictureRegistry->entryMap().adoptStoredReference(uint32_t(id))) return;
    entryNumber = id;
    entryHeldIn_ = ObjectRefOf(pictureRegistry);
}

void PictureContent::coloursChanged() {
    if (colourKind == 1 || colourKind == 2) {
        if (!hasNoData()) {
            updateColourStep();
        } else if (hasColourAdjustment()) {
            // A picture without data yet keeps the definitions all the same.
            storeColourDefinition(*this, true);
            storeColourDefinition(*this, false);
        } else {
            removeColourDefinitions(*this);
        }
    }
    refreshSteps();
    findAndShare(false, true);
    tellBoxesOfColours();
}

void PictureContent::tellBoxesOfColours() {
    // Inside a change batch the boxes hear of it when the batch ends.
    if (batchDepth > 0) changeBits |= kContentChangeColours;
    else if (auto* registry = ObjectFromRefAs<PictureRegistry>(registeredIn)) registry->notifyBoxes(*this, kContentChangeColours);
}

bool PictureContent::setColourStep() {
    TIcIRecord colouring;
    colouring.pictureColourId = colourSub.colour;
    colouring.pictureShade = colourSub.shade;
    colouring.backgroundColourId = backgroundColour.colourId;
    colouring.backgroundShade = backgroundColour.shade;
    colouring.pictureOpacity = pictureOpacity;
    colouring.backgroundOpacity = backgroundColour.opacity;
    return steps_->setTIcIStep(colouring);
}

void PictureContent::dropColourStep() {
    steps_->removeStep(kColouringStep);
    tellBoxesOfColours();
}

void PictureContent::updateColourStep() {
    if (hasNoData() || (colourKind != 1 && colourKind != 2)) return;
    recordPictureParameterChange(*this);
    if (hasColourAdjustment()) {
        storeColourDefinition(*this, true);
        storeColourDefinition(*this, false);
    } else {
        removeColourDefinitions(*this);
    }
    if (setColourStep()) rebuildPending = 1;
    notifyChange();
    changeBits |= kContentChangeColours;
}

void PictureContent::resetPictureParameters() {
    if (steps_->size() == 0) return;
    const Fixed opacity = pictureOpacity;
    if (colourKind == 1 || colourKind == 2) {
        if (opacity != kFixedOne) {
            steps_->removeStep(kOpacityStep);
            notifyObservers();
        }
    } else if (colourSub.colour != 1 || backgroundColour.colourId != 0 || colourSub.shade != kFixedOne ||
               backgroundColour.opacity != kFixedOne || opacity != backgroundColour.opacity) {
        // A kind that takes no colour is drawn in its own colours.
        setPictureColourId(1);
        setBackgroundColourId(0);
        setPictureShade(kFixedOne);
        setBackgroundOpacity(kFixedOne);
        dropColourStep();
        if (opacity != kFixedOne) steps_->setTIoIStep(opacity);
    }
    if (steps_->size() == 0) return;
    // The steps change the data: shared data stays with the others, and the image
    // drawn of it is made again from the steps.
    detachData();
    shownImage.reset();
    shownImageKey = 0;
}

namespace {

// Pixels of an extent in points at a resolution, to the nearest whole pixel:
// the bounds keep the pixels over the resolution cut to a 1/65536 point, so cutting again
// would lose a pixel (20 pixels at 300 per inch came back as 19).
int32_t pixelsOf(int64_t points, uint16_t resolution) {
    const int64_t perInch = resolution ? resolution : 72;
    const int64_t whole = int64_t(72) * 0x10000;
    const int64_t scaled = points * perInch;
    const int64_t pixels = (scaled >= 0 ? scaled + whole / 2 : scaled - whole / 2) / whole;
    return int32_t(std::clamp<int64_t>(pixels, INT32_MIN, INT32_MAX));
}

}  // namespace

int32_t PictureContent::pixelWidth() const {
    const PictureFileRecord* record = fileRecord();
    return record ? pixelsOf(int64_t(record->bounds.right) - record->bounds.left, record->resolution) : 0;
}

int32_t PictureContent::pixelHeight() const {
    const PictureFileRecord* record = fileRecord();
    if (!record) return 0;
    // A file whose resolutions differ keeps the one down beside the one across.
    const uint16_t down = record->resolutionDown ? record->resolutionDown : record->resolution;
    return pixelsOf(int64_t(record->bounds.bottom) - record->bounds.top, down);
}

namespace {

// The new factor that fits `pixels` into the points `extent` pixels took at `factor`, and
// the scale that keeps scale x factor; false (nothing changes) when a divisor would be 0
// or a value would not fit its field.
bool fitFactor(int32_t extent, int32_t pixels, Fixed factor, Fixed scale, Fixed* newFactor, Fixed* newScale) {
    const int64_t perInch = (int64_t(factor) * 72) >> 16;
    if (perInch == 0) return false;
    const int64_t points = ((int64_t(extent) * 72) << 16) / perInch;
    const int64_t wholePoints = points >> 16;
    if (wholePoints == 0) return false;
    const int64_t fitted = (int64_t(pixels) << 16) / wholePoints;
    if (fitted == 0 || fitted > INT32_MAX || fitted < INT32_MIN) return false;
    const int64_t scaled = int64_t(scale) * factor / fitted;
    if (scaled > INT32_MAX || scaled < INT32_MIN) return false;
    *newFactor = Fixed(fitted);
    *newScale = Fixed(scaled);
    return true;
}

}  // namespace

PictureContent::PixelRect PictureContent::fitFactorsToPixels(const PixelRect& rect) {
    const int32_t width = pixelWidth(), height = pixelHeight();
    const int32_t across = int32_t(rect.r2) - rect.r0, down = int32_t(rect.r3) - rect.r1;
    // A picture kept only in its file has its size in the file record: no size, no fit.
    if (width <= 0 || height <= 0 || (width == across && height == down)) return rect;
    if (width > INT16_MAX || height > INT16_MAX) return rect;
    Fixed factor = 0, scale = 0;
    if (fitFactor(across, width, sizeFactorAcross, scaleAcross, &factor, &scale)) {
        sizeFactorAcross = factor;
        scaleAcross = scale;
    }
    if (fitFactor(down, height, sizeFactorDown, scaleDown, &factor, &scale)) {
        sizeFactorDown = factor;
        scaleDown = scale;
    }
    return PixelRect{0, 0, int16_t(width), int16_t(height)};
}

namespace {

// Calls the modules of a picture hook with {+8 the content, +12 0}; the block's word at 12
// as they left it (0 without handlers).
uint32_t raiseContentHook(int16_t hook, PictureContent& content) {
    if (countHookHandlers(hook) <= 0) return 0;
    const LentObjectRef self(&content);
    PictureChangeHookBlock block{};
    block.content = self.ref();
    callHookHandlers(kHookAllModules, hook, &block, 0, nullptr);
    return block.changeBits;
}

}  // namespace

int16_t PictureContent::adoptImport(const PictureImportRecord& import, int32_t dataKey,
                                    const SharePredicate& predicate, uint32_t flags) {
    beginChange();
    const bool keep = (flags & kAdoptKeepSettings) != 0;
    if (!keep) {
        colourKind = import.kind;
        // The scale shown, scale x factor, stays with the import's factors.
        auto follow = [](Fixed scale, Fixed factor, Fixed importFactor) {
            if (importFactor == 0) return scale;
            const int64_t scaled = int64_t(scale) * factor / importFactor;
            return scaled > INT32_MAX || scaled < INT32_MIN ? scale : Fixed(scaled);
        };
        if (import.factorAcross != 0) {
            scaleAcross = follow(scaleAcross, sizeFactorAcross, import.factorAcross);
            sizeFactorAcross = import.factorAcross;
        }
        if (import.factorDown != 0) {
            scaleDown = follow(scaleDown, sizeFactorDown, import.factorDown);
            sizeFactorDown = import.factorDown;
        }
    }
    if ((flags & kAdoptAskModules) && !(flags & kAdoptModulesAsked)) {
        raiseContentHook(kHookPictureAdoptAsking, *this);
        modulesAsked = 1;
    }
    if (import.tags) setContentTags(*import.tags);
    // The byte a module leaves at +12 asks for a rebuild.
    const bool rebuildAsked = modulesAsked && (raiseContentHook(kHookPictureAdoptRebuild, *this) & 0xFF) != 0;
    useDataEntry(dataKey);
    // The settings follow the kind before an equal content is sought: one that counts as
    // equal (kinds without colour compare no colours) would else leave this content's
    // colours out of line with its kind.
    if (!keep) {
        if (rebuildAsked) rebuild();
        else resetPictureParameters();
    }
    auto* registry = ObjectFromRefAs<PictureRegistry>(registeredIn);
    const PictureContent* equal = registry && predicate ? registry->findEquivalent(*this, predicate) : nullptr;
    if (equal && equal->entryNumber >= 0) useDataEntry(equal->entryNumber);
    if (registry) registry->notifyBoxes(*this, kAdoptChangeBits);
    endChange();
    return 0;
}

void PictureContent::rebuild() {
    if (findAndShare(false, false)) return;
    detachData();
    raiseContentHook(kHookBeforePictureRebuild, *this);
    // The picture is made again from its file or stored data when it is next drawn, and
    // the steps are applied to it there.
    shownImage.reset();
    shownImageKey = 0;
    raiseContentHook(kHookAfterPictureRebuild, *this);
}

uint8_t PictureContent::dataFlag() const {
    auto* held = ObjectFromRefAs<PictureRegistry>(entryHeldIn_);
    const PictureEntry* entry = held && entryNumber >= 0 ? held->entryMap().findEntry(uint32_t(entryNumber)) : nullptr;
    return entry ? uint8_t(entry->entryKind) : 0;
}

void PictureContent::setDataFlag(uint8_t value) {
    auto* held = ObjectFromRefAs<PictureRegistry>(entryHeldIn_);
    if (PictureEntry* entry = held && entryNumber >= 0 ? held->entryMap().findEntry(uint32_t(entryNumber)) : nullptr)
        entry->entryKind = value;
}

bool PictureContent::setContentTags(const TagContainer& tags) {
    if (&tags == &contentTags) return true;
    TagContainer copy;
    for (const auto& [key, tag] : tags.entries()) {
        if (!tag) continue;
        Handle data;
        if (HandleDuplicateInto(tag, &data) != noErr) return false;
        if (copy.set(key.first, key.second, data) != noErr) {
            HandleDisposeClear(&data);
            return false;
        }
    }
    contentTags.swap(copy);
    return true;
}

void PictureContent::detachData() {
    auto* held = ObjectFromRefAs<PictureRegistry>(entryHeldIn_);
    if (!held || entryNumber < 0) return;
    PictureEntryMap& map = held->entryMap();
    const uint32_t key = uint32_t(entryNumber);
    if (map.entryRefCount(key) <= 1) return;
    const uint32_t copy = map.duplicateEntry(key);
    // The copy holds this content's use; without one the shared entry counted one more.
    map.releaseEntry(key);
    entryNumber = int32_t(copy);
}

void PictureContent::releaseContentPicture() {
    shownImage.reset();
    shownImageKey = 0;
    auto* held = ObjectFromRefAs<PictureRegistry>(entryHeldIn_);
    if (!held || entryNumber < 0) return;
    PictureEntryMap& map = held->entryMap();
    const uint32_t key = uint32_t(entryNumber);
    PictureEntry* entry = map.findEntry(key);
    if (!entry) return;
    if (map.entryRefCount(key) <= 1) {
        entry->releaseEntryObject();
        return;
    }
    try {
        // The new entry's one reference is this content's.
        const uint32_t own = map.addEntry(entry->entryKind, ShapeHandle());
        map.releaseEntry(key);
        entryNumber = int32_t(own);
    } catch (const IdPoolEmpty&) {
        // A map without free ids: the content goes on sharing the entry.
    }
}

bool PictureContent::findAndShare(bool loadedOnly, bool detach) {
    auto* registry = ObjectFromRefAs<PictureRegistry>(registeredIn);
    const PictureContent* equal =
        registry ? registry->findEquivalent(*this, loadedOnly ? PictureRegistry::skipSelfAndUnloaded
                                                              : PictureRegistry::skipSelf)
                 : nullptr;
    if (equal && equal->entryNumber >= 0 && equal->entryHeldIn_ == ObjectRefOf(registry)) {
        if (equal->entryNumber != entryNumber || entryHeldIn_ != equal->entryHeldIn_) useDataEntry(equal->entryNumber);
        return true;
    }
    if (detach) detachData();
    return false;
}

void PictureContent::leaveRegistry() {
    if (auto* registry = ObjectFromRefAs<PictureRegistry>(registeredIn)) registry->contentDestroyed(*this);
    registeredIn = 0;
}

uint32_t boxReason(ItemObject* box) {
    return box && box->itemDocumentId() != -1 ? kContentForDocumentBox : kContentForFreeBox;
}

void PictureContent::copySettingsFrom(const PictureContentBase& other) {
    if (&other == this) return;
    if (const auto* plain = dynamic_cast<const PlainPictureContent*>(&other)) {
        colourSub = {plain->colour, plain->colourSecondValue, plain->shade};
        byteSetting = plain->byte;
    } else if (const auto* picture = dynamic_cast<const PictureContent*>(&other)) {
        colourSub = picture->colourSub;
        byteSetting = picture->byteSetting;
        flag16 = picture->flag16;
        value32 = picture->value32;
        // The picture's placement goes as one: angle, skew, offsets, scales and size
        // factors, with the colour kind its data was found to be.
        pictureAngle = picture->pictureAngle;
        pictureSkew = picture->pictureSkew;
        offsetAcross = picture->offsetAcross;
        offsetDown = picture->offsetDown;
        scaleAcross = picture->scaleAcross;
        scaleDown = picture->scaleDown;
        sizeFactorAcross = picture->sizeFactorAcross;
        sizeFactorDown = picture->sizeFactorDown;
        colourKind = picture->colourKind;
        pictureOpacity = picture->pictureOpacity;
        backgroundColour = picture->backgroundColour;
        pictureOption = picture->pictureOption;
        maskIndex = picture->maskIndex;
        maskOrigin[0] = picture->maskOrigin[0];
        maskOrigin[1] = picture->maskOrigin[1];
        dataFormat = picture->dataFormat;
        steps_->assignSteps(*picture->steps_);
        // What modules and the colour definitions keep with the content goes along.
        setContentTags(picture->contentTags);
    }
}

int32_t PictureContent::stepCount() const { return static_cast<int32_t>(steps_->size()); }

namespace {

bool takesColour(int16_t kind) { return kind == kPictureColourBilevel || kind == kPictureColourGrey; }

}  // namespace

bool PictureContent::hasColourAdjustment() const {
    if (!takesColour(colourKind)) return false;
    return colourSub.colour != 1 || backgroundColour.colourId != 0 || colourSub.shade != 0x10000 ||
           backgroundColour.opacity != 0x10000 || pictureOpacity != 0x10000;
}

bool PictureContent::sameColours(const PictureContent& other) const {
    if (!takesColour(colourKind) || !takesColour(other.colourKind)) return true;
    return colourSub.colour == other.colourSub.colour && backgroundColour.colourId == other.backgroundColour.colourId &&
           colourSub.shade == other.colourSub.shade && backgroundColour.shade == other.backgroundColour.shade &&
           pictureOpacity == other.pictureOpacity && backgroundColour.opacity == other.backgroundColour.opacity;
}

std::string PictureContent::filePath() const {
    const PictureFileRecord* record = fileRecord();
    return record ? std::string(record->path, strnlen(record->path, sizeof record->path)) : std::string();
}

void PictureContent::refreshSteps() {
    // From nothing: the mask step first, then the opacity step for kinds that take no
    // colour, or the colouring step for kinds that do.
    steps_->clearSteps();
    const std::string path = filePath();
    if (usesOriginMask()) steps_->setTImGStep(maskIndex, path);
    else if (maskIndex != 0) steps_->setTImAStep(maskIndex, path);
    if (!takesColour(colourKind)) {
        steps_->setTIoIStep(pictureOpacity);
    } else if (hasColourAdjustment()) {
        setColourStep();
    }
}

std::unique_ptr<PictureDataRecord> PictureContent::dataRecord() const {
    if (!data) return nullptr;
    auto record = std::make_unique<PictureDataRecord>();
    if (HandleDuplicateInto(data, &record->data) != 0) return nullptr;
    record->size = dataSize;
    record->second = dataSecond;
    return record;
}

int32_t PlainPictureContent::fileRecordValue(int offset) const {
    if (offset != 0 && offset != 6 && offset != 28 && offset != 32) return 0;
    return readAt<int32_t>(dataRef, offset);
}

void PlainPictureContent::setFileRecordValue(int offset, int32_t value) {
    if (offset == 0 || offset == 6 || offset == 28 || offset == 32) writeAt(dataRef, offset, value);
}

bool PlainPictureContent::fileRecordFlag(int bit) const {
    const uint16_t mask = static_cast<uint16_t>(1u << bit);
    return (mask & kAllowedFlagBits) && (readAt<uint16_t>(dataRef, kFlagWordOffset) & mask);
}

void PlainPictureContent::setFileRecordFlag(int bit, bool on) {
    const uint16_t mask = static_cast<uint16_t>(1u << bit);
    if (!(mask & kAllowedFlagBits)) return;
    const uint16_t word = readAt<uint16_t>(dataRef, kFlagWordOffset);
    writeAt<uint16_t>(dataRef, kFlagWordOffset, on ? word | mask : word & ~mask);
}

int16_t PlainPictureContent::fileRecordHalf() const { return readAt<int16_t>(dataRef, kHalfOffset); }
void PlainPictureContent::setFileRecordHalf(int16_t value) { writeAt(dataRef, kHalfOffset, value); }

FixedRect PlainPictureContent::fileRecordRect() const { return readAt<FixedRect>(dataRef, kRectOffset); }
void PlainPictureContent::setFileRecordRect(Fixed top, Fixed left, Fixed bottom, Fixed right) {
    writeAt(dataRef, kRectOffset, FixedRect{top, left, bottom, right});
}

String PlainPictureContent::fileRecordName() const {
    if (!holds(dataRef, kNameOffset, 1)) return String();
    const char* name = reinterpret_cast<const char*>(*dataRef + kNameOffset);
    const size_t room = static_cast<size_t>(HandleSize(dataRef) - kNameOffset);
    return String(std::string_view(name, strnlen(name, room)));
}

bool PlainPictureContent::setFileRecordName(const char* name) {
    if (!dataRef || !name) return false;
    const size_t length = std::strlen(name);
    if (length > INT32_MAX - kNameOffset - 1) return false;
    if (HandleSetSizeChecked(dataRef, static_cast<int32_t>(length) + kNameOffset + 1) != 0) return false;
    std::memcpy(*dataRef + kNameOffset, name, length + 1);
    return true;
}

bool PlainPictureContent::hasFileRecordName() const {
    return holds(dataRef, kNameOffset, 1) && (*dataRef)[kNameOffset] != 0;
}

PictureBoxParts* pictureBoxParts(ItemObject* box) {
    if (!box || box->kind != kItemPictureBox) return nullptr;
    if (!box->pictureParts) box->pictureParts = new PictureBoxParts;
    return box->pictureParts;
}

namespace {
PictureContentBase* contentOf(ItemObject* box) {
    auto* picture = box && box->kind == kItemPictureBox ? dynamic_cast<PictureBoxItem*>(box) : nullptr;
    return picture ? picture->content() : nullptr;
}
}  // namespace

PictureContent* pictureContentOf(ItemObject* box) { return dynamic_cast<PictureContent*>(contentOf(box)); }

PlainPictureContent* plainContentOf(ItemObject* box) { return dynamic_cast<PlainPictureContent*>(contentOf(box)); }

std::unique_ptr<PictureDataRecord> pictureContentData(ItemObject* box) {
    PictureContentBase* content = contentOf(box);
    return content ? content->dataRecord() : nullptr;
}

bool pictureContentIsEmpty(ItemObject* box) { return pictureContentData(box) == nullptr; }

void countBoxContent(PictureContent& content, ItemObject* box) {
    // A picture content of a registry counts the box that shows it: one the registry does
    // not know yet joins it with the box's use (under a fresh id when its own is taken).
    if (!content.pictureRegistry) return;
    PictureRegistry& registry = *content.pictureRegistry;
    if (registry.isRegistered(&content)) {
        registry.addBoxOf(content, box);
        return;
    }
    if (content.contentId >= 0 && registry.findContent(content.contentId)) content.contentId = -1;
    registry.registerContent(content, boxReason(box), box);
}

void countPictureContentsOf(ItemObject* item) {
    if (!item) return;
    if (PictureContent* content = item->kind == kItemPictureBox ? pictureContentOf(item) : nullptr) {
        PictureRegistry* registry = content->pictureRegistry;
        PictureContent* kept = registry && !registry->isRegistered(content) && content->contentId >= 0
                                   ? registry->contentLetGoBy(content->contentId, *item)
                                   : nullptr;
        if (kept) {
            // The box had let go of this content while undo kept it: the box shows it
            // again, the very object its undo records name, and the copy goes. The copy
            // holds the settings the box is put back with, so the kept content takes them.
            kept->copySettingsFrom(*content);
            static_cast<PictureBoxItem*>(item)->setContent(registry->releaseHeldContent(*kept));
            registry->addReference(*kept, boxReason(item), item);
        } else {
            countBoxContent(*content, item);
        }
    }
    for (ItemObject* member : item->members) countPictureContentsOf(member);
}

void letGoOfBoxContent(std::unique_ptr<PictureContentBase> content, ItemObject* box) {
    auto* picture = dynamic_cast<PictureContent*>(content.get());
    auto* registry = picture ? ObjectFromRefAs<PictureRegistry>(picture->registeredIn) : nullptr;
    if (!registry || !box) return;
    ReferenceReason reason = boxReason(box);
    if (!registry->hasReason(*picture, reason))
        reason = reason == kReasonDocumentBox ? kReasonFreeBox : kReasonDocumentBox;
    // Others use it still (undo records): the registry keeps it until their last use.
    if (registry->useCount(*picture) > 1) {
        content.release();
        registry->holdLetGoContent(std::unique_ptr<PictureContent>(picture), *box);
    }
    // The box's use ends as any other (hook 685 included); at the last one the content
    // leaves the registry and goes.
    registry->releaseReference(*picture, reason, box);
}

std::unique_ptr<PictureContentBase> setPictureContent(ItemObject* box, std::unique_ptr<PictureContentBase> content,
                                                      bool deleteOld) {
    auto* picture = box && box->kind == kItemPictureBox ? dynamic_cast<PictureBoxItem*>(box) : nullptr;
    if (!picture || !content) return content;
    if (auto* fresh = dynamic_cast<PictureContent*>(content.get())) countBoxContent(*fresh, box);
    std::unique_ptr<PictureContentBase> old = picture->takeContent();
    if (auto* gone = dynamic_cast<PictureContent*>(old.get()); gone && gone->pictureRegistry)
        gone->pictureRegistry->removeBoxOf(*gone, box);
    picture->setContent(std::move(content));
    if (deleteOld) letGoOfBoxContent(std::move(old), box);
    return old;
}

bool setPictureContentFrom(ItemObject* box, uint32_t source) {
    PlainPictureContent* plain = plainContentOf(box);
    if (!plain) return false;
    plain->source = ObjectFromRef(source);
    const DocumentRecord* document = documentOfItem(box);
    const bool inDocument = box->itemDocumentId() != -1;
    // The old content is deleted only once the new one exists.
    auto made = std::make_unique<PictureContent>(document ? documentPictureRegistry(*document) : nullptr,
                                                 static_cast<int32_t>(source));
    made->changeCode = inDocument ? kContentForDocumentBox : kContentForFreeBox;
    made->madeFor = inDocument ? box : nullptr;
    made->copySettingsFrom(*plain);
    setPictureContent(box, std::move(made), true);
    return true;
}

bool setPictureContentSource(ItemObject* box, const uint32_t pair[2]) {
    if (PictureContent* picture = pictureContentOf(box)) {
        picture->sourcePair[0] = pair[0];
        picture->sourcePair[1] = pair[1];
        return true;
    }
    if (PlainPictureContent* plain = plainContentOf(box)) plain->source = ObjectFromRef(pair[0]);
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
    if (picture) picture->holdNotification();
    return picture;
}

void releasePictureContentUse(ItemObject* box) {
    if (PictureContent* picture = pictureContentOf(box); picture && picture->busyCount > 0)
        picture->releaseNotification();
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
    const auto* picture = box && box->kind == kItemPictureBox ? dynamic_cast<PictureBoxItem*>(box) : nullptr;
    const PictureBoxParts* parts = pictureBoxParts(box);
    return picture && picture->pictureKindByte >= 2 && (parts->pictureBlock || parts->blockNumber != 0);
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
    std::unique_ptr<PictureDataRecord> record = pictureContentData(box);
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

namespace {

// Reads a whole part of a store into a new handle, the part's reading position kept as it
// was. The store's error; a part that gives no bytes answers 0 with no handle.
OSErr readStorePart(DocumentFile& store, int32_t part, Handle* out) {
    *out = Handle();
    RunPosition saved{};
    store.getPartPosition(part, &saved);
    if (const OSErr error = store.openPart(part)) {
        store.setPartPosition(part, &saved);
        return error;
    }
    Handle block;
    // Read back the way it was written: a compressing store compresses mode 2 blocks.
    const OSErr result = store.readHandle(part, &block, kBlockStoreMode);
    if (result == 0 && block && HandleSize(block) > 0)
        *out = block;
    else
        HandleDisposeClear(&block);
    store.setPartPosition(part, &saved);
    return result;
}

}  // namespace

int16_t loadPictureBlock(ItemObject* box) {
    PictureBoxParts* parts = pictureBoxParts(box);
    if (!parts || parts->pictureBlock || parts->blockNumber == 0) {
        if (box) box->pictureBlockLoaded = 1;
        return 0;
    }
    if (!programPictureStore || parts->blockNumber > 0) return -50;
    Handle block;
    const OSErr result = readStorePart(*programPictureStore, -parts->blockNumber, &block);
    if (block) {
        (*block)[0] |= kFromProgramStoreBit;
        parts->pictureBlock = block;
    }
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

int16_t loadContentData(PictureContent& content) {
    if (content.data) return noErr;
    if (content.blockNumber == 0) return fnfErr;
    // Negative numbers name a part of the program store, positive ones a part of the
    // document's own file.
    DocumentFile* store = content.blockNumber < 0 ? programPictureStore
                          : content.pictureRegistry ? content.pictureRegistry->documentFile()
                                                    : nullptr;
    if (!store || content.blockNumber == INT32_MIN) return paramErr;
    Handle block;
    if (const OSErr error = readStorePart(*store, content.blockNumber < 0 ? -content.blockNumber : content.blockNumber,
                                          &block))
        return error;
    // A part that holds no bytes holds no picture.
    if (!block) return fnfErr;
    content.data = block;
    content.dataSize = HandleSize(block);
    // The block stays in the store: copies of the content name it too.
    if (content.blockNumber > 0 && content.hasColourAdjustment()) {
        // Data kept in the document comes back with its colouring step and the definitions
        // of its colours, as they are now.
        content.setColourStep();
        storeColourDefinition(content, true);
        storeColourDefinition(content, false);
    }
    // The document's own data has no extra information to hand the modules.
    if (content.blockNumber > 0) raiseContentHook(kHookStoredPictureLoaded, content);
    raiseContentHook(kHookPictureDataLoaded, content);
    return noErr;
}

// The change protocol of the parameters.

template <class T>
void PictureContent::trackedSet(T& field, T value, uint32_t bits, bool placement) {
    recordPictureParameterChange(*this);
    if (placement)
        if (auto* owner = ObjectFromRefAs<PictureRegistry>(registeredIn)) owner->notifyGeometryChange(*this);
    field = value;
    changeBits |= bits;
}

#define DEFINE_TRACKED_SETTER(name, type, field, bits, placement) \
    void PictureContent::name(type value) {                         \
        trackedSet(field, value, bits, placement);                  \
        notifyChange();                                              \
    }
PICTURE_TRACKED_SETTERS(DEFINE_TRACKED_SETTER)
#undef DEFINE_TRACKED_SETTER

void PictureContent::setBackgroundOpacity(Fixed value) {
    trackedSet(backgroundColour.opacity, value, kContentChangeColours, false);
}

void PictureContent::setPictureOpacity(Fixed value) {
    if (hasNoData()) {
        pictureOpacity = value;
        return;
    }
    if (value == pictureOpacity) return;
    trackedSet(pictureOpacity, value, kContentChangeColours, false);
    if (!takesColour(colourKind)) steps_->setTIoIStep(value);
    rebuildPending = 1;
    notifyChange();
}

void PictureContent::setPictureKind(uint8_t value) {
    int16_t kind = value;
    trackedSet(colourKind, kind, 0, false);
}

void PictureContent::setMaskIndex(int32_t value) {
    if (value == maskIndex) return;
    if (hasNoData()) {
        maskIndex = value;
        return;
    }
    trackedSet(maskIndex, value, kContentChangeMask, false);
    const std::string path = filePath();
    const bool origin = maskOrigin[0] != 0 && maskOrigin[0] == value;
    steps_->setTImAStep(origin ? 0 : value, path);
    steps_->setTImGStep(origin ? value : 0, path);
    rebuildPending = 1;
    notifyChange();
}

void PictureContent::setMaskOrigin(const int32_t pair[2]) {
    if (maskOrigin[0] == pair[0] && maskIndex == pair[0]) return;
    if (hasNoData()) {
        maskOrigin[0] = pair[0], maskOrigin[1] = pair[1];
        maskIndex = pair[0];
        return;
    }
    recordPictureParameterChange(*this);
    maskOrigin[0] = pair[0], maskOrigin[1] = pair[1];
    maskIndex = pair[0];
    const std::string path = filePath();
    steps_->setTImAStep(0, path);
    steps_->setTImGStep(pair[0], path);
    changeBits |= kContentChangeMask;
    rebuildPending = 1;
    notifyChange();
}

void PictureContent::notifyChange() {
    if (busyCount != 0) return;
    if (rebuildPending) {
        // The image drawn of the data is made again from the steps as they are now.
        busyCount = 1;
        shownImage.reset();
        shownImageKey = 0;
        rebuildPending = 0;
        busyCount = 0;
    }
    if (countHookHandlers(kHookPictureContentChanged) <= 0) return;
    const LentObjectRef self(this);
    PictureChangeHookBlock block{};
    block.content = self.ref();
    block.changeBits = changeBits;
    callHookHandlers(kHookAllModules, kHookPictureContentChanged, &block, 0, nullptr);
}

void PictureContent::beginChange() {
    ++busyCount;
    ++batchDepth;
}

void PictureContent::endChange() {
    if (batchDepth > 0 && --batchDepth == 0 && changeBits != 0) {
        notifyBoxesOfChanges();
        changeBits = 0;
    }
    if (busyCount > 0) --busyCount;
    notifyChange();
}

void PictureContent::releaseNotification() {
    if (busyCount > 0) --busyCount;
    notifyChange();
}

void PictureContent::notifyBoxesOfChanges() {
    if (auto* owner = ObjectFromRefAs<PictureRegistry>(registeredIn)) owner->notifyBoxes(*this, changeBits);
}

void PictureContent::notifyObservers() {
    // A copy: an observer told may leave the set.
    const std::set<PictureContentObserver*> told = observers_;
    for (PictureContentObserver* observer : told)
        if (observers_.count(observer)) observer->contentChanged(*this);
}

void PictureContent::notifyObservers2(int32_t first, int32_t second) {
    const std::set<PictureContentObserver*> told = observers_;
    for (PictureContentObserver* observer : told)
        if (observers_.count(observer)) observer->contentChanged2(*this, first, second);
}

UndoHistory* PictureContent::undoHistory() const {
    auto* owner = ObjectFromRefAs<PictureRegistry>(registeredIn);
    // The histories of the documents of the boxes that show the content, joined upwards.
    UndoHistory* common = nullptr;
    bool first = true;
    if (owner)
        for (ItemObject* box : owner->boxesOf(*this)) {
            UndoHistory* h = undoHistoryOf(documentOfItem(box));
            if (!h) continue;
            common = first ? h : enclosingHistory(common, h);
            first = false;
        }
    if (!first && common) return common;
    if (shownBy)
        if (UndoHistory* h = undoHistoryOf(documentOfItem(shownBy))) return h;
    return owner ? owner->undoHistory() : (pictureRegistry ? pictureRegistry->undoHistory() : nullptr);
}
