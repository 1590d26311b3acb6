/*
 * Moves a picture box between memory and its four stored forms, copies it, takes its picture out
 * and changes its picture settings. Three forms are driven by tables of offsets and the aligned
 * one by a layout of its own; one list of fields serves both directions, with Put or Get deciding
 * which. The content flag lives in a bit of the stored flag word and in a field of a plain
 * content, so reading and writing pass through takeFlags and flagsWithContentFlag. Taking the
 * picture out or applying a settings record also discards the screen preview and the runaround
 * cache, which were made from the earlier state.
 */
#include "items/picture_box_item.h"
#include "items/picture_regions.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <typeinfo>

#include "document/document_listener.h"
#include "geometry/offscreen_bitmap.h"
#include "items/item_runaround.h"
#include "items/ole_object_record.h"
#include "document/item_notification.h"
#include "items/item_fields.h"
#include "items/item_structure.h"
#include "items/picture_content.h"
#include "items/prototype_items.h"
#include "modules/hook_bus.h"
#include "pictures/picture_registry.h"
#include "toolbox/object_refs.h"

namespace {

// Where each field lies in a form; -1 where the form does not carry it.
struct PictureFieldOffsets {
    // The three tables below are filled by position, so adding or moving a name here shifts the
    // meaning of the numbers after it in all of them.
    int flags, contentKind, kindByte, dataRef, rect, value, firstShort, firstValue, firstScale, values, contentByte,
        contentByte2, byte1, byte2, fixed1, fixed2, state, secondValue, oldValue, flags2, value2, shape;
};
// The offsets are packed without alignment: firstValue lies at 402, which is no multiple of four,
// so the fields are moved byte by byte and not through typed pointers.
constexpr PictureFieldOffsets kImageOffsets{382, 384, 385, 386, 390, -1, 400, 402, 406, 410, 442,
                                            443, 444, 445, 446, 450, 454, 502, -1, 506, 508, 518};
// This form carries no field of the content at all; only the content flag travels, inside the flag
// word at 202.
constexpr PictureFieldOffsets kFullOffsets{202, -1, 205, -1, 206, 214, -1, -1, -1, -1, -1,
                                           -1, 216, 217, 218, 222, 226, -1, -1, -1, -1, -1};
// There is no place for firstScale here, so readOldColour gives it a value after a read.
constexpr PictureFieldOffsets kOldOffsets{148, 150, 151, 152, 156, 164, 166, 168, -1, 172, 204,
                                          205, 206, 207, 208, 212, 216, 264, 268, -1, -1, -1};

// The aligned form's part after its common part.
constexpr size_t kAlignedPart = 208;
// Counted from kAlignedContent, which is itself counted from kAlignedPart: the colour lies at 208
// + 72 + 32 = 312 in the whole form.
struct AlignedContentOffsets {
    static constexpr int firstValue = 0, firstScale = 4, firstShort = 8, shade = 24, secondScale = 28, colour = 32,
                         values = 48, byte = 80, kindSetting = 81, flag = 82;
};
// Counted from kAlignedPart. The state starts at 24 and the content at 72, so the state must not
// grow beyond 48 bytes.
constexpr int kAlignedFlags = 0, kAlignedKindByte = 2, kAlignedRect = 6, kAlignedByte1 = 14, kAlignedByte2 = 15,
              kAlignedFixed1 = 16, kAlignedFixed2 = 20, kAlignedState = 24, kAlignedContent = 72;

// The type of the value decides how many bytes are written, so changing a field's type in the box
// changes the stored form. An array is passed by reference and goes in whole. Nothing checks the
// buffer's end here; the callers compare its size with the form's first.
template <class T>
void put(uint8_t* base, int at, const T& value) {
    if (at >= 0) std::memcpy(base + at, &value, sizeof value);
}

template <class T>
void get(const uint8_t* base, int at, T& value) {
    // A field the form does not carry keeps the value it had: reading the full form leaves
    // pictureFlags2 as it was.
    if (at >= 0) std::memcpy(&value, base + at, sizeof value);
}

// Null for the aligned form, which has no table; the callers deal with that form and return before
// they dereference the answer.
const PictureFieldOffsets* offsetsOf(ItemForm form) {
    switch (form) {
    case ItemForm::image: return &kImageOffsets;
    case ItemForm::full: return &kFullOffsets;
    case ItemForm::old: return &kOldOffsets;
    case ItemForm::aligned: return nullptr;
    }
    return nullptr;
}

uint16_t flagsWithContentFlag(const PictureBoxItem& box, const PlainPictureContent* plain) {
    uint16_t flags = box.pictureFlags & ~kPictureContentFlagBit;
    // A plain content's own flag wins over the bit in the box; without a plain content the bit
    // stored in the box is the only record of it and is passed on.
    if (plain ? plain->flag : (box.pictureFlags & kPictureContentFlagBit)) flags |= kPictureContentFlagBit;
    return flags;
}

// The reverse of flagsWithContentFlag. The box keeps the whole word, content bit included, so the
// flag is not lost when there is no plain content to take it.
void takeFlags(PictureBoxItem& box, PlainPictureContent* plain, uint16_t flags) {
    box.pictureFlags = flags;
    if (plain) plain->flag = (flags & kPictureContentFlagBit) ? 1 : 0;
}

// Stands in a colour field for "the box's background colour" instead of naming a colour.
constexpr int16_t kOldFormBoxColour = -3;

// The old form keeps the picture's colour in the common part.
void writeOldColour(const PictureBoxItem& box, const PlainPictureContent& plain, uint8_t* out) {
    // For other kinds the common part keeps the colour and shade that writeItemForm put there.
    if (plain.kindSetting != 1 && plain.kindSetting != 2) return;
    int16_t colour = plain.colour;
    Fixed shade = plain.shade;
    if (colour == kOldFormBoxColour) {
        colour = box.backgroundColour;
        shade = box.backgroundShade;
        if (colour == kOldFormBoxColour) {
            out[0] |= 0x01;
            colour = 0;
            shade = 0x10000;
        }
    }
    put(out, offsetof(OldStoredItemRecord, colour), colour);
    put(out, offsetof(OldStoredItemRecord, shade), shade);
}

void readOldColour(const PictureBoxItem& box, PlainPictureContent& plain) {
    const bool boxColour = plain.kindSetting == 1 && (box.moduleData.count(kSlotDataKey) || box.field18Flag);
    plain.colour = boxColour ? kOldFormBoxColour : box.backgroundColour;
    plain.shade = box.backgroundShade;
    // The old form has no scales, so both become 1.0, and the other values it lacks become zero
    // rather than keeping what the content held before.
    plain.firstScale = 0x10000;
    plain.secondScale = 0x10000;
    plain.pair[0] = plain.pair[1] = 0;
    plain.colourSecondValue = 0;
}

// Moves the box's fields between it and a form: Put writes them, Get reads them.
struct Put {
    // The base must match the offsets used with it: the start of the form for the tables, the
    // start of the aligned part for moveAligned.
    uint8_t* base;
    template <class T>
    void operator()(int at, const T& value) const { put(base, at, value); }
};
struct Get {
    const uint8_t* base;
    template <class T>
    void operator()(int at, T& value) const { get(base, at, value); }
};

// Box and Plain are deduced as const when writing and as mutable when reading, which lets one list
// serve both and keeps the two directions from drifting apart. The flag word is left to the
// callers, since it has to be merged with the content flag.
template <class Box, class Plain, class Move>
void moveAligned(Box& box, Plain* plain, Move move) {
    move(kAlignedKindByte, box.pictureKindByte);
    move(kAlignedRect, box.pictureRect);
    move(kAlignedByte1, box.pictureByte1);
    move(kAlignedByte2, box.pictureByte2);
    move(kAlignedFixed1, box.pictureFixed1);
    move(kAlignedFixed2, box.pictureFixed2);
    move(kAlignedState, box.pictureState);
    if (!plain) return;
    using O = AlignedContentOffsets;
    // Shifts the content's offsets to the aligned part, so that the list below can use them as
    // they are declared.
    auto content = [&](int at, auto& value) { move(kAlignedContent + at, value); };
    content(O::firstValue, plain->firstValue);
    content(O::firstScale, plain->firstScale);
    content(O::firstShort, plain->firstShort);
    content(O::shade, plain->shade);
    content(O::secondScale, plain->secondScale);
    content(O::colour, plain->colour);
    content(O::values, plain->values);
    content(O::byte, plain->byte);
    content(O::kindSetting, plain->kindSetting);
    content(O::flag, plain->flag);
}

void writeAligned(const PictureBoxItem& box, const PlainPictureContent* plain, uint8_t* part) {
    put(part, kAlignedFlags, flagsWithContentFlag(box, plain));
    moveAligned(box, plain, Put{part});
}

void readAligned(PictureBoxItem& box, PlainPictureContent* plain, const uint8_t* part) {
    uint16_t flags = 0;
    get(part, kAlignedFlags, flags);
    takeFlags(box, plain, flags);
    moveAligned(box, plain, Get{part});
}

// The fields of the image, full and old forms besides the flags; the content's are
// moved only for a plain content.
template <class Box, class Plain, class Move>
void moveFields(Box& box, Plain* plain, const PictureFieldOffsets& o, Move move) {
    move(o.kindByte, box.pictureKindByte);
    move(o.rect, box.pictureRect);
    move(o.value, box.pictureValue);
    move(o.byte1, box.pictureByte1);
    move(o.byte2, box.pictureByte2);
    move(o.fixed1, box.pictureFixed1);
    move(o.fixed2, box.pictureFixed2);
    move(o.state, box.pictureState);
    move(o.oldValue, box.pictureOldValue);
    move(o.flags2, box.pictureFlags2);
    move(o.value2, box.pictureValue2);
    // From here on the fields belong to a plain content; with another content they are neither
    // stored nor read.
    if (!plain) return;
    move(o.contentKind, plain->kindSetting);
    move(o.firstShort, plain->firstShort);
    move(o.firstValue, plain->firstValue);
    move(o.firstScale, plain->firstScale);
    move(o.values, plain->values);
    move(o.contentByte, plain->byte);
    move(o.contentByte2, plain->bytes[0]);
    move(o.secondValue, plain->secondValue);
}

// Copies values only. The shape and the screen preview are left out because each box disposes its
// own when it is destroyed.
void copyKindFields(PictureBoxItem& to, const PictureBoxItem& from) {
    to.pictureFlags = from.pictureFlags;
    to.pictureKindByte = from.pictureKindByte;
    to.pictureRect = from.pictureRect;
    to.pictureValue = from.pictureValue;
    to.pictureByte1 = from.pictureByte1;
    to.pictureByte2 = from.pictureByte2;
    to.pictureFixed1 = from.pictureFixed1;
    to.pictureFixed2 = from.pictureFixed2;
    std::memcpy(to.pictureState, from.pictureState, sizeof to.pictureState);
    to.pictureOldValue = from.pictureOldValue;
    to.pictureFlags2 = from.pictureFlags2;
    to.pictureValue2 = from.pictureValue2;
    to.pictureValue3 = from.pictureValue3;
}

}  // namespace

