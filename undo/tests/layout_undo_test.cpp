// The records of text links and of page insertion: each change undone and redone several
// times with the layout compared against its serialised form; the pages a link added go
// with its undo; page entries and the items on inserted pages come back with redo.
#include <cstring>

#include "document/document_operations.h"
#include "document/document_pages.h"
#include "document/layout_view.h"
#include "document/view_pages.h"
#include "document/view_registry.h"
#include "items/document_items.h"
#include "text/editing/text_selection.h"
#include "text/stories/text_buffer.h"
#include "text/text_attribute_tables.h"
#include "undo/story_text_model.h"
#include "undo/page_undo_records.h"
#include "undo/tests/item_undo_fixture.h"
#include "undo/text_link_records.h"
#include "undo/item_replace_records.h"
#include "undo/undo_commands.h"
#include "undo/undo_stack.h"

namespace {

class LayoutUndoTest : public ItemUndoTest {
protected:
    // Three pages: box 40 on the first, the chain 41 -> 42 on the second and third.
    void SetUp() override {
        ItemUndoTest::SetUp();
        makeSpreads(3);
        put(0, kItemTextBox, 40);
        put(0, kItemPlain, 10);
        link(put(1, kItemTextBox, 41), put(2, kItemTextBox, 42));
        put(2, kItemLine, 30);
    }
    // A story of the text shown by box 40, made without undo.
    Story* storyOfBox40(const std::u16string& text) {
        TextAttributeTables* tables = documentTextAttributeTables(layout());
        Story* story = tables ? storyOf(tables->createStory(false, kReasonBoxChain, item(40), nullptr)) : nullptr;
        if (!story) return nullptr;
        suspendUndo(1);
        story->insertText(0, int32_t(text.size()), reinterpret_cast<const uint16_t*>(text.data()));
        suspendUndo(0);
        return story;
    }
    std::string chain(int32_t firstId) {
        std::string out;
        for (ItemObject* box = item(firstId); box; box = box->nextBox)
            out += (out.empty() ? "" : ">") + std::to_string(box->itemId);
        return out;
    }
};

TEST_F(LayoutUndoTest, LinkAndUnlinkUndoAndRedoBackToTheSameLayout) {
    const std::string beforeLink = serialise();
    breakUndoMerge(1);
    linkTextBoxesWithUndo(item(40), item(41));
    EXPECT_EQ(chain(40), "40>41>42");
    expectUndoRedoCycles(beforeLink);

    const std::string beforeUnlink = serialise();
    breakUndoMerge(1);
    unlinkTextBoxWithUndo(item(42));
    EXPECT_EQ(chain(40), "40>41");
    EXPECT_EQ(chain(42), "42");
    expectUndoRedoCycles(beforeUnlink);

    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_EQ(serialise(), beforeLink) << "both undone in turn";
    EXPECT_EQ(chain(40), "40");
    EXPECT_EQ(chain(41), "41>42");
}

TEST_F(LayoutUndoTest, UnlinkingInTheMiddleUndoesToOneChain) {
    link(item(40), item(41));
    const std::string before = serialise();
    breakUndoMerge(1);
    unlinkTextBoxWithUndo(item(41));
    EXPECT_EQ(chain(40), "40");
    EXPECT_EQ(chain(41), "41>42");
    expectUndoRedoCycles(before);
}

// With stories: a link gives the second chain the first's story and undo gives it its
// own back; an unlink leaves the cut-off boxes an empty story of their own, and undo
// joins them to the chain's story again.
TEST_F(LayoutUndoTest, LinkAndUnlinkMoveTheStoriesAndUndoGivesThemBack) {
    TextAttributeTables* tables = documentTextAttributeTables(layout());
    ASSERT_NE(tables, nullptr);
    auto giveStory = [&](ItemObject* head, std::u16string text) {
        Story* s = storyOf(tables->createStory(false, kReasonBoxChain, head, nullptr));
        for (ItemObject* box = head->nextBox; box; box = box->nextBox) tables->linkItem(box, s->ref());
        suspendUndo(1);
        s->insertText(0, int32_t(text.size()), reinterpret_cast<const uint16_t*>(text.data()));
        suspendUndo(0);
    };
    auto shown = [&](int32_t id) {
        Story* s = textBoxStory(item(id));
        if (!s) return std::string("-");
        std::u16string out(size_t(s->characterCount()), u'\0');
        copyStoryText(s->buffer(), 0, s->characterCount(), reinterpret_cast<uint16_t*>(out.data()));
        return std::string(out.begin(), out.end());
    };
    auto shownAll = [&] { return shown(40) + "/" + shown(41) + "/" + shown(42); };
    auto cycles = [&](const std::string& before, const std::string& after) {
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            ASSERT_TRUE(history(a_).undoSteps(1, 1));
            EXPECT_EQ(shownAll(), before);
            ASSERT_TRUE(history(a_).redoSteps(1));
            EXPECT_EQ(shownAll(), after);
        }
    };
    giveStory(item(40), u"one");
    giveStory(item(41), u"two");
    ASSERT_EQ(shownAll(), "one/two/two");

