// Automatic page insertion answered by an open layout: a box with no next box whose text
// does not fit ends with a box end, and the layout keeps the master page to insert pages
// of, when the layout inserts pages, the box is one of its automatic text boxes and the
// page the mode picks uses a master with an automatic text box; else the box overflows.
#include <gtest/gtest.h>

#include <set>

#include "document/document_pages.h"
#include "document/document_table.h"
#include "items/item_geometry.h"
#include "items/item_kinds.h"
#include "items/item_reference.h"
#include "modules/hook_bus.h"
#include "text/composition/line_phases.h"
#include "text/editing/text_box_chains.h"
#include "text/tests/composing_story_fixture.h"
#include "document/layout_view.h"
#include "document/page_insertion.h"
#include "document/document_model.h"
#include "items/item_stories.h"
#include "text/text_attribute_tables.h"
#include "text/text_composition.h"
#include "text/stories/text_change_undo.h"
#include "undo/undo_entries.h"
#include "undo/page_undo_records.h"
#include "undo/undo_history.h"
#include "undo/undo_stack.h"
#include "items/text_box_item.h"
#include "text/composition/composition_driver.h"
#include "text/tests/fixed_advance_phase.h"
#include "text/composition/box_overflow.h"
#include "undo/box_contents.h"
#include "undo/tests/item_undo_fixture.h"

namespace {

class LayoutPageInsertion : public ItemUndoTest {
protected:
    // Master pages 3 (with automatic text box 50) and 4 (without); document pages 1 and 2
    // using them, box 40 on page 1.
    void SetUp() override {
        ItemUndoTest::SetUp();
        const int16_t firstPages[] = {3, 4, 1, 2};
        HandleSetSize(layout().spreads, 4 * int32_t(sizeof(ItemObject*)));
        for (int i = 0; i < 4; ++i) {
            auto* spread = new SpreadRecord(layoutId());
            setSpreadPages(*spread, 1, 0, 0x10000);
            spread->firstPageNumber = firstPages[i];
            HandleAs<ItemObject*>(layout().spreads)[i] = spread;
        }
        layout().settings.masterSpreadCount = 2;
        layout().settings.documentSpreadCount = 2;
        spreadPageEntry(spread(2), 0)->masterPage = 3;
        spreadPageEntry(spread(3), 0)->masterPage = 4;
        put(0, kItemTextBox, 50);
        box_ = static_cast<TextBoxItem*>(put(2, kItemTextBox, 40));
        layout().settings.layoutFlags |= kAutomaticPageInsertionFlag;
        layout().pageInsertion.automaticTextBoxes = {40, 50};
    }
    // Composes more text than box 40 holds: the kind of its last item.
    LineStatus composeFullBox() {
        FixedAdvancePhase phase(u"aaaa bbbb cccc dddd", pt(60), pt(12), pt(6), box_);
        composeTextBoxLines(phase, phase.lines);
        return phase.lines.lines.back().kind;
    }
    TextBoxItem* box_ = nullptr;
};

}  // namespace

