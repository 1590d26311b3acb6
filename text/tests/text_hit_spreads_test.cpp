// The spreads a text hit searches: those of the page set the view shows, the master page's
// own while it shows one, else the document spreads and never the masters behind them.
#include <gtest/gtest.h>

#include <vector>

#include "document/layout_view.h"
#include "items/item_hit_testing.h"
#include "text/editing/text_positions.h"
#include "toolbox/object_refs.h"
#include "undo/box_contents.h"
#include "undo/tests/item_undo_fixture.h"

namespace {

std::vector<int32_t>& boxesAsked() {
    static std::vector<int32_t> ids;
    return ids;
}

// With tool 2 pending, each item hit test hands its record to the tool: the boxes asked.
void noteAsked(HitRecord* hit) {
    boxesAsked().push_back(ObjectFromRefAs<ItemObject>(hit->item)->itemId);
}

class TextHitSpreads : public ItemUndoTest {
protected:
    // Master spreads 1 and 2 (boxes 10, 20), document spreads 3 and 4 (boxes 30, 40).
    void SetUp() override {
        ItemUndoTest::SetUp();
        makeSpreads(4);
        layout().settings.masterSpreadCount = 2;
        layout().settings.documentSpreadCount = 2;
        for (int s = 0; s < 4; ++s) put(s, kItemTextBox, (s + 1) * 10);
        savedTool_ = pendingTool;
        savedOptions_ = toolOptionFlags;
        pendingTool = 2;
        toolOptionFlags = 0;
        savedRoutine_ = setToolHitRoutine(noteAsked);
    }
    void TearDown() override {
        setToolHitRoutine(savedRoutine_);
        pendingTool = savedTool_;
        toolOptionFlags = savedOptions_;
        ItemUndoTest::TearDown();
    }
    int16_t savedTool_ = 0;
    uint8_t savedOptions_ = 0;
    ToolHitRoutine savedRoutine_ = nullptr;
};

TEST_F(TextHitSpreads, TheViewsPageSetDecidesTheSpreadsSearched) {
    const struct {
        uint8_t showingMaster;
        int16_t masterPage;
        std::vector<int32_t> asked;
        const char* why;
    } cases[] = {
        {0, 0, {30, 40}, "document pages: the document spreads only"},
        {1, 1, {10}, "master page 1: its spread alone"},
        {1, 2, {20}, "master page 2: its spread alone"},
        {1, 3, {}, "a master page past the masters: nothing"},
    };
    LayoutView view(layoutId(), &layout());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        view.showingMaster = c.showingMaster;
        view.masterPage = c.masterPage;
        boxesAsked().clear();
        TextHitResult result;
        EXPECT_EQ(hitTestText(&view, IntPoint{10, 10}, &result), -1) << "the tool took every hit";
        EXPECT_EQ(boxesAsked(), c.asked);
    }
}

}  // namespace