    breakUndoMerge(1);
    linkTextBoxesWithUndo(item(40), item(41));
    EXPECT_EQ(shownAll(), "one/one/one");
    EXPECT_EQ(tables->storyCount(), 2u) << "the record holds the second chain's story";
    cycles("one/two/two", "one/one/one");

    breakUndoMerge(1);
    unlinkTextBoxWithUndo(item(42));
    EXPECT_EQ(shownAll(), "one/one/");
    cycles("one/one/one", "one/one/");
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_EQ(shownAll(), "one/two/two");
    EXPECT_TRUE(tables->itemIsAttached(item(41)));
    EXPECT_FALSE(tables->itemIsAttached(item(42)));
}

TEST_F(LayoutUndoTest, UndoingALinkDeletesThePagesItsTextAdded) {
    breakUndoMerge(1);
    ASSERT_EQ(beginUndoGroup(kTextLinkKind, 0, item(40)), 1);
    auto* record = dynamic_cast<TextLinkRecord*>(currentUndoRecord());
    ASSERT_NE(record, nullptr);
    record->capture({nullptr, item(40), item(41), nullptr});
    joinTextBoxes(item(40), item(41));
    // The linked text overflows: composition adds a page behind the chain's last box.
    ASSERT_EQ(InsertPages(layout(), 3, 1, 0), 0);
    endUndoGroup();
    ASSERT_EQ(documentPageCount(layout()), 4);
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_EQ(documentPageCount(layout()), 3);
    EXPECT_EQ(chain(41), "41>42");
    EXPECT_NE(item(30), nullptr) << "the items of the pages that were there stay";
}

// The pages are counted in the page set the operation's view showed when the link was made,
// even when the view shows master pages by the time the link is undone.
TEST_F(LayoutUndoTest, UndoingALinkCountsThePagesOfThePageSetItsViewShowedThen) {
    LayoutView& view = *layout().layoutView;
    breakUndoMerge(1);
    ASSERT_EQ(beginUndoGroup(kTextLinkKind, 0, item(40)), 1);
    auto* record = dynamic_cast<TextLinkRecord*>(currentUndoRecord());
    ASSERT_NE(record, nullptr);
    record->capture({&view, item(40), item(41), nullptr});
    joinTextBoxes(item(40), item(41));
    ASSERT_EQ(InsertPages(layout(), 3, 1, 0), 0);
    endUndoGroup();
    view.showingMaster = 1;  // a master page is shown when the user undoes
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    view.showingMaster = 0;
    EXPECT_EQ(documentPageCount(layout()), 3) << "the added document page goes";
}

