#include <gtest/gtest.h>

#include <cstring>

#include "colour/colour_objects.h"
#include "colour/colour_table_queries.h"
#include "colour/item_colour_targets.h"
#include "document/document_model.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "items/document_switch.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "pictures/content/colour_definition_tags.h"
#include "pictures/picture_registry.h"
#include "toolbox/object_refs.h"

namespace {

// A grey picture coloured away from the identity.
void colourise(PictureContent& c, int16_t colour, int16_t background, Fixed backgroundShade) {
    c.colourKind = 2;
    c.colourSub.colour = colour;
    c.colourSub.shade = 0x8000;
    c.backgroundColour.colourId = background;
    c.backgroundColour.shade = backgroundShade;
}

uint8_t compare(const PictureContent& a, const PictureContent& b, uint8_t answer = 1) {
    ColourDefinitionHookBlock block{};
    block.content = ObjectRefOf(&a);
    block.candidate = ObjectRefOf(&b);
    block.same = answer;
    EXPECT_EQ(compareColourDefinitions(&block), 0);
    return block.same;
}

TEST(ColourDefinitionTags, ABackgroundOfThePictureColourIsDefinedAsThePictureColour) {
    PictureContent c(nullptr, 0);
    colourise(c, 4, kBackgroundIsPictureColour, 0x4000);
    EXPECT_EQ(colourDefinitionOfContent(c, false), colourDefinitionOfContent(c, true));
    c.backgroundColour.colourId = 4;
    EXPECT_FALSE(colourDefinitionOfContent(c, false) == colourDefinitionOfContent(c, true));
}

TEST(ColourDefinitionTags, TheHookAnswersByBothDefinitions) {
    PictureContent a(nullptr, 0), b(nullptr, 0);
    struct Case {
        int16_t colourB, backgroundB;
        Fixed backgroundShadeB;
        uint8_t answerIn, answerOut;
    } cases[] = {
        {4, 6, 0x10000, 1, 1},  // the same colours
        {4, 6, 0x8000, 1, 0},   // another background shade
        {4, 7, 0x10000, 1, 0},  // another background colour
        {5, 6, 0x10000, 1, 0},  // another picture colour
        {4, 6, 0x10000, 0, 0},  // already answered: left as it is
    };
    colourise(a, 4, 6, 0x10000);
    for (const Case& k : cases) {
        colourise(b, k.colourB, k.backgroundB, k.backgroundShadeB);
        EXPECT_EQ(compare(a, b, k.answerIn), k.answerOut) << k.colourB << " " << k.backgroundB;
    }
    // A picture that does not adjust its colours leaves the answer alone.
    b.colourKind = 3;
    EXPECT_EQ(compare(a, b), 1);
}

TEST(ColourDefinitionTags, StoredTagsAreReadBeforeTheIdsAndGoWhenColoursAdjustNothing) {
    PictureContent c(nullptr, 0);
    colourise(c, 4, 6, 0x10000);
    const ByteBlock fromIds = colourDefinitionOfContent(c, true);
    c.coloursChanged();
    ASSERT_TRUE(contentHasTag(c, kPictureColourTag));
    ASSERT_TRUE(contentHasTag(c, kBackgroundColourTag));
    // The tag keeps the definition the colour had: another id does not change it.
    c.colourSub.colour = 9;
    EXPECT_EQ(colourDefinitionOfContent(c, true), fromIds);
    Handle value = c.contentTags.get(kPictureColourTag);
    ASSERT_EQ(HandleSize(value), fromIds.length() + 1);
    EXPECT_EQ(uint8_t((*value)[0]), fromIds.length());
    // Back to the identity: the tags go.
    c.colourSub = {};
    c.backgroundColour = {};
    c.backgroundColour.colourId = 0;
    c.coloursChanged();
    EXPECT_FALSE(contentHasTag(c, kPictureColourTag));
    EXPECT_FALSE(contentHasTag(c, kBackgroundColourTag));
}

TEST(ColourDefinitionTags, TagValuesOfNoLengthOrCutShortReadOnlyWhatIsThere) {
    ByteBlock block(3, 0x10000);
    Handle empty = HandleNewClear(1);
    block.fromTagValue(empty);
    EXPECT_EQ(block.length(), 0);
    HandleDisposeClear(&empty);
    // A length byte past the handle's end reads the bytes the handle holds.
    Handle cut = HandleNewClear(3);
    (*cut)[0] = char(200);
    (*cut)[1] = 'a';
    (*cut)[2] = 'b';
    block.fromTagValue(cut);
    EXPECT_EQ(block.length(), 2);
    HandleDisposeClear(&cut);
    block.fromTagValue(nullptr);
    EXPECT_EQ(block.length(), 0);
}

}  // namespace