PictureBoxItem::PictureBoxItem() : ItemObject(kItemPictureBox, 0) { setPictureBoxDefaults(*this); }

// The content has to be there before the read, which fills content fields only when it finds a
// plain content.
PictureBoxItem::PictureBoxItem(const uint8_t* image, size_t size) : ItemObject(kItemPictureBox, 0) {
    setContent(std::make_unique<PlainPictureContent>());
    readStoredForm(ItemForm::image, image, size, true);
}

PictureBoxItem::PictureBoxItem(RecordCopyOf copy) : PictureBoxItem() { copyItemRecordFields(*this, copy.from); }

// The copy gets a plain content that takes over the settings, even when the other box holds a
// picture; copyPictureContentInto is what brings the picture along.
PictureBoxItem::PictureBoxItem(const PictureBoxItem& other) : ItemObject(kItemPictureBox, 0) {
    setContent(std::make_unique<PlainPictureContent>());
    copyPictureBoxFields(*this, other);
}

PictureBoxItem::PictureBoxItem(PrototypeDefault) : PictureBoxItem() {}

PictureBoxItem::~PictureBoxItem() {
    discardItemObject(*this);
    detachPictureRegions(*this);
    // The content is handed over together with the box here, while the box's members still exist,
    // rather than left to their destruction.
    letGoOfBoxContent(takeContent(), this);
    HandleDisposeClear(&pictureShape);
    disposeOffscreenBitmap(screenPreview);
}