// The layout counts its document spreads in a signed 16-bit field: an insertion that would
// pass 0x7FFF is refused with nothing made, never a cut count.
TEST_F(LayoutUndoTest, PageInsertionStopsAtTheLargestSpreadCount) {
    const int32_t have = layout().settings.documentSpreadCount;
    ASSERT_EQ(documentPageCount(layout()), have);
    const int32_t room = 0x7FFF - have;
    EXPECT_EQ(InsertPages(layout(), have, room + 1, 0), -50);
    EXPECT_EQ(InsertPages(layout(), have, INT32_MAX, 0), -50);
    EXPECT_EQ(layout().settings.documentSpreadCount, have) << "nothing was made";
    EXPECT_EQ(HandleSize(layout().spreads), int32_t((have + layout().settings.masterSpreadCount) * sizeof(ItemObject*)));
    ASSERT_EQ(InsertPages(layout(), have, room, 0), 0);
    EXPECT_EQ(layout().settings.documentSpreadCount, 0x7FFF);
    EXPECT_EQ(documentPageCount(layout()), 0x7FFF);
    EXPECT_EQ(InsertPages(layout(), 1, 1, 0), -50) << "full";
}

TEST_F(LayoutUndoTest, PageInsertionUndoesAndRedoesWithTheEntriesAndItemsOfTheNewPages) {
    const std::string before = serialise();
    breakUndoMerge(1);
    ASSERT_EQ(beginUndoAction(kPageInsertKind, 0), 1);
    ASSERT_EQ(insertPagesWithUndo(1, 2, 0), 0);
    // The pages get items and settings of their own within the same operation.
    put(1, kItemPlain, 80);
    put(2, kItemTextBox, 81);
    put(2, kItemPlain, 82);
    spreadPageEntry(spread(2), 0)->numberingCode = 7;
    endUndoAction();
    ASSERT_EQ(documentPageCount(layout()), 5);
    EXPECT_EQ(order(3), "41");

    expectUndoRedoCycles(before);
    EXPECT_EQ(order(2), "81 82");
    EXPECT_EQ(spreadPageEntry(spread(2), 0)->numberingCode, 7);
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_EQ(documentPageCount(layout()), 3);
    EXPECT_EQ(item(80), nullptr);
    EXPECT_EQ(order(1), "41");
}

// Undo and redo of a page insertion show, in each view of the layout, the master page
// that the view showed when the insertion was made.
TEST_F(LayoutUndoTest, PageUndoShowsTheMasterPageEachViewShowedThen) {
    layout().settings.masterSpreadCount = 1;
    layout().settings.documentSpreadCount = 2;
    LayoutView& view = *layout().layoutView;
    ASSERT_EQ(showMasterPage(view, 1, false), 0);
    ASSERT_EQ(view.masterPage, 1);
    breakUndoMerge(1);
    ASSERT_EQ(beginUndoAction(kPageInsertKind, 0), 1);
    ASSERT_EQ(insertPagesWithUndo(1, 1, 0), 0);
    endUndoAction();
    ASSERT_EQ(showMasterPage(view, 0, false), 0);
    ASSERT_EQ(view.showingMaster, 0);
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_EQ(view.masterPage, 1) << "undo shows the master page the view showed";
    EXPECT_EQ(view.showingMaster, 1);
    ASSERT_EQ(showMasterPage(view, 0, false), 0);
    ASSERT_TRUE(history(a_).redoSteps(1));
    EXPECT_EQ(view.masterPage, 1) << "and so does redo";
    ASSERT_EQ(showMasterPage(view, 0, false), 0);
}

