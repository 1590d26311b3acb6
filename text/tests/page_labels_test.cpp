// Page numbers in the numbering formats of text, and the pages that jump references of
// text boxes name.
#include "text/page_labels.h"

#include <gtest/gtest.h>

#include <string>

#include "fileformat/tests/program_resources.h"
#include "toolbox/text_string.h"
#include "undo/tests/item_undo_fixture.h"

namespace {

std::string formatted(int8_t format, int32_t number) {
    char buffer[kPageTextSize] = {};
    formatPageNumber(format, number, buffer);
    return buffer;
}

TEST(PageNumberFormats, EachFormatWritesItsDigits) {
    struct Case {
        int32_t number;
        const char *decimal, *roman, *letters;
    };
    const Case cases[] = {
        {0, "0", "", ""},
        {1, "1", "I", "A"},
        {26, "26", "XXVI", "Z"},
        {27, "27", "XXVII", "AA"},
        {702, "702", "DCCII", "ZZ"},
        {703, "703", "DCCIII", "AAA"},
        {1000, "1000", "M", "ALL"},
        {3999, "3999", "MMMCMXCIX", "EWU"},
        {4000, "4000", "MMMM", "EWV"},
        {-3, "-3", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(formatted(kPageFormatDecimal, c.number), c.decimal);
        EXPECT_EQ(formatted(kPageFormatUpperRoman, c.number), c.roman);
        EXPECT_EQ(formatted(kPageFormatUpperLetters, c.number), c.letters);
        std::string lower = c.roman, lowerLetters = c.letters;
        for (char& ch : lower) ch = char(ch + 32);
        for (char& ch : lowerLetters) ch = char(ch + 32);
        EXPECT_EQ(formatted(kPageFormatLowerRoman, c.number), lower);
        EXPECT_EQ(formatted(kPageFormatLowerLetters, c.number), lowerLetters);
        for (int8_t other : {int8_t{0}, int8_t{6}, int8_t{-1}}) EXPECT_EQ(formatted(other, c.number), "");
    }
}

TEST(PageNumberFormats, AppendsAndStopsAtTheBuffersEnd) {
    char buffer[kPageTextSize] = "page ";
    EXPECT_EQ(formatPageNumber(kPageFormatLowerRoman, 14, buffer), 8);
    EXPECT_STREQ(buffer, "page xiv");
    // A thousand times a thousand Ms do not fit: the text ends with the buffer.
    char full[kPageTextSize] = {};
    EXPECT_EQ(formatPageNumber(kPageFormatUpperRoman, 1000000, full), kPageTextSize - 1);
    EXPECT_EQ(std::string(full), std::string(kPageTextSize - 1, 'M'));
    String s;
    formatPageNumberString(kPageFormatUpperLetters, 28, s);
    EXPECT_EQ(s.str(), "AB");
}

// Three pages, one spread each, the second labelled "Two"; text boxes chained from page
// to page (11 -> 12 -> 13, and 14 after them on no spread), a box alone on page 2 over
// box 12, a box alone elsewhere on page 2, and a plain item on page 1.
class JumpReferences : public ItemUndoTest {
protected:
    void SetUp() override {
        ItemUndoTest::SetUp();
        makeSpreads(3);
        // The box alone lies before the chained box in its spread's list.
        over = put(1, kItemTextBox, 20);
        for (int i = 0; i < 3; ++i) chain[i] = put(i, kItemTextBox, 11 + i);
        chain[3] = make(kItemTextBox, 14);
        for (int i = 0; i < 3; ++i) link(chain[i], chain[i + 1]);
        std::copy_n(chain[1]->outline, 5, over->outline);
        alone = put(1, kItemTextBox, 30);
        plain = put(0, kItemPlain, 40);
        ASSERT_EQ(setPageLabel(layout(), 2, "Two"), 0);
    }
    void TearDown() override {
        chain[2]->nextBox = nullptr;
        delete chain[3];
        ItemUndoTest::TearDown();
    }
    ScopedProgramResources resources;
    ItemObject* chain[4];
    ItemObject *over, *alone, *plain;
};

TEST_F(JumpReferences, NameThePageOfTheBoxTheyPointTo) {
    // Items by number: 0 to 3 the chain, 4 the box over box 12, 5 the box alone, 6 the
    // plain item; -1 none.
    ItemObject* items[] = {chain[0], chain[1], chain[2], chain[3], over, alone, plain};
    struct Case {
        int box;
        int16_t kind;
        const char* label;
        int found;
        const char* why;
    };
    const Case cases[] = {
        {1, kJumpOwnPage, "Two", 1, "kind 6: the box's own page, by its label"},
        {1, kJumpNextBox, "3", 2, "kind 7: the page of the next box"},
        {1, 0, "1", 0, "another kind: the page of the previous box"},
        {1, 3, "1", 0, "any other kind goes back too"},
        {4, kJumpNextBox, "3", 2, "a box alone over a chained box takes its next"},
        {4, 0, "1", 0, "and its previous"},
        {5, kJumpNextBox, "?", -1, "a box alone over no chained box"},
        {0, 0, "?", -1, "the first box has no previous box"},
        {2, kJumpNextBox, "#", 3, "the next box lies on no spread"},
        {6, kJumpNextBox, "?", -1, "an item that is no text box"},
        {6, kJumpOwnPage, "1", 6, "kind 6 names any item"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ItemObject* found = reinterpret_cast<ItemObject*>(1);
        char buffer[kPageTextSize] = "stale";
        jumpReferenceLabel(items[c.box], c.kind, &found, buffer);
        EXPECT_STREQ(buffer, c.label);
        EXPECT_EQ(found, c.found >= 0 ? items[c.found] : nullptr);
        String s;
        jumpReferenceString(items[c.box], c.kind, nullptr, &s);
        EXPECT_EQ(s.str(), c.label);
    }
    EXPECT_TRUE(chain[1]->flagsWord & kItemShowsNextJump) << "kind 7 marks the box";
    EXPECT_FALSE(chain[0]->flagsWord & kItemShowsNextJump);
    EXPECT_FALSE(plain->flagsWord & kItemShowsNextJump) << "only text boxes are marked";
}

TEST_F(JumpReferences, PageLabelsAreTheLayoutsOwnOrItsNumbers) {
    String s;
    pageLabelString(layout(), 2, s);
    EXPECT_EQ(s.str(), "Two");
    pageLabelString(layout(), 3, s);
    EXPECT_EQ(s.str(), "3");
    pageLabelString(layout(), 9, s);
    EXPECT_EQ(s.str(), "") << "a page the layout lacks";
}

}  // namespace