void PictureBoxItem::setContent(std::unique_ptr<PictureContentBase> content) {
    // The link back is cleared before the assignment destroys the old content, so that content no
    // longer points to this box. Null is accepted and leaves the box without content, which many
    // functions here do not expect.
    if (content_) content_->shownBy = nullptr;
    content_ = std::move(content);
    if (!content_) return;
    content_->shownBy = this;
    attachRegistry(content_->registry, boxRegistry_, kRegistryModeChange);
}

void PictureBoxItem::acceptVisitor(ItemVisitor& visitor) {
    // Called for its effect, not its answer: it tries to load the picture's data before the
    // visitor sees the box.
    pictureDisplayColourInfo(*this);
    visitor.visitPictureBox(*this);
}

void PictureBoxItem::assignFrom(const ItemObject& other) {
    if (&other == this) return;
    copyItemBase(*this, other);
    // The common fields are taken from an item of any kind, the picture fields only from exactly
    // this class. This test is also what makes the cast below valid.
    if (typeid(other) != typeid(PictureBoxItem)) return;
    const auto& box = static_cast<const PictureBoxItem&>(other);
    copyKindFields(*this, box);
    // The box keeps its own content object and takes only settings, so both boxes must have a
    // content.
    content_->assignSettingsFrom(*box.content_);
}

