// The caret and the selection's highlight of the box being edited in the layout window's
// pages: a selection change draws its highlight through the window's content control, and
// a drawing pass paints over both and draws them again, so that they stay shown and the
// next blink or change takes them away.
#include <gtest/gtest.h>

#include <vector>

#include "items/current_item.h"
#include "text/editing/text_selection.h"
#include "text/stories/story_reasons.h"
#include "text/stories/text_buffer.h"
#include "text/ui/text_mouse_selection.h"
#include "text/editing/text_highlighter.h"
#include "text/ui/tests/box_on_spread_fixture.h"
#include "document/display_toggles.h"
#include "toolbox/raster.h"
#include "view/layout_window_proc.h"
#include "toolbox/ui/windows.h"
#include "undo/box_contents.h"
#include "view/layout_content_control.h"
#include "view/view_selection.h"

namespace {

// The content tool in force while a test lives; the tool before it comes back after.
struct ContentToolInForce {
    int16_t saved = pendingTool;
    ContentToolInForce() { pendingTool = kContentTool; }
    ~ContentToolInForce() { pendingTool = saved; }
};

class ContentCaret : public BoxOnSpreadInWindow {
protected:
    ContentCaret() : BoxOnSpreadInWindow(u"Tulips and roses\u2029in the garden") {}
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
    ContentToolInForce tool_;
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

namespace {

// A story that runs from the box into a second box linked below it, edited in a window
// drawn by either road (display toggle 0 off: the direct paint; on: the device road).
class LinkedBoxesPaint : public BoxOnSpreadInWindow, public ::testing::WithParamInterface<int> {
protected:
    LinkedBoxesPaint()
        : BoxOnSpreadInWindow(u"Tulips and roses grow in the garden beside the old stone wall, where "
                              u"the morning sun reaches them first and the evening shade last of all. "
                              u"Tulips and roses grow in the garden beside the old stone wall, where "
                              u"the morning sun reaches them first and the evening shade last of all. "
                              u"Tulips and roses grow in the garden beside the old stone wall, where "
                              u"the morning sun reaches them first and the evening shade last of all. "
                              u"Tulips and roses grow in the garden beside the old stone wall, where "
                              u"the morning sun reaches them first and the evening shade last of all.") {}
    void SetUp() override {
        BoxOnSpreadInWindow::SetUp();
        // The chain's story is attached to its first box; the text the box cannot hold runs
        // into the second, beside it.
        next = chainNextBox(10, 180, 210, 310);
        spread()->appendItem(next.get());
        tables->linkItem(next.get(), story->ref());
        composeChain();
        ASSERT_GT(next->lines.textStart(), 0) << "the story runs into the second box";
        tables->attachStory(story->ref(), kReasonBoxChain, box.get());
        setStorySelection(story->ref(), 0, 0, 0);
        DisplayToggles::instance().setState(0, uint8_t(GetParam()));
        content = std::make_unique<LayoutContentControl>(view, port);
        content->setRect({0, 0, 320, 240});
        content->takeActivation(nullptr, content.get());
        paint(nullptr);
        plain = pixels();
    }
    void TearDown() override {
        setStorySelection(story->ref(), 0, 0, 0);
        content.reset();
        tables->detachStory(story->ref(), kReasonBoxChain, box.get());
        spread()->firstItem = box.get();
        box->next = nullptr;
        box->nextBox = nullptr;
        next->previousBox = nullptr;
        next->spreadLink = nullptr;
        tables->swapItemLink(next.get(), StoryRef());
        BoxOnSpreadInWindow::TearDown();
    }
    const Raster& pixels() const { return *WindowRaster(testWindow.window); }
    // The window painted again, whole or within the rectangle.
    void paint(const SysRect* r) {
        InvalidateRect(testWindow.window, r, false);
        content->repaintNow();
    }
    static int32_t differing(const Raster& a, const Raster& b) {
        int32_t n = 0;
        for (int32_t y = 0; y < a.height(); ++y)
            for (int32_t x = 0; x < a.width(); ++x) n += a.rgb(x, y) != b.rgb(x, y);
        return n;
    }
    static int32_t differingIn(const Raster& a, const Raster& b, int32_t left, int32_t right) {
        int32_t n = 0;
        for (int32_t y = 0; y < a.height(); ++y)
            for (int32_t x = left; x < right; ++x) n += a.rgb(x, y) != b.rgb(x, y);
        return n;
    }
    // Paints of the whole window and of parts of it (the first box alone, the second box
    // alone, a strip across both) leave the window as shown.
    void expectPaintsKeep(const Raster& shown) {
        const SysRect parts[] = {{0, 0, 175, 240}, {176, 0, 320, 240}, {0, 100, 320, 130}, {0, 0, 320, 240}};
        paint(nullptr);
        EXPECT_EQ(differing(pixels(), shown), 0) << "a whole paint";
        for (const SysRect& r : parts) {
            paint(&r);
            EXPECT_EQ(differing(pixels(), shown), 0) << "a paint of " << r.left << "," << r.top << " - " << r.right
                                                     << "," << r.bottom;
        }
    }

