// Pages inserted into a spread and moved into another spread, with their items and
// labels, each one undo step compared with the layout's serialised form.
#include "undo/page_spread_changes.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "document/document_pages.h"
#include "document/layout_view.h"
#include "items/item_box_drawing.h"
#include "items/item_geometry.h"
#include "items/spread_page_drawing.h"
#include "items/tests/image_keeper.h"
#include "modules/hook_bus.h"
#include "modules/module_table.h"
#include "pictures/boxes/picture_import.h"
#include "toolbox/object_refs.h"
#include "toolbox/raster.h"
#include "undo/page_moves.h"
#include "undo/page_undo_records.h"
#include "undo/tests/item_undo_fixture.h"

namespace {

void nextGesture() { undoCommitCount = 0; }

constexpr Fixed kWidth = 1000 << 16;  // three pages fit in 3456 points

class PageSpreadChangesTest : public ItemUndoTest {
protected:
    // One master spread, then spreads of 1, 2 and 1 pages (pages 1, 2-3, 4), each page
    // with an item standing on it (ids 71 to 74).
    void SetUp() override {
        ItemUndoTest::SetUp();
        makeSpreads(4);
        layout().settings.masterSpreadCount = 1;
        layout().settings.documentSpreadCount = 3;
        layout().settings.pageWidth = kWidth;
        layout().settings.spreadMargin = 0;
        for (int s = 0; s < 4; ++s) setSpreadPages(spread(s), s == 2 ? 2 : 1, 0, kWidth);
        renumberPages(layout());
        putOn(1, 71, 0);
        putOn(2, 72, 0);
        putOn(2, 73, 1);
        putOn(3, 74, 0);
    }
    void putOn(int s, int32_t id, int pagePosition) {
        ItemObject* item = put(s, kItemPlain, id);
        moveItemOutlineBy(*item, 0, pagePosition * kWidth);
    }
    // Per spread: its pages as "id@page-left" of the items on each, in points.
    std::string pages() {
        std::string out;
        for (int32_t page = 1; page <= documentPageCount(layout()); ++page) {
            int16_t position = 0;
            SpreadRecord* s = spreadOfPage(layout(), page, &position);
            if (position == 0 && page > 1) out += "|";
            out += "[";
            for (ItemObject* item = s->firstItem; item; item = item->next) {
                if (itemPageInSpread(*s, *item) != position) continue;
                FixedRect b{};
                itemBounds(*item, &b);
                const Fixed left = b.left;
                out += std::to_string(item->itemId) + "@" + std::to_string(left / kWidth);
            }
            out += "]";
        }
        return out;
    }
    std::string labels() {
        std::string out;
        for (const auto& [page, tags] : layout().pageTags)
            if (Handle h = tags.get(kPageLabelTag)) out += std::to_string(page) + ":" + reinterpret_cast<const char*>(*h) + " ";
        return out;
    }
};

TEST_F(PageSpreadChangesTest, ABlankPageGoesIntoASpreadAndItsLaterPagesMoveOver) {
    ASSERT_EQ(setPageLabel(layout(), 3, "Three"), 0);
    ASSERT_EQ(setPageLabel(layout(), 4, "Four"), 0);
    nextGesture();
    const std::string before = serialise() + labels();
    ASSERT_EQ(insertPagesIntoSpread(layout(), 2, 1, 1), 0);
    EXPECT_EQ(pages(), "[71@0]|[72@0][][73@2]|[74@0]");
    EXPECT_EQ(documentPageCount(layout()), 5);
    EXPECT_EQ(labels(), "4:Three 5:Four ") << "labels follow their pages";
    const std::string after = serialise() + labels();
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(history(a_).undoSteps(1, 1));
        EXPECT_EQ(serialise() + labels(), before);
        ASSERT_TRUE(history(a_).redoSteps(1));
        EXPECT_EQ(serialise() + labels(), after);
    }
}

TEST_F(PageSpreadChangesTest, AnInsertedPageTakesItsMastersItemsInTheSameStep) {
    put(0, kItemPlain, 61)->masterItemNumber = 1;
    const std::string before = serialise();
    ASSERT_EQ(insertPagesIntoSpread(layout(), 3, 0, 1, 1), 0);
    int16_t position = 0;
    SpreadRecord* s = spreadOfPage(layout(), 4, &position);
    ASSERT_EQ(position, 0);
    EXPECT_EQ(spreadPageEntry(*s, 0)->masterPage, 1);
    ASSERT_EQ(pageMasterItemCopies(layout(), 4).size(), 1u);
    EXPECT_EQ(pageMasterItemCopies(layout(), 5).size(), 0u) << "page 74 moved over has none";
    expectUndoRedoCycles(before, 2);
}

