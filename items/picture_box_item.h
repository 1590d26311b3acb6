// The picture-box item (kind 4): the picture settings that belong to the box, its
// content object (picture_content.h), its embedded listener registry, its stored forms
// and the operations that reset its picture settings. The box owns its content and its
// clipping shape.
#pragma once

#include <cstdint>
#include <memory>

#include "items/item_kinds.h"
#include "items/item_record_forms.h"
#include "items/picture_content.h"

// Bits of pictureFlags.
enum : uint16_t {
    kPictureFlag0 = 0x0001,
    kPictureFlagValueMask = 0x00FE,  // a 7-bit value in bits 1 to 7
    kPictureFlag8 = 0x0100,
    kPictureContentFlagBit = 0x0200,  // the content's flag in the stored forms
    kPictureFlag10 = 0x0400,
    kPictureFlag11 = 0x0800,
    kPictureFlag12 = 0x1000,
    kPictureFlag13 = 0x2000,
    kPictureFlag14 = 0x4000,
};
// Bits of a picture box's displayState.
constexpr uint16_t kPreviewInUse = 0x0001;
constexpr uint16_t kDisplayKindKnown = 0x0008;
constexpr int kDisplayKindShift = 4;
constexpr uint16_t kDisplayKindMask = 0x0070;
constexpr int kReductionShift = 7;
constexpr uint16_t kReductionMask = 0x0780;
constexpr uint16_t kCoarserThanAsked = 0x0800;

// Bits 3 to 6 of pictureFlags2, cleared when the picture goes.
constexpr uint16_t kPictureFlags2Cleared = 0x0078;
// Bits of the record's third flag word that picture boxes set.
constexpr uint16_t kThirdFlagPicture3 = 0x0008, kThirdFlagPicture8 = 0x0100;

constexpr Fixed kDefaultPictureFixed1 = 0x2D0000;  // 45.0
constexpr Fixed kDefaultPictureFixed2 = 0x3C0000;  // 60.0

#pragma pack(push, 1)
struct PictureRect {
    int16_t top, left, bottom, right;
    friend bool operator==(const PictureRect&, const PictureRect&) = default;
};
#pragma pack(pop)
static_assert(sizeof(PictureRect) == 8);

enum : int16_t {
    kHookPictureSettingsApplied = 31,
    kHookPictureRemoved = 105,
    kHookPictureBoxRegion = 376,
    kHookPictureBoxEdit = 377,
};
// Hook 377 around a change of an item that the interface may be editing (it has handlers
// and the item may be edited): before the change (byte 1 at +20) and after it (0).
bool itemEditHookWanted(const ItemObject& item);
void raiseItemEditHook(ItemObject& item, bool before);

// Sizes of the picture box's stored forms, common part included.
constexpr size_t kPictureBoxImageSize = 522, kPictureBoxFullSize = 274, kPictureBoxOldSize = 272,
                 kPictureBoxAlignedSize = 368;

class PictureBoxItem : public ItemObject {
public:
    PictureBoxItem();
    // From the image form: `image` holds kPictureBoxImageSize bytes.
    PictureBoxItem(const uint8_t* image, size_t size);
    explicit PictureBoxItem(RecordCopyOf copy);
    PictureBoxItem(const PictureBoxItem& other);
    explicit PictureBoxItem(PrototypeDefault);
    ~PictureBoxItem() override;

    uint16_t pictureFlags = 0;
    uint8_t pictureKindByte = 0;
    int16_t pictureBoxPropertyIndex = 0;  // of the box's PicturePropertyRecord
    PictureRect pictureRect = {};
    int16_t pictureValue = 0;
    uint8_t pictureByte1 = 0, pictureByte2 = 0;
    Fixed pictureFixed1 = 0, pictureFixed2 = 0;
    uint8_t pictureState[48] = {};
    int32_t pictureOldValue = 0;  // carried by the old form only
    uint16_t pictureFlags2 = 0;
    int16_t pictureValue2 = 0;
    Handle pictureShape;  // a ShapeHandle, or null
    int16_t pictureValue3 = 0;
    // What the screen drawing keeps of the box (never stored): bit 0 the preview is in use
    // by a drawing, bit 3 the data colour kind is known, bits 4 to 6 that kind, bits 7 to
    // 10 the reduction of the cached preview (0: none), bit 11 the preview is coarser than
    // first asked; and the preview itself, an offscreen bitmap the box owns.
    uint16_t displayState = 0;
    Handle screenPreview;
    // The box's embedded or linked object: the block of its OleObjectRecord
    // (ole_object_record.h), shared by the boxes that count it; null for none.
    Handle oleObject = nullptr;

    // Never null in a built box.
    PictureContentBase* content() const { return content_.get(); }
    PlainPictureContent* plainContent() const { return dynamic_cast<PlainPictureContent*>(content_.get()); }
    // Replaces the content (the old one is destroyed) and attaches it under the box.
    void setContent(std::unique_ptr<PictureContentBase> content);
    // Hands the content to the caller, who gives the box another one at once.
    std::unique_ptr<PictureContentBase> takeContent() {
        if (content_) content_->shownBy = nullptr;
        return std::move(content_);
    }
    PlainListenerRegistry& pictureBoxRegistry() { return boxRegistry_; }

