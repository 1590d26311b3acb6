#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "colour/working_colour_tables.h"
#include "document/current_document.h"
#include "fileformat/block_document_file.h"
#include "fileformat/format_handler.h"
#include "items/picture_content.h"
#include "modules/hook_bus.h"
#include "pictures/boxes/picture_data.h"
#include "pictures/content/colour_definition_tags.h"
#include "pictures/picture_registry.h"
#include "pictures/picture_steps.h"
#include "pictures/raster/tiff_reader.h"
#include "pictures/records/picture_entry.h"
#include "pictures/records/picture_file_record.h"
#include "pictures/tests/usage_document.h"
#include "toolbox/memory.h"
#include "toolbox/object_refs.h"

namespace {

std::vector<uint32_t> hookBits;
int32_t noteChange(void* block) {
    hookBits.push_back(static_cast<PictureChangeHookBlock*>(block)->changeBits);
    return 0;
}

class PictureContentDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        startHookBus();
        hookBits.clear();
        file_ = registry_.fileTable().addNewRecord(nullptr);
        content_ = registry_.createContent(kReasonFreeBox, nullptr, file_);
    }
    void TearDown() override { stopHookBus(); }
    // The content holds picture data (a few bytes stand for them).
    void giveData(PictureContent& c) {
        c.data = HandleNewClear(16);
        c.dataSize = 16;
    }
    // The file record of a picture of the size at 72 per inch.
    void sizeFile(int32_t across, int32_t down) {
        file_->bounds = FixedRect{0, 0, down << 16, across << 16};
        file_->resolution = 72;
    }

    PictureRegistry registry_{nullptr, 0};
    PictureFileRecord* file_ = nullptr;
    PictureContent* content_ = nullptr;
};

TEST_F(PictureContentDataTest, FittingTheFactorsKeepsThePicturesSizeOnThePage) {
    using Rect = PictureContent::PixelRect;
    struct Case {
        const char* what;
        Fixed factorAcross, scaleAcross, factorDown, scaleDown;
        Rect before;
        int32_t across, down;  // the picture's new pixel size
        Rect answer;
        Fixed newFactorAcross, newScaleAcross, newFactorDown, newScaleDown;
    };
    const Fixed one = kFixedOne, half = kFixedOne / 2;
    const Case cases[] = {
        // Twice the pixels across: twice the factor and half the scale; down as it was.
        {"twice as wide", one, one, one, one, {0, 0, 100, 50}, 200, 50, {0, 0, 200, 50}, 2 * one, half, one, one},
        // A picture read at 144 per inch took half the points: its new pixels fill them.
        {"finer before", 2 * one, one, 2 * one, one, {0, 0, 100, 50}, 50, 25, {0, 0, 50, 25}, one, 2 * one, one,
         2 * one},
        // The same size changes nothing and answers the rectangle given.
        {"same size", one, 3 * one, one, one, {10, 20, 110, 70}, 100, 50, {10, 20, 110, 70}, one, 3 * one, one, one},
        // A factor of 0 would divide by 0: that factor stays, the other is fitted.
        {"factor 0", 0, one, one, one, {0, 0, 100, 50}, 200, 100, {0, 0, 200, 100}, 0, one, 2 * one, half},
        // An empty old rectangle divides by 0 as well.
        {"empty before", one, one, one, one, {0, 0, 0, 0}, 200, 100, {0, 0, 200, 100}, one, one, one, one},
        // A scale past its field's range keeps factor and scale as they were.
        {"scale too wide", one, INT32_MAX, one, one, {0, 0, 100, 50}, 1, 50, {0, 0, 1, 50}, one, INT32_MAX, one,
         one},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        content_->sizeFactorAcross = c.factorAcross;
        content_->scaleAcross = c.scaleAcross;
        content_->sizeFactorDown = c.factorDown;
        content_->scaleDown = c.scaleDown;
        sizeFile(c.across, c.down);
        EXPECT_EQ(content_->pixelWidth(), c.across);
        EXPECT_EQ(content_->pixelHeight(), c.down);
        EXPECT_EQ(content_->fitFactorsToPixels(c.before), c.answer);
        EXPECT_EQ(content_->sizeFactorAcross, c.newFactorAcross);
        EXPECT_EQ(content_->scaleAcross, c.newScaleAcross);
        EXPECT_EQ(content_->sizeFactorDown, c.newFactorDown);
        EXPECT_EQ(content_->scaleDown, c.newScaleDown);
    }
    // Without a size in the file record nothing is fitted.
    content_->sizeFactorAcross = kFixedOne;
    file_->bounds = FixedRect{};
    EXPECT_EQ(content_->fitFactorsToPixels({0, 0, 100, 50}), (Rect{0, 0, 100, 50}));
    EXPECT_EQ(content_->sizeFactorAcross, kFixedOne);
}

