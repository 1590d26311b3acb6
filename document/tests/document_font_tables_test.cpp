/*
 * Checks how a document's font tables are built from the program's font lists, from kerning
 * resources and from the frame styles of the items on its spreads. Each test sets up its font
 * lists or resources first, calls documentFontTables on the fixture's document, and then reads the
 * resulting handles as plain arrays. The resource file opened in set-up is both where the tests
 * put their data and where the build finds it. The font lists are global, so tear-down resets them
 * to keep one test's fonts out of the next.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "document/document_font_tables.h"
#include "document/tests/document_test_support.h"
#include "document/tests/layout_fixtures.h"
#include "fonts/font_lists.h"
#include "items/item_object.h"
#include "toolbox/files.h"
#include "toolbox/resources.h"
#include "toolbox/tests/temp_file.h"

namespace {

// A scratch resource file, current for the test, and the program's font lists.
class FontTablesTest : public DocumentTableTest {
protected:
    void SetUp() override {
        DocumentTableTest::SetUp();
        path = tempPath("galley_font_tables_test.rsrc");
        // Clears away a file left by a run that ended before tear-down, so the resource file
        // starts empty.
        std::remove(path.c_str());
        FileSpec fileSpec;
        ASSERT_EQ(FileSpecFromPath(path.c_str(), &fileSpec), noErr);
        ResourceCreateFileSpec(fileSpec);
        file = ResourceOpenFileSpec(fileSpec, kFilePermissionReadWrite);
        ASSERT_GT(file, 0);
        index = openDocument();
    }
    void TearDown() override {
        programFontLists() = ProgramFontLists{};
        ResourceCloseFile(file);
        std::remove(path.c_str());
        DocumentTableTest::TearDown();
    }
    // Sizes are in bytes, two for each word, so three words make a 6-byte handle.
    void addResource(FourCharCode type, int16_t id, const std::vector<int16_t>& words) {
        Handle h = HandleNew(static_cast<int32_t>(words.size() * 2));
        std::memcpy(*h, words.data(), words.size() * 2);
        ResourceAdd(h, type, id, "");
    }
    DocumentRecord& doc() { return record(index); }
    DocumentFontTables& tables() { return doc().fontTables; }
    std::string path;
    int16_t file = 0;
    DocumentIndex index = kNoDocument;
};

TEST_F(FontTablesTest, KerningFontsAreIndexedInNameOrder) {
    EXPECT_EQ(HandleSize(tables().fontSlotTable), kFontSlotTableSize);
    // The slot table is already there, with one value in every slot, before documentFontTables has
    // run.
    for (int32_t i = 0; i < kFontSlotCount; ++i) EXPECT_EQ(HandleAs<int32_t>(tables().fontSlotTable)[i], 158);

    ProgramFontLists& fonts = programFontLists();
    fonts.fonts = {"Times", "Arial", "Plain", "Courier"};
    // Word 4 goes in as a 'KERN' resource id and comes out as a position, counted from 1, in the
    // list of kerning handles. Handles are read in the order of the font list, Times and then
    // Courier, so 200 becomes 1 and 201 becomes 2 although the built list is sorted by name.
    fonts.kerningFonts["Times"] = {{1, 2, 3, 4, 200, 6}};
    fonts.kerningFonts["Arial"] = {{7, 8, 9, 10, 0, 12}};
    fonts.kerningFonts["Courier"] = {{13, 14, 15, 16, 201, 18}};
    addResource(fourCC("KERN"), 200, {1, 2, 3});
    addResource(fourCC("KERN"), 201, {4});
    ASSERT_EQ(documentFontTables(doc()), noErr);
    EXPECT_TRUE(doc().slotFlags & kSlotFontTables);

    // "Plain" has no kerning entry and adds nothing; the others lie in name order.
    ASSERT_EQ(HandleSize(tables().kernFontList), 3 * 24);
    const auto* list = HandleAs<KerningFontEntry>(tables().kernFontList);
    EXPECT_EQ(list[0].words[0], 7) << "Arial first";
    EXPECT_EQ(list[0].words[4], 0) << "a font without kerning data keeps 0";
    EXPECT_EQ(list[1].words[0], 13) << "then Courier";
    EXPECT_EQ(list[1].words[4], 2) << "the second kerning handle read";
    EXPECT_EQ(list[2].words[4], 1) << "Times' kerning was read first";
    EXPECT_EQ(HandleSize(tables().kernHandleList), 2 * 10) << "no entry for the font without kerning";
    EXPECT_EQ(HandleSize(tables().fontNameIndex), 3 * 4);
}

TEST_F(FontTablesTest, AMissingKerningResourceEndsTheBuild) {
    programFontLists().fonts = {"Times"};
    // No 'KERN' resource 300 is added, so the lookup fails with -192, the resource manager's code
    // for a resource not found.
    programFontLists().kerningFonts["Times"] = {{1, 2, 3, 4, 300, 6}};
    EXPECT_EQ(documentFontTables(doc()), -192);
    EXPECT_FALSE(doc().slotFlags & kSlotFontTables) << "the partly built tables are released";
    EXPECT_FALSE(tables().kernFontList);
}

TEST_F(FontTablesTest, FrameStylesOfItemsAreCopiedPerItem) {
    giveSpreads(doc(), {1}, {1});
    SpreadRecord* spread = documentSpreadAt(doc(), 1);
    for (int i = 0; i < 3; ++i) {
        auto* box = new ItemObject(kItemPictureBox, doc().documentId);
        box->frameSource = 1;
        box->frameStyle = i < 2 ? 2 : 5;  // style 5 has no 'FRAM' list and is skipped
        spread->appendItem(box);
    }
    // The style sits above the low byte of the id: 2 << 8 is 512. The words are a count and then
    // that many frame numbers, and each frame's own id adds the same 512, giving 522 and 523.
    addResource(fourCC("FRAM"), 2 << 8, {2, 10, 11});
    addResource(fourCC("FRME"), 10 + (2 << 8), {1});
    addResource(fourCC("FRME"), 11 + (2 << 8), {2});
    ASSERT_EQ(documentFontTables(doc()), noErr);
    // Each run is two leading words and then the two frame numbers, so two items make eight words,
    // or 16 bytes.
    const std::vector<int16_t> runs = {2, 2, 10, 11, 2, 2, 10, 11};
    ASSERT_EQ(HandleSize(tables().frameIndex), static_cast<int32_t>(runs.size() * 2));
    EXPECT_EQ(std::vector<int16_t>(HandleAs<int16_t>(tables().frameIndex),
                                   HandleAs<int16_t>(tables().frameIndex) + runs.size()),
              runs) << "the same style on two items gives two runs";
    EXPECT_EQ(HandleSize(tables().frameHandles), 4 * 10);

    // The 'FRAM' list still names frame 11 after this, so building again has to fail although the
    // first build succeeded. A removed resource no longer belongs to the file and is disposed
    // here.
    Handle frame = ResourceGet1(fourCC("FRME"), 11 + (2 << 8));
    ResourceRemove(frame);
    HandleDispose(frame);
    EXPECT_EQ(documentFontTables(doc()), -192) << "a listed frame that is missing";
}

}  // namespace
