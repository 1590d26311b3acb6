#include "items/item_accessors.h"

#include <cstring>

#include "items/group_item.h"
#include "items/item_object.h"
#include "items/item_structure.h"
#include "items/picture_box_item.h"
#include "items/prototype_items.h"
#include "toolbox/drawing_port.h"
#include "toolbox/gdi_objects.h"
#include "toolbox/regions.h"
#include "undo/undo_stack.h"

uint8_t groupBoundsFlag = 0;

ContourSpec itemRunaroundContour(const ItemObject& item) {
    static_assert(sizeof(item.runaroundContour) == sizeof(ContourSpec));
    return readRecord<ContourSpec>(item.runaroundContour, false);
}

void setItemRunaroundContour(ItemObject& item, const ContourSpec& contour) { writeRecord(contour, item.runaroundContour, false); }

void setContourSpecRect(ContourSpec* contour, int32_t a, int32_t b, int32_t c, int32_t d) {
    contour->values[0] = a;
    contour->values[1] = b;
    contour->values[2] = c;
    contour->values[3] = d;
}

int32_t* contourSpecRect(const ContourSpec* contour, int32_t* out) {
    std::memcpy(out, contour->values, sizeof contour->values);
    return out;
}

namespace {

template <class Word>
void setBits(Word& word, int shift, int width, uint32_t value) {
    const Word mask = static_cast<Word>(((1u << width) - 1) << shift);
    word = static_cast<Word>((word & ~mask) | ((value << shift) & mask));
}

template <class Word>
bool bit(Word word, int shift) {
    return (word >> shift) & 1;
}

}  // namespace

void setStateBit7(ItemObject& item, uint32_t on) { setBits(item.firstFlags, 7, 1, on); }
void setStateBits11to12(ItemObject& item, uint32_t value) { setBits(item.firstFlags, 11, 2, value); }
void setStateBit13(ItemObject& item, uint32_t on) { setBits(item.firstFlags, 13, 1, on); }
bool stateBit13(const ItemObject& item) { return bit(item.firstFlags, 13); }
bool stateBit8(const ItemObject& item) { return bit(item.firstFlags, 8); }
void setItemFlagBit0(ItemObject& item, uint32_t on) { setBits(item.flagsWord, 0, 1, on); }
void setItemFlagBit3(ItemObject& item, uint32_t on) { setBits(item.flagsWord, 3, 1, on); }
void setItemFlagBit5(ItemObject& item, uint32_t on) { setBits(item.flagsWord, 5, 1, on); }
bool itemFlagBit1(const ItemObject& item) { return bit(item.flagsWord, 1); }
void setConstrainFlag(ItemObject& item, uint32_t on) { item.constrained = on & 1; }
void setCacheFlagBit2(ItemObject& item, uint32_t on) { setBits(item.thirdFlags, 2, 1, on); }
void setCacheFlagBit4(ItemObject& item, uint32_t on) { setBits(item.thirdFlags, 4, 1, on); }
void setCacheFlagBit6(ItemObject& item, uint32_t on) { setBits(item.thirdFlags, 6, 1, on); }
void setCacheFlagBit7(ItemObject& item, uint32_t on) { setBits(item.thirdFlags, 7, 1, on); }
void setGroupFlagBit0(ItemObject& item, uint32_t on) { setBits(item.groupFlags, 0, 1, on); }
void setGroupFlagBit3(ItemObject& item, uint32_t on) { setBits(item.groupFlags, 3, 1, on); }
void setKindFlagsHigh4(ItemObject& item, uint32_t value) { setBits(item.textBoxFlags, 12, 4, value); }
bool kindFlagBit10(const ItemObject& item) { return bit(item.textBoxFlags, 10); }
bool kindFlagBit12(const ItemObject& item) { return bit(item.textBoxFlags, 12); }
void setKindFlag2Bit11(ItemObject& item, uint32_t on) { setBits(item.kindFlags2, 11, 1, on); }
void setKindFlag3Bit2(ItemObject& item, uint32_t on) { setBits(item.kindFlags3, 2, 1, on); }
void setKindFlag3Bit4(ItemObject& item, uint32_t on) { setBits(item.kindFlags3, 4, 1, on); }

namespace {
constexpr int kCacheRectA = 0, kCacheRectB = 1;
void setCacheRect(ItemObject& item, int which, int32_t a, int32_t b, int32_t c, int32_t d) {
    const int32_t values[4] = {a, b, c, d};
    static_assert(sizeof values == sizeof item.supplement.areas[0]);
    std::memcpy(item.supplement.areas[which], values, sizeof values);
}
}  // namespace

