/*
 * Converts items to and from four stored record forms (image, full, old and aligned), compares
 * items with records, and copies or resets the fields the forms carry. The form functions at the
 * end pick a record type and pass bytes through a local record to its reader or writer; these
 * share templates for the common fields and add what their form has beyond them. Handles are
 * memory values, so they are stored as 0 and a read keeps or clears the item's own. Flags that an
 * item holds in separate bytes are folded into two flag words on writing and taken apart on
 * reading.
 */
#include "items/item_record_forms.h"

#include <cstring>

#include "items/item_geometry.h"
#include "items/item_object.h"
#include "items/item_structure.h"
#include "items/prototype_items.h"

namespace {

constexpr uint16_t kLockBit = 0x0004;
constexpr uint16_t kFlipHorizontalBit = 1u << 7, kFlipVerticalBit = 1u << 8, kConstrainedBit = 1u << 13;

// The separate bytes win over whatever firstFlags holds in bits 0 and 4. Bit 2 comes from the
// `bit2` argument instead, because the forms differ in where they get the lock bit: pass a word
// that has it and the other bits are masked off.
uint16_t storedFlags1(const ItemObject& item, uint16_t bit2) {
    uint16_t flags = item.firstFlags & ~(0x0001 | 0x0010 | kLockBit);
    if (item.field18Flag) flags |= 0x0001;
    if (item.field8Flag) flags |= 0x0010;
    return flags | (bit2 & kLockBit);
}

// Bits 7, 8 and 13 of flagsWord may be out of date, so they are cleared and set again from the
// bytes.
uint16_t storedFlags2(const ItemObject& item) {
    uint16_t flags = item.flagsWord & ~(kFlipHorizontalBit | kFlipVerticalBit | kConstrainedBit);
    if (item.flipHorizontal) flags |= kFlipHorizontalBit;
    if (item.flipVertical) flags |= kFlipVerticalBit;
    if (item.constrained) flags |= kConstrainedBit;
    return flags;
}

// Bits 0 and 2 of firstFlags keep the item's values and bit 4 ends as 0; the other bits come from
// flags1. For flags1 = 0x0015, field18Flag and field8Flag become 1, while the lock bit 0x0004 is
// passed over, so readers that want it must take it themselves.
void takeFlags(ItemObject& item, uint16_t flags1, uint16_t flags2) {
    item.firstFlags = (item.firstFlags & (0x0001 | kLockBit)) | (flags1 & ~(0x0001 | kLockBit));
    item.firstFlags &= ~0x0010;
    item.field18Flag = flags1 & 0x0001;
    item.field8Flag = (flags1 >> 4) & 1;
    item.flagsWord = flags2;
    item.flipHorizontal = (flags2 & kFlipHorizontalBit) ? 1 : 0;
    item.flipVertical = (flags2 & kFlipVerticalBit) ? 1 : 0;
    item.constrained = (flags2 & kConstrainedBit) ? 1 : 0;
}

// Set when the move, resize or delete lock is set; a constrained member (not a group)
// answers with its group's locks in the old form.
uint16_t lockBit(const ItemObject& item, bool parentsLocks) {
    const ItemObject* of = &item;
    // A group answers for itself even when constrained, and so does a member without a parent.
    if (parentsLocks && item.constrained && item.kind != kItemGroup && item.parent) of = item.parent;
    return of->moveLock.lockState() || of->resizeLock.lockState() || of->deleteLock.lockState() ? kLockBit : 0;
}

// The fields that every form names alike.
template <class Form>
void writeCommon(const ItemObject& item, Form& out) {
    // Leaves flags1 to the caller, since its lock bit depends on the form.
    out.itemId = item.itemId;
    out.aux1 = item.auxValues[0];
    out.rotation = item.rotation;
    out.skew = item.skew;
    std::memset(out.contentRefs, 0, sizeof out.contentRefs);
    out.markNumber = item.markNumber;
    out.anchorNumber = item.anchorNumber;
    out.flags2 = storedFlags2(item);
    out.kind = item.kind;
    out.shapeCode = static_cast<uint8_t>(item.shapeCode & kShapeCodeMask);
    // The sizes are those of the form's arrays, so the item's arrays must be at least as large.
    std::memcpy(out.runaround, item.runaroundContour, sizeof out.runaround);
    std::memcpy(out.outline, item.outline, sizeof out.outline);
    // A shape handle is an in-memory value: stored as 0.
    if (ownsShapeHandleCode(item.shapeCode & kShapeCodeMask)) out.outline[0] = 0;
    out.aux2 = item.auxValues[1];
    out.aux3 = item.auxValues[2];
    out.auxWord1 = item.auxWords[0];
    out.auxWord2 = item.auxWords[1];
    out.aux4 = item.auxValues[3];
}

template <class Form>
void readCommon(ItemObject& item, const Form& in, bool takeId) {
    // Without takeId the item keeps its own id, so a record can be read into an item that already
    // has an identity.
    if (takeId) item.itemId = in.itemId;
    item.auxValues[0] = in.aux1;
    item.rotation = in.rotation;
    item.skew = in.skew;
    item.markNumber = in.markNumber;
    item.anchorNumber = in.anchorNumber;
    takeFlags(item, in.flags1, in.flags2);
    item.kind = in.kind;
    item.shapeCode = in.shapeCode;
    std::memcpy(item.runaroundContour, in.runaround, sizeof in.runaround);
    // Replaces the outline without disposing a shape the item may still own, so the caller has to
    // deal with that shape first.
    std::memcpy(item.outline, in.outline, sizeof in.outline);
    // A stored shape handle means nothing here: the item holds none until it is given one.
    if (ownsShapeHandleCode(item.shapeCode & kShapeCodeMask)) item.outline[0] = 0;
    item.auxValues[1] = in.aux2;
    item.auxValues[2] = in.aux3;
    item.auxWords[0] = in.auxWord1;
    item.auxWords[1] = in.auxWord2;
    item.auxValues[3] = in.aux4;
}

// The full and aligned forms carry the same fields after the common ones.
template <class Form>
void writeLater(const ItemObject& item, Form& out) {
    std::memcpy(out.geometry, item.geometry.words, sizeof out.geometry);
    out.shade = item.backgroundShade;
    out.opacity = item.backgroundOpacity;
    out.colour = item.backgroundColour;
    out.field20 = item.field20Value;
}

template <class Form>
void readLater(ItemObject& item, const Form& in) {
    // Writes the geometry directly, so no setter runs and the item's locks play no part.
    std::memcpy(item.geometry.words, in.geometry, sizeof in.geometry);
    item.backgroundShade = in.shade;
    item.backgroundOpacity = in.opacity;
    item.backgroundColour = in.colour;
    item.field20Value = in.field20;
}

// Offsets count bytes from the start of the geometry, and the type of the value decides how many
// are written. Reader and writer of the old form must therefore agree on both offset and type.
// Copying bytes also avoids any alignment demand.
template <class T>
void putBytes(ItemGeometry& geometry, size_t at, const T& value) {
    std::memcpy(reinterpret_cast<uint8_t*>(geometry.words) + at, &value, sizeof value);
}

template <class T>
T getBytes(const ItemGeometry& geometry, size_t at) {
    T value;
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(geometry.words) + at, sizeof value);
    return value;
}

}  // namespace