// Undo takes each view of the layout back to where it was when the change was made, redo
// to where the view was when the change was undone (and a later undo to where it was at
// the redo), with the selection of the current text box; a view destroyed in between is
// passed over.
TEST_F(LayoutUndoTest, UndoAndRedoTakeTheViewsBackToWhereTheChangeWasMade) {
    Story* story = storyOfBox40(u"a headline");
    ASSERT_NE(story, nullptr);

    LayoutView& view = *layout().layoutView;
    LayoutView* other = createLayoutViewCopy(viewRegistry(), view);
    ASSERT_NE(other, nullptr);
    view.setCurrentItem(item(40));
    setStorySelection(story->ref(), 2, 6, 0);
    view.horizontalScroll = 30;
    view.verticalScroll = 120;
    breakUndoMerge(1);
    deleteItemWithUndo(item(10), 0);
    // The change ends further down with another selection, and the state is taken then.
    view.horizontalScroll = 5;
    view.verticalScroll = 900;
    setStorySelection(story->ref(), 8, 8, 0);
    captureViewIntoTopEntry(kCaptureEverything);
    destroyLayoutView(viewRegistry(), other);

    view.verticalScroll = 40000;  // the user scrolls away, and undoes from there
    setStorySelection(story->ref(), 3, 5, 0);
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_EQ(view.horizontalScroll, 30);
    EXPECT_EQ(view.verticalScroll, 120);
    EXPECT_EQ(story->selectionStart(), 2);
    EXPECT_EQ(story->selectionEnd(), 6);
    EXPECT_NE(item(10), nullptr);

    view.horizontalScroll = view.verticalScroll = 0;
    setStorySelection(story->ref(), 0, 0, 0);
    ASSERT_TRUE(history(a_).redoSteps(1));
    EXPECT_EQ(view.horizontalScroll, 5);
    EXPECT_EQ(view.verticalScroll, 40000);
    EXPECT_EQ(story->selectionStart(), 3);
    EXPECT_EQ(story->selectionEnd(), 5);

    // Undone again, the view goes back to where it was when the change was redone.
    view.verticalScroll = 7;
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_EQ(view.horizontalScroll, 0);
    EXPECT_EQ(view.verticalScroll, 0);
    view.setCurrentItem(nullptr);
}

// A change of the whole layout (a record without an item) takes the views back too, and
// an undone selection marks the items made since the change was recorded for layout.
TEST_F(LayoutUndoTest, ADocumentChangeTakesTheViewsBackAndNotesItsItemMark) {
    LayoutView& view = *layout().layoutView;
    view.horizontalScroll = 12;
    view.verticalScroll = 340;
    breakUndoMerge(1);
    beginUndoGroup(21, 0, nullptr);
    endUndoGroup();
    ASSERT_TRUE(currentHistoryCanUndo());
    view.horizontalScroll = 0;
    view.verticalScroll = 5000;
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_EQ(view.horizontalScroll, 12);
    EXPECT_EQ(view.verticalScroll, 340);
    view.verticalScroll = 0;
    ASSERT_TRUE(history(a_).redoSteps(1));
    EXPECT_EQ(view.verticalScroll, 5000);

    ViewStateList list;
    captureViewsOf(list, layoutId());
    const int32_t mark = layout().documentItemSet()->idCounter();
    ASSERT_GT(mark, 0);
    EXPECT_EQ(list.itemIdMark, mark) << "the highest id in use at the first capture";
    captureViewsOf(list, layoutId());
    EXPECT_EQ(list.itemIdMark, mark);
    beginHistoryStepBracket();
    applySelections(list);
    EXPECT_EQ(stepChangedItems(), (std::map<int32_t, int32_t>{{layoutId(), mark}}));
    endHistoryStepBracket();
}

// An item change made while a view showed a master page takes the view back to that
// master page when it is undone; a page-list record leaves the page set to its own map.
TEST_F(LayoutUndoTest, UndoingAnItemChangeShowsTheMasterPageItWasMadeOn) {
    layout().settings.masterSpreadCount = 1;
    layout().settings.documentSpreadCount = 2;
    LayoutView& view = *layout().layoutView;
    ASSERT_EQ(showMasterPage(view, 1, false), 0);
    breakUndoMerge(1);
    deleteItemWithUndo(item(10), 0);
    ASSERT_EQ(showMasterPage(view, 0, false), 0);
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_EQ(view.showingMaster, 1);
    EXPECT_EQ(view.masterPage, 1);
    ASSERT_EQ(showMasterPage(view, 0, false), 0);

    ViewStateList list;
    captureViewsOf(list, layoutId());
    for (ViewState& e : list.entries) e.spread = 1, e.verticalScroll = 12;
    view.verticalScroll = 0;
    applyViews(list, false);
    EXPECT_EQ(view.showingMaster, 0) << "without switching, a view of another page set is left alone";
    EXPECT_EQ(view.verticalScroll, 0);
}