TEST_F(PageSpreadChangesTest, MovedPagesTakeTheirItemsAndLabelsAndEmptySpreadsGo) {
    ASSERT_EQ(setPageLabel(layout(), 1, "One"), 0);
    nextGesture();
    const std::string before = serialise() + labels();
    // Page 1 after page 3 in the middle spread: the first spread goes.
    ASSERT_EQ(movePagesIntoSpread(layout(), {1}, 2, 2), 0);
    EXPECT_EQ(pages(), "[72@0][73@1][71@2]|[74@0]");
    EXPECT_EQ(layout().settings.documentSpreadCount, 2);
    EXPECT_EQ(labels(), "3:One ");
    const std::string after = serialise() + labels();
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(history(a_).undoSteps(1, 1));
        EXPECT_EQ(serialise() + labels(), before);
        EXPECT_EQ(pages(), "[71@0]|[72@0][73@1]|[74@0]");
        ASSERT_TRUE(history(a_).redoSteps(1));
        EXPECT_EQ(serialise() + labels(), after);
    }
    // Scattered pages land together in page order, before the spread's page.
    nextGesture();
    ASSERT_EQ(movePagesIntoSpread(layout(), {4, 1}, 2, 0), 0);
    EXPECT_EQ(pages(), "[73@0][71@1]|[72@0][74@1]");
}

