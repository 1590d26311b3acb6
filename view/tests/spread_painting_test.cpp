// A layout window's paint on the direct drawing path with a text box composed in DejaVu
// Sans on its spread: the box's selection and caret are drawn again over the text the
// paint draws afresh, so that a paint of the whole view or of a part of it leaves the
// window as the selection drew it, and a hidden selection as the text alone.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "document/display_toggles.h"
#include "document/layout_view.h"
#include "document/tests/layout_fixtures.h"
#include "items/current_item.h"
#include "items/item_registry.h"
#include "text/editing/text_highlighter.h"
#include "text/editing/text_selection.h"
#include "text/stories/text_buffer.h"
#include "text/tests/composed_box_fixture.h"
#include "toolbox/regions.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/windows.h"
#include "view/layout_content_control.h"
#include "view/layout_view_control.h"
#include "view/layout_window_frame.h"
#include "view/layout_window_proc.h"
#include "view/spread_painting.h"
#include "view/tests/host_window.h"
#include "items/spread_page_drawing.h"

namespace {

constexpr int16_t kW = 360, kH = 300;

class SpreadPaintSelections : public ComposedBoxFixture {
protected:
    void SetUp() override {
        ComposedBoxFixture::SetUp();
        DocumentRecord& record = *documentTable().documentAtIndex(document_.index());
        giveSpreads(record, {1}, {1});
        makeBox(u"Selected text runs over more than one line of this box.", 40, 30, 150, 200);
        composeChain();
        text = box.release();
        spreadRecordAt(record, 2)->appendItem(text);
        host = openHostWindow("SpreadPaintHost", kW, kH);
        port = PortNewForWindow(host);
        view = record.layoutView;
        ASSERT_NE(view, nullptr);
        frame = std::make_unique<LayoutWindowFrame>(view, port, &ownerToken);
        frame->setRect({0, 0, kW, kH});
        DisplayToggles::instance().setState(0, 0);
        textSelectionState().caretVisible = 0;
    }
    void TearDown() override {
        DisplayToggles::instance().setState(0, 1);
        textSelectionState().caretVisible = 0;
        if (view) view->setCurrentItem(nullptr);
        frame.reset();
        PortSetCurrent(nullptr);
        PortDispose(port);
        port = nullptr;
        tables->swapItemLink(text, StoryRef());
        destroyItem(text);
        WindowsReset();
        MessageQueueReset();
        ComposedBoxFixture::TearDown();
    }
    Raster painted() {
        deliverDraw(frame->content(), 0, 0);
        ValidateRect(host, nullptr);
        return *WindowRaster(host);
    }
    // The part of the window in the rectangle painted again, as a paint message would.
    Raster repainted(const SysRect& r) {
        InvalidateRect(host, &r, false);
        frame->content()->repaintNow();
        ValidateRect(host, nullptr);
        return *WindowRaster(host);
    }
    static int32_t differing(const Raster& a, const Raster& b) {
        int32_t n = 0;
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x) n += a.rgb(x, y) != b.rgb(x, y);
        return n;
    }
    void select(int32_t start, int32_t end) {
        story->buffer()->storeSelection(start, end);
        story->selectionActive = 1;
    }
    // The window after the range is selected and its highlight drawn over what it shows.
    Raster selectedAndHighlighted(int32_t start, int32_t end) {
        select(start, end);
        TextHighlighter highlight(view, text, start, end, false, 0);
        EXPECT_EQ(highlight.draw(), 0);
        return *WindowRaster(host);
    }
    // A paint of the whole view and of two parts of it across the highlight leave the
    // window as it was.
    void expectPaintsKeep(const Raster& shown) {
        EXPECT_EQ(differing(painted(), shown), 0);
        EXPECT_EQ(differing(repainted({0, 0, kW, 80}), shown), 0);
        EXPECT_EQ(differing(repainted({100, 0, 140, kH}), shown), 0);
    }

    TextBoxItem* text = nullptr;
    HWND host = 0;
    DrawingPort* port = nullptr;
    LayoutView* view = nullptr;
    int ownerToken = 0;
    std::unique_ptr<LayoutWindowFrame> frame;
};