size_t PictureBoxItem::storedFormSize(ItemForm form) const {
    switch (form) {
    case ItemForm::image: return kPictureBoxImageSize;
    case ItemForm::full: return kPictureBoxFullSize;
    case ItemForm::old: return kPictureBoxOldSize;
    case ItemForm::aligned: return kPictureBoxAlignedSize;
    }
    return 0;
}

// A null or too small buffer is refused before anything is written. The common part goes first,
// because the old form's colour is afterwards written over fields of it.
bool PictureBoxItem::writeStoredForm(ItemForm form, uint8_t* out, size_t size) const {
    if (!out || size < storedFormSize(form)) return false;
    writeItemForm(*this, form, out);
    const PlainPictureContent* plain = plainContent();
    if (form == ItemForm::aligned) {
        writeAligned(*this, plain, out + kAlignedPart);
        return true;
    }
    const PictureFieldOffsets& o = *offsetsOf(form);
    put(out, o.flags, flagsWithContentFlag(*this, plain));
    moveFields(*this, plain, o, Put{out});
    // Handles mean nothing outside memory.
    put(out, o.shape, int32_t{0});
    // Four bytes are written whatever the size of a handle in memory, as the form's layout leaves
    // room for just that.
    if (plain) put(out, o.dataRef, int32_t{0});
    if (plain && form == ItemForm::old) writeOldColour(*this, *plain, out);
    return true;
}