TEST_F(PageSpreadChangesTest, ChangesThatDoNotFitAreRefused) {
    struct Case { int32_t result; const char* why; };
    const std::string before = serialise();
    const Case cases[] = {
        {movePagesIntoSpread(layout(), {1, 4}, 2, 0), "four pages are wider than 3456 points"},
        {insertPagesIntoSpread(layout(), 2, 0, 2), "so are two more"},
        {insertPagesIntoSpread(layout(), 4, 0, 1), "a spread past the layout"},
        {insertPagesIntoSpread(layout(), 1, 2, 1), "a place past the spread's pages"},
        {insertPagesIntoSpread(layout(), 1, 0, 0), "no pages"},
        {movePagesIntoSpread(layout(), {0}, 1, 0), "page 0"},
        {movePagesIntoSpread(layout(), {5}, 1, 0), "a page past the layout"},
        {movePagesIntoSpread(layout(), {}, 1, 0), "no pages"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, -50) << c.why;
    EXPECT_EQ(movePagesIntoSpread(layout(), {2}, 2, 0), 1) << "a page onto its own place";
    EXPECT_EQ(serialise(), before);
    EXPECT_FALSE(history(a_).undoSteps(1, 1)) << "refusals leave no step";
}

TEST_F(PageSpreadChangesTest, APlanMustNameEveryPageOnce) {
    SpreadPagePlan plan = currentSpreadPagePlan(layout());
    EXPECT_EQ(plan, (SpreadPagePlan{{1}, {2, 3}, {4}}));
    plan[2] = {1};
    EXPECT_EQ(applySpreadPagePlan(layout(), plan), -50) << "page 1 twice, page 4 never";
    EXPECT_EQ(applySpreadPagePlan(layout(), {{1}, {2, 3}}), -50) << "a spread short";
}

TEST_F(PageSpreadChangesTest, UndoingAnInsertWithAMasterTakesBackTheNumbersItGaveTheMastersItems) {
    put(0, kItemPlain, 61);
    const std::string before = serialise();
    ASSERT_EQ(insertPagesIntoSpread(layout(), 3, 0, 1, 1), 0);
    ASSERT_EQ(pageMasterItemCopies(layout(), 4).size(), 1u);
    expectUndoRedoCycles(before, 2);
}


// A module that gives each page a background picture as wide (in pixels) as the id of
// the item standing on it, less 70; a page without an item gets none.
struct BackgroundsByItem {
    int32_t asked = 0;
    std::vector<Handle> pictures;  // the module's own, freed at the end
};
int32_t answerByItem(void* block, void* data) {
    auto* b = static_cast<PageBackgroundPictureBlock*>(block);
    ++static_cast<BackgroundsByItem*>(data)->asked;
    if (b->failed) return 0;
    auto* spread = ObjectFromRefAs<SpreadRecord>(b->spread);
    for (ItemObject* item = spread ? spread->firstItem : nullptr; item; item = item->next) {
        if (item->parent || itemPageInSpread(*spread, *item) != b->page) continue;
        // A packed bitmap of 24-bit pixels, one row.
        const int32_t w = item->itemId - 70;
        std::vector<uint8_t> bits(40 + size_t((w * 3 + 3) & ~3), 0);
        const uint32_t head[3] = {40, uint32_t(w), 1};
        std::memcpy(bits.data(), head, sizeof head);
        bits[12] = 1, bits[14] = 24;
        Handle picture = pictureDataFromPackedDib(bits.data(), bits.size());
        if (!picture) return 0;
        b->answer = 1;
        b->byPath = 0;
        b->picture = picture.ref();
        static_cast<BackgroundsByItem*>(data)->pictures.push_back(picture);
        return 0;
    }
    return 0;
}

class PageBackgroundsFollowPages : public PageSpreadChangesTest {
protected:
    void SetUp() override {
        PageSpreadChangesTest::SetUp();
        layout().typeSettings.flags1 |= kPageBackgroundsFlag;
        startHookBus();
        moduleTable().add(kModule, kModuleApiLevel);
        ASSERT_EQ(registerCodeHandler(kModule, kHookPageBackgroundPicture, answerByItem, kHookModeInTurn,
                                      kHookPriorityFirst, &handle_, &module_),
                  0);
    }
    void TearDown() override {
        unregisterHookHandler(kHookPageBackgroundPicture, handle_);
        stopHookBus();
        for (Handle& h : module_.pictures) HandleDispose(h);
        PageSpreadChangesTest::TearDown();
    }
    // Draws every document spread as its view does, then checks each page's kept answer
    // against the item standing on it now: "72 73|..." per spread, "-" for no picture.
    std::string keptAnswers() {
        std::string out;
        for (int32_t k = 0; k < layout().settings.documentSpreadCount; ++k) {
            SpreadRecord& s = spread(layout().settings.masterSpreadCount + k);
            LayoutView view(layoutId());
            view.setViewScale(kFixedOne);
            ImageKeeper device;
            drawSpreadItems(s, view, device);
            if (k) out += "|";
            for (size_t i = 0; i < s.pageBackgrounds.size(); ++i) {
                const PageBackgroundSlot& slot = s.pageBackgrounds[i];
                if (i) out += " ";
                out += slot.state == 2 && slot.image ? std::to_string(slot.image->width() + 70) : "-";
            }
        }
        return out;
    }
    static constexpr FourCharCode kModule = fourCC("TSTb");
    BackgroundsByItem module_;
    uint16_t handle_ = 0;
};

// Each page keeps the answer given for it: pages reordered in their spread (a drag in the
// pages palette), spreads moved (Move Pages), a page taken out and another put in at its
// place, and the undo and redo of each, all leave every page with its own picture, and a
// drawing with nothing changed asks no module again.
TEST_F(PageBackgroundsFollowPages, EveryPageKeepsItsOwnAnswerThroughMovesAndUndo) {
    const std::string start = "71|72 73|74";
    EXPECT_EQ(keptAnswers(), start);
    const int32_t asked = module_.asked;
    EXPECT_EQ(keptAnswers(), start);
    EXPECT_EQ(module_.asked, asked) << "the answers are kept while the pages stay";
    struct Case {
        const char* what;
        std::function<int32_t()> change;
        std::string after;
    } const cases[] = {
        {"the second page dragged before the first", [&] { return movePagesIntoSpread(layout(), {3}, 2, 0); },
         "71|73 72|74"},
        {"the last spread moved to the front", [&] { return movePageSpreads(layout(), 4, 4, 0); }, "74|71|72 73"},
        {"the pages of two spreads swapped", [&] { return movePagesIntoSpread(layout(), {2, 3}, 1, 0); },
         "72 73 71|74"},
        {"a page taken out, a blank page put in its place",
         [&] {
             const int32_t err = movePagesIntoSpread(layout(), {2}, 3, 1);
             nextGesture();
             return err ? err : insertPagesIntoSpread(layout(), 2, 0, 1);
         },
         "71|- 73|74 72"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        nextGesture();
        ASSERT_EQ(c.change(), 0);
        EXPECT_EQ(keptAnswers(), c.after);
        const int32_t steps = history(a_).undoStepCount();
        ASSERT_TRUE(history(a_).undoSteps(steps, 1));
        EXPECT_EQ(keptAnswers(), start) << "undone";
        ASSERT_TRUE(history(a_).redoSteps(steps));
        EXPECT_EQ(keptAnswers(), c.after) << "redone";
        ASSERT_TRUE(history(a_).undoSteps(steps, 1));
        EXPECT_EQ(keptAnswers(), start);
    }
}

}  // namespace