TEST_F(PictureContentDataTest, ResettingTheParametersBringsTheColourStepsInLineWithTheKind) {
    // No steps: even colours a kind 3 picture cannot take stay.
    content_->colourKind = 3;
    content_->colourSub.colour = 7;
    content_->pictureOpacity = kFixedOne / 2;
    content_->resetPictureParameters();
    EXPECT_EQ(content_->colourSub.colour, 7);
    EXPECT_EQ(content_->stepCount(), 0);

    // A kind 3 picture with a colouring step: drawn in its own colours, its opacity kept
    // as the opacity step, and the data made its own.
    giveData(*content_);
    PictureContent* twin = registry_.createContent(kReasonFreeBox, nullptr, file_);
    const uint32_t shared = registry_.entryMap().addEntry(3, nullptr);
    content_->useDataEntry(int32_t(shared));
    twin->useDataEntry(int32_t(shared));
    registry_.entryMap().releaseEntry(shared);
    ASSERT_EQ(registry_.entryMap().entryRefCount(shared), 2);
    content_->backgroundColour.colourId = 4;
    content_->backgroundColour.opacity = kFixedOne / 4;
    content_->colourKind = 2;
    ASSERT_TRUE(content_->setColourStep());
    content_->colourKind = 3;
    content_->resetPictureParameters();
    EXPECT_EQ(content_->colourSub.colour, 1);
    EXPECT_EQ(content_->backgroundColour.colourId, 0);
    EXPECT_EQ(content_->colourSub.shade, kFixedOne);
    EXPECT_EQ(content_->backgroundColour.opacity, kFixedOne);
    EXPECT_EQ(content_->stepList().findStep(kColouringStep), nullptr);
    PictureStep* opacity = content_->stepList().findStep(kOpacityStep);
    ASSERT_NE(opacity, nullptr);
    intptr_t value = 0;
    ASSERT_TRUE(opacity->getParameter(0, &value));
    EXPECT_EQ(Fixed(value), kFixedOne / 2);
    EXPECT_NE(content_->entryNumber, int32_t(shared));
    EXPECT_EQ(twin->entryNumber, int32_t(shared));
    EXPECT_EQ(registry_.entryMap().entryRefCount(shared), 1);

    // Kind 2 at half opacity loses the opacity step; its colouring stays.
    content_->colourKind = 2;
    content_->stepList().setTIoIStep(kFixedOne / 2);
    content_->colourSub.colour = 5;
    ASSERT_TRUE(content_->setColourStep());
    content_->resetPictureParameters();
    EXPECT_EQ(content_->stepList().findStep(kOpacityStep), nullptr);
    EXPECT_NE(content_->stepList().findStep(kColouringStep), nullptr);
    EXPECT_EQ(content_->colourSub.colour, 5);
}