// With readCommon false the common fields of the box stay as they are, except for the image form,
// which reads them regardless. On a false answer nothing in the box has changed.
bool PictureBoxItem::readStoredForm(ItemForm form, const uint8_t* in, size_t size, bool readCommon) {
    if (!in || size < storedFormSize(form)) return false;
    if (readCommon || form == ItemForm::image) readItemForm(*this, form, in);
    PlainPictureContent* plain = plainContent();
    if (form == ItemForm::aligned) {
        readAligned(*this, plain, in + kAlignedPart);
        return true;
    }
    const PictureFieldOffsets& o = *offsetsOf(form);
    uint16_t flags = 0;
    get(in, o.flags, flags);
    takeFlags(*this, plain, flags);
    moveFields(*this, plain, o, Get{in});
    // The image form does not carry these, so they are zeroed lest values from an earlier state
    // survive the read.
    if (plain && form == ItemForm::image) {
        plain->firstSecondShort = 0;
        plain->pair[0] = plain->pair[1] = 0;
    }
    // Must follow moveFields, which brings in the kindSetting this depends on.
    if (plain && form == ItemForm::old) readOldColour(*this, *plain);
    return true;
}

// Also works on a box already in use: its shape is disposed and its content replaced by a fresh
// plain one. The two fixed values become zero here, whereas resetPictureSettings gives them their
// named defaults.
void setPictureBoxDefaults(PictureBoxItem& box) {
    resetItemRecordFields(box);
    box.kind = kItemPictureBox;
    box.pictureFlags = 0;
    box.pictureKindByte = 0;
    box.pictureRect = {};
    box.pictureValue = 0;
    box.pictureByte1 = box.pictureByte2 = 0;
    box.pictureFixed1 = box.pictureFixed2 = 0;
    std::memset(box.pictureState, 0, sizeof box.pictureState);
    box.pictureOldValue = 0;
    box.pictureFlags2 = 0;
    box.pictureValue2 = 0;
    box.pictureValue3 = 0;
    releasePictureShape(box);
    box.setContent(std::make_unique<PlainPictureContent>());
}

// The copy has its own settings and its own picture bytes but shares the file record. When memory
// runs out it throws, and the half-made copy is freed by its unique_ptr, so the caller never
// receives a partial content.
std::unique_ptr<PictureContent> duplicatePictureContent(const PictureContent& original) {
    const PictureContent* source = &original;
    auto held = std::make_unique<PictureContent>(source->pictureRegistry, source->sourceValue);
    held->copySettingsFrom(*source);
    held->useDataEntry(source->entryNumber);
    std::copy_n(source->sourcePair, 2, held->sourcePair);
    held->colourSub = source->colourSub;
    held->flag16 = source->flag16;
    held->value32 = source->value32;
    held->byteSetting = source->byteSetting;
    held->changeCode = source->changeCode;
    held->blockNumber = source->blockNumber;
    held->dataSize = source->dataSize;
    held->dataSecond = source->dataSecond;
    std::copy_n(source->name, sizeof source->name, held->name);
    // The copy keeps the source's id while no other content holds it (a box put back by
    // undo), and what modules and the colour definitions keep with it.
    held->contentId = source->contentId;
    if (!held->setContentTags(source->contentTags)) throw std::bad_alloc();
    if (source->data && HandleDuplicateInto(source->data, &held->data) != noErr) throw std::bad_alloc();
    // The copy shows the same file: it shares the record and counts as one more user.
    held->useFileRecord(source->fileRecord());
    return held;
}

void copyPictureContentInto(PictureBoxItem& to, const PictureBoxItem& from) {
    if (&to == &from) return;
    // An embedded object goes with its box: the copy gets a record and bytes of its own.
    if (from.oleObject) copyObjectToItem(from, to, to.documentId);
    const auto* source = dynamic_cast<const PictureContent*>(from.content());
    // Without a PictureContent in the source the target keeps the content it has.
    if (!source) return;
    to.setContent(duplicatePictureContent(*source));
}

// The target must already have a content, which the copy constructor sees to. Unlike assignFrom it
// also takes pictureBoxPropertyIndex.
void copyPictureBoxFields(PictureBoxItem& to, const PictureBoxItem& from) {
    if (&to == &from) return;
    copyItemBase(to, from);
    to.kind = kItemPictureBox;
    copyKindFields(to, from);
    to.pictureBoxPropertyIndex = from.pictureBoxPropertyIndex;
    to.content()->copySettingsFrom(*from.content());
}