    std::unique_ptr<TextBoxItem> next;
    std::unique_ptr<LayoutContentControl> content;
    Raster plain;

private:
    ContentToolInForce tool_;
};

TEST_P(LinkedBoxesPaint, ASelectionAcrossLinkedBoxesShowsOnceThroughEveryPaint) {
    const int32_t end = next->lines.textStart() + 20;
    // The view's item event draws the range's highlight.
    setStorySelection(story->ref(), 5, end, 0);
    ASSERT_EQ(content->itemEvent(box.get(), 5, end, 0, 0), 0);
    const Raster highlighted = pixels();
    EXPECT_GT(differingIn(highlighted, plain, 0, 175), 50) << "the highlight shows in the first box";
    EXPECT_GT(differingIn(highlighted, plain, 176, 320), 50) << "and in the second";
    expectPaintsKeep(highlighted);
    // Taken away, the window is as the text alone: the highlight was there once.
    ASSERT_EQ(content->itemEvent(box.get(), 5, end, 0, 0), 0);
    EXPECT_EQ(differing(pixels(), plain), 0);
    setStorySelection(story->ref(), 5, 5, 0);
    paint(nullptr);
    EXPECT_EQ(differing(pixels(), plain), 0);
}

TEST_P(LinkedBoxesPaint, ASelectionChangeFromTheTextShowsAtOnceInABoxTheViewMadeCurrent) {
    const int32_t end = next->lines.textStart() + 20;
    // The box made current as a click with the content tool makes it: it takes the keys.
    view->setCurrentItem(nullptr);
    storeCurrentItem(nullptr);
    selectItemInView(*view, box.get());
    ASSERT_EQ(currentItem(), box.get());
    EXPECT_EQ(story->selectionActive, 1);
    showTextSelection(box.get());
    // The caret that showing the selection drew at its start is blinked away.
    if (textSelectionState().caretVisible) toggleTextCaret(nullptr);
    paint(nullptr);
    const Raster base = pixels();
    // The highlight as the view's item event draws it, then taken away again.
    setStorySelection(story->ref(), 5, end, 0);
    ASSERT_EQ(content->itemEvent(box.get(), 5, end, 0, 0), 0);
    const Raster expected = pixels();
    ASSERT_GT(differing(expected, base), 100);
    ASSERT_EQ(content->itemEvent(box.get(), 5, end, 0, 0), 0);
    setStorySelection(story->ref(), 5, 5, 0);
    ASSERT_EQ(differing(pixels(), base), 0);
    // The selection changed with a redraw, as shift-arrows and Select All change it: the
    // highlight shows in both boxes with no paint between, and goes again the same way.
    setStorySelection(story->ref(), 5, end, 1);
    EXPECT_EQ(differing(pixels(), expected), 0) << "the new selection shows at once";
    expectPaintsKeep(expected);
    setStorySelection(story->ref(), 5, 5, 1);
    EXPECT_EQ(textSelectionState().caretVisible, 1) << "a caret takes the highlight's place";
    toggleTextCaret(nullptr);
    EXPECT_EQ(differing(pixels(), base), 0) << "and the highlight is gone";
    // Another item made current leaves the selection inactive.
    hideTextSelection(box.get());
    selectItemInView(*view, nullptr);
    EXPECT_EQ(story->selectionActive, 0);
}

// Selecting, deselecting and selecting again as Select All and Shift-arrows do, and the
// view's second drawing of a selection, leave exactly what a fresh paint shows.
TEST_P(LinkedBoxesPaint, ASelectionTakenAwayAndDrawnAgainLeavesTheFreshPaintsPixels) {
    view->setCurrentItem(nullptr);
    storeCurrentItem(nullptr);
    selectItemInView(*view, box.get());
    showTextSelection(box.get());
    if (textSelectionState().caretVisible) toggleTextCaret(nullptr);
    paint(nullptr);
    const Raster base = pixels();
    const struct Case {
        const char* why;
        int32_t start, end;
    } cases[] = {
        {"within the first box", 5, 40},
        {"across both boxes", 5, next->lines.textStart() + 20},
        {"the second box alone", next->lines.textStart() + 2, next->lines.textStart() + 30},
        {"the whole story", 0, story->characterCount()},
    };
    auto caretOff = [] {
        if (textSelectionState().caretVisible) toggleTextCaret(nullptr);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        setStorySelection(story->ref(), c.start, c.end, 1);
        const Raster selected = pixels();
        EXPECT_GT(differing(selected, base), 100);
        paint(nullptr);
        EXPECT_EQ(differing(pixels(), selected), 0) << "a fresh paint shows the same highlight";
        setStorySelection(story->ref(), c.start, c.start, 1);
        caretOff();
        EXPECT_EQ(differing(pixels(), base), 0) << "deselected: the text alone";
        setStorySelection(story->ref(), c.start, c.end, 1);
        EXPECT_EQ(differing(pixels(), selected), 0) << "selected again";
        toggleSelectionHighlight(story->ref());
        EXPECT_EQ(differing(pixels(), base), 0) << "a second drawing leaves no highlight";
        toggleSelectionHighlight(story->ref());
        EXPECT_EQ(differing(pixels(), selected), 0) << "and a third shows it again";
        setStorySelection(story->ref(), c.start, c.start, 1);
        caretOff();
    }
    // A drag that shrinks a shown selection and grows it again, as the tracking draws it
    // with its images kept from the first step (made while the port shows the highlight).
    setStorySelection(story->ref(), 5, 60, 1);
    const Raster wide = pixels();
    TextTrackingControls& controls = textTrackingControls();
    controls.beginTextTracking(view, box.get(), 0);
    controls.redrawHighlight(view, box.get(), 60, 40, kRedrawShrunk);
    story->buffer()->storeSelection(5, 40);
    const Raster narrowed = pixels();
    controls.redrawHighlight(view, box.get(), 40, 60, kRedrawGrown);
    EXPECT_EQ(differing(pixels(), wide), 0) << "grown back to the wide selection";
    controls.endTextTracking(view);
    paint(nullptr);
    EXPECT_EQ(differing(narrowed, pixels()), 0) << "the narrowed selection is what a fresh paint of it shows";
    story->buffer()->storeSelection(5, 60);
    setStorySelection(story->ref(), 5, 5, 1);
    caretOff();
    hideTextSelection(box.get());
    selectItemInView(*view, nullptr);
}

TEST_P(LinkedBoxesPaint, TheCaretInTheSecondBoxShowsOnceThroughEveryPaint) {
    setStorySelection(story->ref(), next->lines.textStart() + 4, next->lines.textStart() + 4, 0);
    ASSERT_TRUE(textCaretInView(view, box.get()));
    toggleTextCaret(nullptr);
    ASSERT_EQ(textSelectionState().caretVisible, 1);
    const Raster withCaret = pixels();
    EXPECT_GT(differingIn(withCaret, plain, 176, 320), 0) << "the caret shows in the second box";
    expectPaintsKeep(withCaret);
    EXPECT_EQ(textSelectionState().caretVisible, 1);
    toggleTextCaret(nullptr);
    EXPECT_EQ(textSelectionState().caretVisible, 0);
    EXPECT_EQ(differing(pixels(), plain), 0) << "the next blink takes it away";
    // A caret not shown is not drawn by a paint.
    expectPaintsKeep(plain);
}

INSTANTIATE_TEST_SUITE_P(BothRoads, LinkedBoxesPaint, ::testing::Values(0, 1));

}  // namespace
// Select, deselect and reselect across both boxes at the smallest, an ordinary, a large and
// the largest scale, the view scrolled: each time what a fresh paint shows.
TEST_P(LinkedBoxesPaint, ASelectionTakenAwayLeavesTheFreshPaintAtEveryScaleAndScroll) {
    view->setCurrentItem(nullptr);
    storeCurrentItem(nullptr);
    selectItemInView(*view, box.get());
    showTextSelection(box.get());
    auto caretOff = [] {
        if (textSelectionState().caretVisible) toggleTextCaret(nullptr);
    };
    caretOff();
    const struct { Fixed scale; int32_t h, v; } scales[] = {
        {kFixedOne / 10, 0, 0}, {kFixedOne, 7, 13}, {4 * kFixedOne, 100, 150}, {8 * kFixedOne, 250, 400}};
    for (const auto& at : scales) {
        SCOPED_TRACE(at.scale);
        view->setViewScale(at.scale);
        view->horizontalScroll = at.h;
        view->verticalScroll = at.v;
        paint(nullptr);
        const Raster base = pixels();
        setStorySelection(story->ref(), 5, next->lines.textStart() + 20, 1);
        const Raster selected = pixels();
        paint(nullptr);
        EXPECT_EQ(differing(pixels(), selected), 0) << "a fresh paint shows the same highlight";
        setStorySelection(story->ref(), 5, 5, 1);
        caretOff();
        EXPECT_EQ(differing(pixels(), base), 0) << "deselected";
        setStorySelection(story->ref(), 5, next->lines.textStart() + 20, 1);
        EXPECT_EQ(differing(pixels(), selected), 0) << "reselected";
        setStorySelection(story->ref(), 5, 5, 1);
        caretOff();
    }
    view->setViewScale(kFixedOne);
    view->horizontalScroll = view->verticalScroll = 0;
    hideTextSelection(box.get());
    selectItemInView(*view, nullptr);
}

// A view whose window has no content control (the one that drew the view is gone) still
// shows a highlight on the image road: its normal image is the port's pixels.
TEST_P(LinkedBoxesPaint, AHighlightShowsInAViewWithoutItsContentControl) {
    content.reset();
    view->setPort(port);
    DisplayToggles::instance().setState(0, 1);
    const Raster before = pixels();
    TextHighlighter h(view, box.get(), 5, 40, true, 1);
    EXPECT_EQ(h.draw(), 0);
    EXPECT_GT(differing(pixels(), before), 100);
}
