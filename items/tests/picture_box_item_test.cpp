#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "items/item_kinds.h"
#include "items/picture_box_item.h"

namespace {

void fillBox(PictureBoxItem& box) {
    box.pictureFlags = 0x1A05;
    box.pictureKindByte = 2;
    box.pictureRect = {1, 2, 3, 4};
    box.pictureValue = 5;
    box.pictureByte1 = 6;
    box.pictureByte2 = 7;
    box.pictureFixed1 = 0x80000;
    box.pictureFixed2 = 0x90000;
    for (int i = 0; i < 48; ++i) box.pictureState[i] = static_cast<uint8_t>(i + 1);
    box.pictureOldValue = 8;
    box.pictureFlags2 = 0x0078;
    box.pictureValue2 = 9;
    PlainPictureContent& c = *box.plainContent();
    c.kindSetting = 2;
    c.firstShort = 10;
    c.firstValue = 11;
    c.firstScale = 0x20000;
    for (int i = 0; i < 8; ++i) c.values[i] = 20 + i;
    c.byte = 12;
    c.bytes[0] = 13;
    c.secondValue = 14;
    c.flag = 1;
    c.colour = 4;
    c.shade = 0x4000;
    c.secondScale = 0x30000;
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
    for (const Case& c : {Case{0xFFFF, 0x66FF}, Case{0x0000, 0x00FF}}) {
        PictureBoxItem box;
        box.pictureFlags = c.before;
        box.pictureFlags2 = 0xFFFF;
        box.thirdFlags = 0xFFFF;
        box.markNumber = 1;
        box.pictureKindByte = 3;
        box.plainContent()->flag = 1;
        PlainItem source;
        source.flipHorizontal = 1;
        resetPictureSettings(box, &source);
        EXPECT_EQ(box.pictureFlags, c.after);
        EXPECT_EQ(box.pictureFixed1, kDefaultPictureFixed1);
        EXPECT_EQ(box.pictureFixed2, kDefaultPictureFixed2);
        EXPECT_EQ(box.pictureFlags2, 0xFFF7);
        EXPECT_EQ(box.thirdFlags, 0xFEF7) << "bit 3, and bit 8 for a marked box";
        EXPECT_EQ(box.pictureKindByte, 0);
        EXPECT_EQ(box.plainContent()->flag, 0);
        EXPECT_EQ(box.flipHorizontal, 1);
        EXPECT_EQ(box.flipVertical, 0);
    }
}

bool sameBoxFields(const PictureBoxItem& a, const PictureBoxItem& b, ItemForm form) {
    const bool image = form == ItemForm::image, old = form == ItemForm::old, aligned = form == ItemForm::aligned;
    return a.pictureFlags == b.pictureFlags && a.pictureKindByte == b.pictureKindByte &&
           a.pictureRect == b.pictureRect && a.pictureByte1 == b.pictureByte1 && a.pictureByte2 == b.pictureByte2 &&
           a.pictureFixed1 == b.pictureFixed1 && a.pictureFixed2 == b.pictureFixed2 &&
           !std::memcmp(a.pictureState, b.pictureState, 48) &&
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
            std::memcpy(&shape, &bytes[518], 4);
            EXPECT_EQ(shape, 0) << "the shape handle is written as 0";
        }
        PictureBoxItem back;
        ASSERT_TRUE(back.readStoredForm(c.form, bytes.data(), bytes.size(), true));
        EXPECT_TRUE(sameBoxFields(back, box, c.form));
        EXPECT_EQ(back.pictureShape, Handle());
        const PlainPictureContent &got = *back.plainContent(), &want = *box.plainContent();
        EXPECT_EQ(got.flag, want.flag) << "bit 9 of the flags";
        if (!c.content) continue;
        EXPECT_EQ(got.kindSetting, want.kindSetting);
        EXPECT_EQ(got.firstValue, want.firstValue);
        EXPECT_EQ(got.firstShort, want.firstShort);
        EXPECT_EQ(got.values[7], want.values[7]);
        EXPECT_EQ(got.byte, want.byte);
        EXPECT_EQ(got.firstScale, c.form == ItemForm::old ? 0x10000 : want.firstScale);
    }
}

