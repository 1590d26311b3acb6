/*
 * Tests how pages are counted, located, numbered, labelled and grouped into runs, and how named
 * items are found. The fixture's document has pages 1, 2 to 3, and 4 on its three document
 * spreads, and the expected positions follow from that layout. The parts build on one another: the
 * page's numbering code picks a style, a hook may put text in front of the number, and the
 * formatted number becomes the label when a label is cleared. Functions report failure by return
 * code, and a refused label also leaves its reason in the secondary error.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "document/document_operations.h"
#include "document/document_pages.h"
#include "document/layout_type_settings.h"
#include "document/tests/document_test_support.h"
#include "document/tests/layout_fixtures.h"
#include "items/item_object.h"
#include "modules/hook_bus.h"
#include "toolbox/api_error.h"

namespace {

class PagesTest : public DocumentTableTest {
protected:
    void SetUp() override {
        DocumentTableTest::SetUp();
        index = openDocument();
        // One master spread of 2 pages; document spreads of 1, 2 and 1 pages (first pages
        // 1, 2, 4).
        giveSpreads(doc(), {2}, {1, 2, 1});
    }
    DocumentRecord& doc() { return record(index); }
    // Expects the read to succeed, so it suits only pages that exist. The buffer starts zeroed,
    // and a page without a label therefore reads as an empty string. With create set, the read can
    // also store a label.
    std::string label(int32_t page, bool create = false) {
        char buffer[kPageTextSize] = {};
        EXPECT_EQ(pageLabelText(doc(), page, buffer, create), 0);
        return buffer;
    }
    DocumentIndex index = kNoDocument;
};

TEST_F(PagesTest, PagesAreCountedAndLocatedByNumber) {
    EXPECT_EQ(documentPageCount(doc()), 4);
    EXPECT_EQ(masterPageCount(doc()), 2);
    EXPECT_EQ(spreadCountOf(doc(), true), 1);
    EXPECT_EQ(spreadCountOf(doc(), false), 3);

    // In the expected locations spreads and pages count from 1, column and position from 0.
    struct Case { int32_t page; bool documentFlag, masterFlag; PageLocation want; const char* why; };
    constexpr int16_t N = kPageNotFound;
    const Case cases[] = {
        {0, false, false, {0, 0, 0, 0, 0}, "page 0 gives all-zero words"},
        {3, false, false, {2, 1, 1, 3, 0}, "page 3 is the second page of the second spread"},
        {-3, false, false, {2, 1, 1, 3, 0}, "a negative number is located like its absolute value"},
        {1, false, false, {1, 0, 0, 1, 0}, "the first page"},
        {4, false, false, {3, 0, 0, 4, 0}, "the last page"},
        {5, false, false, {N, N, N, N, N}, "above the last page"},
        {2, false, true, {1, 1, 1, 2, 0}, "master pages are searched with the master flag"},
        {3, false, true, {N, N, N, N, N}, "above the last master page"},
        {3, true, true, {2, 1, 1, 3, 0}, "both flags: document spreads by absolute numbers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const PageLocation at = locatePage(doc(), c.page, c.documentFlag, c.masterFlag);
        EXPECT_EQ(at.spread, c.want.spread);
        EXPECT_EQ(at.column, c.want.column);
        EXPECT_EQ(at.position, c.want.position);
        EXPECT_EQ(at.page, c.want.page);
        EXPECT_EQ(at.numberingCode, c.want.numberingCode);
    }
    PageLocation combined{};
    // Combined numbers run through the master pages first: with two of them, 5 means document page
    // 5 - 2 = 3.
    locateCombinedPage(doc(), &combined, 5);
    EXPECT_EQ(combined.page, 3) << "numbers above the master pages are document pages";
    EXPECT_EQ(combined.spread, 2);
}

TEST_F(PagesTest, MasterSpreadsAloneHaveNoDocumentPages) {
    const DocumentIndex masters = openDocument();
    giveSpreads(record(masters), {2, 1}, {});
    EXPECT_EQ(documentPageCount(record(masters)), 0);
    EXPECT_EQ(masterPageCount(record(masters)), 3);
    // The two-page master spread counts as facing and the one-page spread does not. Index 3 is
    // past both spreads and gives null.
    EXPECT_TRUE(isFacingMasterSpread(record(masters), 1));
    EXPECT_FALSE(isFacingMasterSpread(record(masters), 2));
    EXPECT_EQ(spreadRecordAt(record(masters), 3), nullptr);
}

TEST_F(PagesTest, PageNumbersFollowTheirNumberingStyle) {
    struct Case { int32_t number; int16_t style; const char* want; };
    // Letters count like spreadsheet columns: 26 single letters and 676 pairs cover 1 to 702, so
    // 703 is "AAA", and 52 is 26 + 26, the last pair starting with "a". Roman numerals give way to
    // digits at 4000.
    const Case cases[] = {
        {4, kNumberingArabic, "4"},        {1994, kNumberingUpperRoman, "MCMXCIV"},
        {9, kNumberingLowerRoman, "ix"},   {4000, kNumberingUpperRoman, "4000"},
        {1, kNumberingUpperLetters, "A"},  {27, kNumberingUpperLetters, "AA"},
        {52, kNumberingLowerLetters, "az"}, {703, kNumberingUpperLetters, "AAA"},
    };
    for (const Case& c : cases) {
        // The number is added after any text already in the buffer, so each case starts with an
        // empty one.
        char buffer[kPageTextSize] = {};
        appendPageNumber(buffer, c.number, c.style);
        EXPECT_STREQ(buffer, c.want) << c.number << " in style " << c.style;
    }
    // A page's numbering code chooses its style.
    spreadPageEntry(*documentSpreadAt(doc(), 2), 1)->numberingCode = kNumberingLowerRoman;
    char buffer[kPageTextSize] = {};
    // Page 3 is the second page of the second spread, the entry whose code was just changed, so it
    // is written in lower-case Roman numerals.
    EXPECT_EQ(formatPageNumber(doc(), 3, buffer), 0);
    EXPECT_STREQ(buffer, "iii");
    EXPECT_EQ(formatPageNumber(doc(), 3, nullptr), 5);
}

// The handler fills only the text before the number. The number itself is added afterwards, so
// "Chapter 1-" and page 2 give "Chapter 1-2".
int32_t prefixChapter(void* block) {
    std::strcpy(static_cast<PageNumberBlock*>(block)->text, "Chapter 1-");
    return 0;
}

TEST_F(PagesTest, ModulesMayPutATextBeforeThePageNumber) {
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookPageNumberText, prefixChapter, kHookModeInTurn, kHookPriorityFirst, &handle), 0);
    char buffer[kPageTextSize] = {};
    formatPageNumber(doc(), 2, buffer);
    EXPECT_STREQ(buffer, "Chapter 1-2");
    unregisterHookHandler(kHookPageNumberText, handle);
}

TEST_F(PagesTest, LabelsAreStoredCutToTheLimitAndReadBack) {
    EXPECT_EQ(label(2), "") << "a page without label reads empty";
    EXPECT_EQ(label(2, true), "2") << "asked to, reading makes the formatted number its label";
    // Reading without the create flag now finds the number, which shows that the read before
    // stored it.
    EXPECT_EQ(label(2), "2");

    ASSERT_EQ(setPageLabel(doc(), 3, "Contents"), 0);
    EXPECT_EQ(label(3), "Contents");
    EXPECT_TRUE(doc().pageTags[3].get(kPageLabelTag)) << "stored in the page's tag";

    // The default settings' limit is 92, which readers hold to 64 with the terminator.
    const std::string longLabel(80, 'x');
    ASSERT_EQ(setPageLabel(doc(), 4, longLabel.c_str()), 0);
    EXPECT_EQ(label(4), std::string(63, 'x'));
    // The limit includes the terminator, so 10 leaves nine characters.
    doc().ownTypeSettings.labelLengthLimit = 10;
    doc().typeSettings.labelLengthLimit = 0;
    ASSERT_EQ(setPageLabel(doc(), 4, longLabel.c_str()), 0);
    EXPECT_EQ(label(4), std::string(9, 'x'));

    doc().ownTypeSettings.labelLengthLimit = 0;
    doc().typeSettings.labelLengthLimit = 0;
    ASSERT_EQ(setPageLabel(doc(), 4, longLabel.c_str()), 0);
    EXPECT_EQ(label(4), std::string(63, 'x')) << "a type without a limit of its own takes the longest";

    ASSERT_EQ(setPageLabel(doc(), 3, ""), 0);
    EXPECT_EQ(label(3), "3") << "clearing stores the formatted page number";
    // A null text clears the label just as an empty one does.
    ASSERT_EQ(setPageLabel(doc(), 3, nullptr), 0);
    EXPECT_EQ(label(3), "3");

    char buffer[kPageTextSize];
    // Reading a page that does not exist is an error, 4, while setting its label below is quietly
    // accepted. A null buffer gives 5.
    EXPECT_EQ(pageLabelText(doc(), 9, buffer, false), 4);
    EXPECT_EQ(pageLabelText(doc(), 1, nullptr, false), 5);
    EXPECT_EQ(setPageLabel(doc(), 9, "Nowhere"), 0) << "a page that is not there changes nothing";
}

TEST_F(PagesTest, LabelsAreCheckedAndRefusedOnALockedDocument) {
    ASSERT_EQ(setPageLabel(doc(), 2, "Intro"), 0);
    EXPECT_EQ(setPageLabel(doc(), 4, "INTRO"), 0) << "duplicates pass unless the type wants unique labels";
    // Replaces the duplicate, so that only page 2 carries "Intro" when unique labels are switched
    // on.
    ASSERT_EQ(setPageLabel(doc(), 4, "Index"), 0);

    // This bit asks for unique labels. The comparison ignores case, so "intro" on page 3 clashes
    // with "Intro" on page 2.
    doc().ownTypeSettings.flags1 |= 0x10;
    EXPECT_EQ(setPageLabel(doc(), 3, "intro"), 5);
    EXPECT_EQ(lastErrorSecondary(), kLabelNotUnique);
    EXPECT_EQ(label(3), "") << "a refused label leaves the page as it was";
    EXPECT_EQ(setPageLabel(doc(), 2, "Intro"), 0) << "the page itself does not count";
    // A control character such as a tab is refused with the same return code as a duplicate; only
    // the secondary error tells the two apart.
    EXPECT_EQ(setPageLabel(doc(), 3, "Tab\there"), 5);
    EXPECT_EQ(lastErrorSecondary(), kLabelInvalid);

    doc().lockRegistry.setLocked(true);
    EXPECT_EQ(setPageLabel(doc(), 3, "Body"), 13);
    doc().lockRegistry.setLocked(false);
}

TEST_F(PagesTest, PageRunsAreExtendedAndTheirStartFound) {
    for (int32_t page : {2, 3}) {
        const PageLocation at = locatePage(doc(), page, false, false);
        // Marks pages 2 and 3 as one run and leaves pages 1 and 4 outside it.
        spreadPageEntry(*documentSpreadAt(doc(), at.spread), at.position)->flags |= kPageInRun;
    }
    int32_t page = 2;
    // The page number goes in and out: from 2 it moves to 3, the last page of the run. Page 1 is
    // in no run, so the call answers false.
    EXPECT_TRUE(extendPageRun(doc(), &page));
    EXPECT_EQ(page, 3);
    page = 1;
    EXPECT_FALSE(extendPageRun(doc(), &page));

    int32_t start = 0;
    page = 4;
    EXPECT_FALSE(findPageRunStart(doc(), &page, &start)) << "no runs are counted";
    // The search depends on this count as well as on the page flags. Starting from page 4, it goes
    // back to the run's last page, 3, and reports 2 as the start.
    doc().pageRunCount = 1;
    EXPECT_TRUE(findPageRunStart(doc(), &page, &start));
    EXPECT_EQ(page, 3);
    EXPECT_EQ(start, 2);
}

TEST_F(PagesTest, NamedItemsAreFoundOnTheirSpreads) {
    SpreadRecord* second = documentSpreadAt(doc(), 2);
    // This box gets an id but no name, so it lies in the search's way without being a match.
    auto* box = new ItemObject(kItemTextBox, doc().documentId);
    box->itemId = 41;
    auto* named = new ItemObject(kItemPictureBox, doc().documentId);
    named->itemId = 42;
    nameItem(*named, "Logo");
    second->appendItem(box);
    second->appendItem(named);

    // The last argument limits the search to one spread, and -1 means all of them.
    EXPECT_EQ(findNamedItem(doc(), "Logo", 0, -1), named);
    EXPECT_EQ(findNamedItem(doc(), "Missing", 0, -1), nullptr);
    EXPECT_EQ(findNamedItem(doc(), nullptr, 42, -1), named) << "without a name, by id among named items";
    EXPECT_EQ(findNamedItem(doc(), "Logo", 0, 2), nullptr) << "spread 2 is the first document spread";
    // Spread numbers here include the master spread: 1 is the master, 2 and 3 are the first two
    // document spreads, and the items lie on the second of those.
    EXPECT_EQ(findNamedItem(doc(), "Logo", 0, 3), named);
}

}  // namespace
