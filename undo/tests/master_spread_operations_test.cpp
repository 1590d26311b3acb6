// The master spread operations of the pages palette on a layout with the two blank
// templates, two user masters (A one page, B facing) and four pages: inserting, deleting,
// renaming, reordering, applying and rebasing, each undone and redone.
#include "undo/master_spread_operations.h"

#include <regex>

#include "document/layout_view.h"
#include "items/item_geometry.h"
#include "document/view_registry.h"
#include "toolbox/api_error.h"
#include "toolbox/memory.h"
#include "undo/master_page_records.h"
#include "document/view_pages.h"
#include "undo/page_undo_records.h"
#include "undo/tests/item_undo_fixture.h"

namespace {

// Each operation of a test is a gesture of its own: commits of one gesture fold into
// one step.
void nextGesture() { undoCommitCount = 0; }

// Master numbers count from 1 while spread() counts from 0, so master m is spread(m - 1). Masters
// 1 and 2 are the templates, 3 is A and 4 is B, and pages 1 to 4 are spreads 4 to 7. The tests
// change the layout through the operations and read it back as short strings from pageMasters()
// and list(), which makes a state before, after and after undo comparable in one line.
class MasterSpreadTest : public ItemUndoTest {
protected:
    void SetUp() override {
        ItemUndoTest::SetUp();
        makeSpreads(8);
        layout().settings.masterSpreadCount = 4;
        layout().settings.documentSpreadCount = 4;
        // Spreads 1 and 3 become two pages wide, each page one point (0x10000 in 16.16 fixed
        // point). That makes masters 2 and 4 the facing ones and puts the start of their right
        // page at 1.0, which the item tests below count on.
        setSpreadPages(spread(1), 2, 0, 0x10000);
        setSpreadPages(spread(3), 2, 0, 0x10000);
        for (int s = 2; s < 4; ++s) {
            // The first reserved byte holds the master's place in the list, counted from 1, and
            // the second its letter, counted from 0 for A. Spread 2 gets 1 and 0, spread 3 gets 2
            // and 1. The templates get neither.
            HandleAs<PageTableHead>(spread(s).pageTable)->reserved[0] = static_cast<uint8_t>(s - 1);
            HandleAs<PageTableHead>(spread(s).pageTable)->reserved[1] = static_cast<uint8_t>(s - 2);
        }
        setMasterName(layout(), 3, "A-Master");
        setMasterName(layout(), 4, "B-Facing");
        // Read by pageMasters() as "3431": pages 1 and 3 on A, page 2 on B and page 4 on the
        // one-page template. Many expectations below start from this string.
        const int16_t masters[4] = {3, 4, 3, 1};
        for (int p = 0; p < 4; ++p) spreadPageEntry(spread(4 + p), 0)->masterPage = masters[p];
    }
    // One number per page with nothing between them, so the result is readable only while the
    // masters in use have one digit. The walk starts at the current master count and thus still
    // begins at page 1 after a master is inserted or deleted.
    std::string pageMasters() {
        std::string out;
        const std::vector<SpreadRecord*> spreads = spreadList();
        for (size_t s = layout().settings.masterSpreadCount; s < spreads.size(); ++s)
            out += std::to_string(spreadPageEntry(*spreads[s], 0)->masterPage);
        return out;
    }
    // The user masters in spread order as "position:name".
    std::string list() {
        std::string out;
        // Goes by spread number and prints the list position in front. A reordering of the list
        // therefore changes the numbers and leaves the names where they are, while an inserted
        // master shows up as a new entry.
        for (int m = kFirstUserMaster; m <= layout().settings.masterSpreadCount; ++m)
            out += (out.empty() ? "" : " ") + std::to_string(masterListPosition(layout(), m)) + ":" + masterName(layout(), m);
        return out;
    }
};

TEST_F(MasterSpreadTest, InsertingABlankFacingMasterAtPositionOneShiftsPositionsAndPageMasters) {
    // The names, positions and page masters are added to the serialised layout so that they are
    // compared whether or not serialise() covers them.
    const std::string before = serialise() + list() + pageMasters();
    // Position 1 is the first place after the two templates, so the new master becomes number 3. A
    // moves from 3 to 4 and B from 4 to 5, which turns "3431" into "4541".
    ASSERT_EQ(insertMasterSpread(layout(), kBlankFacingMaster, 1), 0);
    EXPECT_EQ(layout().settings.masterSpreadCount, 5);
    EXPECT_EQ(spreadPageCount(*masterSpreadAt(layout(), 3)), 2);
    EXPECT_EQ(list(), "1:C- 2:A-Master 3:B-Facing") << "the new master takes the first free letter";
    EXPECT_EQ(pageMasters(), "4541") << "page masters of 3 and up follow, the template stays";
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(history(a_).undoSteps(1, 1));
        EXPECT_EQ(serialise() + list() + pageMasters(), before);
        ASSERT_TRUE(history(a_).redoSteps(1));
        EXPECT_EQ(list(), "1:C- 2:A-Master 3:B-Facing");
        EXPECT_EQ(pageMasters(), "4541");
    }
}