TEST_F(SpreadPaintSelections, APaintDrawsTheSelectionAgainOverTheText) {
    const Raster plain = painted();
    // The selection inverted over the plain paint is what a paint with it shows, whole
    // or of a part of the view across the highlight.
    const Raster selected = selectedAndHighlighted(3, 30);
    ASSERT_GT(differing(plain, selected), 100);
    expectPaintsKeep(selected);
    EXPECT_TRUE(deferredTextBoxes.empty());
    // A hidden selection is not drawn again: the paint shows the text alone.
    hideTextSelection(text);
    EXPECT_EQ(differing(painted(), plain), 0);
    showTextSelection(text);
    EXPECT_EQ(differing(painted(), selected), 0);
    // With display toggle 0 on the direct paint draws nothing.
    DisplayToggles::instance().setState(0, 1);
    const Raster before = *WindowRaster(host);
    EXPECT_EQ(drawSpreadInView(*view, 1), 0);
    EXPECT_EQ(differing(*WindowRaster(host), before), 0);
}

// The caret, drawn and shown, stays drawn through a paint across it.
TEST_F(SpreadPaintSelections, APaintDrawsTheShownCaretAgain) {
    // The box current under the content tool, with its marks drawn by the paint.
    const int16_t tool = pendingTool;
    pendingTool = kContentTool;
    select(5, 5);
    view->setCurrentItem(text);
    storeCurrentItem(text);
    const Raster plain = painted();
    toggleTextCaret(nullptr);
    ASSERT_EQ(textSelectionState().caretVisible, 1);
    const Raster withCaret = *WindowRaster(host);
    ASSERT_GT(differing(plain, withCaret), 0);
    EXPECT_EQ(differing(painted(), withCaret), 0);
    EXPECT_EQ(textSelectionState().caretVisible, 1);
    EXPECT_EQ(differing(repainted({0, 0, kW, 36}), withCaret), 0);
    EXPECT_EQ(textSelectionState().caretVisible, 1);
    // Taken away again, the window is as before.
    toggleTextCaret(nullptr);
    EXPECT_EQ(textSelectionState().caretVisible, 0);
    EXPECT_EQ(differing(*WindowRaster(host), plain), 0);
    // Under the item tool a caret left marked shown is not drawn by a paint.
    pendingTool = kItemTool;
    textSelectionState().caretVisible = 1;
    EXPECT_EQ(differing(painted(), plain), 0);
    textSelectionState().caretVisible = 0;
    pendingTool = tool;
    storeCurrentItem(nullptr);
}

}  // namespace

namespace {

// The selection shows over what lies in front of its box: a paint, whole or of a part,
// keeps it as drawn with an opaque box over the whole text box or over a part of it, and
// with guides drawn in front of the items.
TEST_F(SpreadPaintSelections, TheSelectionOfABoxBehindOthersSurvivesAPaint) {
    DocumentRecord& record = *documentTable().documentAtIndex(document_.index());
    struct Case {
        const char* why;
        FixedRect cover;  // none when empty
        bool guidesInFront;
    } const cases[] = {
        {"a box over the whole text box", {20 << 16, 30 << 16, 160 << 16, 210 << 16}, false},
        {"a box over its first lines", {20 << 16, 30 << 16, 60 << 16, 210 << 16}, false},
        {"guides in front", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ItemObject* cover = nullptr;
        if (c.cover.bottom > c.cover.top) {
            cover = new ItemObject(kItemPictureBox, record.documentId);
            cover->shapeCode = 5;
            cover->backgroundColour = 3;
            cover->outline[0] = c.cover.top, cover->outline[1] = c.cover.left;
            cover->outline[2] = c.cover.bottom, cover->outline[3] = c.cover.right;
            spreadRecordAt(record, 2)->appendItem(cover);
        }
        if (c.guidesInFront) {
            view->viewFlags |= kViewGuidesShown;
            record.settings.layoutFlags |= kGuidesInFrontFlag;
        }
        select(0, 0);
        story->selectionActive = 0;
        const Raster plain = painted();
        const Raster selected = selectedAndHighlighted(3, 30);
        EXPECT_GT(differing(plain, selected), 100);
        expectPaintsKeep(selected);
        if (cover) destroyItem(cover);
        view->viewFlags &= ~kViewGuidesShown;
        record.settings.layoutFlags &= ~kGuidesInFrontFlag;
    }
}

}  // namespace