TEST_F(PictureContentDataTest, TheColourStepFollowsTheColoursOfPicturesWithData) {
    ASSERT_EQ(registerHookHandler(kHookPictureContentChanged, noteChange, kHookModeInTurn, 500, nullptr), 0);
    content_->colourKind = 2;
    content_->colourSub.colour = 6;
    // Without data nothing is done.
    content_->updateColourStep();
    EXPECT_FALSE(contentHasTag(*content_, kPictureColourTag));
    EXPECT_EQ(content_->stepCount(), 0);
    EXPECT_TRUE(hookBits.empty());

    giveData(*content_);
    content_->updateColourStep();
    EXPECT_TRUE(contentHasTag(*content_, kPictureColourTag));
    EXPECT_TRUE(contentHasTag(*content_, kBackgroundColourTag));
    EXPECT_NE(content_->stepList().findStep(kColouringStep), nullptr);
    EXPECT_EQ(hookBits.size(), 1u);
    EXPECT_TRUE(content_->changeBits & kContentChangeColours);
    // The same colours again change no step; colours that change nothing take it and the
    // definitions away.
    EXPECT_FALSE(content_->setColourStep());
    content_->colourSub.colour = 1;
    content_->updateColourStep();
    EXPECT_EQ(content_->stepList().findStep(kColouringStep), nullptr);
    EXPECT_FALSE(contentHasTag(*content_, kPictureColourTag));
    EXPECT_FALSE(contentHasTag(*content_, kBackgroundColourTag));
    // Kinds that take no colour are left alone.
    content_->colourKind = 3;
    content_->colourSub.colour = 6;
    content_->updateColourStep();
    EXPECT_EQ(content_->stepList().findStep(kColouringStep), nullptr);

    // Dropping the step inside a batch tells the boxes when the batch ends.
    content_->colourKind = 2;
    ASSERT_TRUE(content_->setColourStep());
    content_->changeBits = 0;
    content_->beginChange();
    content_->dropColourStep();
    EXPECT_EQ(content_->stepList().findStep(kColouringStep), nullptr);
    EXPECT_EQ(content_->changeBits, uint32_t(kContentChangeColours));
    content_->endChange();
    EXPECT_EQ(content_->changeBits, 0u);
}

TEST_F(PictureContentDataTest, TagsAndEntriesAreTakenAsCopiesAndUses) {
    Handle value = HandleNewClear(4);
    (*value)[0] = 9;
    ASSERT_EQ(content_->contentTags.set(0x41424344, 2, value), noErr);
    PictureContent* other = registry_.createContent(kReasonFreeBox, nullptr, file_);
    ASSERT_EQ(other->contentTags.set(0x5A5A5A5A, 0, HandleNewClear(1)), noErr);
    ASSERT_TRUE(other->setContentTags(content_->contentTags));
    // What was there goes; the copy is the other's own.
    EXPECT_EQ(other->contentTags.get(0x5A5A5A5A), nullptr);
    Handle copy = other->contentTags.get(0x41424344, 2);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, value);
    EXPECT_EQ((*copy)[0], 9);
    EXPECT_TRUE(other->setContentTags(other->contentTags));
    EXPECT_NE(other->contentTags.get(0x41424344, 2), nullptr);

    // Using the entry already used counts no use more.
    const uint32_t key = registry_.entryMap().addEntry(0, nullptr);
    other->useDataEntry(int32_t(key));
    registry_.entryMap().releaseEntry(key);
    EXPECT_EQ(registry_.entryMap().entryRefCount(key), 1);
    other->useDataEntry(int32_t(key));
    EXPECT_EQ(registry_.entryMap().entryRefCount(key), 1);
    // The entry's flag byte, read and set through the content; none without an entry.
    other->setDataFlag(3);
    EXPECT_EQ(registry_.entryMap().findEntry(key)->entryKind, 3);
    EXPECT_EQ(other->dataFlag(), 3);
    other->useDataEntry(-1);
    EXPECT_EQ(registry_.entryMap().findEntry(key), nullptr);
    EXPECT_EQ(other->dataFlag(), 0);
    other->setDataFlag(4);
    EXPECT_EQ(other->dataFlag(), 0);
}

// The picture hooks called, in order; a module at hook 847 asks for a rebuild.
std::vector<int16_t> hooksCalled;
template <int16_t Hook>
int32_t noteHook(void* block) {
    hooksCalled.push_back(Hook);
    if (Hook == kHookPictureAdoptRebuild) static_cast<PictureChangeHookBlock*>(block)->changeBits = 1;
    return 0;
}