TEST_F(MasterSpreadTest, InsertRefusalsFollowTheLimits) {
    struct Case { int32_t source, position; int16_t want; const char* why; };
    // Four masters and two list rows make sources 1 to 4 and positions 1 to 3 valid, 3 being the
    // place after the last row. The accepted case has to stay last: it adds a master, after which
    // source 5 and position 4 would be valid too.
    const Case cases[] = {
        {0, 1, kMasterErrBadSource, "no source"},
        {5, 1, kMasterErrBadSource, "a source past the masters"},
        {1, 0, kMasterErrBadPosition, "position 0"},
        {1, 4, kMasterErrBadPosition, "a position past the end of the list"},
        {3, 3, 0, "a copy at the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(insertMasterSpread(layout(), c.source, c.position), c.want);
    }
    EXPECT_EQ(list(), "1:A-Master 2:B-Facing 3:C-Master") << "the copy keeps the name behind its own letter";
    layout().busyFlags = 1;
    // The source and position are both valid here, so the busy flag is the only ground for
    // refusal.
    EXPECT_EQ(insertMasterSpread(layout(), 1, 1), kMasterErrBusy);
    layout().busyFlags = 0;
}

TEST_F(MasterSpreadTest, TheAddOnEntryRefusesALayoutOf129MastersAndChecksItsArguments) {
    std::vector<int32_t> reported;
    setApiErrorReporter([&](int32_t code, int32_t) { reported.push_back(code); });
    EXPECT_EQ(apiInsertMasterSpread(0, 1, 1), kMasterErrBadLayout);
    EXPECT_EQ(apiInsertMasterSpread(-1, 1, 1), kMasterErrBadLayout);
    // The layout is good from here on, so the source is what gets refused (9 of 4 masters), and on
    // the next line the position (4, where 3 is the last).
    EXPECT_EQ(apiInsertMasterSpread(layoutId(), 9, 1), kMasterErrBadSource);
    EXPECT_EQ(apiInsertMasterSpread(layoutId(), 1, 4), kMasterErrBadPosition);
    // 128 master spreads may still take one; 129 may not.
    while (layout().settings.masterSpreadCount < kMasterSpreadLimit)
        ASSERT_EQ(insertMasterSpread(layout(), 1, 1), 0);
    // The loop stops with the count at the limit, so this insertion is the one that goes past it.
    // The refusals that follow use the same valid arguments and can only come from the count.
    EXPECT_EQ(apiInsertMasterSpread(layoutId(), 1, 1), 0);
    EXPECT_EQ(layout().settings.masterSpreadCount, 129);
    const std::string before = list();
    EXPECT_EQ(apiInsertMasterSpread(layoutId(), 1, 1), kMasterErrBadLayout);
    EXPECT_EQ(insertMasterSpread(layout(), 1, 1), kMasterErrBadLayout);
    EXPECT_EQ(list(), before);
    // Five entries for the five refused calls of the add-on entry. The direct insertMasterSpread
    // call above was refused with the same code but adds no entry, since only the add-on entry
    // reports.
    const std::vector<int32_t> want{kMasterErrBadLayout, kMasterErrBadLayout, kMasterErrBadSource, kMasterErrBadPosition,
                                    kMasterErrBadLayout};
    EXPECT_EQ(reported, want) << "each refusal of the add-on entry is reported, a success is not";
    EXPECT_EQ(lastErrorCode(), kMasterErrBadLayout);
    // The reporter holds a reference to the local vector, so it has to be taken off before the
    // vector goes out of scope.
    setApiErrorReporter(nullptr);
}

TEST_F(MasterSpreadTest, DeletingAUsedMasterGivesItsPagesTheTemplateOfItsWidth) {
    const std::string before = serialise() + list() + pageMasters();
    // Page 2 is the one page on master 4. That master has two pages, so the page goes to template
    // 2, and no other number changes because nothing stood behind master 4.
    ASSERT_EQ(deleteMasterSpread(layout(), 4), 0);
    EXPECT_EQ(pageMasters(), "3231") << "the facing master's page falls back to template 2";
    EXPECT_EQ(list(), "1:A-Master");
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_EQ(serialise() + list() + pageMasters(), before);
    ASSERT_TRUE(history(a_).redoSteps(1));
    EXPECT_EQ(pageMasters(), "3231");

    nextGesture();
    // A has one page, so pages 1 and 3 go to template 1 and "3231" becomes "1211". Only the two
    // templates are left, which is why number 3 is refused as past the masters further down.
    ASSERT_EQ(deleteMasterSpread(layout(), 3), 0);
    EXPECT_EQ(pageMasters(), "1211");
    EXPECT_EQ(deleteMasterSpread(layout(), 2), kMasterErrBadSource) << "a template is never deleted";
    EXPECT_EQ(deleteMasterSpread(layout(), 3), kMasterErrBadSource) << "past the masters";
}

TEST_F(MasterSpreadTest, DeletingTheShownMasterSendsItsViewBackToThePages) {
    LayoutView* view = layout().layoutView;
    ASSERT_NE(view, nullptr);
    // The view's fields are set directly, which puts it on A without going through
    // showMasterPage().
    view->masterPage = 3;
    view->showingMaster = 1;
    ASSERT_EQ(deleteMasterSpread(layout(), 3), 0);
    EXPECT_EQ(view->masterPage, 0);
    EXPECT_FALSE(view->showsMasterPages());
    view->masterPage = 3;  // B, now master 3
    view->showingMaster = 1;
    // A new master at position 1 takes number 3 and pushes B to 4. The view stores a number and
    // not a spread, so the number must be raised with it or the view would show the new master
    // instead.
    ASSERT_EQ(insertMasterSpread(layout(), 1, 1), 0);
    EXPECT_EQ(view->masterPage, 4) << "a view of a later master follows the insertion";
    ASSERT_EQ(deleteMasterSpread(layout(), 3), 0);
    EXPECT_EQ(view->masterPage, 3) << "and the deletion";
}

TEST_F(MasterSpreadTest, UndoAndRedoOfADeletionKeepEachViewOnTheMasterItShows) {
    LayoutView* view = layout().layoutView;
    ASSERT_NE(view, nullptr);
    view->masterPage = 4;  // B
    view->showingMaster = 1;
    // A goes and B drops from 4 to 3, and the view's number with it. Undo and redo have to shift
    // the number again in both directions, which the name lookups confirm.
    ASSERT_EQ(deleteMasterSpread(layout(), 3), 0);
    ASSERT_EQ(view->masterPage, 3);
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_EQ(view->masterPage, 4) << "A comes back before B: the view still shows B";
    EXPECT_EQ(masterName(layout(), view->masterPage), "B-Facing");
    ASSERT_TRUE(history(a_).redoSteps(1));
    EXPECT_EQ(view->masterPage, 3);
    EXPECT_EQ(masterName(layout(), view->masterPage), "B-Facing");

    // A view that shows the master when its deletion is redone goes back to its pages.
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    // The view is moved between undo and redo. Redo must therefore go by what the view shows at
    // that moment: putting back the number 3 it had after the first deletion would leave it on B.
    view->masterPage = 3;  // A
    ASSERT_TRUE(history(a_).redoSteps(1));
    EXPECT_FALSE(view->showsMasterPages());
    EXPECT_EQ(view->masterPage, 0);
    EXPECT_EQ(layout().settings.masterSpreadCount, 3);
}

TEST_F(MasterSpreadTest, NamesFollowThePrefixRules) {
    struct Case { const char* text; int32_t letter; const char* want; const char* why; };
    // Letters count from 0, so 1 is B, 26 is AA and 27 is AB. A letter is used only when the text
    // has no hyphen. Otherwise what stands before the hyphen is the prefix, stripped of blanks and
    // cut to three characters: " x y zz" becomes "xyzz" and then "xyz". In the last case 66 typed
    // characters are cut to 64, prefix and hyphen included.
    const Case cases[] = {
        {"B-Facing", 1, "B-Facing", "kept as typed"},
        {"Left", 1, "B-Left", "no separator: the letter goes in front"},
        {" x y zz-Name", 0, "xyz-Name", "blanks and a fourth prefix character go"},
        {"-Bare", 0, "-Bare", "an empty prefix stays empty"},
        {"Q", 27, "AB-Q", "letters past Z"},
        {"A-0123456789012345678901234567890123456789012345678901234567890123", 0,
         "A-01234567890123456789012345678901234567890123456789012345678901", "at most 64 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(composeMasterName(c.text, c.letter), c.want);
    }
    EXPECT_FALSE(renameMaster(layout(), 3, "A-Master")) << "the same name changes nothing";
    // "Body" has no hyphen, so the master's own letter, 0 for A, is put in front and the stored
    // name is "A-Body".
    ASSERT_TRUE(renameMaster(layout(), 3, "Body"));
    EXPECT_EQ(masterName(layout(), 3), "A-Body");
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_EQ(masterName(layout(), 3), "A-Master");
    ASSERT_TRUE(history(a_).redoSteps(1));
    EXPECT_EQ(masterName(layout(), 3), "A-Body");
}

TEST_F(MasterSpreadTest, MovingRowsReordersPositionsAndKeepsOwnPlaces) {
    ASSERT_EQ(insertMasterSpread(layout(), 1, 3), 0);  // C at position 3
    EXPECT_EQ(list(), "1:A-Master 2:B-Facing 3:C-");
    // The arguments are the first row, the last row and the row to put them in front of. Rows 1
    // and 2 already stand in front of row 3, so the answer is false.
    EXPECT_FALSE(moveMasterRows(layout(), 1, 2, 3)) << "rows directly before the target stay";
    EXPECT_FALSE(moveMasterRows(layout(), 1, 2, 2)) << "a target inside the rows";
    nextGesture();
    // Only the list positions change: C gets 1, A gets 2 and B gets 3, while the spreads stay in
    // the order A, B, C. That is why list() still names A first.
    ASSERT_TRUE(moveMasterRows(layout(), 3, 3, 1));
    EXPECT_EQ(list(), "2:A-Master 3:B-Facing 1:C-");
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_EQ(list(), "1:A-Master 2:B-Facing 3:C-");
    ASSERT_TRUE(history(a_).redoSteps(1));
    // With three rows, target 4 means the end of the list. The rows now read C, A, B; taking the
    // first two to the end gives B, C, A.
    ASSERT_TRUE(moveMasterRows(layout(), 1, 2, 4));
    EXPECT_EQ(list(), "3:A-Master 1:B-Facing 2:C-") << "C and A go to the end, B comes first";

    // Rows apart move together, in their order; the others keep theirs.
    nextGesture();
    EXPECT_FALSE(moveMasterRows(layout(), std::vector<int32_t>{1, 2}, 1)) << "B and C stand first already";
    ASSERT_TRUE(moveMasterRows(layout(), std::vector<int32_t>{3}, 1));
    EXPECT_EQ(list(), "1:A-Master 2:B-Facing 3:C-");
    struct Case { std::vector<int32_t> rows; int32_t before; bool moves; const char* want; const char* why; };
    // Each case starts from the list the one before it left, so their order matters. After the
    // first the rows read B, A, C. The second names rows 3 and 1 in that order, yet B still comes
    // before C, because rows keep their list order whatever the order of the vector.
    const Case cases[] = {
        {{1, 3}, 4, true, "2:A-Master 1:B-Facing 3:C-", "A and C to the end, B comes first"},
        {{3, 1}, 2, true, "3:A-Master 1:B-Facing 2:C-", "B and C before the row between them, in list order"},
        {{2, 3}, 4, false, nullptr, "already together at the end"},
        {{1, 3}, 5, false, nullptr, "a target past the end"},
        {{0, 2}, 1, false, nullptr, "no row 0"},
        {{}, 1, false, nullptr, "no rows"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string was = list();
        nextGesture();
        EXPECT_EQ(moveMasterRows(layout(), c.rows, c.before), c.moves);
        EXPECT_EQ(list(), c.moves ? std::string(c.want) : was);
        // A refused move has made no step, so an undo here would take back an earlier move.
        if (!c.moves) continue;
        ASSERT_TRUE(history(a_).undoSteps(1, 1));
        EXPECT_EQ(list(), was) << "one step";
        // Ends on the redone state, which the next case takes as its start.
        ASSERT_TRUE(history(a_).redoSteps(1));
        EXPECT_EQ(list(), c.want);
    }
}

TEST_F(MasterSpreadTest, RunsAndApplyingMasters) {
    int32_t high = 0, low = 0;
    // The search runs from the last page down and reports a run by its highest and lowest page. In
    // "3431" master 3 is first met on page 3. Passing the low page back in continues below it,
    // which finds page 1 and then nothing.
    ASSERT_TRUE(nextMasterRun(layout(), &high, &low, 3));
    EXPECT_EQ(high, 3);
    EXPECT_EQ(low, 3);
    ASSERT_TRUE(nextMasterRun(layout(), &high, &low, 3, low));
    EXPECT_EQ(high, 1);
    EXPECT_EQ(low, 1);
    EXPECT_FALSE(nextMasterRun(layout(), &high, &low, 3, low));
    // Pages 2 and 4 are not neighbours, yet the single undo below takes both back, so one call is
    // one step however many runs its pages form.
    ASSERT_EQ(applyMasterToPages(layout(), {2, 4}, 3), 0);
    EXPECT_EQ(pageMasters(), "3333");
    ASSERT_TRUE(nextMasterRun(layout(), &high, &low, 3));
    EXPECT_EQ(high, 4);
    EXPECT_EQ(low, 1) << "the run reaches page 1";
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_EQ(pageMasters(), "3431");
    // A run must lie within pages 1 to 4. Here it starts at 0, and on the next line it ends at 5.
    EXPECT_EQ(applyMasterToPageRun(layout(), 0, 1, 3), -50);
    EXPECT_EQ(applyMasterToPageRun(layout(), 1, 5, 3), -50);
}

TEST_F(MasterSpreadTest, ApplyingAMasterGivesThePageCopiesOfItsItemsThroughUndoAndRedo) {
    put(2, kItemPlain, 501);
    put(3, kItemPlain, 601);
    // On the facing master's right page: one point in.
    ItemObject* right = put(3, kItemPlain, 602);
    // Outline entries 1 and 3 are the left and right edges, here 1.0 and 2.0. With pages one point
    // wide the item starts exactly at the left edge of the right page.
    right->outline[1] = 1 << 16;
    right->outline[3] = 2 << 16;
    ASSERT_TRUE(numberMasterItems(spread(2)));
    ASSERT_TRUE(numberMasterItems(spread(3)));
    EXPECT_EQ(item(601)->masterItemNumber, 1);
    EXPECT_EQ(item(602)->masterItemNumber, 2);
    // What each page took from its master: "number@left" of each copy.
    const auto copies = [&](int32_t page) {
        std::string out;
        for (ItemObject* copy : pageMasterItemCopies(layout(), page)) {
            FixedRect b{};
            itemBounds(*copy, &b);
            const Fixed left = b.left;
            out += (out.empty() ? "" : " ") + std::to_string(copy->masterItemNumber) + "@" + std::to_string(left >> 16);
        }
        return out;
    };
    const std::string before = serialise() + pageMasters();
    ASSERT_EQ(applyMasterToPages(layout(), {2}, 3), 0);
    EXPECT_EQ(copies(2), "1@0");
    nextGesture();
    // Page 2 changes from A to B and page 3 likewise, so "3331" becomes "3441". The item at 1.0 on
    // the right page loses that page's one-point offset and lands at 0.
    ASSERT_EQ(applyMasterToPages(layout(), {2, 3}, 4), 0);
    EXPECT_EQ(copies(2), "1@0") << "an even page takes the facing master's left page, and the old copy went";
    EXPECT_NE(pageMasterItemCopies(layout(), 2).front()->itemId, 501);
    EXPECT_EQ(copies(3), "2@0") << "an odd page takes its right page, moved onto the page";
    EXPECT_EQ(pageMasters(), "3441");
    const std::string after = serialise() + pageMasters();
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(history(a_).undoSteps(2, 1));
        EXPECT_EQ(serialise() + pageMasters(), before);
        // SetUp() writes the page masters directly and makes no copies, so a fully undone page has
        // none.
        EXPECT_EQ(copies(2), "");
        ASSERT_TRUE(history(a_).redoSteps(2));
        EXPECT_EQ(serialise() + pageMasters(), after);
    }
    // Master 0 takes the copies away.
    nextGesture();
    ASSERT_EQ(applyMasterToPages(layout(), {3}, 0), 0);
    EXPECT_EQ(copies(3), "");
    EXPECT_EQ(applyMasterToPages(layout(), {5}, 3), -50) << "a page the layout lacks";
}

TEST_F(MasterSpreadTest, MasterItemNumbersStopAtTheirWidth) {
    // The next number would be 32768, which int16_t can't hold. The call answers false and the new
    // item stays at 0, the value of an item without a number.
    put(2, kItemPlain, 501)->masterItemNumber = INT16_MAX;
    ItemObject* fresh = put(2, kItemPlain, 502);
    EXPECT_FALSE(numberMasterItems(spread(2)));
    EXPECT_EQ(fresh->masterItemNumber, 0) << "never a cut or wrapped number";
}

TEST_F(MasterSpreadTest, RebasingKeepsTheTargetsIdentityAndPages) {
    const std::string before = list() + pageMasters();
    // The first argument is the source and the second the target: A takes over B's two pages but
    // keeps its own name, letter, list position and users.
    ASSERT_EQ(rebaseMaster(layout(), 4, 3), 0);
    EXPECT_EQ(layout().settings.masterSpreadCount, 4);
    // The target is looked up by its list position, and the expected page masters are built from
    // the numbers found, so the test does not depend on the spread number the rebased master ends
    // up with.
    const int32_t target = masterAtListPosition(layout(), 1);
    ASSERT_GT(target, 0);
    EXPECT_EQ(masterName(layout(), target), "A-Master");
    EXPECT_EQ(masterLetter(layout(), target), 0);
    EXPECT_EQ(spreadPageCount(*masterSpreadAt(layout(), target)), 2) << "now a copy of the facing master";
    EXPECT_EQ(masterName(layout(), masterAtListPosition(layout(), 2)), "B-Facing");
    std::string want;
    for (int p : {target, masterAtListPosition(layout(), 2), target, 1}) want += std::to_string(p);
    EXPECT_EQ(pageMasters(), want);
    ASSERT_TRUE(history(a_).undoSteps(1, 1)) << "the rebase is one step";
    EXPECT_EQ(list() + pageMasters(), before);
}

TEST_F(MasterSpreadTest, ACopiedMasterBringsItsItemsThroughUndoAndRedo) {
    put(2, kItemPlain, 501)->masterItemNumber = 1;
    put(2, kItemPlain, 502)->masterItemNumber = 2;
    const auto itemsOf = [&](int32_t master) {
        std::vector<int16_t> out;
        for (const ItemObject* item = masterSpreadAt(layout(), master)->firstItem; item; item = item->next)
            out.push_back(item->masterItemNumber);
        return out;
    };
    const std::vector<int16_t> want{1, 2};
    // Copied to position 1 the new master comes before its source, which moves on.
    ASSERT_EQ(insertMasterSpread(layout(), 3, 1), 0);
    EXPECT_EQ(itemsOf(3), want) << "the copy";
    EXPECT_EQ(itemsOf(4), want) << "the source keeps its own";
    // Equal numbers alone would also fit two masters sharing one item list; different first items
    // rule that out.
    EXPECT_NE(masterSpreadAt(layout(), 3)->firstItem, masterSpreadAt(layout(), 4)->firstItem);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(history(a_).undoSteps(1, 1));
        EXPECT_EQ(layout().settings.masterSpreadCount, 4);
        EXPECT_EQ(itemsOf(3), want);
        ASSERT_TRUE(history(a_).redoSteps(1));
        EXPECT_EQ(itemsOf(3), want) << "redo brings the copy's items back";
        EXPECT_EQ(itemsOf(4), want);
    }
}

TEST_F(MasterSpreadTest, RebasingARedoneMasterKeepsItsLetter) {
    // Letters A and C: the letter free after the target goes is not the target's own.
    HandleAs<PageTableHead>(spread(3).pageTable)->reserved[1] = 2;
    const auto state = [&] {
        std::string out = list() + pageMasters();
        for (int m = kFirstUserMaster; m <= layout().settings.masterSpreadCount; ++m)
            out += " " + std::to_string(masterLetter(layout(), m)) + "/" + std::to_string(spreadPageCount(*masterSpreadAt(layout(), m)));
        return out;
    };
    const std::string before = state();
    ASSERT_EQ(rebaseMaster(layout(), 3, 4), 0);
    const std::string after = state();
    EXPECT_EQ(masterLetter(layout(), masterAtListPosition(layout(), 2)), 2);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(history(a_).undoSteps(1, 1));
        EXPECT_EQ(state(), before);
        ASSERT_TRUE(history(a_).redoSteps(1));
        EXPECT_EQ(state(), after) << "redo gives the rebased master its letter again";
    }
}