void writeFullItemRecord(const ItemObject& item, StoredItemRecord& out) {
    // The lock bit is the one already in `out`, so the record must be initialised before the call;
    // the other bits are replaced.
    out.flags1 = storedFlags1(item, out.flags1);
    writeCommon(item, out);
    writeLater(item, out);
    // An item placed from a master page keeps the number of its master item, so that
    // master-page changes find their copies after the layout is opened again.
    out.masterItemNumber = item.masterItemNumber;
}

void readFullItemRecord(ItemObject& item, const StoredItemRecord& in, bool takeId) {
    readCommon(item, in, takeId);
    readLater(item, in);
    item.masterItemNumber = in.masterItemNumber;
}

void writeAlignedItemRecord(const ItemObject& item, AlignedItemRecord& out) {
    // The lock bit comes from the item's own three locks, even for a constrained member of a
    // group.
    out.flags1 = storedFlags1(item, lockBit(item, false));
    writeCommon(item, out);
    writeLater(item, out);
}

// The stored lock bit is not applied: takeFlags skips it, and the item's locks stay as they are.
void readAlignedItemRecord(ItemObject& item, const AlignedItemRecord& in, bool takeId) {
    readCommon(item, in, takeId);
    readLater(item, in);
}

void writeOldItemRecord(const ItemObject& item, OldStoredItemRecord& out) {
    // A constrained member stores its group's locks. If the group has just its move lock set, the
    // member's record gets 0x0004, and reading it back sets all three locks on the member.
    out.flags1 = storedFlags1(item, lockBit(item, true));
    writeCommon(item, out);
    out.colour = item.backgroundColour;
    out.shade = item.backgroundShade;
    const ItemGeometry& g = item.geometry;
    out.geometry0 = getBytes<int32_t>(g, 0);
    out.geometry8 = getBytes<int32_t>(g, 8);
    out.geometry16 = getBytes<int16_t>(g, 16);
    out.geometry40 = getBytes<int16_t>(g, 40);
    out.geometry32 = getBytes<int32_t>(g, 32);
    out.geometry4 = getBytes<uint8_t>(g, 4);
    out.geometry5 = getBytes<uint8_t>(g, 5);
    out.geometry6 = getBytes<int16_t>(g, 6);
}

