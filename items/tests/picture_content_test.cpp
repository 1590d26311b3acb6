#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "fileformat/block_document_file.h"
#include "fileformat/file_error.h"
#include "fileformat/format_handler.h"
#include "fileformat/handle_guard.h"
#include "fileformat/tests/program_resources.h"
#include "geometry/shape_handle.h"
#include "items/fuzz/flat_part_file.h"
#include "items/item_object.h"
#include "items/item_part_stream.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "pictures/picture_registry.h"
#include "pictures/stored_picture_contents.h"
#include "toolbox/object_refs.h"

namespace {

TEST(PictureContent, ANewBoxHoldsAPlainContentAndNoPicture) {
    PictureBoxItem box;
    box.documentId = -1;
    EXPECT_EQ(pictureContentOf(&box), nullptr);
    ASSERT_NE(plainContentOf(&box), nullptr);
    EXPECT_TRUE(pictureContentIsEmpty(&box));
    EXPECT_FALSE(pictureBoxHasPicture(&box));
    EXPECT_EQ(pictureDisplayColourInfo(box), 0);
    EXPECT_EQ(pictureContentValue(&box), 0);
    EXPECT_EQ(retainPictureContent(&box), nullptr);
    EXPECT_EQ(takePictureData(&box), nullptr);
    PictureSummary summary;
    std::memset(&summary, 0xAB, sizeof summary);
    pictureSummaryOf(&box, &summary);
    EXPECT_EQ(summary.hasPicture, 0);
    EXPECT_EQ(summary.name[100], 0) << "every byte cleared";
    ItemObject text(kItemTextBox, -1);
    EXPECT_EQ(plainContentOf(&text), nullptr) << "only picture boxes hold content";
    ItemObject notABox(kItemPictureBox, -1);
    EXPECT_EQ(plainContentOf(&notABox), nullptr) << "nor an item of the kind's number but no box";
}

TEST(PictureContent, SourcesGoToThePlainOrThePictureContent) {
    PictureBoxItem box;
    box.documentId = -1;
    // A reference that names nothing, whatever other tests made before.
    int gone = 0;
    const uint32_t pair[2] = {ObjectRefOf(&gone), 18};
    ObjectRefRelease(&gone);
    EXPECT_FALSE(setPictureContentSource(&box, pair));
    EXPECT_EQ(plainContentOf(&box)->source, nullptr) << "a released reference names no object";
    plainContentOf(&box)->colour = 6;

    ASSERT_TRUE(setPictureContentFrom(&box, 99));
    PictureContent* picture = pictureContentOf(&box);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(plainContentOf(&box), nullptr);
    EXPECT_EQ(picture->sourceValue, 99);
    EXPECT_EQ(picture->changeCode, kContentForFreeBox);
    EXPECT_EQ(picture->madeFor, nullptr);
    EXPECT_EQ(picture->colourSub.colour, 6) << "the settings go over to the picture";
    EXPECT_FALSE(setPictureContentFrom(&box, 5)) << "only a plain content gives way";
    EXPECT_TRUE(setPictureContentSource(&box, pair));
    EXPECT_EQ(picture->sourcePair[1], 18u);

    EXPECT_EQ(retainPictureContent(&box), picture);
    EXPECT_EQ(picture->busyCount, 1);
    releasePictureContentUse(&box);
    EXPECT_EQ(picture->busyCount, 0);

    picture->data = HandleNewClear(10);
    EXPECT_FALSE(pictureContentIsEmpty(&box));
    Handle taken = takePictureData(&box);
    ASSERT_TRUE(taken);
    EXPECT_EQ(HandleSize(taken), 10);
    HandleDisposeClear(&taken);
    releasePictureContent(&box);
    EXPECT_TRUE(pictureContentIsEmpty(&box));
}

TEST(PictureContent, ColourSubRecordsCompareOnlyBetweenPictures) {
    PictureBoxItem a, b;
    a.documentId = b.documentId = -1;
    EXPECT_FALSE(samePictureContentSub(&a, &b));
    setPictureContentFrom(&a, 1);
    setPictureContentFrom(&b, 2);
    pictureContentOf(&a)->colourSub = {4, 5, 0x8000};
    EXPECT_FALSE(samePictureContentSub(&a, &b));
    copyPictureContentSub(&b, &a);
    copyPictureContentValue(&b, &a);
    EXPECT_TRUE(samePictureContentSub(&a, &b));
    EXPECT_EQ(pictureContentOf(&b)->sourceValue, 1);
    // The colours are not the display answer: a content without data has nothing ready.
    EXPECT_EQ(pictureDisplayColourInfo(b), fnfErr);
    // A block in a document's file that this content's (absent) registry cannot reach is
    // no picture that can be loaded.
    pictureContentOf(&b)->blockNumber = 3;
    EXPECT_EQ(pictureDisplayColourInfo(b), paramErr);
    EXPECT_EQ(pictureDisplayColourInfo(b), loadPictureData(&b)) << "ready means it loads";
    pictureContentOf(&b)->blockNumber = 0;
}

TEST(PictureContent, TheFileRecordAccessorsStayInsideTheRecord) {
    PlainPictureContent plain;
    EXPECT_EQ(plain.fileRecordValue(6), 0) << "no record";
    EXPECT_FALSE(plain.hasFileRecordName());
    plain.dataRef = HandleNewClear(8);
    plain.setFileRecordValue(28, 5);  // beyond the record: left out
    EXPECT_EQ(plain.fileRecordValue(28), 0);
    ASSERT_TRUE(plain.setFileRecordName("photo.tif"));
    EXPECT_EQ(HandleSize(plain.dataRef), 9 + 39);
    EXPECT_TRUE(plain.hasFileRecordName());
    EXPECT_EQ(plain.fileRecordName(), String("photo.tif"));
    plain.setFileRecordValue(28, 5);
    EXPECT_EQ(plain.fileRecordValue(28), 5);
    plain.setFileRecordFlag(13, true);
    plain.setFileRecordFlag(2, true);  // not one of the record's flags
    EXPECT_TRUE(plain.fileRecordFlag(13));
    EXPECT_FALSE(plain.fileRecordFlag(2));
    plain.setFileRecordRect(1, 2, 3, 4);
    EXPECT_EQ(plain.fileRecordRect().right, 4);

    HandleDisposeClear(&plain.dataRef);
}

class ProgramStore : public ::testing::Test {
protected:
    void SetUp() override {
        image = HandleNew(0);
        file = std::make_unique<BlockDocumentFile>(nullptr, image, false, newFormatHandler('D'), 2, kLittleEndianOrder);
        programPictureStore = file.get();
    }
    void TearDown() override {
        programPictureStore = nullptr;
        file.reset();
        HandleDisposeClear(&image);
    }
    // The box's new picture content, holding size bytes of data whose byte i is fill(i),
    // moved into the program store.
    template <class Fill>
    PictureContent* storedPicture(PictureBoxItem& box, int32_t size, Fill fill) {
        box.documentId = -1;
        if (!setPictureContentFrom(&box, 1)) return nullptr;
        PictureContent* picture = pictureContentOf(&box);
        picture->data = HandleNewClear(size);
        for (int32_t i = 0; i < size; ++i) (*picture->data)[i] = fill(i);
        return storePictureBlock(&box) == 0 ? picture : nullptr;
    }
    Handle image;
    std::unique_ptr<BlockDocumentFile> file;
};

TEST_F(ProgramStore, APictureBlockGoesToTheStoreAndComesBack) {
    PictureBoxItem box;
    PictureContent* picture = storedPicture(box, 40, [](int32_t i) { return uint8_t(i == 30 ? 0x5A : 0); });
    ASSERT_TRUE(picture);
    ASSERT_LT(picture->blockNumber, 0) << "the program store's blocks are numbered negative";
    EXPECT_FALSE(picture->data) << "the data now lives in the store";
    EXPECT_EQ(picture->dataSize, 40);
    EXPECT_EQ(storePictureBlock(&box), 0) << "a block number already: nothing to do";

    PictureBoxParts* parts = pictureBoxParts(&box);
    parts->blockNumber = picture->blockNumber;
    box.pictureKindByte = 2;
    EXPECT_TRUE(pictureBoxHasPicture(&box));
    ASSERT_EQ(loadPictureBlock(&box), 0);
    ASSERT_TRUE(parts->pictureBlock);
    EXPECT_EQ(HandleSize(parts->pictureBlock), 40);
    EXPECT_EQ((*parts->pictureBlock)[0], 0x80) << "marked as read from the program store";
    EXPECT_EQ((*parts->pictureBlock)[30], 0x5A);
}

// Data moved into the program store are ready for the display because they load: asking
// brings them back into memory, byte for byte, and the block stays for the content's copies.
TEST_F(ProgramStore, StoredPictureDataAreReadyBecauseTheyLoad) {
    PictureBoxItem box;
    PictureContent* picture = storedPicture(box, 3000, [](int32_t i) { return uint8_t(i * 7); });
    ASSERT_TRUE(picture);
    ASSERT_FALSE(picture->data);
    const int32_t block = picture->blockNumber;

    EXPECT_EQ(pictureDisplayColourInfo(box), 0);
    ASSERT_TRUE(picture->data) << "made ready: the data are in memory again";
    ASSERT_EQ(HandleSize(picture->data), 3000);
    for (int i = 0; i < 3000; ++i) ASSERT_EQ((*picture->data)[i], uint8_t(i * 7)) << i;
    EXPECT_EQ(picture->blockNumber, block);
    EXPECT_EQ(loadPictureData(&box), 0) << "loaded already";
}

// A document saves the data of a picture kept in the program store as it saves data in
// memory: read back, the content holds the same bytes.
TEST_F(ProgramStore, SavingWritesTheDataOfAStoredBlock) {
    PictureBoxItem box;
    PictureContent* picture = storedPicture(box, 64, [](int32_t i) { return uint8_t(i == 63 ? 0xC3 : 0); });
    ASSERT_TRUE(picture);
    Handle stored = storedPictureContent(*picture, 5, kLittleEndianOrder);
    ASSERT_TRUE(stored);
    std::unique_ptr<PictureContent> back = pictureContentFromStored(stored, 5, kLittleEndianOrder);
    HandleDisposeClear(&stored);
    ASSERT_TRUE(back && back->data);
    ASSERT_EQ(HandleSize(back->data), 64);
    EXPECT_EQ((*back->data)[63], 0xC3);
    // Every stored field and every byte of the data, against the content as saved.
    EXPECT_TRUE(sameStoredPictureContent(*picture, *back));

    // Data that cannot be read fail the save instead of leaving the picture out.
    picture->releaseData();
    picture->blockNumber = -4000;
    EXPECT_THROW(storedPictureContent(*picture, 5, kLittleEndianOrder), FileError);
}

// A block the store does not hold, or no store at all, is an error, and the display
// answer is the same error: never "ready" for data that will not load.
TEST_F(ProgramStore, AnUnreadableBlockIsNotReady) {
    struct Case {
        int32_t block;
        bool store;
        const char* why;
    };
    const Case cases[] = {
        {-4000, true, "no such part in the program store"},
        {-1, false, "no program store"},
        {INT32_MIN, true, "a number whose part cannot be named"},
        {7, true, "a part of a document file the content's registry does not reach"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        programPictureStore = c.store ? file.get() : nullptr;
        PictureBoxItem box;
        box.documentId = -1;
        ASSERT_TRUE(setPictureContentFrom(&box, 1));
        pictureContentOf(&box)->blockNumber = c.block;
        const int32_t loaded = loadPictureData(&box);
        EXPECT_NE(loaded, 0);
        EXPECT_EQ(pictureDisplayColourInfo(box), loaded);
        EXPECT_FALSE(pictureContentOf(&box)->data);
    }
    programPictureStore = file.get();
}

// A box's clipping path kept in the program store is saved with the box: read back, the
// box holds the same bytes; a block that cannot be read fails the save.
TEST_F(ProgramStore, SavingWritesAClippingPathKeptInTheStore) {
    auto spread = std::make_unique<SpreadRecord>(-1);
    ASSERT_TRUE(setSpreadPages(*spread, 1, 0, 0x200000));
    auto* box = new PictureBoxItem;
    spread->appendItem(box);
    ASSERT_TRUE(storedPicture(*box, 8, [](int32_t i) { return uint8_t(i); }));
    ShapeHandle path = newOneContourShape(3);
    for (int16_t k = 0; k < 3; ++k) setShapeVertexPoint(path, 0, k, 0x10000 * k, 0x20000 * k);
    const int32_t part = file->newPartId();
    ASSERT_EQ(file->createPart(part, 256, false), noErr);
    ASSERT_EQ(file->openPart(part), noErr);
    ASSERT_EQ(file->writeHandle(part, path, 0, 2), noErr);
    ASSERT_EQ(file->closePart(part), noErr);
    PictureBoxParts* parts = pictureBoxParts(box);
    parts->blockNumber = -part;
    for (const ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
        SCOPED_TRACE(int(order));
        ScopedProgramResources resources;
        HandleDisposeClear(&parts->pictureBlock);
        FlatPartFile saved;
        ItemPartStream(saved, 'D', order).writeSpreadsAndItems(2, {spread.get()});
        saved.position = 0;
        auto read = ItemPartStream(saved, 'D', order).readSpreadsAndItems(2, 1);
        ASSERT_EQ(read.size(), 1u);
        const std::vector<ItemObject*> items = spreadItemsInOrder(*read[0]);
        ASSERT_EQ(items.size(), 1u);
        const Handle back = pictureBoxParts(items[0])->pictureBlock;
        ASSERT_TRUE(back);
        ASSERT_EQ(HandleSize(back), HandleSize(parts->pictureBlock));
        EXPECT_EQ(std::memcmp(*back, *parts->pictureBlock, size_t(HandleSize(back))), 0);
    }
    HandleDisposeClear(&parts->pictureBlock);
    parts->blockNumber = -4000;
    FlatPartFile failed;
    EXPECT_THROW(ItemPartStream(failed, 'D', kLittleEndianOrder).writeSpreadsAndItems(2, {spread.get()}), FileError);
    parts->blockNumber = 0;
    HandleDispose(path);
}

TEST_F(ProgramStore, ALoadedBlockIsNotReadAgain) {
    PictureBoxItem box;
    box.documentId = -1;
    PictureBoxParts* parts = pictureBoxParts(&box);
    parts->pictureBlock = HandleNewClear(4);
    parts->blockNumber = -999;  // no such part: reading would fail
    EXPECT_EQ(loadPictureBlock(&box), 0);
    parts->blockNumber = 0;
    HandleDisposeClear(&parts->pictureBlock);
    EXPECT_EQ(loadPictureBlock(&box), 0) << "no block at all";
    EXPECT_FALSE(parts->pictureBlock);
}

}  // namespace

namespace {

// A copied box shows its picture as the original does: every setting of the picture's
// placement and colour kind goes with it.
TEST(PictureContent, ACopiedBoxKeepsThePicturesPlacementAndColourKind) {
    PictureBoxItem original;
    original.documentId = -1;
    ASSERT_TRUE(setPictureContentFrom(&original, 7));
    PictureContent* source = pictureContentOf(&original);
    ASSERT_NE(source, nullptr);
    source->colourKind = 5;
    source->pictureAngle = 0x2D0000;
    source->pictureSkew = -0x100000;
    source->offsetAcross = 0x7FFFFFFF;
    source->offsetDown = int32_t(0x80000000);
    source->scaleAcross = 0x8000;
    source->scaleDown = 0x30000;
    source->sizeFactorAcross = 0x10;
    source->sizeFactorDown = 0x7FFF0000;

    PictureBoxItem copy;
    copy.documentId = -1;
    copyPictureContentInto(copy, original);
    const PictureContent* copied = pictureContentOf(&copy);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->colourKind, 5);
    EXPECT_EQ(copied->pictureAngle, 0x2D0000);
    EXPECT_EQ(copied->pictureSkew, -0x100000);
    EXPECT_EQ(copied->offsetAcross, 0x7FFFFFFF);
    EXPECT_EQ(copied->offsetDown, int32_t(0x80000000));
    EXPECT_EQ(copied->scaleAcross, 0x8000);
    EXPECT_EQ(copied->scaleDown, 0x30000);
    EXPECT_EQ(copied->sizeFactorAcross, 0x10);
    EXPECT_EQ(copied->sizeFactorDown, 0x7FFF0000);