TEST_F(MasterSpreadTest, ABlankTemplateAppliedToTwoMastersIsOneStep) {
    const auto state = [&] {
        std::string out = list() + pageMasters();
        for (int m = kFirstUserMaster; m <= layout().settings.masterSpreadCount; ++m)
            out += " " + std::to_string(spreadPageCount(*masterSpreadAt(layout(), m)));
        return out;
    };
    const std::string before = state();
    // Masters 3 and 4 are both rebased in one call, and the answer is the number of masters
    // changed. The single undo below brings both back.
    ASSERT_EQ(rebaseMasters(layout(), kBlankOnePageMaster, {3, 4}), 2);
    const std::string after = state();
    EXPECT_EQ(after, "1:A-Master 2:B-Facing3431 1 1") << "both are one-page blanks, names and pages kept";
    EXPECT_EQ(rebaseMasters(layout(), 3, {3}), 0) << "a master is not based on itself";
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(history(a_).undoSteps(1, 1));
        EXPECT_EQ(state(), before);
        ASSERT_TRUE(history(a_).redoSteps(1));
        EXPECT_EQ(state(), after);
    }
    // A failure is told apart from a change of nothing.
    int16_t error = -1;
    EXPECT_EQ(rebaseMasters(layout(), 3, {3}, &error), 0);
    EXPECT_EQ(error, 0);
    layout().busyFlags |= 1;
    EXPECT_EQ(rebaseMasters(layout(), kBlankFacingMaster, {3, 4}, &error), 0);
    layout().busyFlags &= ~1;
    EXPECT_EQ(error, kMasterErrBusy);
    EXPECT_EQ(state(), after);
}