TEST_F(PictureContentDataTest, AnAdoptedImportTakesItsKindFactorsTagsAndEntry) {
    PictureEntryMap& map = registry_.entryMap();
    const uint32_t key = map.addEntry(0, nullptr);
    TagContainer tags;
    ASSERT_EQ(tags.set(0x41424344, 0, HandleNewClear(2)), noErr);
    PictureImportRecord import;
    import.kind = 3;
    import.factorAcross = 2 * kFixedOne;
    import.factorDown = kFixedOne / 2;
    import.tags = &tags;
    giveData(*content_);
    content_->colourKind = 2;
    content_->colourSub.colour = 6;
    ASSERT_TRUE(content_->setColourStep());
    const Fixed scale = 3 * kFixedOne;
    content_->scaleAcross = content_->scaleDown = scale;

    // Keeping the settings changes neither kind, scale, factors nor steps.
    EXPECT_EQ(content_->adoptImport(import, int32_t(key), PictureRegistry::skipSelf, kAdoptKeepSettings), 0);
    EXPECT_EQ(content_->colourKind, 2);
    EXPECT_EQ(content_->scaleAcross, scale);
    EXPECT_EQ(content_->sizeFactorAcross, kFixedOne);
    EXPECT_EQ(content_->colourSub.colour, 6);
    EXPECT_NE(content_->stepList().findStep(kColouringStep), nullptr);
    EXPECT_EQ(content_->entryNumber, int32_t(key));
    EXPECT_NE(content_->contentTags.get(0x41424344), nullptr);
    EXPECT_EQ(content_->batchDepth, 0);

    // Else the kind and factors are the import's, scale x factor stays, and a kind that
    // takes no colour loses its colouring.
    EXPECT_EQ(content_->adoptImport(import, int32_t(key), PictureRegistry::skipSelf, 0), 0);
    EXPECT_EQ(content_->colourKind, 3);
    EXPECT_EQ(content_->sizeFactorAcross, 2 * kFixedOne);
    EXPECT_EQ(content_->scaleAcross, scale / 2);
    EXPECT_EQ(content_->sizeFactorDown, kFixedOne / 2);
    EXPECT_EQ(content_->scaleDown, 2 * scale);
    EXPECT_EQ(content_->colourSub.colour, 1);
    EXPECT_EQ(content_->stepList().findStep(kColouringStep), nullptr);
    // A factor of 0 is no factor: that axis stays.
    import.factorAcross = 0;
    EXPECT_EQ(content_->adoptImport(import, int32_t(key), PictureRegistry::skipSelf, 0), 0);
    EXPECT_EQ(content_->sizeFactorAcross, 2 * kFixedOne);
    EXPECT_EQ(content_->scaleAcross, scale / 2);
    import.factorAcross = 2 * kFixedOne;
    map.releaseEntry(key);
    EXPECT_EQ(map.entryRefCount(key), 1);
}

TEST_F(PictureContentDataTest, ModulesAskedOnceAskForARebuild) {
    hooksCalled.clear();
    for (int16_t hook : {kHookPictureAdoptAsking, kHookPictureAdoptRebuild, kHookBeforePictureRebuild,
                         kHookAfterPictureRebuild}) {
        const auto handler = hook == kHookPictureAdoptAsking     ? noteHook<kHookPictureAdoptAsking>
                             : hook == kHookPictureAdoptRebuild  ? noteHook<kHookPictureAdoptRebuild>
                             : hook == kHookBeforePictureRebuild ? noteHook<kHookBeforePictureRebuild>
                                                                 : noteHook<kHookAfterPictureRebuild>;
        ASSERT_EQ(registerHookHandler(hook, handler, kHookModeInTurn, 500, nullptr), 0);
    }
    giveData(*content_);
    content_->shownImageKey = 7;
    PictureImportRecord import;
    import.kind = content_->pictureKind();
    // Without 0x40 no module is asked and nothing is rebuilt.
    content_->adoptImport(import, content_->entryNumber, PictureRegistry::skipSelf, 0);
    EXPECT_TRUE(hooksCalled.empty());
    EXPECT_EQ(content_->shownImageKey, 7u);
    content_->adoptImport(import, content_->entryNumber, PictureRegistry::skipSelf, kAdoptAskModules);
    const std::vector<int16_t> asked = {kHookPictureAdoptAsking, kHookPictureAdoptRebuild, kHookBeforePictureRebuild,
                                        kHookAfterPictureRebuild};
    EXPECT_EQ(hooksCalled, asked);
    EXPECT_EQ(content_->modulesAsked, 1);
    // The rebuild lets go of what was drawn: the next drawing makes it again.
    EXPECT_EQ(content_->shownImageKey, 0u);
    // Asked already: the question is put again, the asking hook is not.
    hooksCalled.clear();
    content_->adoptImport(import, content_->entryNumber, PictureRegistry::skipSelf,
                          kAdoptAskModules | kAdoptModulesAsked);
    const std::vector<int16_t> again = {kHookPictureAdoptRebuild, kHookBeforePictureRebuild, kHookAfterPictureRebuild};
    EXPECT_EQ(hooksCalled, again);
}