bool pictureBoxMatchesAligned(const PictureBoxItem& box, const uint8_t* in, size_t size) {
    if (!in || size < kPictureBoxAlignedSize) return false;
    AlignedItemRecord common;
    std::memcpy(&common, in, sizeof common);
    if (!itemMatchesAlignedRecord(box, common)) return false;
    // Starts from the given bytes and writes the box's own picture fields over them, so bytes no
    // field covers compare equal and only a differing field gives false. The common part would
    // match itself here, which is why it is compared separately above.
    uint8_t mine[kPictureBoxAlignedSize];
    std::memcpy(mine, in, sizeof mine);
    writeAligned(box, box.plainContent(), mine + kAlignedPart);
    return std::memcmp(mine, in, sizeof mine) == 0;
}

// The flips come from the source item, or are both cleared when there is none; everything else is
// set to fixed values.
void resetPictureSettings(PictureBoxItem& box, const ItemObject* source) {
    const uint8_t flipH = source ? source->flipHorizontal : 0, flipV = source ? source->flipVertical : 0;
    box.setItemField9(&flipH, nullptr);
    box.setItemField10(&flipV, nullptr);
    box.thirdFlags &= ~kThirdFlagPicture3;
    box.pictureByte1 = box.pictureByte2 = 0;
    box.pictureFixed1 = kDefaultPictureFixed1;
    box.pictureFixed2 = kDefaultPictureFixed2;
    if (PlainPictureContent* plain = box.plainContent()) plain->flag = 0;
    box.pictureFlags2 &= ~0x0008;
    box.pictureKindByte = 0;
    // Keeps bits 9, 10, 13 and 14, clears the other high bits and sets the whole low byte: 0x3405
    // keeps 0x2400 and becomes 0x24FF.
    box.pictureFlags = (box.pictureFlags & 0x6600) | 0x00FF;
    if (box.markNumber != 0) box.thirdFlags &= ~kThirdFlagPicture8;
}

void takePictureState(PictureBoxItem& box, const PictureBoxItem& from, int32_t mode) {
    std::memcpy(box.pictureState, from.pictureState, sizeof box.pictureState);
    // The contour goes along only in modes above 1, and it is the receiving box's kind byte that
    // can prevent it, not the source's.
    if (mode > 1 && box.pictureKindByte != 1)
        std::memcpy(box.runaroundContour, from.runaroundContour, sizeof box.runaroundContour);
}

namespace {

// The 24-byte block of the picture-box hooks: the box in its third word, then two words
// and two bytes of the hook's own.
struct PictureHookBlock {
    uint32_t words[6];
};

void raisePictureHook(int16_t hook, ItemObject& box, bool opening) {
    // Leaves early without handlers, so no object reference is made for nobody.
    if (countHookHandlers(hook) == 0) return;
    PictureHookBlock block{};
    block.words[2] = ObjectRefOf(&box);
    // Tells the opening of an edit from its close; for the other hooks the word stays zero and the
    // argument has no effect.
    if (hook == kHookPictureBoxEdit && opening) block.words[5] = 1;  // byte 1, byte 0
    callHookHandlers(-1, hook, &block, 0, nullptr);
}

// The hooks and changes both ways of taking the picture out share.
template <class Change>
void takePictureOut(PictureBoxItem& box, Change&& change) {
    raisePictureHook(kHookPictureRemoved, box, true);
    // Asked once and kept, so the closing hook is raised exactly when the opening one was, even if
    // the change alters the lock or the handlers.
    const bool editHook = itemEditHookWanted(box);
    if (editHook) raiseItemEditHook(box, true);
    change();
    discardScreenPreview(box, true);
    discardRunaroundCache(box);
    box.pictureFlags2 &= ~kPictureFlags2Cleared;
    box.pictureRect = {};
    if (editHook) raiseItemEditHook(box, false);
}

}  // namespace