TEST_F(LayoutPageInsertion, TheLayoutDecidesWhetherAFullBoxGoesOn) {
    struct Case {
        const char* why;
        uint8_t mode;
        bool inserts, automaticBox, masterBox, section2;
        int16_t master;  // stored; 0: the box overflows
    };
    const Case cases[] = {
        {"after the box's page, whose master has an automatic box", 1, true, true, true, false, 3},
        {"the layout does not insert pages", 1, false, true, true, false, 0},
        {"no mode", 0, true, true, true, false, 0},
        {"the box is no automatic text box", 1, true, false, true, false, 0},
        {"the master of the page has no automatic box", 1, true, true, false, false, 0},
        {"at the layout's end: its master has no automatic box", 3, true, true, true, false, 0},
        {"at the end of the box's section: page 1 when page 2 starts one", 2, true, true, true, true, 3},
        {"at the end of the box's section: the last page without sections", 2, true, true, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        PageInsertionSettings& settings = layout().pageInsertion;
        settings = PageInsertionSettings{};
        settings.mode = c.mode;
        if (c.automaticBox) settings.automaticTextBoxes.insert(40);
        if (c.masterBox) settings.automaticTextBoxes.insert(50);
        if (c.section2) settings.sectionStarts.insert(2);
        uint8_t& flags = layout().settings.layoutFlags;
        flags = c.inserts ? flags | kAutomaticPageInsertionFlag : flags & ~kAutomaticPageInsertionFlag;
        EXPECT_EQ(composeFullBox(), c.master ? lineKindBoxEnd : lineKindOverflow);
        EXPECT_EQ(settings.masterPageToInsert, c.master);
    }
}

TEST_F(LayoutPageInsertion, ABoxLaterInAnAutomaticChainAndBoxesOnMasters) {
    layout().pageInsertion.mode = 1;
    // Box 41 follows automatic box 40 in its chain, on page 1.
    auto* next = static_cast<TextBoxItem*>(put(2, kItemTextBox, 41));
    link(box_, next);
    box_ = next;
    EXPECT_EQ(composeFullBox(), lineKindBoxEnd);
    // The automatic box of master 3 itself never inserts pages.
    box_ = static_cast<TextBoxItem*>(item(50));
    layout().pageInsertion.masterPageToInsert = 0;
    EXPECT_EQ(composeFullBox(), lineKindOverflow);
    EXPECT_EQ(layout().pageInsertion.masterPageToInsert, 0);
}

TEST_F(LayoutPageInsertion, TheLinkToolsInsertNoPages) {
    layout().pageInsertion.mode = 1;
    for (const int16_t tool : {kLinkTool, kUnlinkTool}) {
        SCOPED_TRACE(tool);
        pendingTool = tool;
        layout().pageInsertion.masterPageToInsert = 0;
        EXPECT_EQ(composeFullBox(), lineKindOverflow);
        EXPECT_EQ(layout().pageInsertion.masterPageToInsert, 0);
    }
    pendingTool = kContentTool;
    EXPECT_EQ(composeFullBox(), lineKindBoxEnd) << "the content tool does";
    pendingTool = 0;
}

// The page the driver decided on is added: it uses the master kept for insertion and holds
// a copy of the master's automatic box, linked on after the full box with the chain's
// story; the whole insertion is one undo step.
TEST_F(LayoutPageInsertion, AnOverflowingBoxGetsAPageWithTheMastersBoxLinkedOn) {
    layout().pageInsertion.mode = 1;
    TextAttributeTables* tables = layout().model->textAttributeTables;
    ASSERT_NE(tables->createStory(false, kReasonBoxChain, box_, nullptr), StoryRef{});
    ASSERT_EQ(composeFullBox(), lineKindBoxEnd);
    EXPECT_EQ(overflowPageNumber, 1);
    {
        DrawingTargetScope output(3);
        EXPECT_FALSE(insertPagesForOverflow(box_)) << "never while drawing for output";
    }
    EXPECT_EQ(documentPageCount(layout()), 2);
    breakUndoMerge(1);
    ASSERT_TRUE(insertPagesForOverflow(box_));
    ASSERT_EQ(documentPageCount(layout()), 3);
    SpreadRecord* added = spreadOfPage(layout(), 2);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(spreadPageEntry(*added, 0)->masterPage, 3);
    EXPECT_EQ(spreadPageEntry(spread(3), 0)->masterPage, 3) << "page 2 of before is page 3";
    ItemObject* copy = box_->nextBox;
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->spreadLink, added);
    EXPECT_EQ(copy->previousBox, box_);
    EXPECT_EQ(storyOfTextBox(copy), storyOfTextBox(box_));
    EXPECT_NE(copy, item(50));
    EXPECT_EQ(layout().pageInsertion.automaticTextBoxes, (std::set<int32_t>{40, 50}))
        << "automatic through its chain; the stored set is left as undo finds it";
    EXPECT_EQ(item(50)->nextBox, nullptr) << "the master's box is left as it was";
    EXPECT_NE(storyOfTextBox(item(50)), storyOfTextBox(box_)) << "and keeps a story of its own";

    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    EXPECT_EQ(documentPageCount(layout()), 2);
    EXPECT_EQ(box_->nextBox, nullptr);
}