void readOldItemRecord(ItemObject& item, const OldStoredItemRecord& in, bool takeId) {
    readCommon(item, in, takeId);
    item.backgroundColour = in.colour;
    item.backgroundShade = in.shade;
    // Starts from the item's present geometry, so bytes that the old form does not carry keep
    // their values.
    ItemGeometry g = item.geometry;
    putBytes(g, 0, in.geometry0);
    putBytes(g, 8, in.geometry8);
    putBytes(g, 16, in.geometry16);
    putBytes(g, 40, in.geometry40);
    putBytes(g, 32, in.geometry32);
    putBytes(g, 4, in.geometry4);
    putBytes(g, 5, in.geometry5);
    putBytes(g, 6, in.geometry6);
    // The old form has no fields for these two places or for the opacity, so a read gives them the
    // fixed value 0x10000 whatever the item held before.
    putBytes(g, 12, int32_t{0x10000});
    putBytes(g, 36, int32_t{0x10000});
    item.backgroundOpacity = 0x10000;
    // The geometry goes through its setter so that its listeners hear of it; the item's
    // locks do not stop a read from restoring it.
    ++item.lockBypassCount;
    item.setItemGeometry(&g, nullptr);
    --item.lockBypassCount;
    // Documents of this age kept one lock bit for the move, resize and delete locks.
    const uint8_t locked = (in.flags1 & kLockBit) ? 1 : 0;
    // Set after the geometry and directly in the registries. The item's earlier lock states are
    // replaced, also when the bit is clear.
    item.moveLock.registry.lockedFlag = locked;
    item.resizeLock.registry.lockedFlag = locked;
    item.deleteLock.registry.lockedFlag = locked;
}

bool itemMatchesFullRecord(const ItemObject& item, const StoredItemRecord& in) {
    // Starting from a copy of the record makes everything the writer leaves alone compare equal.
    // That includes the lock bit, which the full writer takes from its target, so a difference in
    // locks is not noticed here.
    StoredItemRecord mine = in;
    writeFullItemRecord(item, mine);
    // The writer has set the content references to 0, so they are put back to keep them out of the
    // comparison.
    std::memcpy(mine.contentRefs, in.contentRefs, sizeof mine.contentRefs);
    return mine == in;
}

bool itemMatchesAlignedRecord(const ItemObject& item, const AlignedItemRecord& in) {
    AlignedItemRecord mine = in;
    // Here the lock bit is worked out from the item's locks, so a record that differs in it does
    // not match.
    writeAlignedItemRecord(item, mine);
    std::memcpy(mine.contentRefs, in.contentRefs, sizeof mine.contentRefs);
    return mine == in;
}

void writeItemRecordImage(const ItemObject& item, ItemRecordImage& out) {
    writeFullItemRecord(item, out.full);
    // Replaces the flags that the full writer has just stored, so that bit 2 comes from the item's
    // firstFlags and not from the old contents of `out`.
    out.full.flags1 = storedFlags1(item, item.firstFlags);
    out.spread = ObjectRefOf(item.spreadLink);
    out.parentGroup = ObjectRefOf(item.parent);
    out.nextItem = ObjectRefOf(item.next);
    out.link = item.linkValue;
    out.auxPair[0] = item.auxPair[0];
    out.auxPair[1] = item.auxPair[1];
    // The image is packed: the block goes in as bytes, its handles as 0.
    std::memcpy(out.supplement, &item.supplement, sizeof out.supplement);
    // Relies on the handles being the first member of the supplement block.
    std::memset(out.supplement, 0, sizeof item.supplement.handles);
    out.thirdFlags = item.thirdFlags;
    out.documentId = static_cast<int16_t>(item.documentId);
    std::memcpy(out.areas, item.supplementAreas, sizeof out.areas);
}