TEST(PictureBoxItem, TheOldFormKeepsThePictureColourInTheCommonPart) {
    struct Case {
        uint8_t kindSetting;
        int16_t contentColour, boxColour;
        int16_t wantColour;
        bool wantBit0;
    };
    const Case cases[] = {{1, 4, 9, 4, false}, {1, -3, 9, 9, false}, {2, -3, -3, 0, true}, {0, 4, 9, 9, false}};
    for (const Case& c : cases) {
        PictureBoxItem box;
        box.backgroundColour = c.boxColour;
        box.plainContent()->kindSetting = c.kindSetting;
        box.plainContent()->colour = c.contentColour;
        std::vector<uint8_t> bytes(kPictureBoxOldSize);
        box.writeStoredForm(ItemForm::old, bytes.data(), bytes.size());
        OldStoredItemRecord common;
        std::memcpy(&common, bytes.data(), sizeof common);
        EXPECT_EQ(common.colour, c.wantColour);
        EXPECT_EQ((common.flags1 & 1) != 0, c.wantBit0);
    }
    // Reading: the box's own colour stands for the picture's when the box has slot data
    // or its field-18 flag.
    PictureBoxItem box;
    box.plainContent()->kindSetting = 1;
    box.field18Flag = 1;
    box.backgroundColour = 5;
    std::vector<uint8_t> bytes(kPictureBoxOldSize);
    box.writeStoredForm(ItemForm::old, bytes.data(), bytes.size());
    PictureBoxItem back;
    back.readStoredForm(ItemForm::old, bytes.data(), bytes.size(), true);
    EXPECT_EQ(back.plainContent()->colour, -3);
    box.field18Flag = 0;
    box.plainContent()->colour = 7;
    box.writeStoredForm(ItemForm::old, bytes.data(), bytes.size());
    PictureBoxItem plainColour;
    plainColour.readStoredForm(ItemForm::old, bytes.data(), bytes.size(), true);
    EXPECT_EQ(plainColour.plainContent()->colour, 7) << "the colour stored in the common part";
}

TEST(PictureBoxItem, TheAlignedComparisonSeesEveryField) {
    PictureBoxItem box;
    fillBox(box);
    std::vector<uint8_t> bytes(kPictureBoxAlignedSize);
    box.writeStoredForm(ItemForm::aligned, bytes.data(), bytes.size());
    EXPECT_TRUE(pictureBoxMatchesAligned(box, bytes.data(), bytes.size()));
    box.plainContent()->values[3] = 0;
    EXPECT_FALSE(pictureBoxMatchesAligned(box, bytes.data(), bytes.size()));
    box.plainContent()->values[3] = 23;
    box.rotation = 1;
    EXPECT_FALSE(pictureBoxMatchesAligned(box, bytes.data(), bytes.size())) << "the common part counts too";
}

TEST(PictureBoxItem, CopiesTakeTheContentSettingsOnlyIntoAPictureBox) {
    PictureBoxItem box;
    fillBox(box);
    box.skew = 0x10000;
    box.pictureShape = HandleNewClear(8);
    PlainItem plain;
    plain.assignFrom(box);
    EXPECT_EQ(plain.skew, 0x10000);
    PictureBoxItem other;
    PictureContentBase* own = other.content();
    other.assignFrom(box);
    EXPECT_TRUE(sameBoxFields(other, box, ItemForm::image));
    EXPECT_EQ(other.content(), own) << "the content object stays";
    EXPECT_EQ(other.plainContent()->values[5], 25);
    EXPECT_EQ(other.pictureShape, Handle()) << "the shape stays with its box";
    PictureBoxItem copy(box);
    EXPECT_EQ(copy.plainContent()->colour, 4);
    EXPECT_NE(copy.content(), box.content());
}

}  // namespace
