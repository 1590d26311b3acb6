// A save in format 'C' offers modules the pictures whose data format or picture option
// it cannot keep (hook 789): a module that declines stops the save before anything is
// written; format 'D', a layout without such pictures and a save without modules go on.
#include <gtest/gtest.h>

#include <vector>

#include "document/document_operations.h"
#include "document/tests/project_images.h"
#include "fileformat/handle_guard.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "modules/hook_bus.h"
#include "pictures/picture_registry.h"
#include "toolbox/object_refs.h"

namespace {

// A handler on the hook bus copies what each call offers into offers and, while decline is set,
// clears the block's go byte, so the test can both read the question and answer it. The handler
// gets nothing but the block, so offers and decline are shared at namespace level and SetUp resets
// them for each test. The test gives the project's picture box a content, listens, makes project
// images, and at the end asks the registry directly.
struct OfferedBlock {
    uint32_t reserved[2];
    Handle contents;
    uint32_t registry;
    uint8_t go;
    uint8_t askUser;
};
struct Offer {
    std::vector<uint32_t> contents;
    uint32_t registry;
    uint8_t go, askUser;
};
std::vector<Offer> offers;
bool decline = false;

// contents holds packed 32-bit references, so its size divided by 4 is their count: 8 bytes give
// two. go is copied before decline clears it, so offers shows the value as it arrived.
int32_t on789(void* data) {
    auto* block = static_cast<OfferedBlock*>(data);
    Offer offer{{}, block->registry, block->go, block->askUser};
    const int32_t count = block->contents ? HandleSize(block->contents) / 4 : 0;
    for (int32_t i = 0; i < count; ++i) offer.contents.push_back(reinterpret_cast<uint32_t*>(*block->contents)[i]);
    offers.push_back(offer);
    if (decline) block->go = 0;
    return 0;
}

class OldFormatPicturesTest : public SavedProjectTest {
protected:
    void SetUp() override {
        SavedProjectTest::SetUp();
        offers.clear();
        decline = false;
    }
    void TearDown() override {
        // 0 means no handler is registered. A test that unregisters the handler itself must also
        // set handle_ to 0, or it would be unregistered a second time here.
        if (handle_) unregisterHookHandler(kHookOldFormatPictures, handle_);
        SavedProjectTest::TearDown();
    }
    void listen() {
        ASSERT_EQ(registerHookHandler(kHookOldFormatPictures, on789, kHookModeInTurn, 500, &handle_), 0);
    }
    // The filled layout's picture box, given a content of the registry.
    PictureContent* pictureOf(ProjectObject* project) {
        DocumentRecord& layout = *project->firstLayoutOfProject();
        PictureRegistry* registry = documentPictureRegistry(layout);
        ItemObject* box = nullptr;
        forEachPictureBox(layout, [&box](ItemObject& item) {
            if (!box) box = &item;
        });
        // Null when the layout has no registry or no picture box; the test asserts on this before
        // it uses the content.
        return registry && box ? registry->createContent(kReasonDocumentBox, box, nullptr) : nullptr;
    }
    uint16_t handle_ = 0;
};

TEST_F(OldFormatPicturesTest, ModulesAreOfferedThePicturesFormatCLosesAndMayStopTheSave) {
    ProjectObject* project = makeProject();
    PictureContent* content = pictureOf(project);
    ASSERT_NE(content, nullptr);
    PictureRegistry& registry = *content->pictureRegistry;
    listen();

    // Nothing to lose: no module is asked, in either format.
    for (uint8_t letter : {uint8_t('C'), uint8_t('D')}) {
        HandleGuard image(projectImage(project, letter));
        EXPECT_NE(image.h, nullptr) << letter;
    }
    // The handler was already registered for both saves, so an empty list means the hook was not
    // called.
    EXPECT_TRUE(offers.empty());

    struct Case {
        const char* name;
        uint8_t option, format;
    };
    for (const Case& c : {Case{"picture option", 1, 0}, Case{"data format", 0, 2}, Case{"both", 1, 0xFF}}) {
        SCOPED_TRACE(c.name);
        content->setPictureOption(c.option);
        content->setDataFormat(c.format);
        // Emptied for each case, so the counts of 1 and 2 below belong to this case alone.
        offers.clear();
        {
            HandleGuard image(projectImage(project, 'D'));
            EXPECT_NE(image.h, nullptr);
            EXPECT_TRUE(offers.empty()) << "format 'D' keeps them: nobody is asked";
        }
        decline = false;
        {
            HandleGuard image(projectImage(project, 'C'));
            EXPECT_NE(image.h, nullptr) << "the module lets it go on";
        }
        ASSERT_EQ(offers.size(), 1u);
        EXPECT_EQ(offers[0].contents, std::vector<uint32_t>{ObjectRefOf(content)});
        EXPECT_EQ(offers[0].registry, ObjectRefOf(&registry));
        // The block arrives with go at 1, so a handler that leaves it alone lets the save go on.
        EXPECT_EQ(offers[0].go, 1);
        EXPECT_EQ(offers[0].askUser, 0);
        decline = true;
        {
            HandleGuard image(projectImage(project, 'C'));
            EXPECT_EQ(image.h, nullptr) << "a module declined";
        }
        // One offer from the accepted save and one from the declined save: declining does not skip
        // the question.
        EXPECT_EQ(offers.size(), 2u);
    }

    // The registry's own answers: above version 67, another layout, without modules.
    uint8_t warn = 0;
    // The calls below rely on what the last case left: option 1 and format 0xFF on the content,
    // decline still true, and two offers.
    const int32_t index = project->firstLayoutOfProject()->documentIndex;
    EXPECT_EQ(registry.confirmOldFormatSave(68, true, index, &warn), 0);
    EXPECT_EQ(registry.confirmOldFormatSave(67, true, index + 1, &warn), 0);
    EXPECT_EQ(offers.size(), 2u) << "neither asked the modules";
    EXPECT_EQ(registry.confirmOldFormatSave(67, true, index, &warn), kOldFormatSaveCancelled);
    unregisterHookHandler(kHookOldFormatPictures, handle_);
    handle_ = 0;
    // warn is not reset between the calls, so the one that must leave it at 0 comes before the one
    // that sets it to 1.
    EXPECT_EQ(registry.confirmOldFormatSave(67, false, index, &warn), 0);
    EXPECT_EQ(warn, 0) << "the user is not to be asked";
    EXPECT_EQ(registry.confirmOldFormatSave(67, true, index, &warn), 0);
    EXPECT_EQ(warn, 1) << "no module answers: the user is warned";
    HandleGuard image(projectImage(project, 'C'));
    EXPECT_NE(image.h, nullptr);
}

}  // namespace