    void acceptVisitor(ItemVisitor& visitor) override;
    void assignFrom(const ItemObject& other) override;
    size_t storedFormSize(ItemForm form) const override;
    bool writeStoredForm(ItemForm form, uint8_t* out, size_t size) const override;
    bool readStoredForm(ItemForm form, const uint8_t* in, size_t size, bool readCommon) override;

private:
    PlainListenerRegistry boxRegistry_;
    std::unique_ptr<PictureContentBase> content_;
};

void setPictureBoxDefaults(PictureBoxItem& box);
// The common part of a full copy and every kind field; the content takes the other's
// settings (the content object stays). The clipping shape stays with its box.
void copyPictureBoxFields(PictureBoxItem& to, const PictureBoxItem& from);
// A content of its own on the same picture: the settings, the module tags and the data
// duplicated, and one more use of the same file record. Throws std::bad_alloc when the
// data cannot be duplicated.
std::unique_ptr<PictureContent> duplicatePictureContent(const PictureContent& original);
// The box takes its own copy of the other's imported picture (the picture data
// duplicated) and of its OLE object; nothing of either the other lacks. Throws
// std::bad_alloc when the data cannot be duplicated.
void copyPictureContentInto(PictureBoxItem& to, const PictureBoxItem& from);
// Whether every field of the aligned form equals the box's and its content's.
bool pictureBoxMatchesAligned(const PictureBoxItem& box, const uint8_t* in, size_t size);

// Puts the picture settings back: the flips from the source (or 0), the two bytes, the
// 45.0 and 60.0 values, the content's flag, the kind byte and the flag words.
void resetPictureSettings(PictureBoxItem& box, const ItemObject* source);
// The picture state of another box; its runaround too for a box that is not active, when
// mode is above 1.
void takePictureState(PictureBoxItem& box, const PictureBoxItem& from, int32_t mode);
// The picture is taken out of the box: modules are told (hook 105, and hooks 377 around
// the change for an editable box), the document's listeners hear of field 18, the second
// flag word's bits 3 to 6 and the rectangle are cleared, and the program's default box
// forgets the picture's source when it shares its data reference.
void removePicture(PictureBoxItem& box);
// The same for a box that keeps its picture's place: bit 14 of the flags goes too.
void clearPicture(PictureBoxItem& box);
// Whether the content keeps its picture (an imported picture does for a non-zero flag);
// when not, the picture goes.
void removePictureUnlessKept(PictureBoxItem& box, int32_t argument);
void clearPictureUnlessKept(PictureBoxItem& box);

// A settings record of a picture (a placement or an import): its two bytes, two values,
// kind byte and flag word, and any extra data after it (the first 48 bytes a new picture
// state, the rest a new data handle).
#pragma pack(push, 1)
struct PictureSettingsRecord {
    uint8_t byte1, byte2;
    Fixed fixed1, fixed2;
    uint8_t kindByte;
    uint8_t reserved;
    uint16_t flags;
};
#pragma pack(pop)
static_assert(sizeof(PictureSettingsRecord) == 14);
// Takes the record's settings into the box and raises hook 31. False when the extra
// data's handle cannot be made.
bool applyPictureSettingsRecord(PictureBoxItem& box, const PictureSettingsRecord& record, const uint8_t* extra,
                                size_t extraSize);
void releasePictureShape(PictureBoxItem& box);
// Drops the box's screen preview and its reduction (the picture or its settings changed);
// with the display kind too when the picture itself changed.
void discardScreenPreview(PictureBoxItem& box, bool pictureChanged);
// Forgets the second flag word, its value and the shape without disposing the shape.
void clearPictureAux(PictureBoxItem& box);

// Bit 0 of a box's 16-bit flag word: pictureFlags of a picture box, textBoxFlags of a
// text box.
void setTextBoxFlag0(ItemObject& box, bool on);
void setPictureFlagValue(PictureBoxItem& box, uint8_t value);
void setPictureFlag(PictureBoxItem& box, uint16_t bit, bool on);
void setThirdFlagBit(ItemObject& item, uint16_t bit, bool on);
// The flips go through the field setters without a change group.
int32_t setPictureFlipHorizontal(PictureBoxItem& box, uint8_t on);
int32_t setPictureFlipVertical(PictureBoxItem& box, uint8_t on);

// Shape codes 1 to 4, or kinds 0, 3, 4 and 5.
bool itemHasPictureShapeKind(const ItemObject* item);
// 0 for a box whose content is plain or whose picture is ready for the display: its data
// are made ready (loadPictureData) and the answer is that of doing so.
int16_t pictureDisplayColourInfo(const PictureBoxItem& box);
// A picture kept in its file alone (no data in memory, no stored block), its file there or
// not; asks nothing of the file system.
bool pictureInItsFileAlone(const PictureBoxItem& box);
// A picture kept in its file alone (no data in memory, no stored block) whose file cannot
// be read. Such a box has no picture to work with, yet it is no empty box: the screen
// marks the picture it cannot show in place of the empty box's cross.
bool pictureOnlyInMissingFile(const PictureBoxItem& box);