TEST_F(MasterSpreadTest, MastersListedOutOfSpreadOrderAreEachBasedOnce) {
    // B listed before A: each rebased master comes back at its own spread number, so the
    // pages' master numbers and the spread order stay.
    HandleAs<PageTableHead>(spread(2).pageTable)->reserved[0] = 2;
    HandleAs<PageTableHead>(spread(3).pageTable)->reserved[0] = 1;
    const auto state = [&] {
        std::string out = list() + " " + pageMasters();
        for (int m = kFirstUserMaster; m <= layout().settings.masterSpreadCount; ++m)
            out += " " + std::to_string(spreadPageCount(*masterSpreadAt(layout(), m)));
        return out;
    };
    const std::string before = state();
    ASSERT_EQ(before, "2:A-Master 1:B-Facing 3431 1 2");
    int16_t error = -1;
    ASSERT_EQ(rebaseMasters(layout(), kBlankFacingMaster, {3, 4}, &error), 2);
    EXPECT_EQ(error, 0);
    // Names still come in the order A, B although B is listed first, so A is still master 3 and B
    // master 4. Only A's page count changes, from 1 to 2.
    EXPECT_EQ(state(), "2:A-Master 1:B-Facing 3431 2 2") << "A and B facing blanks, each keeping its name, place and pages";
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_EQ(state(), before);
}