TEST_F(PictureContentDataTest, AnAdoptedImportSharesAnEqualContentsEntry) {
    PictureEntryMap& map = registry_.entryMap();
    PictureContent* other = registry_.createContent(kReasonFreeBox, nullptr, file_);
    const uint32_t shared = map.addEntry(0, nullptr), fresh = map.addEntry(0, nullptr);
    other->useDataEntry(int32_t(shared));
    map.releaseEntry(shared);
    PictureImportRecord import;
    import.kind = content_->pictureKind();
    content_->adoptImport(import, int32_t(fresh), PictureRegistry::skipSelf, 0);
    map.releaseEntry(fresh);
    // Equal settings of one file: the import goes to the entry the other shows.
    EXPECT_EQ(content_->entryNumber, int32_t(shared));
    EXPECT_EQ(map.entryRefCount(shared), 2);
    EXPECT_EQ(map.findEntry(fresh), nullptr);
}

int32_t sameColours(void*) { return 0; }

// A content leaves no reference behind it: a new object at its address would else take a
// reference of the wrong kind, which names nothing for it.
TEST_F(PictureContentDataTest, AContentLeavesNoReferenceBehind) {
    PictureContent* other = registry_.createContent(kReasonFreeBox, nullptr, file_);
    ASSERT_EQ(registerHookHandler(kHookSameColourDefinitions, sameColours, kHookModeInTurn, 500, nullptr), 0);
    // Modules comparing two contents are lent references for the call only.
    EXPECT_EQ(registry_.findEquivalent(*content_, PictureRegistry::skipSelf), other);
    EXPECT_FALSE(ObjectHasRef(content_));
    EXPECT_FALSE(ObjectHasRef(other));
    // A reference the content was given goes with it.
    auto gone = std::make_unique<PictureContent>(nullptr, 0);
    const void* address = gone.get();
    ASSERT_NE(ObjectRefOf(gone.get()), 0u);
    gone.reset();
    EXPECT_FALSE(ObjectHasRef(address));
}

// Data read from the document's own file takes its colouring step and colour definitions
// again and is told to modules through both hooks; data of the program store through one.
TEST(PictureDataLoad, DataReadFromTheDocumentTakesItsColouringAgain) {
    startHookBus();
    ASSERT_EQ(registerHookHandler(kHookStoredPictureLoaded, noteHook<kHookStoredPictureLoaded>,
                                  kHookModeInTurn, 500, nullptr),
              0);
    ASSERT_EQ(registerHookHandler(kHookPictureDataLoaded, noteHook<kHookPictureDataLoaded>, kHookModeInTurn,
                                  500, nullptr),
              0);
    Handle image = HandleNew(0);
    {
        auto file =
            std::make_unique<BlockDocumentFile>(nullptr, image, false, newFormatHandler('D'), 2, kLittleEndianOrder);
        DocumentFile* slot = file.get();
        DocumentFile* const savedStore = programPictureStore;
        programPictureStore = file.get();
        PictureRegistry registry(&slot, 0);
        PictureFileRecord* record = registry.fileTable().addNewRecord(nullptr);
        Handle bytes = HandleNewClear(12);
        const int32_t part = file->newPartId();
        ASSERT_EQ(file->createPart(part, 256, false), noErr);
        ASSERT_EQ(file->openPart(part), noErr);
        ASSERT_EQ(file->writeHandle(part, bytes, 0, 2), noErr);
        ASSERT_EQ(file->closePart(part), noErr);
        HandleDispose(bytes);
        struct Case {
            const char* what;
            int32_t block;
            int16_t kind;
            bool coloured;
            std::vector<int16_t> hooks;
        };
        const Case cases[] = {
            {"a tinted grey picture of the document", part, kPictureColourGrey, true,
             {kHookStoredPictureLoaded, kHookPictureDataLoaded}},
            {"a colour picture of the document", part, kPictureColourDirect, false,
             {kHookStoredPictureLoaded, kHookPictureDataLoaded}},
            {"a tinted grey picture of the program store", -part, kPictureColourGrey, false,
             {kHookPictureDataLoaded}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            hooksCalled.clear();
            PictureContent* content = registry.createContent(kReasonFreeBox, nullptr, record);
            content->blockNumber = c.block;
            content->colourKind = c.kind;
            content->colourSub.colour = 6;
            ASSERT_EQ(loadContentData(*content), noErr);
            EXPECT_TRUE(content->data);
            EXPECT_EQ(content->stepList().findStep(kColouringStep) != nullptr, c.coloured);
            EXPECT_EQ(contentHasTag(*content, kPictureColourTag), c.coloured);
            EXPECT_EQ(contentHasTag(*content, kBackgroundColourTag), c.coloured);
            EXPECT_EQ(hooksCalled, c.hooks);
            // Data already in memory is not read again: no hook.
            hooksCalled.clear();
            EXPECT_EQ(loadContentData(*content), noErr);
            EXPECT_TRUE(hooksCalled.empty());
        }
        programPictureStore = savedStore;
    }
    HandleDisposeClear(&image);
    stopHookBus();
}

}  // namespace