void setCacheRectA(ItemObject& item, int32_t a, int32_t b, int32_t c, int32_t d) { setCacheRect(item, kCacheRectA, a, b, c, d); }
void setCacheRectB(ItemObject& item, int32_t a, int32_t b, int32_t c, int32_t d) { setCacheRect(item, kCacheRectB, a, b, c, d); }

int32_t* cacheRectA(const ItemObject& item, int32_t* out) {
    std::memcpy(out, item.supplement.areas[kCacheRectA], sizeof item.supplement.areas[kCacheRectA]);
    return out;
}

namespace {
const PictureBoxItem* pictureBoxOf(const ItemObject* item) {
    return item ? asPictureBox(const_cast<ItemObject*>(item)) : nullptr;
}
}  // namespace

bool pictureContentAccepts(const ItemObject* pictureBox) {
    const PictureBoxItem* box = pictureBoxOf(pictureBox);
    return !box || !box->content() || box->content()->accepts();
}

bool pictureContentLocked(const ItemObject* pictureBox) {
    const PictureBoxItem* box = pictureBoxOf(pictureBox);
    return box && box->content() && box->content()->registry.isLocked();
}

bool isAnchoredWithFlag2(const ItemObject* item) {
    return item && item->anchorNumber != 0 && bit(item->flagsWord, 2);
}

void setAnchoredAlignment(ItemObject& item, bool on) { setBits(item.flagsWord, 2, 1, on ? 1u : 0u); }

ItemObject* asKind5Item(ItemObject* item) {
    return isPrototypeItem(prototypeItems(), item) ? &prototypeItems().kind5 : item;
}

bool isGroupWithFlagBit1(ItemObject* item) {
    if (!item || item->kind != kItemGroup) return false;
    const GroupItem* group = asGroupItem(item);
    return group && (group->groupFlags & 0x02);
}

bool isFirstMemberOfBit1Group(const ItemObject* item) {
    ItemObject* parent = item ? parentOfItem(item) : nullptr;
    return parent && isGroupWithFlagBit1(parent) && !parent->members.empty() && parent->members.front() == item;
}

bool isUnflaggedGroup(ItemObject* item) {
    if (!item || item->kind != kItemGroup) return false;
    const GroupItem* group = asGroupItem(item);
    return group && !(group->groupFlags & kGroupFlagged);
}

ItemObject* constrainedMemberGroup(ItemObject* item) {
    if (item && item->kind != kItemGroup && isInConstrainedGroup(item)) return parentOfItem(item);
    return item;
}

bool isPictureBoxWithPicture(ItemObject* item) {
    if (!item || item->kind != kItemPictureBox) return false;
    const PictureBoxItem* box = pictureBoxOf(item);
    return box && box->content() && box->content()->hasPicture();
}

PortSaver::PortSaver(DrawingPort* port) : port_(port ? port : PortCurrent()) {
    previous_ = PortCurrent();
    if (!port_) return;
    PortSetCurrent(port_);
    originH_ = port_->portRect.left;
    originV_ = port_->portRect.top;
    clip_ = CreateRectRgn(0, 0, 0, 0);
    if (clip_) ClipGet(clip_);
    if (port_->clipRegion) {
        ownClip_ = CreateRectRgn(0, 0, 0, 0);
        if (ownClip_) CombineRgn(ownClip_, port_->clipRegion, 0, kCombineCopy);
    }
}

PortSaver::~PortSaver() {
    if (port_) {
        PortSetCurrent(port_);
        PortSetOrigin(originH_, originV_);
        if (ownClip_) {
            if (port_->clipRegion) CombineRgn(port_->clipRegion, ownClip_, 0, kCombineCopy);
            DeleteObject(ownClip_);
        }
        if (clip_) {
            ClipSet(clip_);
            DeleteObject(clip_);
        }
    }
    PortSetCurrent(previous_);
}

void restoreOwnerBlocksBypassed(uint8_t saved) { ownerBlocksBypassed = saved; }
void restoreGroupBoundsFlag(uint8_t saved) { groupBoundsFlag = saved; }

UndoActionScope::UndoActionScope(int16_t kind) : opened_(beginUndoAction(kind, 0) == 1) {}

void UndoActionScope::close() {
    if (closed_) return;
    closed_ = true;
    if (discard && opened_) discardUndo(1, false);
    endUndoAction();
}
