#include "colour/plate_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "colour/colour_usage.h"
#include "colour/tests/colour_test_support.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "toolbox/api_error.h"
#include "toolbox/memory.h"

namespace {

class PlateListTest : public ColourTest {
protected:
    void SetUp() override {
        ColourTest::SetUp();
        ASSERT_TRUE(startDocumentTable());
        DocumentTable& table = documentTable();
        index = table.allocateDocumentSlot(nullptr, fourCC("VDOC"), 0);
        ASSERT_GE(index, 0);
        document = table.documentAtIndex(index);
        ASSERT_NE(document, nullptr);
        document->documentId = table.assignDocumentId(index);
        initDocumentRecord(*document);
        setApiErrorReporter([this](int32_t code, int32_t) { reported.push_back(code); });
    }
    void TearDown() override {
        setApiErrorReporter(nullptr);
        stopDocumentTable();
        ColourTest::TearDown();
    }
    // A plate list that marks the given colours.
    void givePlateList(std::initializer_list<int16_t> colours) {
        ColourUsageTable plates = newColourUsageTable();
        ASSERT_NE(plates, nullptr);
        for (int16_t id : colours) ASSERT_EQ(markColourUsage(plates, id, 1), 0);
        ASSERT_EQ(document->tagList.set(kPlateListCode, 0, plates), 0);
    }

    DocumentIndex index = -1;
    DocumentRecord* document = nullptr;
    std::vector<int32_t> reported;
};

TEST_F(PlateListTest, AnswersWhetherTheDocumentsPlateListMarksTheColour) {
    givePlateList({3, 70});
    struct Case {
        int16_t colour;
        uint8_t on;
    } const cases[] = {{3, 1}, {70, 1}, {4, 0}, {0, 0}, {500, 0}};
    for (const Case& c : cases) {
        uint8_t out = 7;
        EXPECT_EQ(colourIsOnPlateList(index, c.colour, &out), 0) << c.colour;
        EXPECT_EQ(out, c.on) << c.colour;
    }
    EXPECT_TRUE(reported.empty());
    EXPECT_NE(document->tagList.get(kPlateListCode), nullptr) << "the document keeps its list";
}

TEST_F(PlateListTest, ReportsBadArgumentsAndAMissingList) {
    uint8_t out = 7;
    struct Case {
        int16_t document;
        int16_t colour;
        uint8_t* out;
        int32_t error;
    } const cases[] = {
        {-1, 3, &out, 4},
        {int16_t(0x8000), 3, &out, 4},  // no open document there
        {42, 3, &out, 4},
        {0, int16_t(0x8000), &out, 5},  // before the document is looked at
        {0, -4, &out, 5},
        {0, 3, nullptr, 6},
        {0, 3, &out, 12},  // the document has no plate list
    };
    for (const Case& c : cases) {
        reported.clear();
        const int16_t document = c.document == 0 ? index : c.document;
        EXPECT_EQ(colourIsOnPlateList(document, c.colour, c.out), c.error) << c.document << " " << c.colour;
        EXPECT_EQ(lastErrorCode(), c.error);
        EXPECT_EQ(reported, std::vector<int32_t>{c.error});
    }
    EXPECT_EQ(out, 7) << "no answer on error";
}

TEST_F(PlateListTest, ADamagedListMarksNothing) {
    // Module data of the right code: shorter than a table's head, and a head that claims
    // more words than follow it.
    const uint32_t claimedCapacity = 64;
    for (int32_t size : {6, 16}) {
        Handle data = HandleNewClear(size);
        ASSERT_NE(data, nullptr);
        if (size >= 8) memcpy(*data + 4, &claimedCapacity, 4);
        ASSERT_EQ(document->tagList.set(kPlateListCode, 0, data), 0);
        uint8_t out = 7;
        EXPECT_EQ(colourIsOnPlateList(index, 3, &out), 0) << size;
        EXPECT_EQ(out, 0) << size;
    }
}

// The stored list is the document's own copy, with the table's flag word, its capacity and
// every word as they were: at the first id, the last id a table can hold and between.
TEST_F(PlateListTest, AStoredListKeepsEveryFieldOfItsOwnCopy) {
    ColourUsageTable table = newColourUsageTable();
    ASSERT_NE(table, nullptr);
    const struct {
        int16_t id;
        uint16_t bits;
    } marks[] = {{0, 1}, {5, 0xFFFF}, {63, 2}, {64, 0x8000}, {INT16_MAX, 3}};
    for (const auto& m : marks) ASSERT_EQ(markColourUsage(table, m.id, m.bits), 0) << m.id;
    setUsageTableFlags(table, 0x80000001u);
    ASSERT_EQ(storePlateList(document, table), 0);
    const ColourUsageTable stored = documentPlateList(document);
    ASSERT_NE(stored, nullptr);
    EXPECT_NE(stored, table) << "the document keeps a copy";
    ASSERT_EQ(HandleSize(stored), HandleSize(table));
    EXPECT_EQ(std::memcmp(*stored, *table, size_t(HandleSize(table))), 0) << "head and every word";
    EXPECT_EQ(usageTableFlags(stored), 0x80000001u);
    for (const auto& m : marks) EXPECT_EQ(handleTableEntry(stored, m.id), m.bits) << m.id;
    EXPECT_EQ(handleTableEntry(stored, 6), 0);
    // The caller's table is its own: a change to it leaves the stored list as it was.
    ASSERT_EQ(markColourUsage(table, 6, 4), 0);
    EXPECT_EQ(handleTableEntry(documentPlateList(document), 6), 0);
    // Storing again replaces the list.
    ASSERT_EQ(storePlateList(document, table), 0);
    EXPECT_EQ(handleTableEntry(documentPlateList(document), 6), 4);
    HandleDispose(table);
}

// A list whose head counts more words than its data holds (or that has no whole head) is
// refused when read and when stored; a table of no words is a list that marks nothing.
TEST_F(PlateListTest, AListWhoseCountsRunPastItsDataIsRefused) {
    struct Case {
        int32_t size;
        uint32_t capacity;
        bool sound;
    } const cases[] = {
        {0, 0, false}, {6, 0, false}, {8, 0, true}, {8, 1, false}, {16, 4, true}, {16, 5, false},
        {136, 64, true}, {136, 0xFFFFFFFFu, false}, {136, 0x80000000u, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes, " << c.capacity << " words");
        Handle data = HandleNewClear(c.size);
        ASSERT_NE(data, nullptr);
        if (c.size >= 8) std::memcpy(*data + 4, &c.capacity, 4);
        EXPECT_EQ(colourUsageTableSound(data), c.sound);
        EXPECT_EQ(storePlateList(document, data), c.sound ? noErr : paramErr);
        if (!c.sound) ASSERT_EQ(document->tagList.set(kPlateListCode, 0, data), 0);
        else HandleDispose(data);
        EXPECT_EQ(documentPlateList(document) != nullptr, c.sound);
        EXPECT_EQ(handleTableEntry(documentPlateList(document), 3), 0);
    }
    EXPECT_EQ(documentPlateList(nullptr), nullptr);
    EXPECT_EQ(storePlateList(nullptr, nullptr), paramErr);
}

}  // namespace