TEST_F(LayoutPageInsertion, NoPageIsAddedWithoutAMasterBoxOrAPageToFollow) {
    layout().pageInsertion.mode = 1;
    ASSERT_EQ(composeFullBox(), lineKindBoxEnd);
    struct Case {
        const char* why;
        int16_t master, after;
    };
    const Case cases[] = {
        {"no master page kept", 0, 1},
        {"the master has no automatic box", 4, 1},
        {"a page the layout lacks", 3, 7},
        {"no page decided on", 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        layout().pageInsertion.masterPageToInsert = c.master;
        overflowPageNumber = c.after;
        EXPECT_FALSE(insertPagesForOverflow(box_));
        EXPECT_EQ(documentPageCount(layout()), 2);
        EXPECT_EQ(box_->nextBox, nullptr);
    }
}

// With facing pages the masters are a left and a right page of one spread: the page added
// takes the automatic box of its own master, at the same place on its page.
TEST_F(LayoutPageInsertion, AFacingMasterSpreadGivesThePagesOwnMastersBox) {
    const Fixed width = pt(100);
    layout().settings.pageWidth = width;
    layout().settings.layoutFlags |= 4;
    ASSERT_TRUE(setSpreadPages(spread(0), 2, 0, width));  // masters 3 (left) and 4 (right)
    spread(1).firstPageNumber = 5;
    ItemObject* right = put(0, kItemTextBox, 51);
    moveItemOutlineBy(*right, 0, width + pt(10));
    layout().pageInsertion.automaticTextBoxes = {40, 50, 51};
    TextAttributeTables* tables = layout().model->textAttributeTables;
    ASSERT_NE(tables->createStory(false, kReasonBoxChain, box_, nullptr), StoryRef{});
    struct Case {
        int16_t master;
        int32_t copyOf;
        Fixed left;
    };
    ItemObject* last = box_;
    for (const Case& c : {Case{3, 50, 0}, Case{4, 51, pt(10)}}) {
        SCOPED_TRACE(c.master);
        layout().pageInsertion.masterPageToInsert = c.master;
        overflowPageNumber = int16_t(itemPageNumber(last));
        breakUndoMerge(1);
        ASSERT_TRUE(insertPagesForOverflow(last));
        ItemObject* copy = last->nextBox;
        ASSERT_NE(copy, nullptr);
        FixedRect bounds, source;
        itemBounds(*copy, &bounds);
        itemBounds(*item(c.copyOf), &source);
        EXPECT_EQ(bounds.left, c.left);
        EXPECT_EQ(bounds.right - bounds.left, source.right - source.left);
        EXPECT_EQ(bounds.top, source.top);
        EXPECT_EQ(spreadPageEntry(*spreadOfPage(layout(), itemPageNumber(copy)), 0)->masterPage, c.master);
        last = copy;
    }
    // A right master without a box of its own gives no page.
    layout().pageInsertion.automaticTextBoxes.erase(51);
    overflowPageNumber = int16_t(itemPageNumber(last));
    EXPECT_FALSE(insertPagesForOverflow(last));
    EXPECT_EQ(documentPageCount(layout()), 4);
}

// A page decided on that does not end its spread (the left page of a pair) gets the new
// page after its spread: a spread is never split.
TEST_F(LayoutPageInsertion, APageAddedAfterTheLeftPageOfAPairFollowsThePair) {
    layout().settings.layoutFlags |= 4;
    ASSERT_TRUE(setSpreadPages(spread(2), 2, 0, 0x10000));  // pages 1 and 2
    spreadPageEntry(spread(2), 1)->masterPage = 3;
    spread(3).firstPageNumber = 3;
    TextAttributeTables* tables = layout().model->textAttributeTables;
    ASSERT_NE(tables->createStory(false, kReasonBoxChain, box_, nullptr), StoryRef{});
    layout().pageInsertion.masterPageToInsert = 3;
    overflowPageNumber = 1;
    breakUndoMerge(1);
    ASSERT_TRUE(insertPagesForOverflow(box_));
    ASSERT_EQ(documentPageCount(layout()), 4);
    ASSERT_NE(box_->nextBox, nullptr);
    EXPECT_EQ(itemPageNumber(box_->nextBox), 3);
    EXPECT_EQ(spreadPageCount(*spreadOfPage(layout(), 1)), 2) << "the pair stays whole";
    EXPECT_EQ(spreadPageEntry(*spreadOfPage(layout(), 4), 0)->masterPage, 4) << "the page after moves on";
}

// The driver goes on in a layout of fewer than 2,000 pages; the page that makes 2,000 is
// still added, one more is not.
TEST_F(LayoutPageInsertion, TheLayoutTakesPagesUpTo2000) {
    layout().pageInsertion.masterPageToInsert = 3;
    struct Case {
        int16_t pages;
        int32_t count;
        bool may;
    };
    for (const Case& c : {Case{1998, 1, true}, Case{1999, 1, true}, Case{1999, 2, false}, Case{2000, 1, false}}) {
        SCOPED_TRACE(c.pages);
        spread(3).firstPageNumber = c.pages;  // the last page's number is the page count
        ASSERT_EQ(documentPageCount(layout()), c.pages);
        EXPECT_EQ(layoutCanInsertPages(box_, c.count), c.may);
    }
    spread(3).firstPageNumber = 2;
}

namespace {

int32_t refuseLinking(void* block) {
    static_cast<ChainHookBlock*>(block)->cancel = 1;
    return 0;
}

}  // namespace

// A page whose box a module refuses to link goes again, and leaves no step to undo.
TEST_F(LayoutPageInsertion, APageWhoseBoxCannotBeLinkedLeavesNothingBehind) {
    TextAttributeTables* tables = layout().model->textAttributeTables;
    ASSERT_NE(tables->createStory(false, kReasonBoxChain, box_, nullptr), StoryRef{});
    layout().pageInsertion.masterPageToInsert = 3;
    overflowPageNumber = 1;
    breakUndoMerge(1);
    const std::string before = serialise();
    const size_t entries = history(a_).ownEntryCount();
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookChainLinking, refuseLinking, kHookModeInTurn, kHookPriorityFirst, &handle), 0);
    EXPECT_FALSE(insertPagesForOverflow(box_));
    unregisterHookHandler(kHookChainLinking, handle);
    EXPECT_EQ(documentPageCount(layout()), 2);
    EXPECT_EQ(serialise(), before);
    EXPECT_EQ(history(a_).ownEntryCount(), entries);
}