namespace {

int changesReported = 0;
int32_t countChanges(void* block) {
    ++changesReported;
    return 0;
}

TEST(PictureColourBatch, AChangeOfTheColoursRefreshesThePicturesTheyColour) {
    changesReported = 0;
    UsageDocument doc(2);
    ItemObject* grey = doc.putFiled(1, "/nowhere/grey.tif", kTiffFileType);
    ItemObject* colour = doc.putFiled(1, "/nowhere/colour.tif", kTiffFileType);
    PictureContent* tinted = pictureContentOf(grey);
    PictureContent* own = pictureContentOf(colour);
    tinted->colourKind = 2;
    tinted->colourSub.colour = 5;
    own->colourKind = 3;
    own->colourSub.colour = 5;
    // Definitions kept from before the change.
    Handle stale = HandleNewClear(2);
    (*stale)[0] = 1;
    (*stale)[1] = 0x7F;
    ASSERT_EQ(tinted->contentTags.set(kPictureColourTag, 0, stale), noErr);
    tinted->shownImageKey = 42;
    own->shownImageKey = 43;
    ASSERT_EQ(registerHookHandler(kHookPictureContentChanged, countChanges, kHookModeInTurn, 500, nullptr), 0);

    setCurrentDocument(doc.layout);
    keepColourTableChange();
    setCurrentDocument(nullptr);

    // The coloured picture has its colouring step and today's definitions, and is drawn
    // anew; the picture drawn in its own colours is left as it was.
    EXPECT_NE(tinted->stepList().findStep(kColouringStep), nullptr);
    EXPECT_TRUE(colourDefinitionOfContent(*tinted, true) == ByteBlock(5, kFixedOne));
    EXPECT_TRUE(contentHasTag(*tinted, kBackgroundColourTag));
    EXPECT_EQ(tinted->shownImageKey, 0u);
    EXPECT_EQ(tinted->changeBits, 0u);
    EXPECT_EQ(own->shownImageKey, 43u);
    EXPECT_EQ(own->stepCount(), 0);
    EXPECT_FALSE(contentHasTag(*own, kPictureColourTag));
    // One report (hook 835) of the coloured picture, after its batch.
    EXPECT_EQ(changesReported, 1);

    // Only the ids named: a batch for colour 6 passes colour 5's picture by.
    tinted->shownImageKey = 44;
    doc.layout->model->pictureRegistry->colourBatch({6}, false);
    EXPECT_EQ(tinted->shownImageKey, 44u);
    tinted->backgroundColour.colourId = 6;
    doc.layout->model->pictureRegistry->colourBatch({6}, false);
    EXPECT_EQ(tinted->shownImageKey, 0u);
}

}  // namespace