namespace {

// The colour commands reach an imported picture's background colour and both opacities;
// a plain content keeps no background of its own.
TEST(ColourDefinitionTags, TheColourCommandsReachThePictureAndItsBackground) {
    PictureBoxItem box;
    auto owned = std::make_unique<PictureContent>(nullptr, 0);
    PictureContent* c = owned.get();
    c->colourKind = 1;
    setPictureContent(&box, std::move(owned), true);
    PictureColourAccess& access = pictureColourAccess();
    EXPECT_TRUE(access.write(&box, true, kColourAttribute, 7));
    EXPECT_TRUE(access.write(&box, true, kShadeAttribute, 0x4000));
    EXPECT_TRUE(access.write(&box, true, kSecondShadeAttribute, 0x8000));
    EXPECT_TRUE(access.write(&box, false, kSecondShadeAttribute, 0x2000));
    EXPECT_EQ(c->backgroundColour, (PictureColour{0x4000, 0x8000, 7, 0}));
    EXPECT_EQ(c->pictureOpacity, 0x2000);
    PictureColourValues back;
    ASSERT_TRUE(access.read(&box, true, &back));
    EXPECT_EQ(back.colour, 7);
    EXPECT_EQ(back.shade, 0x4000);
    EXPECT_EQ(back.secondShade, 0x8000);
    // The colours now adjust the picture: its definitions are kept with it.
    EXPECT_TRUE(contentHasTag(*c, kBackgroundColourTag));
    setPictureContent(&box, std::make_unique<PlainPictureContent>(), true);
    EXPECT_FALSE(access.read(&box, true, &back));
    EXPECT_FALSE(access.write(&box, true, kColourAttribute, 7));
}

// Colours of the document's list are defined by their names, whole: names of the longest
// length that differ only in their last character define different colours.
TEST(ColourDefinitionTags, ColoursOfLongNamesThatDifferAtTheEndAreDefinedApart) {
    ASSERT_TRUE(startDocumentTable());
    DocumentTable& table = documentTable();
    const DocumentIndex index = table.allocateDocumentSlot(nullptr, 0, 0);
    DocumentRecord* layout = table.documentAtIndex(index);
    layout->documentId = table.assignDocumentId(index);
    initDocumentRecord(*layout);
    {
        const DocumentSwitch current(index);
        ColourListExchange* list = colourListOf(currentColourTable());
        ASSERT_NE(list, nullptr);
        const auto add = [&](const std::string& name) {
            OrdinaryColour colour;
            colour.setName(name.c_str());
            int16_t id = -4;
            list->addColourDefinition(colour, &id);
            EXPECT_GE(id, 0) << name.size();
            return id;
        };
        for (const size_t length : {240, 250, 251, 255}) {
            const std::string stem(length - 1, 'c');
            const int16_t a = add(stem + "a"), b = add(stem + "b");
            PictureContent first(nullptr, 0), second(nullptr, 0);
            colourise(first, a, 0, 0x10000);
            colourise(second, b, 0, 0x10000);
            const ByteBlock one = colourDefinitionOfContent(first, true);
            EXPECT_FALSE(one == colourDefinitionOfContent(second, true)) << length;
            EXPECT_LE(one.bytes().size(), 255u) << length;
            EXPECT_EQ(compare(first, second), 0) << length;
            colourise(second, a, 0, 0x10000);
            EXPECT_EQ(compare(first, second), 1) << length;
        }
    }
    stopDocumentTable();
}

}  // namespace