    // The settings copy between two boxes that already hold pictures does the same.
    PictureBoxItem other;
    other.documentId = -1;
    ASSERT_TRUE(setPictureContentFrom(&other, 8));
    pictureContentOf(&other)->copySettingsFrom(*source);
    EXPECT_EQ(pictureContentOf(&other)->scaleDown, 0x30000);
    EXPECT_EQ(pictureContentOf(&other)->sizeFactorAcross, 0x10);
    EXPECT_EQ(pictureContentOf(&other)->pictureSkew, -0x100000);
    EXPECT_EQ(pictureContentOf(&other)->colourKind, 5);
}

}  // namespace

namespace {

// Only kinds 1 and 2 take colours: a change of any colour field adjusts them, and
// sameColours compares the six colour fields only there.
TEST(PictureContent, ColourAdjustmentsAndEqualColoursFollowTheKind) {
    struct Case {
        int16_t kind;
        void (*change)(PictureContent&);
        bool adjusts;
        const char* why;
    };
    const Case cases[] = {
        {1, [](PictureContent&) {}, false, "picture colour 1 at full shade on background 0"},
        {1, [](PictureContent& c) { c.backgroundColour.opacity = 0x8000; }, true, "background half opaque"},
        {2, [](PictureContent& c) { c.colourSub.colour = 5; }, true, "another picture colour"},
        {2, [](PictureContent& c) { c.colourSub.shade = 0; }, true, "no shade"},
        {2, [](PictureContent& c) { c.pictureOpacity = 0x7FFF; }, true, "picture opacity"},
        {2, [](PictureContent& c) { c.backgroundColour.colourId = 3; }, true, "a background colour"},
        {2, [](PictureContent& c) { c.backgroundColour.shade = 0; }, false, "background shade alone"},
        {3, [](PictureContent& c) { c.colourSub.colour = 5; }, false, "a colour table takes no colour"},
        {5, [](PictureContent& c) { c.pictureOpacity = 0; }, false, "direct colour takes no colour"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        PictureContent plain(nullptr, 0), changed(nullptr, 0);
        for (PictureContent* p : {&plain, &changed}) {
            p->colourKind = c.kind;
            p->colourSub = {1, 0, 0x10000};
        }
        c.change(changed);
        EXPECT_EQ(changed.hasColourAdjustment(), c.adjusts);
        const bool differs = c.kind <= 2 && std::memcmp(&plain.backgroundColour, &changed.backgroundColour, 12) != 0;
        const bool same = c.kind > 2 || (plain.colourSub == changed.colourSub && !differs &&
                                         plain.pictureOpacity == changed.pictureOpacity);
        EXPECT_EQ(changed.sameColours(plain), same);
    }
}

// The steps follow the parameters: the colouring step replaces the opacity step when the
// colours adjust the picture, and the mask origin picks tImG over tImA. Copies of the
// settings copy the steps.
TEST(PictureContent, StepsFollowTheParametersAndTravelWithTheSettings) {
    registerPictureStepCodes();
    PictureContent c(nullptr, 0);
    c.colourKind = 5;
    c.colourSub = {1, 0, 0x10000};
    c.refreshSteps();
    EXPECT_EQ(c.stepCount(), 0) << "identity settings need no step";
    c.pictureOpacity = 0x8000;
    c.refreshSteps();
    EXPECT_NE(c.stepList().findStep(kOpacityStep), nullptr);
    EXPECT_EQ(c.stepList().findStep(kColouringStep), nullptr);
    c.colourKind = 2;
    c.refreshSteps();
    EXPECT_NE(c.stepList().findStep(kColouringStep), nullptr);
    EXPECT_EQ(c.stepList().findStep(kOpacityStep), nullptr) << "the colouring takes the opacity";

    c.maskIndex = 2;
    c.refreshSteps();
    EXPECT_NE(c.stepList().findStep(kMaskImageStep), nullptr);
    EXPECT_EQ(c.stepList().findStep(kGreyImageStep), nullptr);
    c.maskOrigin[0] = 2;
    EXPECT_TRUE(c.usesOriginMask());
    c.refreshSteps();
    EXPECT_EQ(c.stepList().findStep(kMaskImageStep), nullptr);
    EXPECT_NE(c.stepList().findStep(kGreyImageStep), nullptr);
    EXPECT_EQ(c.stepCount(), 2);

    PictureContent copy(nullptr, 0);
    copy.copySettingsFrom(c);
    EXPECT_EQ(copy.stepCount(), 2);
    EXPECT_NE(copy.stepList().findStep(kGreyImageStep), &*c.stepList().findStep(kGreyImageStep)) << "copies, not shared";
    c.maskIndex = 0;
    c.refreshSteps();
    EXPECT_EQ(c.stepList().findStep(kGreyImageStep), nullptr);
    EXPECT_NE(copy.stepList().findStep(kGreyImageStep), nullptr);
}

}  // namespace

namespace {

// The steps are rebuilt from nothing: the mask step first, then the opacity step for
// kinds that take no colour or the colouring step for those that do; a step the
// settings do not call for goes.
TEST(PictureContent, RefreshedStepsStartWithTheMaskAndDropOthers) {
    registerPictureStepCodes();
    struct Case {
        int16_t kind;
        int16_t colour;
        Fixed opacity;
        int32_t mask, origin;
        std::vector<uint32_t> want;
    };
    const Case cases[] = {
        {0, 1, 0x8000, 2, 0, {kMaskImageStep, kOpacityStep}},
        {3, 5, 0x8000, 2, 2, {kGreyImageStep, kOpacityStep}},
        {1, 5, 0x10000, 2, 0, {kMaskImageStep, kColouringStep}},
        {2, 1, 0x8000, 3, 3, {kGreyImageStep, kColouringStep}},
        {2, 1, 0x10000, 0, 0, {}},
        {0, 1, 0x10000, 0, 4, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " mask " << c.mask);
        PictureContent content(nullptr, 0);
        content.colourKind = c.kind;
        content.colourSub = {c.colour, 0, 0x10000};
        content.pictureOpacity = c.opacity;
        content.maskIndex = c.mask;
        content.maskOrigin[0] = c.origin;
        content.stepList().insertStep(pictureStepFactory().makeParameterStep("", 1, 2, 3), -1);
        content.refreshSteps();
        std::vector<uint32_t> got;
        for (size_t i = 0; i < content.stepList().size(); ++i) got.push_back(content.stepList().at(i)->stepCode);
        EXPECT_EQ(got, c.want);
    }
}

}  // namespace

namespace {

// The stored form keeps the picture's data bytes after the record in either byte order;
// a data length the form does not hold is damage, never a read past its end.
// The steps are not stored but come back from the stored parameters: a saved and reopened
// content holds the same steps in the same order with every field the same, in either
// byte order, for a grey picture's colouring (no background colour) and a colour
// picture's value, each with a mask.
TEST(PictureContent, StepsComeBackFromTheStoredParametersFieldByField) {
    registerPictureStepCodes();
    struct Case {
        int16_t kind;
        int16_t background;
        const char* why;
    };
    for (const Case& k : {Case{2, -3, "grey, coloured"}, Case{5, 0, "colour, faded"}}) {
        for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
            SCOPED_TRACE(std::string(k.why) + (order == kLittleEndianOrder ? " II" : " MM"));
            PictureContent content(nullptr, 0);
            content.colourKind = k.kind;
            content.colourSub = {7, 0, 0x4000};
            content.pictureOpacity = 0x8000;
            content.backgroundColour.colourId = k.background;
            content.backgroundColour.shade = 0x1234;
            content.backgroundColour.opacity = 0x2000;
            content.maskIndex = 1;
            content.refreshSteps();
            ASSERT_EQ(content.stepCount(), 2);
            HandleGuard stored(storedPictureContent(content, 7, order));
            std::unique_ptr<PictureContent> back = pictureContentFromStored(stored.h, 7, order);
            ASSERT_TRUE(back);
            ASSERT_EQ(back->stepCount(), content.stepCount());
            for (size_t i = 0; i < content.stepList().size(); ++i) {
                const PictureStep& a = *content.stepList().at(i);
                const PictureStep& b = *back->stepList().at(i);
                EXPECT_EQ(b.ownerCode, a.ownerCode);
                EXPECT_EQ(b.stepCode, a.stepCode);
                EXPECT_EQ(b.kindCode, a.kindCode);
                if (const auto* image = dynamic_cast<const ImageStep*>(&a)) {
                    const auto& other = dynamic_cast<const ImageStep&>(b);
                    EXPECT_EQ(other.value, image->value);
                    EXPECT_EQ(other.source.path, image->source.path);
                    EXPECT_EQ(other.source.width, image->source.width);
                    EXPECT_EQ(other.source.height, image->source.height);
                } else if (const auto* curve = dynamic_cast<const CurveStep*>(&a)) {
                    const TIcIRecord &r = curve->record, &t = dynamic_cast<const CurveStep&>(b).record;
                    EXPECT_EQ(t.pictureColourId, r.pictureColourId);
                    EXPECT_EQ(t.pictureShade, r.pictureShade);
                    EXPECT_EQ(t.backgroundColourId, r.backgroundColourId);
                    EXPECT_EQ(t.backgroundShade, r.backgroundShade);
                    EXPECT_EQ(t.pictureOpacity, r.pictureOpacity);
                    EXPECT_EQ(t.backgroundOpacity, r.backgroundOpacity);
                } else {
                    EXPECT_EQ(dynamic_cast<const ValueStep&>(b).value, dynamic_cast<const ValueStep&>(a).value);
                }
            }
        }
    }
}

TEST(PictureContent, TheStoredFormKeepsThePicturesDataAndChecksItsLength) {
    for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
        SCOPED_TRACE(int(order));
        PictureContent content(nullptr, 0);
        const std::string bytes("TULIPS\0\xFF", 8);
        ASSERT_EQ(HandleNewInto(&content.data, int32_t(bytes.size())), noErr);
        std::memcpy(*content.data, bytes.data(), bytes.size());
        HandleGuard stored(storedPictureContent(content, 7, order));
        ASSERT_EQ(HandleSize(stored.h), int32_t(sizeof(StoredPictureRecord)) + 4 + 8);
        std::unique_ptr<PictureContent> back = pictureContentFromStored(stored.h, 7, order);
        ASSERT_TRUE(back->data);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(*back->data), size_t(HandleSize(back->data))), bytes);
        EXPECT_TRUE(sameStoredPictureContent(content, *back));
        (*back->data)[0] ^= 1;
        EXPECT_FALSE(sameStoredPictureContent(content, *back)) << "the data bytes are compared";

        const int32_t at = int32_t(sizeof(StoredPictureRecord));
        const struct {
            uint32_t length;
            int32_t size;
            const char* why;
        } damaged[] = {
            {8, at + 2, "no room for the length"},
            {0, at + 4 + 8, "no data after the flag"},
            {9, at + 4 + 8, "one byte more than the form holds"},
            {0xFFFFFFFFu, at + 4 + 8, "the largest length"},
        };
        for (const auto& d : damaged) {
            SCOPED_TRACE(d.why);
            HandleGuard copy;
            ASSERT_EQ(HandleDuplicateInto(stored.h, &copy.h), noErr);
            if (d.size >= at + 4) {
                const uint32_t length = order == kLittleEndianOrder ? d.length : __builtin_bswap32(d.length);
                std::memcpy(*copy.h + at, &length, 4);
            }
            ASSERT_EQ(HandleSetSizeChecked(copy.h, d.size), noErr);
            EXPECT_THROW(pictureContentFromStored(copy.h, 7, order), FileErrorB);
        }
    }
}

