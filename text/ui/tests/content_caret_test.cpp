// The caret and the selection's highlight of the box being edited in the layout window's
// pages: a selection change draws its highlight through the window's content control, and
// a drawing pass paints over both and draws them again, so that they stay shown and the
// next blink or change takes them away.
#include <gtest/gtest.h>

#include <vector>

#include "items/current_item.h"
#include "text/editing/text_selection.h"
#include "text/stories/story_reasons.h"
#include "text/ui/tests/box_on_spread_fixture.h"
#include "toolbox/raster.h"
#include "toolbox/ui/windows.h"
#include "undo/box_contents.h"
#include "view/layout_content_control.h"

namespace {

class ContentCaret : public BoxOnSpreadInWindow {
protected:
    ContentCaret() : BoxOnSpreadInWindow(u"Tulips and roses\u2029in the garden") {}
    void SetUp() override {
        BoxOnSpreadInWindow::SetUp();
        savedTool_ = pendingTool;
        pendingTool = kContentTool;
    }
    void TearDown() override {
        pendingTool = savedTool_;
        BoxOnSpreadInWindow::TearDown();
    }
    std::vector<uint32_t> windowPixels() {
        const Raster& r = *WindowRaster(testWindow.window);
        std::vector<uint32_t> out;
        for (int32_t y = 0; y < r.height(); ++y)
            for (int32_t x = 0; x < r.width(); ++x) out.push_back(r.rgb(x, y));
        return out;
    }
    void paintAll(LayoutContentControl& content) {
        InvalidateRect(testWindow.window, nullptr, false);
        content.repaintNow();
    }

private:
    int16_t savedTool_ = 0;
};

TEST_F(ContentCaret, APassOverTheShownCaretDrawsItAgainAndKeepsItShown) {
    LayoutContentControl content(view, port);
    content.setRect({0, 0, 320, 240});
    setStorySelection(story->ref(), 3, 3, 0);
    textSelectionState().caretVisible = 0;
    paintAll(content);
    const std::vector<uint32_t> without = windowPixels();
    ASSERT_TRUE(textCaretInView(view, box.get()));
    toggleTextCaret(nullptr);
    ASSERT_EQ(textSelectionState().caretVisible, 1);
    const std::vector<uint32_t> with = windowPixels();
    ASSERT_TRUE(with != without) << "the caret shows";
    paintAll(content);
    EXPECT_TRUE(windowPixels() == with) << "the caret is drawn again over the pass";
    EXPECT_EQ(textSelectionState().caretVisible, 1);
    toggleTextCaret(nullptr);
    EXPECT_TRUE(windowPixels() == without) << "the next blink takes it away";
    // A caret not shown stays so; the item tool shows none.
    paintAll(content);
    EXPECT_TRUE(windowPixels() == without);
    EXPECT_EQ(textSelectionState().caretVisible, 0);
    pendingTool = kItemTool;
    textSelectionState().caretVisible = 1;
    paintAll(content);
    EXPECT_TRUE(windowPixels() == without);
    textSelectionState().caretVisible = 0;
    EXPECT_FALSE(textCaretInView(nullptr, box.get()));
}

TEST_F(ContentCaret, ASelectionIsHighlightedInTheWindowAndAPassKeepsTheHighlight) {
    LayoutContentControl content(view, port);
    content.setRect({0, 0, 320, 240});
    content.takeActivation(nullptr, &content);
    // The box shows its story as a chain does, so that selection changes reach it.
    tables->attachStory(story->ref(), kReasonBoxChain, box.get());
    setStorySelection(story->ref(), 3, 3, 0);
    paintAll(content);
    const std::vector<uint32_t> plain = windowPixels();
    setStorySelection(story->ref(), 0, 6, 1);
    const std::vector<uint32_t> highlighted = windowPixels();
    ASSERT_TRUE(highlighted != plain) << "the selection shows";
    paintAll(content);
    EXPECT_TRUE(windowPixels() == highlighted) << "a pass draws the highlight again";
    // A pass over part of the window keeps it too.
    SysRect band{0, 0, 320, 40};
    InvalidateRect(testWindow.window, &band, false);
    content.repaintNow();
    EXPECT_TRUE(windowPixels() == highlighted);
    setStorySelection(story->ref(), 0, 2, 1);
    EXPECT_TRUE(windowPixels() != highlighted && windowPixels() != plain) << "a shorter selection";
    setStorySelection(story->ref(), 3, 3, 1);
    EXPECT_TRUE(windowPixels() == plain) << "a caret takes the highlight away";
    // Hidden, the selection is neither drawn by a pass nor by a change.
    setStorySelection(story->ref(), 0, 6, 1);
    hideTextSelection(box.get());
    EXPECT_TRUE(windowPixels() == plain);
    paintAll(content);
    EXPECT_TRUE(windowPixels() == plain);
    showTextSelection(box.get());
    EXPECT_TRUE(windowPixels() == highlighted);
    setStorySelection(story->ref(), 3, 3, 1);
    tables->detachStory(story->ref(), kReasonBoxChain, box.get());
}

}  // namespace