bool itemEditHookWanted(const ItemObject& item) {
    return countHookHandlers(kHookPictureBoxEdit) > 0 && !item.editLock.locked();
}

void raiseItemEditHook(ItemObject& item, bool before) { raisePictureHook(kHookPictureBoxEdit, item, before); }

void removePicture(PictureBoxItem& box) {
    takePictureOut(box, [&] {
        notifyItemChange(&box, 18, 0);
        PictureBoxItem& standard = prototypeItems().pictureBox;
        // The prototype picture box loses its source as well, unless it is the very box being
        // emptied.
        if (&standard != &box) {
            const uint32_t none[2] = {0, 0};
            setPictureContentSource(&standard, none);
            PlainPictureContent *mine = box.plainContent(), *theirs = standard.plainContent();
            // When both contents refer to the same data the prototype merely drops its reference;
            // nothing is disposed, as the box still refers to them.
            if (mine && theirs && mine->dataRef && mine->dataRef == theirs->dataRef)
                theirs->dataRef = nullptr;
        }
    });
    // A box that belongs to no document has nobody to refresh, but the region hook below is raised
    // all the same.
    if (DocumentRecord* document = documentOfItem(&box)) broadcastDocumentRefresh(*document);
    raisePictureHook(kHookPictureBoxRegion, box, false);
}

// The lighter way: no change notice, no refresh, and the prototype is left alone; only one flag is
// cleared besides what takePictureOut does.
void clearPicture(PictureBoxItem& box) {
    takePictureOut(box, [&] { box.pictureFlags &= ~kPictureFlag14; });
}

void removePictureUnlessKept(PictureBoxItem& box, int32_t argument) {
    // Only an imported picture with its flag set keeps its place.
    (void)argument;
    if (!(box.content()->hasPicture() && pictureContentFlag(&box))) removePicture(box);
}

// Having a picture is enough to be kept here; the content flag, which removePictureUnlessKept also
// requires, is not looked at.
void clearPictureUnlessKept(PictureBoxItem& box) {
    if (!box.content()->hasPicture()) clearPicture(box);
}

bool applyPictureSettingsRecord(PictureBoxItem& box, const PictureSettingsRecord& record, const uint8_t* extra,
                                size_t extraSize) {
    Handle data;
    // The extra bytes are the picture state followed by a block of any length: 12 bytes beyond the
    // state make a 12-byte block. Without bytes beyond it, neither state nor block is changed. The
    // memory is obtained before the box is touched, so a failure leaves the box as it was.
    if (extra && extraSize > sizeof box.pictureState) {
        data = HandleNew(static_cast<int32_t>(extraSize - sizeof box.pictureState));
        if (!data) return false;
        std::memcpy(*data, extra + sizeof box.pictureState, extraSize - sizeof box.pictureState);
    }
    box.pictureByte1 = record.byte1;
    box.pictureByte2 = record.byte2;
    box.pictureFixed1 = record.fixed1;
    box.pictureFixed2 = record.fixed2;
    box.pictureKindByte = record.kindByte;
    constexpr uint16_t kTaken = kPictureFlag0 | kPictureFlagValueMask | kPictureFlag8 | kPictureFlag10 |
                                kPictureFlag11 | kPictureFlag12;
    // The named bits come from the record and the box's others stay, except kPictureFlag14, which
    // is cleared whatever the record says.
    box.pictureFlags = (box.pictureFlags & ~(kTaken | kPictureFlag14)) | (record.flags & kTaken);
    if (PlainPictureContent* plain = box.plainContent())
        plain->flag = (record.flags & kPictureContentFlagBit) ? 1 : 0;
    if (data) {
        std::memcpy(box.pictureState, extra, sizeof box.pictureState);
        PictureBoxParts& parts = *pictureBoxParts(&box);
        // The old block is disposed before its handle is overwritten; the box's parts hold the new
        // one from then on.
        HandleDisposeClear(&parts.pictureBlock);
        parts.pictureBlock = data;
    }
    // What is known of the picture's display kind is forgotten only when a new block came with the
    // settings.
    discardScreenPreview(box, data != nullptr);
    discardRunaroundCache(box);
    raisePictureHook(kHookPictureSettingsApplied, box, true);
    return true;
}