TEST(OverflowInsertionMode, FacingPagesAndTheLayoutsEnd) {
    PageInsertionFacts f;
    f.pages.resize(3);
    EXPECT_EQ(overflowInsertionMode(f, 1), kOverflowInsertPlain);
    f.facingPages = true;
    EXPECT_EQ(overflowInsertionMode(f, 1), kOverflowInsertFacing);
    EXPECT_EQ(overflowInsertionMode(f, 2), kOverflowInsertAtEnd) << "the page after ends the layout";
    f.pages[2].endsSpread = false;
    EXPECT_EQ(overflowInsertionMode(f, 2), kOverflowInsertFacing);
    f.pages[2] = InsertionPage{};
    f.pages[2].spreadPages = 3;
    EXPECT_EQ(overflowInsertionMode(f, 2), kOverflowInsertFacing) << "a spread of three pages";
}

namespace {

// A layout of one master page (3, with automatic text box 50) and one page that uses it,
// holding automatic box 40 with a story in DejaVu Sans, composed by the program's job.
class OverflowPages : public ComposingStoryFixture {
protected:
    void SetUp() override {
        ComposingStoryFixture::SetUp();
        doc = documentTable().documentAtIndex(document_.index());
        ASSERT_NE(doc, nullptr);
        HandleSetSize(doc->spreads, 2 * int32_t(sizeof(ItemObject*)));
        const int16_t firstPages[] = {3, 1};
        for (int i = 0; i < 2; ++i) {
            spreads[i] = new SpreadRecord(doc->documentId);
            setSpreadPages(*spreads[i], 1, 0, 0x10000);
            spreads[i]->firstPageNumber = firstPages[i];
            HandleAs<ItemObject*>(doc->spreads)[i] = spreads[i];
        }
        doc->settings.masterSpreadCount = 1;
        doc->settings.documentSpreadCount = 1;
        spreadPageEntry(*spreads[1], 0)->masterPage = 3;
        doc->settings.layoutFlags |= kAutomaticPageInsertionFlag;
        doc->pageInsertion.mode = 1;
        doc->pageInsertion.automaticTextBoxes = {40, 50};
        masterBox = putBox(0, 50);
        box = putBox(1, 40);
        tables->createStory(false, kReasonBoxChain, masterBox, nullptr);
        story = storyOf(tables->createStory(false, kReasonBoxChain, box, nullptr));
        ASSERT_NE(story, nullptr);
    }
    TextBoxItem* putBox(int s, int32_t id) {
        auto* b = static_cast<TextBoxItem*>(newItemOfKind(kItemTextBox));
        b->documentId = doc->documentId;
        b->shapeCode = 5;
        setItemSizeAndOrigin(*b, FixedPoint{0, 0}, ItemSize{30 << 16, 110 << 16});
        b->columnCount = 1;
        registerItemId(b, doc->documentId, id);
        spreads[s]->appendItem(b);
        return b;
    }
    void compose(std::u16string_view text) {
        typeText(text);
        runJob();
    }
    void typeText(std::u16string_view text) {
        insert(story, 0, text);
        ASSERT_EQ(story->applyCharacterAttribute(0, story->characterCount(), kCharacterFont, sans, nullptr, 0), 0);
        ASSERT_EQ(story->applyCharacterAttribute(0, story->characterCount(), kCharacterSize, 12 << 16, nullptr, 0), 0);
    }
    void runJob() {
        ChainCompositionJob job(box, story);
        job.state = kJobStateNotStarted;
        job.runStates();
        EXPECT_EQ(job.state, kJobStateDone);
    }
    DocumentRecord* doc = nullptr;
    SpreadRecord* spreads[2] = {};
    TextBoxItem* masterBox = nullptr;
    TextBoxItem* box = nullptr;
    Story* story = nullptr;
};

}  // namespace