TEST_F(MasterSpreadTest, ARebaseThatFailsPartWayLeavesTheLayoutAsItWas) {
    // Master B has items to copy and pages 1 and 3 carry A's: the nth memory request of
    // the rebase fails, for every n the rebase makes.
    put(3, kItemPlain, 501)->masterItemNumber = 1;
    put(2, kItemPlain, 502)->masterItemNumber = 1;
    // Pages 1 and 3 already use A, so their master numbers stay the same; the call is made to give
    // them copies, which the rebase then has to replace.
    ASSERT_EQ(applyMasterToPages(layout(), {1, 3}, 3), 0);
    nextGesture();
    const auto state = [&] {
        std::string out = serialise() + list() + " " + pageMasters();
        for (int m = kFirstUserMaster; m <= layout().settings.masterSpreadCount; ++m)
            out += " " + std::to_string(masterLetter(layout(), m)) + "/" + std::to_string(spreadPageCount(*masterSpreadAt(layout(), m)));
        return out;
    };
    // The copies that pages take get new ids each time: a whole rebase is told by the rest.
    const auto withoutItemIds = [](const std::string& s) {
        return std::regex_replace(std::regex_replace(s, std::regex("bytes [0-9]+"), ""), std::regex("spread [0-9]+"), "spread");
    };
    const std::string before = state();
    // Request 0 makes nothing fail. This clean run gives the number of requests that bounds the
    // loop and the state a successful rebase must reach.
    MemoryFailAllocation(0, false);
    ASSERT_EQ(rebaseMaster(layout(), 4, 3), 0);
    const int64_t requests = MemoryAllocationRequests();
    const std::string after = state();
    ASSERT_NE(after, before);
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    ASSERT_EQ(state(), before);
    ASSERT_GT(requests, 0);
    int failures = 0;
    for (int64_t nth = 1; nth <= requests; ++nth) {
        SCOPED_TRACE("request " + std::to_string(nth));
        nextGesture();
        MemoryFailAllocation(nth, false);
        const int16_t err = rebaseMaster(layout(), 4, 3);
        // Switched off at once, so that the state comparison and the undo below don't run into the
        // planned failure.
        MemoryFailAllocation(0, false);
        if (err != 0) {
            ++failures;
            // Compared in full, ids included: a failed rebase must leave the very same items. This
            // also gives the next pass the same starting point.
            EXPECT_EQ(state(), before) << "error " << err << " with the master lost or half made";
            continue;
        }
        // A rebase that answers success is whole: the target's name and letter, and the
        // pages on the copy with its items; undo puts the layout back.
        EXPECT_EQ(withoutItemIds(state()), withoutItemIds(after)) << "success with a step left out";
        ASSERT_TRUE(history(a_).undoSteps(1, 1));
        EXPECT_EQ(state(), before);
    }
    // Without this the test would pass even if the planned failures never reached the rebase.
    EXPECT_GT(failures, 0) << "the copy's requests can fail";
}