// The bytes of a shape of one contour of two points, each value in the order asked
// (true: big-endian, the most significant byte first).
std::string onePathShapeBytes(bool bigEndian) {
    std::string b;
    const auto put = [&](uint32_t v, int width) {
        for (int i = 0; i < width; ++i) {
            const int shift = bigEndian ? 8 * (width - 1 - i) : 8 * i;
            b.push_back(char((v >> shift) & 0xFF));
        }
    };
    put(0x8280, 2), put(1, 2);  // flags, contour count
    for (uint32_t v : {0x10000u, 0x20000u, 0x30000u, 0x40000u}) put(v, 4);
    put(24, 4);  // the contour's offset
    put(0x0080, 2), put(2, 2);
    for (uint32_t v : {0x10000u, 0x20000u, 0x30000u, 0x40000u}) put(v, 4);
    for (uint32_t v : {0x10000u, 0x20000u, 0x30000u, 0xFFFF8000u}) put(v, 4);
    return b;
}

// A box's clipping path follows the data in the stored form, its shape in the form's byte
// order, and comes back byte for byte; a reader that does not ask for it skips it; a length
// past the form, or a shape whose counts or offsets lead outside its bytes, is damage.
TEST(PictureContent, TheStoredFormKeepsTheBoxsClippingPath) {
    ScopedProgramResources resources;  // the swap templates of the shape's points
    const std::string path = onePathShapeBytes(false);
    for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
        SCOPED_TRACE(int(order));
        const bool big = order != kLittleEndianOrder;
        PictureContent content(nullptr, 0);
        ASSERT_EQ(HandleNewInto(&content.data, 3), noErr);
        std::memcpy(*content.data, "abc", 3);
        HandleGuard clip;
        ASSERT_EQ(HandleNewInto(&clip.h, int32_t(path.size())), noErr);
        std::memcpy(*clip.h, path.data(), path.size());
        HandleGuard stored(storedPictureContent(content, 7, order, clip.h));
        const int32_t at = int32_t(sizeof(StoredPictureRecord)) + 4 + 3;
        ASSERT_EQ(HandleSize(stored.h), at + 4 + int32_t(path.size()));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(*stored.h + at + 4), path.size()), onePathShapeBytes(big))
            << "the shape is written in the form's order";
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(*clip.h), path.size()), path) << "the box's path is left alone";
        HandleGuard read;
        std::unique_ptr<PictureContent> back = pictureContentFromStored(stored.h, 7, order, &read.h);
        ASSERT_TRUE(read.h);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(*read.h), size_t(HandleSize(read.h))), path);
        EXPECT_EQ(HandleSize(back->data), 3);
        EXPECT_TRUE(pictureContentFromStored(stored.h, 7, order)->data) << "read without asking for the path";

        // Damage in the length word or in the shape's own counts and offsets.
        const int32_t shape = at + 4;
        const struct {
            int32_t offset, width;
            uint32_t value;
            const char* why;
        } damaged[] = {
            {at, 4, uint32_t(path.size()) + 1, "a length one past the form"},
            {at, 4, 0xFFFFFFFFu, "the largest length"},
            {at, 4, 0, "no path after the flag"},
            {shape + 2, 2, 2, "a second contour whose offset lies past the shape"},
            {shape + 2, 2, 0x7FFF, "the largest contour count"},
            {shape + 2, 2, 0xFFFF, "a negative contour count"},
            {shape + 20, 4, 0xFFFFFFF0u, "a negative contour offset"},
            {shape + 20, 4, 4, "a contour offset inside the header"},
            {shape + 20, 4, uint32_t(path.size()) - 8, "a contour head past the end"},
            {shape + 26, 2, 3, "one point more than the shape holds"},
            {shape + 26, 2, 0x7FFF, "the largest point count"},
            {shape + 26, 2, 0x8000, "a negative point count"},
            {shape + 24, 2, 0x00C0, "kind bytes the shape does not hold"},
        };
        for (const auto& d : damaged) {
            SCOPED_TRACE(d.why);
            HandleGuard copy;
            ASSERT_EQ(HandleDuplicateInto(stored.h, &copy.h), noErr);
            for (int i = 0; i < d.width; ++i) {
                const int shift = big ? 8 * (d.width - 1 - i) : 8 * i;
                (*copy.h)[d.offset + i] = uint8_t((d.value >> shift) & 0xFF);
            }
            Handle none = nullptr;
            EXPECT_THROW(pictureContentFromStored(copy.h, 7, order, &none), FileErrorB);
            EXPECT_FALSE(none);
        }
    }
}

}  // namespace