// The text goes on page by page until it ends: each page added holds a box of the chain,
// and the last box ends with the story's end, not an overflow.
TEST_F(OverflowPages, TextThatOverflowsAddsPagesUntilItFits) {
    compose(u"one two three four five six seven eight nine ten eleven twelve thirteen fourteen "
            u"fifteen sixteen seventeen eighteen nineteen twenty");
    const int32_t pages = documentPageCount(*doc);
    EXPECT_GT(pages, 2);
    int32_t boxes = 0;
    const TextBoxItem* last = box;
    for (ItemObject* b = box; b; b = b->nextBox, ++boxes) last = asTextBox(b);
    EXPECT_EQ(boxes, pages) << "one box of the chain on each page";
    ASSERT_NE(last, nullptr);
    ASSERT_FALSE(last->lines.lines.empty());
    EXPECT_NE(last->lines.lines.back().kind, lineKindOverflow);
    EXPECT_EQ(last->lines.textStart() + last->lines.lines.back().position + last->lines.lines.back().length,
              story->characterCount());
    EXPECT_EQ(masterBox->nextBox, nullptr);
    EXPECT_NE(storyOfTextBox(masterBox), story) << "the master's box keeps its own story";
}

// Without automatic insertion, without an automatic box on the master or without a master
// the same text overflows the one box and no page is added.
TEST_F(OverflowPages, WithoutInsertionTheBoxOverflows) {
    struct Case {
        const char* why;
        bool inserts;
        std::set<int32_t> automaticBoxes;
        int16_t master;
    };
    const Case cases[] = {
        {"the layout inserts no pages", false, {40, 50}, 3},
        {"the master has no automatic box", true, {40}, 3},
        {"the page uses no master", true, {40, 50}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        uint8_t& flags = doc->settings.layoutFlags;
        flags = c.inserts ? flags | kAutomaticPageInsertionFlag : flags & ~kAutomaticPageInsertionFlag;
        doc->pageInsertion.automaticTextBoxes = c.automaticBoxes;
        spreadPageEntry(*spreads[1], 0)->masterPage = c.master;
        compose(u"one two three four five six seven eight nine ten eleven twelve thirteen fourteen");
        EXPECT_EQ(documentPageCount(*doc), 1);
        EXPECT_EQ(box->nextBox, nullptr);
        ASSERT_FALSE(box->lines.lines.empty());
        EXPECT_EQ(box->lines.lines.back().kind, lineKindOverflow);
    }
}

// Undoing the pages added for the text takes them away for good: the composition that
// follows the undo adds none again (it would take the step back from under the user).
TEST_F(OverflowPages, UndoTakesTheAddedPagesAwayAndRedoBringsThemBack) {
    breakUndoMerge(1);
    compose(u"one two three four five six seven eight nine ten eleven twelve thirteen fourteen");
    const int32_t pages = documentPageCount(*doc);
    ASSERT_GT(pages, 1);
    ASSERT_TRUE(history().undoSteps(1, 1));
    flushPendingRecomposition(0);
    EXPECT_EQ(documentPageCount(*doc), 1);
    EXPECT_EQ(box->nextBox, nullptr);
    ASSERT_TRUE(history().redoSteps(1));
    flushPendingRecomposition(0);
    EXPECT_EQ(documentPageCount(*doc), pages);
}

namespace {

// The layout's stored state: its spreads and items, the page count, the masters the pages
// use, the automatic text boxes and the story's length (the master page the driver last
// decided on is a working value, not stored).
std::string layoutState(DocumentRecord& doc, Story* story) {
    std::vector<SpreadRecord*> spreads;
    for (SpreadRecord* s = nullptr; (s = spreadRecordAt(doc, int32_t(spreads.size()) + 1));) spreads.push_back(s);
    std::string out = serialiseSpreads(spreads, doc.documentId);
    out += "|pages " + std::to_string(documentPageCount(doc)) + " masters " +
           std::to_string(doc.settings.masterSpreadCount) + " spreads " +
           std::to_string(doc.settings.documentSpreadCount) + " boxes";
    for (int32_t id : doc.pageInsertion.automaticTextBoxes) out += " " + std::to_string(id);
    for (SpreadRecord* s : spreads)
        for (int16_t p = 0; p < spreadPageCount(*s); ++p) out += " m" + std::to_string(spreadPageEntry(*s, p)->masterPage);
    out += "|text " + std::to_string(story->characterCount());
    return out;
}

}  // namespace

// A typing that adds several pages, undone and redone ten times: each undo gives back the
// layout as it was before the typing, each redo the layout with the pages. Composed after
// the typing's action, the pages are a step of their own; composed inside it (as a key
// is), they are one step with the typing.
TEST_F(OverflowPages, ATypingThatAddedPagesUndoesAndRedoesWhole) {
    breakUndoMerge(1);
    const std::string before = layoutState(*doc, story);
    // A step undone before the typing: the typing's own step ends what redo could bring
    // back, so the pages are added.
    ASSERT_EQ(beginUndoAction(kTextChangeUndoKind, 0), 1);
    typeText(u"x");
    endUndoAction();
    ASSERT_TRUE(history().undoSteps(1, 1));
    ASSERT_EQ(layoutState(*doc, story), before);
    struct Case {
        const char* why;
        bool composedInside;
        int steps;
    };
    for (const Case& c : {Case{"composed after the typing", false, 2}, Case{"composed inside it", true, 1}}) {
        SCOPED_TRACE(c.why);
        breakUndoMerge(1);
        ASSERT_EQ(beginUndoAction(kTextChangeUndoKind, 0), 1);
        typeText(u"one two three four five six seven eight nine ten eleven twelve thirteen fourteen "
                 u"fifteen sixteen seventeen eighteen nineteen twenty");
        if (c.composedInside) runJob();
        endUndoAction();
        if (!c.composedInside) runJob();
        const int32_t pages = documentPageCount(*doc);
        ASSERT_GT(pages, 2);
        const std::string after = layoutState(*doc, story);
        for (int i = 0; i < 10; ++i) {
            SCOPED_TRACE(i);
            int steps = 0;
            while (layoutState(*doc, story) != before && steps < 4 && history().undoSteps(1, 1)) {
                flushPendingRecomposition(0);
                ++steps;
            }
            EXPECT_EQ(layoutState(*doc, story), before);
            EXPECT_EQ(steps, c.steps);
            for (int r = 0; r < steps; ++r) {
                ASSERT_TRUE(history().redoSteps(1));
                flushPendingRecomposition(0);
            }
            EXPECT_EQ(layoutState(*doc, story), after);
            EXPECT_EQ(documentPageCount(*doc), pages);
        }
        for (int r = 0; r < c.steps; ++r) ASSERT_TRUE(history().undoSteps(1, 1));
        ASSERT_EQ(layoutState(*doc, story), before);
    }
}

// A box too small for one line adds no page, and a master box too small for one adds one
// page only: the text then overflows the empty box.
TEST_F(OverflowPages, ABoxThatHoldsNoLineAddsNoPagesWithoutEnd) {
    struct Case {
        const char* why;
        Fixed boxHeight, masterHeight;
        int32_t pages;
    };
    const Case cases[] = {
        {"no box holds a line", 5 << 16, 5 << 16, 1},
        {"the page's box holds no line", 5 << 16, 110 << 16, 1},
        {"the master's box holds no line", 110 << 16, 5 << 16, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        setItemSizeAndOrigin(*box, FixedPoint{0, 0}, ItemSize{c.boxHeight, 110 << 16});
        setItemSizeAndOrigin(*masterBox, FixedPoint{0, 0}, ItemSize{c.masterHeight, 110 << 16});
        compose(u"one two three four five six seven eight nine ten eleven twelve thirteen fourteen");
        EXPECT_EQ(documentPageCount(*doc), c.pages);
    }
}

// Inside a group that records, the page joins the open action around it, and one undo
// takes both away; with no action open the page could not be undone, so none is added.
TEST_F(LayoutPageInsertion, APageAddedInsideARecordingGroup) {
    TextAttributeTables* tables = layout().model->textAttributeTables;
    ASSERT_NE(tables->createStory(false, kReasonBoxChain, box_, nullptr), StoryRef{});
    layout().pageInsertion.masterPageToInsert = 3;
    for (const bool action : {true, false}) {
        SCOPED_TRACE(action ? "inside an action" : "no action open");
        overflowPageNumber = 1;
        breakUndoMerge(1);
        const std::string before = serialise();
        const size_t entries = history(a_).ownEntryCount();
        if (action) {
            ASSERT_EQ(beginUndoAction(14, 0), 1);
        }
        ASSERT_EQ(beginUndoGroup(21, 3, box_), 1);
        {
            std::unique_ptr<OverflowUndoScope> scope;
            EXPECT_EQ(insertPagesForOverflow(box_, &scope), action);
        }
        endUndoGroup();
        if (action) endUndoAction();
        EXPECT_EQ(documentPageCount(layout()), action ? 3 : 2);
        if (action) {
            ASSERT_EQ(history(a_).ownEntryCount(), entries + 1);
            ASSERT_TRUE(history(a_).undoSteps(1, 1));
        }
        EXPECT_EQ(serialise(), before);
        EXPECT_EQ(box_->nextBox, nullptr);
    }
}
