#include <gtest/gtest.h>

#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "pictures/content/picture_content_entries.h"
#include "pictures/picture_registry.h"
#include "pictures/records/picture_file_record.h"
#include "pictures/tests/usage_document.h"
#include "toolbox/api_error.h"

namespace {

class PictureContentEntriesTest : public ::testing::Test {
protected:
    UsageDocument doc_{2};
    PictureRegistry* registry() { return doc_.layout->model->pictureRegistry; }
};

TEST_F(PictureContentEntriesTest, EachEntryRefusesItsBadArguments) {
    ItemObject* box = doc_.putFiled(1, "/pics/a.tif", 0);
    PictureContent* content = pictureContentOf(box);
    ItemObject* text = static_cast<ItemObject*>(newItemOfKind(kItemTextBox));
    PictureBoxItem loose;
    int32_t id = 0;
    uint8_t flag = 0;
    uint32_t date = 0;
    PictureRegistry* reg = nullptr;
    PictureContent* found = nullptr;
    const int32_t documentId = doc_.layout->documentId;
    struct Case {
        const char* what;
        int32_t code;
        int32_t answer;
    };
    const Case cases[] = {
        {"id: null content", 4, apiPictureContentId(nullptr, &id)},
        {"id: null out", 5, apiPictureContentId(content, nullptr)},
        {"reason: null content", 4, apiPictureContentHasReason(nullptr, kReasonDocumentBox, &flag)},
        {"reason: null out", 6, apiPictureContentHasReason(content, kReasonDocumentBox, nullptr)},
        {"set: null box", 4, apiSetBoxPictureContent(nullptr, content)},
        {"set: a text box", 4, apiSetBoxPictureContent(text, content)},
        {"set: a box in no document", 4, apiSetBoxPictureContent(&loose, content)},
        {"set: null content", 5, apiSetBoxPictureContent(box, nullptr)},
        {"set: the box's own content", 5, apiSetBoxPictureContent(box, content)},
        {"registry: no such document", 4, apiDocumentPictureRegistry(documentId + 50, &reg)},
        {"registry: null out", 5, apiDocumentPictureRegistry(documentId, nullptr)},
        {"content of box: a text box", 4, apiPictureContentOfBox(text, &found)},
        {"content of box: in no document", 4, apiPictureContentOfBox(&loose, &found)},
        {"content of box: null out", 5, apiPictureContentOfBox(box, nullptr)},
        {"date: null content", 4, apiPictureModificationDate(nullptr, &date)},
        {"date: null out", 5, apiPictureModificationDate(content, nullptr)},
        {"find: id -1", 4, apiFindPictureContent(-1, registry(), &found)},
        {"find: null registry", 5, apiFindPictureContent(0, nullptr, &found)},
        {"find: null out", 6, apiFindPictureContent(0, registry(), nullptr)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.answer, c.code);
    }
    delete text;
}

TEST_F(PictureContentEntriesTest, ModulesReachContentsRegistriesAndBoxes) {
    ItemObject* box = doc_.putFiled(1, "/pics/a.tif", 0);
    PictureContent* content = pictureContentOf(box);
    content->fileRecord()->modificationTime = 0xFFFFFFFF;  // the largest date
    PictureRegistry* reg = nullptr;
    ASSERT_EQ(apiDocumentPictureRegistry(doc_.layout->documentId, &reg), 0);
    EXPECT_EQ(reg, registry());
    PictureContent* shown = nullptr;
    ASSERT_EQ(apiPictureContentOfBox(box, &shown), 0);
    EXPECT_EQ(shown, content);
    int32_t id = -5;
    ASSERT_EQ(apiPictureContentId(content, &id), 0);
    EXPECT_EQ(id, content->contentId);
    PictureContent* found = nullptr;
    ASSERT_EQ(apiFindPictureContent(id, reg, &found), 0);
    EXPECT_EQ(found, content);
    found = nullptr;
    EXPECT_EQ(apiFindPictureContent(id + 100, reg, &found), 0);
    EXPECT_EQ(found, nullptr) << "an id not found leaves out as it was";
    uint8_t has = 9;
    ASSERT_EQ(apiPictureContentHasReason(content, kReasonDocumentBox, &has), 0);
    EXPECT_EQ(has, 1);
    ASSERT_EQ(apiPictureContentHasReason(content, kReasonUndo, &has), 0);
    EXPECT_EQ(has, 0);
    uint32_t date = 0;
    ASSERT_EQ(apiPictureModificationDate(content, &date), 0);
    EXPECT_EQ(date, 0xFFFFFFFFu);

    // A content the registry holds replaces the box's; one whose file is being updated is
    // refused as busy.
    PictureContent* held = reg->createContent(kReasonUndo, nullptr, nullptr);
    ASSERT_NE(held, nullptr);
    held->fileRecord()->updating = 1;
    EXPECT_EQ(apiSetBoxPictureContent(box, held), kApiLocked);
    EXPECT_EQ(pictureContentOf(box), content);
    held->fileRecord()->updating = 0;
    EXPECT_EQ(apiSetBoxPictureContent(box, held), 0);
    EXPECT_EQ(pictureContentOf(box), held);
}

}  // namespace