void readItemRecordImage(ItemObject& item, const ItemRecordImage& in) {
    readFullItemRecord(item, in.full, true);
    // Has to come after the full read, which keeps the item's own lock bit. The image is the form
    // that carries this bit of firstFlags both ways.
    item.firstFlags = (item.firstFlags & ~kLockBit) | (in.full.flags1 & kLockBit);
    auto* spread = ObjectFromRefAs<ItemObject>(in.spread);
    // A link to any prototype item is turned into a link to the prototype spread, so that
    // spreadLink names a spread.
    if (spread && isPrototypeItem(prototypeItems(), spread)) spread = &prototypeItems().spread;
    item.spreadLink = spread;
    item.next = ObjectFromRefAs<ItemObject>(in.nextItem);
    item.linkValue = in.link;
    item.auxPair[0] = in.auxPair[0];
    item.auxPair[1] = in.auxPair[1];
    // Built in a local block so that the item's live handles can be put in before the whole is
    // assigned; the stored ones are 0 and would lose them. The areas inside the block are cleared,
    // while supplementAreas is filled from the image's separate copy.
    ItemSupplement stored;
    std::memcpy(&stored, in.supplement, sizeof stored);
    std::memcpy(stored.handles, item.supplement.handles, sizeof stored.handles);
    std::memset(stored.areas, 0, sizeof stored.areas);
    item.supplement = stored;
    item.thirdFlags = in.thirdFlags;
    item.documentId = in.documentId;
    std::memcpy(item.supplementAreas, in.areas, sizeof in.areas);
    // The image's parentGroup is not followed, so a caller that needs the group link has to set it
    // after the read.
    item.parent = nullptr;
}

namespace {

// The fields of the image form apart from the id, the kind and the owned handles, in
// one list for the copy and the reset.
template <class Apply>
void forEachRecordField(Apply&& apply) {
    apply(&ItemObject::firstFlags);
    apply(&ItemObject::field8Flag);
    apply(&ItemObject::field18Flag);
    apply(&ItemObject::backgroundColour);
    apply(&ItemObject::backgroundShade);
    apply(&ItemObject::backgroundOpacity);
    apply(&ItemObject::auxValues);
    apply(&ItemObject::field20Value);
    apply(&ItemObject::rotation);
    apply(&ItemObject::skew);
    apply(&ItemObject::markNumber);
    apply(&ItemObject::anchorNumber);
    apply(&ItemObject::masterItemNumber);
    apply(&ItemObject::flagsWord);
    apply(&ItemObject::constrained);
    apply(&ItemObject::flipHorizontal);
    apply(&ItemObject::flipVertical);
    apply(&ItemObject::geometry);
    apply(&ItemObject::runaroundContour);
    apply(&ItemObject::outline);
    apply(&ItemObject::shapeCode);
    apply(&ItemObject::auxWords);
    apply(&ItemObject::auxPair);
    apply(&ItemObject::spreadLink);
    apply(&ItemObject::next);
    apply(&ItemObject::linkValue);
    apply(&ItemObject::thirdFlags);
    apply(&ItemObject::supplementAreas);
}

void copySupplementValues(ItemSupplement& to, const ItemSupplement& from) {
    // The target's handles are saved before the assignment overwrites them. Otherwise they would
    // be lost and two items would own the source's handles.
    const ItemSupplement own = to;
    to = from;
    std::memcpy(to.handles, own.handles, sizeof own.handles);
}

}  // namespace

void copyItemRecordFields(ItemObject& to, const ItemObject& from) {
    // Copying an item onto itself must stop here, since the next step would dispose the very shape
    // that is to be copied.
    if (&to == &from) return;
    // Needs the old outline and shapeCode to find the handle, so it runs before the fields are
    // overwritten.
    disposeItemShapeHandle(to);
    forEachRecordField([&](auto member) {
        std::memcpy(&(to.*member), &(from.*member), sizeof(to.*member));
    });
    copySupplementValues(to.supplement, from.supplement);
    to.documentId = from.documentId;
    to.parent = nullptr;
    // Each item owns the shape its outline holds, so the copy takes a duplicate.
    if (ShapeHandle shape = itemShapeHandle(from)) {
        const int32_t size = HandleSize(shape);
        Handle copy;
        // outline[0] holds the source's handle at this point and must be replaced either way. If
        // the allocation fails it becomes 0: the copy keeps its shapeCode but has no shape, and
        // the caller is not told.
        if (HandleNewInto(&copy, size) == noErr) {
            std::memcpy(*copy, *shape, static_cast<size_t>(size));
            to.outline[0] = static_cast<int32_t>(copy.ref());
        } else {
            to.outline[0] = 0;
        }
    }
}