// The reduction bits describe the preview and go with it. The display kind describes the picture,
// so it survives a change of settings alone and is worked out again only after the picture itself
// changed.
void discardScreenPreview(PictureBoxItem& box, bool pictureChanged) {
    disposeOffscreenBitmap(box.screenPreview);
    box.screenPreview = Handle();
    const uint16_t kind = pictureChanged ? uint16_t(kDisplayKindKnown | kDisplayKindMask) : uint16_t(0);
    box.displayState &= uint16_t(~(kReductionMask | kCoarserThanAsked | kind));
}

int32_t setPictureFlipHorizontal(PictureBoxItem& box, uint8_t on) { return box.setItemField9(&on, nullptr); }
int32_t setPictureFlipVertical(PictureBoxItem& box, uint8_t on) { return box.setItemField10(&on, nullptr); }

void releasePictureShape(PictureBoxItem& box) { HandleDisposeClear(&box.pictureShape); }

void clearPictureAux(PictureBoxItem& box) {
    box.pictureFlags2 = 0;
    box.pictureValue2 = 0;
    box.pictureShape = nullptr;
}

void setTextBoxFlag0(ItemObject& box, bool on) {
    // A picture box keeps this flag in its own flag word; any other item keeps it in textBoxFlags.
    if (auto* picture = dynamic_cast<PictureBoxItem*>(&box))
        picture->pictureFlags = on ? (picture->pictureFlags | kPictureFlag0) : (picture->pictureFlags & ~kPictureFlag0);
    else
        box.textBoxFlags = on ? (box.textBoxFlags | 0x01) : (box.textBoxFlags & ~0x01);
}

void setPictureFlagValue(PictureBoxItem& box, uint8_t value) {
    // Seven bits stored above bit 0: 5 becomes 0x0A, and 200 loses its top bit and is stored as
    // 72, that is 0x90.
    box.pictureFlags = (box.pictureFlags & ~kPictureFlagValueMask) | ((value & 0x7F) << 1);
}

void setPictureFlag(PictureBoxItem& box, uint16_t bit, bool on) {
    box.pictureFlags = on ? (box.pictureFlags | bit) : (box.pictureFlags & ~bit);
}

void setThirdFlagBit(ItemObject& item, uint16_t bit, bool on) {
    item.thirdFlags = on ? (item.thirdFlags | bit) : (item.thirdFlags & ~bit);
}

bool itemHasPictureShapeKind(const ItemObject* item) {
    if (!item) return false;
    // The code is masked first, so other bits in the same field do not disturb the range test. An
    // item whose code is outside 1 to 4 can still qualify by its kind.
    const uint16_t code = item->shapeCode & kShapeCodeMask;
    return (code >= 1 && code <= 4) || item->kind == kItemPlain || item->kind == kItemTextBox ||
           item->kind == kItemPictureBox || item->kind == kItemLine;
}

// Zero means ready. Despite the const parameter this may load data into the box, so it is not a
// cheap query.
int16_t pictureDisplayColourInfo(const PictureBoxItem& box) {
    // The picture is ready when its data could be made ready: the answer is that of loading
    // them, so that a picture called ready never fails to load. A plain content has nothing
    // to make ready.
    return int16_t(loadPictureData(const_cast<PictureBoxItem*>(&box)));
}

bool pictureInItsFileAlone(const PictureBoxItem& box) {
    const auto* content = dynamic_cast<const PictureContent*>(box.content());
    return content && !content->hasPicture() && content->fileRecord();
}

bool pictureOnlyInMissingFile(const PictureBoxItem& box) {
    // The cheap test comes first, so loading is attempted only for a picture that has nothing but
    // its file; a non-zero answer then means the file could not supply it.
    return pictureInItsFileAlone(box) && pictureDisplayColourInfo(box) != 0;
}