TEST_F(MasterSpreadTest, ARenameThatCannotBeRecordedIsNotDone) {
    // Whichever memory request fails, a rename answers true only when it renamed and undo
    // can take it back.
    nextGesture();
    MemoryFailAllocation(0, false);
    ASSERT_TRUE(renameMaster(layout(), 3, "Body"));
    const int64_t requests = MemoryAllocationRequests();
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    ASSERT_EQ(list(), "1:A-Master 2:B-Facing");
    // Each pass starts from "A-Master": a refused rename has left the name alone and a successful
    // one is undone at the end of the pass.
    for (int64_t nth = 1; nth <= requests; ++nth) {
        SCOPED_TRACE("request " + std::to_string(nth));
        nextGesture();
        MemoryFailAllocation(nth, false);
        const bool renamed = renameMaster(layout(), 3, "Body");
        MemoryFailAllocation(0, false);
        if (!renamed) {
            EXPECT_EQ(list(), "1:A-Master 2:B-Facing");
            continue;
        }
        EXPECT_EQ(list(), "1:A-Body 2:B-Facing");
        ASSERT_TRUE(history(a_).undoSteps(1, 1));
        EXPECT_EQ(list(), "1:A-Master 2:B-Facing");
    }
}

TEST_F(MasterSpreadTest, UndoingAnApplyPutsBackTheMastersUnnumberedItems) {
    ItemObject* source = put(2, kItemPlain, 501);
    // The item is left without a number, unlike in the earlier test that calls numberMasterItems()
    // first. Whatever the apply changes on the master itself thus belongs to the step, and undo
    // must restore it along with the page.
    ASSERT_EQ(source->masterItemNumber, 0);
    const std::string before = serialise() + pageMasters();
    ASSERT_EQ(applyMasterToPages(layout(), {2}, 3), 0);
    ASSERT_EQ(pageMasterItemCopies(layout(), 2).size(), 1u);
    const std::string after = serialise() + pageMasters();
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(history(a_).undoSteps(1, 1));
        EXPECT_EQ(serialise() + pageMasters(), before);
        ASSERT_TRUE(history(a_).redoSteps(1));
        EXPECT_EQ(serialise() + pageMasters(), after);
    }
}