void resetItemRecordFields(ItemObject& item) {
    forEachRecordField([&](auto member) { std::memset(&(item.*member), 0, sizeof(item.*member)); });
    // An empty supplement clears the values but leaves the item's three supplement handles in
    // place; resetItemSupplement is the function that disposes them.
    copySupplementValues(item.supplement, ItemSupplement{});
    item.kind = 0;
    item.documentId = 0;
    item.parent = nullptr;
}

void resetItemSupplement(ItemObject& item) {
    ItemSupplement& s = item.supplement;
    s.secondHandleFlag = 0;
    std::memset(s.reserved, 0, sizeof s.reserved);
    std::memset(s.areas, 0, sizeof s.areas);
    std::memset(s.values, 0, sizeof s.values);
    disposeSupplementHandle1(item);
    disposeSupplementHandle2(item);
    disposeSupplementHandle3(item);
}

void resetItemAuxPair(ItemObject& item) {
    item.auxPair[0] = 0;
    item.auxPair[1] = 0;
}

void disposeSupplementHandle1(ItemObject& item) { HandleDisposeClear(&item.supplement.handles[0]); }
// The flag is cleared together with the handle it belongs to, so that it cannot stay set for a
// handle that is gone.
void disposeSupplementHandle2(ItemObject& item) {
    HandleDisposeClear(&item.supplement.handles[1]);
    item.supplement.secondHandleFlag = 0;
}
void disposeSupplementHandle3(ItemObject& item) { HandleDisposeClear(&item.supplement.handles[2]); }
void disposeFirstContentRef(ItemObject& item) { HandleDisposeClear(&item.contentRefs[0]); }
void disposeSecondContentRef(ItemObject& item) { HandleDisposeClear(&item.contentRefs[1]); }
void disposeThirdContentRef(ItemObject& item) { HandleDisposeClear(&item.contentRefs[2]); }

namespace {

// The local record gives the writer proper alignment whatever address `out` has. Loading the old
// bytes first keeps what the writer does not set, such as the lock bit of the full form, so `out`
// must hold a whole initialised record and not just free space.
template <class Form, class Write>
void writeThrough(uint8_t* out, Write&& write) {
    Form form;
    std::memcpy(&form, out, sizeof form);
    write(form);
    std::memcpy(out, &form, sizeof form);
}

template <class Form>
Form formAt(const uint8_t* in) {
    Form form;
    std::memcpy(&form, in, sizeof form);
    return form;
}

}  // namespace

size_t itemFormSize(ItemForm form) {
    switch (form) {
    case ItemForm::image: return sizeof(ItemRecordImage);
    case ItemForm::full: return sizeof(StoredItemRecord);
    case ItemForm::old: return sizeof(OldStoredItemRecord);
    case ItemForm::aligned: return sizeof(AlignedItemRecord);
    }
    // Reached for a value outside the enumeration. The write and read functions below do nothing
    // for such a value.
    return 0;
}

// The buffer needs at least itemFormSize(form) bytes, which are read as well as written.
void writeItemForm(const ItemObject& item, ItemForm form, uint8_t* out) {
    switch (form) {
    case ItemForm::image:
        writeThrough<ItemRecordImage>(out, [&](ItemRecordImage& r) { writeItemRecordImage(item, r); });
        break;
    case ItemForm::full:
        writeThrough<StoredItemRecord>(out, [&](StoredItemRecord& r) { writeFullItemRecord(item, r); });
        break;
    case ItemForm::old:
        writeThrough<OldStoredItemRecord>(out, [&](OldStoredItemRecord& r) { writeOldItemRecord(item, r); });
        break;
    case ItemForm::aligned:
        writeThrough<AlignedItemRecord>(out, [&](AlignedItemRecord& r) { writeAlignedItemRecord(item, r); });
        break;
    }
}

// The image form also restores the item id; the other three leave the item with the id it has.
void readItemForm(ItemObject& item, ItemForm form, const uint8_t* in) {
    switch (form) {
    case ItemForm::image: readItemRecordImage(item, formAt<ItemRecordImage>(in)); break;
    case ItemForm::full: readFullItemRecord(item, formAt<StoredItemRecord>(in), false); break;
    case ItemForm::old: readOldItemRecord(item, formAt<OldStoredItemRecord>(in), false); break;
    case ItemForm::aligned: readAlignedItemRecord(item, formAt<AlignedItemRecord>(in), false); break;
    }
}
