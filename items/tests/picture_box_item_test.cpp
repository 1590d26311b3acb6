/*
 * Exercises a picture box on its own: resetting its settings, writing and reading its four stored
 * forms, comparing, copying, and taking its picture out. fillBox gives a box distinct values,
 * which then go through a stored form or an assignment, and sameBoxFields judges the result by
 * what the given form carries. PictureHookSpy serves the last test, which listens on the
 * process-wide hook bus and so has to start and stop it itself. The other tests share nothing but
 * these helpers, since each builds its own boxes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "items/item_kinds.h"
#include "items/picture_box_item.h"
#include "modules/hook_bus.h"
#include "modules/module_table.h"
#include "toolbox/object_refs.h"

namespace {

// Gives nearly every field its own value, so a field that is lost or swapped with a neighbour
// shows up in a comparison. The shape handle is left out; tests that need one set it themselves.
void fillBox(PictureBoxItem& box) {
    // Bits 0, 2, 9, 11 and 12. Bit 9 has to agree with the content's contentFlag set further down,
    // because the stored forms carry that flag in this bit.
    box.pictureFlags = 0x1A05;
    box.pictureKindByte = 2;
    box.pictureRect = {1, 2, 3, 4};
    box.pictureValue = 5;
    box.pictureByte1 = 6;
    box.pictureByte2 = 7;
    box.pictureFixed1 = 0x80000;
    box.pictureFixed2 = 0x90000;
    // The state's kind, block and block number are the parts'; the block is a handle.
    for (int i = 0; i < 48; ++i) box.pictureState[i] = static_cast<uint8_t>(i + 1);
    // The loop has just put 1 in byte 0, 5 to 8 in bytes 4 to 7 and 9 to 12 in bytes 8 to 11.
    // These writes replace them, because the round trip compares all 48 bytes as well as the
    // parts, and the two have to agree.
    box.parts().pictureKind = box.pictureState[0] = 2;
    box.parts().blockNumber = -5;
    const int32_t number = -5, noBlock = 0;
    std::memcpy(box.pictureState + 4, &noBlock, 4);
    std::memcpy(box.pictureState + 8, &number, 4);
    box.pictureOldValue = 8;
    box.pictureFlags2 = 0x0078;
    box.pictureValue2 = 9;
    PlainPictureContent& c = *box.plainContent();
    c.fields.kindSetting = 2;
    c.fields.firstHalf = 10;
    c.first.value = 11;
    // Deliberately not 0x10000, the scale that reading the old form yields, so the round trip can
    // tell a stored scale from that one.
    c.first.scale = 0x20000;
    // Values 20 to 27: later checks expect 25 at index 5 and put 23 back at index 3.
    for (int i = 0; i < 8; ++i) c.fields.values[i] = 20 + i;
    c.fields.byte = 12;
    c.fields.bytes[0] = 13;
    c.fields.dataSecond = 14;
    c.fields.contentFlag = 1;
    c.fields.colour = 4;
    c.second.value = 0x4000;
    c.second.scale = 0x30000;
}

TEST(PictureBoxItem, ANewBoxHasAPlainContentAndNoSettings) {
    PictureBoxItem box;
    ASSERT_NE(box.plainContent(), nullptr);
    EXPECT_EQ(box.pictureFixed1, 0);
    EXPECT_EQ(box.pictureFixed2, 0);
    EXPECT_EQ(box.kind, kItemPictureBox);
    EXPECT_TRUE(box.plainContent()->registry.parents.count(&box.pictureBoxRegistry()))
        << "the content's registry is attached under the box's";
}

TEST(PictureBoxItem, ResetPictureSettingsKeepsOnlyBits9And10And13And14) {
    struct Case {
        uint16_t before, after;
    };
    // The kept bits are the mask 0x6600, and the low byte comes out as all ones: 0xFFFF leaves
    // 0x6600 plus 0x00FF, which is 0x66FF, while 0x0000 leaves just 0x00FF.
    for (const Case& c : {Case{0xFFFF, 0x66FF}, Case{0x0000, 0x00FF}}) {
        PictureBoxItem box;
        box.pictureFlags = c.before;
        box.pictureFlags2 = 0xFFFF;
        box.thirdFlags = 0xFFFF;
        box.markNumber = 1;
        box.pictureKindByte = 3;
        box.plainContent()->fields.contentFlag = 1;
        PlainItem source;
        // Only one flip is set in the source, so the two checks at the end show that each flip is
        // taken separately.
        source.flipHorizontal = 1;
        resetPictureSettings(box, &source);
        EXPECT_EQ(box.pictureFlags, c.after);
        EXPECT_EQ(box.pictureFixed1, kDefaultPictureFixed1);
        EXPECT_EQ(box.pictureFixed2, kDefaultPictureFixed2);
        // Only bit 3 is cleared.
        EXPECT_EQ(box.pictureFlags2, 0xFFF7);
        EXPECT_EQ(box.thirdFlags, 0xFEF7) << "bit 3, and bit 8 for a marked box";
        EXPECT_EQ(box.pictureKindByte, 0);
        EXPECT_EQ(box.plainContent()->fields.contentFlag, 0);
        EXPECT_EQ(box.flipHorizontal, 1);
        EXPECT_EQ(box.flipVertical, 0);
    }
}

// Compares what the given form carries. pictureValue counts for the full and old forms,
// pictureOldValue for the old form alone, and pictureFlags2 and pictureValue2 for the image form
// alone; the rest counts for all four. The content's settings and the shape are not looked at, so
// callers check those themselves.
bool sameBoxFields(const PictureBoxItem& a, const PictureBoxItem& b, ItemForm form) {
    const bool image = form == ItemForm::image, old = form == ItemForm::old, aligned = form == ItemForm::aligned;
    return a.pictureFlags == b.pictureFlags && a.pictureKindByte == b.pictureKindByte &&
           a.pictureRect == b.pictureRect && a.pictureByte1 == b.pictureByte1 && a.pictureByte2 == b.pictureByte2 &&
           a.pictureFixed1 == b.pictureFixed1 && a.pictureFixed2 == b.pictureFixed2 &&
           !std::memcmp(a.pictureState, b.pictureState, 48) && a.parts().pictureKind == b.parts().pictureKind &&
           a.parts().blockNumber == b.parts().blockNumber &&
           (image || aligned || a.pictureValue == b.pictureValue) && (!old || a.pictureOldValue == b.pictureOldValue) &&
           (!image || (a.pictureFlags2 == b.pictureFlags2 && a.pictureValue2 == b.pictureValue2));
}

TEST(PictureBoxItem, EveryStoredFormRoundTripsWhatItCarries) {
    PictureBoxItem box;
    fillBox(box);
    box.pictureShape = HandleNewClear(8);
    struct Case {
        ItemForm form;
        size_t size;
        bool content;  // the form carries the content's settings
    };
    // Only the full form lacks the content's settings, so its case stops after the content flag.
    const Case cases[] = {{ItemForm::image, 522, true},
                          {ItemForm::full, 274, false},
                          {ItemForm::old, 272, true},
                          {ItemForm::aligned, 368, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.form));
        ASSERT_EQ(box.storedFormSize(c.form), c.size);
        std::vector<uint8_t> bytes(c.size);
        ASSERT_TRUE(box.writeStoredForm(c.form, bytes.data(), bytes.size()));
        if (c.form == ItemForm::image) {
            int32_t shape;
            // The handle fills the last four of the image form's 522 bytes, 518 to 521. A handle
            // is an address in memory and would mean nothing to a later reader.
            std::memcpy(&shape, &bytes[518], 4);
            EXPECT_EQ(shape, 0) << "the shape handle is written as 0";
        }
        // A fresh box, so values that match can only have come from the bytes.
        PictureBoxItem back;
        ASSERT_TRUE(back.readStoredForm(c.form, bytes.data(), bytes.size(), true));
        EXPECT_TRUE(sameBoxFields(back, box, c.form));
        EXPECT_EQ(back.pictureShape, Handle());
        const PlainPictureContent &got = *back.plainContent(), &want = *box.plainContent();
        // Checked before the full form drops out: that form has no content settings, yet bit 9 of
        // 0x1A05 still brings the flag back as 1.
        EXPECT_EQ(got.fields.contentFlag, want.fields.contentFlag) << "bit 9 of the flags";
        if (!c.content) continue;
        EXPECT_EQ(got.fields.kindSetting, want.fields.kindSetting);
        EXPECT_EQ(got.first.value, want.first.value);
        EXPECT_EQ(got.fields.firstHalf, want.fields.firstHalf);
        EXPECT_EQ(got.fields.values[7], want.fields.values[7]);
        EXPECT_EQ(got.fields.byte, want.fields.byte);
        // The old form loses the scale: 0x20000 goes in and 0x10000 comes back.
        EXPECT_EQ(got.first.scale, c.form == ItemForm::old ? 0x10000 : want.first.scale);
    }
}

TEST(PictureBoxItem, TheOldFormKeepsThePictureColourInTheCommonPart) {
    struct Case {
        uint8_t kindSetting;
        int16_t contentColour, boxColour;
        int16_t wantColour;
        bool wantBit0;
    };
    // With kind setting 1 the content's colour 4 wins over the box's 9, but a content colour of -3
    // gives way to the box's. When the box's colour is -3 as well, 0 is stored and bit 0 of flags1
    // marks it. With kind setting 0 the content's colour is passed over.
    const Case cases[] = {{1, 4, 9, 4, false}, {1, -3, 9, 9, false}, {2, -3, -3, 0, true}, {0, 4, 9, 9, false}};
    for (const Case& c : cases) {
        PictureBoxItem box;
        box.backgroundColour = c.boxColour;
        box.plainContent()->fields.kindSetting = c.kindSetting;
        box.plainContent()->fields.colour = c.contentColour;
        std::vector<uint8_t> bytes(kPictureBoxOldSize);
        box.writeStoredForm(ItemForm::old, bytes.data(), bytes.size());
        OldStoredItemRecord common;
        // The common part lies at the very start of the form. It is copied out because a byte
        // buffer promises no alignment for the record.
        std::memcpy(&common, bytes.data(), sizeof common);
        EXPECT_EQ(common.colour, c.wantColour);
        EXPECT_EQ((common.flags1 & 1) != 0, c.wantBit0);
    }
    // Reading: the box's own colour stands for the picture's when the box has slot data
    // or its field-18 flag.
    PictureBoxItem box;
    box.plainContent()->fields.kindSetting = 1;
    box.field18Flag = 1;
    box.backgroundColour = 5;
    std::vector<uint8_t> bytes(kPictureBoxOldSize);
    box.writeStoredForm(ItemForm::old, bytes.data(), bytes.size());
    PictureBoxItem back;
    back.readStoredForm(ItemForm::old, bytes.data(), bytes.size(), true);
    EXPECT_EQ(back.plainContent()->fields.colour, -3);
    // Without the flag the stored colour belongs to the picture: kind setting 1 writes the
    // content's 7 over the box's 5, and reading gives it back to the content.
    box.field18Flag = 0;
    box.plainContent()->fields.colour = 7;
    box.writeStoredForm(ItemForm::old, bytes.data(), bytes.size());
    PictureBoxItem plainColour;
    plainColour.readStoredForm(ItemForm::old, bytes.data(), bytes.size(), true);
    EXPECT_EQ(plainColour.plainContent()->fields.colour, 7) << "the colour stored in the common part";
}

TEST(PictureBoxItem, TheAlignedComparisonSeesEveryField) {
    PictureBoxItem box;
    fillBox(box);
    std::vector<uint8_t> bytes(kPictureBoxAlignedSize);
    box.writeStoredForm(ItemForm::aligned, bytes.data(), bytes.size());
    EXPECT_TRUE(pictureBoxMatchesAligned(box, bytes.data(), bytes.size()));
    box.plainContent()->fields.values[3] = 0;
    EXPECT_FALSE(pictureBoxMatchesAligned(box, bytes.data(), bytes.size()));
    // Puts back the value from fillBox, so the next mismatch can come only from the rotation.
    box.plainContent()->fields.values[3] = 23;
    box.rotation = 1;
    EXPECT_FALSE(pictureBoxMatchesAligned(box, bytes.data(), bytes.size())) << "the common part counts too";
}

TEST(PictureBoxItem, CopiesTakeTheContentSettingsOnlyIntoAPictureBox) {
    PictureBoxItem box;
    fillBox(box);
    box.skew = 0x10000;
    box.pictureShape = HandleNewClear(8);
    PlainItem plain;
    // Assigning to an item that is no picture box takes the common fields, such as the skew, and
    // leaves the picture part behind.
    plain.assignFrom(box);
    EXPECT_EQ(plain.skew, 0x10000);
    PictureBoxItem other;
    // Remembered to show that assignment copies the settings into the existing content and does
    // not replace the object, so pointers to it stay valid.
    PictureContentBase* own = other.content();
    other.assignFrom(box);
    EXPECT_TRUE(sameBoxFields(other, box, ItemForm::image));
    EXPECT_EQ(other.content(), own) << "the content object stays";
    EXPECT_EQ(other.plainContent()->fields.values[5], 25);
    EXPECT_EQ(other.pictureShape, Handle()) << "the shape stays with its box";
    PictureBoxItem copy(box);
    EXPECT_EQ(copy.plainContent()->fields.colour, 4);
    // A copied box gets a content of its own; changing one box's settings must not reach the
    // other.
    EXPECT_NE(copy.content(), box.content());
}

TEST(PictureBoxItem, TakingThePictureOutClearsItsPlace) {
    PictureBoxItem box;
    box.pictureRect = {1, 2, 3, 4};
    box.pictureFlags = 0xFFFF;
    box.pictureFlags2 = 0xFFFF;
    clearPicture(box);
    EXPECT_EQ(box.pictureRect, PictureRect{});
    EXPECT_EQ(box.pictureFlags, 0xBFFF) << "bit 14 goes with a cleared picture";
    // 0xFFFF without 0x0078: bits 3 to 6 are cleared.
    EXPECT_EQ(box.pictureFlags2, 0xFF87);
    box.pictureFlags2 = 0xFFFF;
    box.pictureRect = {1, 2, 3, 4};
    removePictureUnlessKept(box, 1);
    EXPECT_EQ(box.pictureRect, PictureRect{}) << "a plain content keeps no picture";
    EXPECT_EQ(box.pictureFlags, 0xBFFF) << "removing leaves bit 14";
}

TEST(PictureBoxItem, ASettingsRecordTakesItsFlagsAndExtraData) {
    PictureBoxItem box;
    box.pictureFlags = kPictureFlag14 | kPictureFlag13;
    // The flags word 0x1FFF has bits 0 to 12 set. Bit 9 is missing from the resulting 0x3DFF,
    // while the content's flag becomes 1.
    PictureSettingsRecord record{3, 4, 0x10000, 0x20000, 5, 0, 0x1FFF};
    // 48 bytes of picture state followed by 8 bytes for the picture block. Byte 50 is therefore
    // byte 2 of the new block, and the block's size is 56 - 48 = 8.
    uint8_t extra[56] = {};
    extra[0] = 2;  // the new state's picture kind
    extra[50] = 9;
    ASSERT_TRUE(applyPictureSettingsRecord(box, record, extra, sizeof extra));
    EXPECT_EQ(box.pictureFlags, 0x3DFF) << "bits 0 to 8 and 10 to 12 taken, 13 kept, 14 cleared";
    EXPECT_EQ(box.plainContent()->fields.contentFlag, 1);
    EXPECT_EQ(box.pictureKindByte, 5);
    EXPECT_EQ(box.pictureFixed2, 0x20000);
    EXPECT_EQ(box.parts().pictureKind, 2);
    ASSERT_NE(box.parts().pictureBlock, Handle());
    EXPECT_EQ(HandleSize(box.parts().pictureBlock), 8);
    EXPECT_EQ((*box.parts().pictureBlock)[2], 9);
}

// Which hooks were raised, with the box's reference and the last word of each block.
struct PictureHookSpy {
    std::vector<std::pair<int16_t, uint32_t>> heard;
    // One function serves every hook: self points to a pair of the spy and the hook number it was
    // registered for. The block is read as 32-bit words, at least six of them, with the box's
    // reference in word 2 and the recorded value in word 5.
    static int32_t handle(void* block, void* self) {
        auto* spy = static_cast<std::pair<PictureHookSpy*, int16_t>*>(self);
        const auto* words = static_cast<const uint32_t*>(block);
        spy->first->heard.push_back({spy->second, words[5]});
        EXPECT_NE(ObjectFromRef(words[2]), nullptr) << "the box is in the third word";
        return 0;
    }
};

TEST(PictureBoxItem, TakingThePictureOutTellsModulesAroundTheChange) {
    startHookBus();
    moduleTable().add(fourCC("TSTp"), kModuleApiLevel);
    PictureHookSpy spy;
    std::vector<std::pair<PictureHookSpy*, int16_t>> selves;
    const int16_t hooks[] = {kHookPictureRemoved, kHookPictureBoxEdit};
    // The bus is given the address of each element, so the vector must not reallocate while it
    // grows. Registering more hooks means reserving more room.
    selves.reserve(2);
    std::vector<std::pair<int16_t, uint16_t>> handles;
    for (int16_t hook : hooks) {
        selves.push_back({&spy, hook});
        uint16_t handle = 0;
        ASSERT_EQ(registerCodeHandler(fourCC("TSTp"), hook, PictureHookSpy::handle, kHookModeInTurn,
                                      kHookPriorityFirst, &handle, &selves.back()),
                  0);
        handles.push_back({hook, handle});
    }
    PictureBoxItem box;
    removePicture(box);
    // The removal is told first, then the edit hook is raised twice, with 1 and then with 0.
    const std::vector<std::pair<int16_t, uint32_t>> open{{kHookPictureRemoved, 0}, {kHookPictureBoxEdit, 1},
                                                         {kHookPictureBoxEdit, 0}};
    EXPECT_EQ(spy.heard, open);
    // Forgets the three calls above, so the count below covers only the locked box.
    spy.heard.clear();
    box.editLock.registry.setLocked(true);
    clearPicture(box);
    EXPECT_EQ(spy.heard.size(), 1u) << "a box that may not be edited raises no edit hooks";
    // The handlers hold pointers into spy and selves, so they are taken off before those locals go
    // away. Each removal needs the hook as well as its handle, which is why both were kept.
    for (auto [hook, handle] : handles) unregisterHookHandler(hook, handle);
    stopHookBus();
}

}  // namespace