// The selection kept in a list goes back within the story's text, and a list of a
// document that is not open changes nothing.
TEST_F(LayoutUndoTest, KeptSelectionsComeBackWithinTheirStory) {
    Story* story = storyOfBox40(u"four");
    ASSERT_NE(story, nullptr);
    LayoutView& view = *layout().layoutView;
    view.setCurrentItem(item(40));
    setStorySelection(story->ref(), 1, 3, 0);
    ViewStateList list;
    captureViewsOf(list, layoutId());
    ASSERT_FALSE(list.entries.empty());
    const auto own = std::find_if(list.entries.begin(), list.entries.end(),
                                  [&](const ViewState& e) { return e.view == viewHandle(&view); });
    ASSERT_NE(own, list.entries.end());
    EXPECT_EQ(own->selectionStart, 1);
    EXPECT_EQ(own->selectionEnd, 3);

    setStorySelection(story->ref(), 0, 0, 0);
    applySelections(list);
    EXPECT_EQ(story->selectionStart(), 1);
    EXPECT_EQ(story->selectionEnd(), 3);

    // A selection past the end of a story that was shortened since ends at its end.
    for (ViewState& e : list.entries) e.selectionStart = 2, e.selectionEnd = 400;
    applySelections(list);
    EXPECT_EQ(story->selectionStart(), 2);
    EXPECT_EQ(story->selectionEnd(), 4);

    ViewStateList closed = list;
    closed.documentId = 0x7FFF0000;
    view.verticalScroll = 77;
    for (ViewState& e : closed.entries) e.verticalScroll = 5, e.selectionStart = e.selectionEnd = 0;
    applyViews(closed, true);
    applySelections(closed);
    EXPECT_EQ(view.verticalScroll, 77);
    EXPECT_EQ(story->selectionStart(), 2);
    view.setCurrentItem(nullptr);
}

TEST_F(LayoutUndoTest, PageServicesRefuseRangesOutsideTheLayout) {
    struct Case {
        bool insert;
        int32_t a, b;
        int32_t want;
        const char* why;
    };
    const Case cases[] = {
        {true, 0, 1, 0, "before the first page"},
        {true, 4, 1, 0, "after the last page"},
        {true, 6, 1, -50, "past the last page"},
        {true, 1, 0, -50, "no pages"},
        {false, 0, 1, -50, "page 0"},
        {false, 3, 2, -50, "last before first"},
        {false, 4, 8, -50, "past the end"},
        {false, 2, 3, 0, "two pages"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const int32_t pages = documentPageCount(layout());
        const int32_t got = c.insert ? InsertPages(layout(), c.a, c.b, 0) : DeletePages(layout(), c.a, c.b, 0);
        EXPECT_EQ(got, c.want);
        const int32_t change = got != 0 ? 0 : c.insert ? c.b : -(c.b - c.a + 1);
        EXPECT_EQ(documentPageCount(layout()), pages + change);
    }
    ASSERT_TRUE(setSpreadPages(spread(0), 2, 0, 0x10000));
    EXPECT_EQ(InsertPages(layout(), 1, 1, 0), -50) << "between two pages of one spread";
}

TEST_F(LayoutUndoTest, ClipRecordCopiesOwnTheirHandles) {
    Handle table = HandleNewClear(kElementTableHead + kElementSize);
    HandleAs<int16_t>(table)[0] = 1;
    uint8_t* element = *table + kElementTableHead;
    element[kElementKind] = 3;
    Handle owned = HandleNewClear(3);
    std::memcpy(element + kElementHandle, &owned, sizeof owned);
    Handle copy = duplicateClipRecords(table);
    ASSERT_TRUE(copy);
    Handle copied;
    std::memcpy(&copied, *copy + kElementTableHead + kElementHandle, sizeof copied);
    EXPECT_TRUE(copied);
    EXPECT_NE(copied.ref(), owned.ref());
    EXPECT_EQ(HandleSize(copied), 3);
    disposeElementTable(&table);
    disposeElementTable(&copy);
}

}  // namespace