// A master whose group crosses its two pages cannot be left by the user, but a view that
// shows it when it is deleted, or when its insertion is undone, goes back to the pages:
// no view keeps naming a master that is gone.
TEST_F(MasterSpreadTest, AShownMasterThatIsTakenAwayIsLeftThoughAGroupCrossesItsPages) {
    LayoutView* view = layout().layoutView;
    ASSERT_NE(view, nullptr);
    // B's pages are a point wide: the group's members lie on one page each.
    ItemObject* group = put(3, kItemGroup, 50);
    group->outline[1] = 0, group->outline[3] = 0x20000;
    int32_t id = 51;
    // The members span 0 to 0.5 and 1.25 to 1.75 points, on either side of the page boundary at
    // 1.0, while the group's outline runs from 0 to 2.0.
    for (Fixed left : {Fixed(0), Fixed(0x14000)}) {
        ItemObject* member = make(kItemLine, id++);
        member->outline[1] = left, member->outline[3] = left + 0x8000;
        member->parent = group;
        member->spreadLink = &spread(3);
        group->members.push_back(member);
    }
    // Confirms that the hand-built group really counts as crossing; without that the rest of the
    // test would prove nothing.
    ASSERT_EQ(findMasterCrossing(layout(), 4).error, kMasterGroupCrossesPages);
    view->masterPage = 4;
    view->showingMaster = 1;
    EXPECT_EQ(showMasterPage(*view, 0, false), kMasterGroupCrossesPages) << "the user cannot leave it";

    // A copy of B put first, shown, and its insertion undone.
    ASSERT_EQ(insertMasterSpread(layout(), 4, 1), 0);
    ASSERT_EQ(layout().settings.masterSpreadCount, 5);
    const int32_t copy = masterAtListPosition(layout(), 1);
    // The copy is shown in place of B, so undoing the insertion takes away the very master the
    // view is on. The copy has a crossing group of its own, as the next line checks.
    view->masterPage = static_cast<int16_t>(copy);
    ASSERT_EQ(findMasterCrossing(layout(), copy).error, kMasterGroupCrossesPages);
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_EQ(layout().settings.masterSpreadCount, 4);
    EXPECT_FALSE(view->showsMasterPages());
    EXPECT_EQ(view->masterPage, 0);

    nextGesture();
    // The undo has sent the view back to the pages, so it is put on B again before the deletion is
    // tried.
    view->masterPage = 4;
    view->showingMaster = 1;
    ASSERT_EQ(deleteMasterSpread(layout(), 4), 0);
    EXPECT_EQ(layout().settings.masterSpreadCount, 3);
    EXPECT_FALSE(view->showsMasterPages());
    EXPECT_EQ(view->masterPage, 0);
}

}  // namespace
