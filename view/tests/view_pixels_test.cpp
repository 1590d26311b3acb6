// View pixels in a real layout window with its rulers shown and hidden, at 100 % and at
// 200 % scrolled: the view's rectangles start at the content's top left, and every redraw
// the view asks for (a rectangle, the selection marks' region, a handle mark taken away)
// marks exactly those pixels moved by the content's place in the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <array>
#include <tuple>
#include <utility>

#include "document/display_toggles.h"
#include "document/layout_view.h"
#include "document/tests/document_test_support.h"
#include "document/tests/layout_fixtures.h"
#include "document/tests/project_test_support.h"
#include "document/current_document.h"
#include "undo/box_contents.h"
#include "view/layout_window_proc.h"
#include "document/view_control.h"
#include "items/current_item.h"
#include "items/item_delete.h"
#include "items/item_object.h"
#include "items/item_registry.h"
#include "modules/app_preferences.h"
#include "document/interface_context.h"
#include "toolbox/bitmaps.h"
#include "toolbox/clock.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/drawing_port.h"
#include "toolbox/fixed_math.h"
#include "toolbox/memory.h"
#include "toolbox/object_refs.h"
#include "toolbox/regions.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/window_messages.h"
#include "toolbox/ui/windows.h"
#include "view/layout_content_control.h"
#include "view/layout_view_geometry.h"
#include "view/view_entries.h"
#include "items/spread_refresh.h"
#include "fonts/text_commands.h"
#include "document/view_registry.h"
#include "geometry/region_ref.h"
#include "items/item_queries.h"
#include "toolbox/api_error.h"
#include "view/layout_window_frame.h"
#include "items/group_item.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "geometry/shape_boolean.h"
#include "pictures/picture_contours.h"
#include "items/item_view_drawing.h"
#include "items/ui/tracker_base.h"
#include "items/render_devices.h"
#include "items/spread_page_drawing.h"
#include "view/escape_poll.h"
#include "view/item_exposed_region.h"
#include "items/line_frame_geometry.h"
#include "view/selection_marks.h"
#include "view/ruler_marks.h"
#include "view/ruler_controls.h"
#include "view/spread_painting.h"
#include "view/view_hit_tests.h"
#include "view/view_selection.h"
#include "colour/device_colours.h"
#include "view/tests/host_window.h"
#include "document/ruler_guides.h"
#include "toolbox/raster.h"
#include <string>
#include "modules/hook_bus.h"
#include "toolbox/object_refs.h"
#include "items/tests/frame_fields_support.h"
#include "view/tests/view_test_items.h"

namespace {

constexpr int16_t kW = 420, kH = 360;
constexpr Fixed pts(int v) { return v << 16; }

// Rulers shown or hidden; the view at 100 % from the top left, or at 200 % scrolled.
class ViewPixels : public DocumentTableTest, public ::testing::WithParamInterface<std::tuple<bool, bool>> {
protected:
    void SetUp() override {
        DocumentTableTest::SetUp();
        index = openDocument();
        giveSpreads(doc(), {1}, {1});
        view().setViewScale(zoomed() ? 2 * kFixedOne : kFixedOne);
        box = addSpreadItem(doc(), 2, kItemPictureBox, 5, {pts(60), pts(40), pts(160), pts(200)}, 1);
        host = openHostWindow("ViewPixelsHost", kW, kH);
        port = PortNewForWindow(host);
        prefs = HandleNewClear(kAppPreferencesSize);
        saved = appPreferences();
        setAppPreferences(prefs);
        frame = std::make_unique<LayoutWindowFrame>(&view(), port, &ownerToken);
        frame->setRect({0, 0, kW, kH});
        if (rulers()) toggleRulers(view());
        if (zoomed()) {
            view().horizontalScroll = 30;
            view().verticalScroll = 25;
        }
        DisplayToggles::instance().setState(0, 0);
    }
    void TearDown() override {
        DisplayToggles::instance().setState(0, 1);
        view().setCurrentItem(nullptr);
        storeCurrentItem(nullptr);
        frame.reset();
        setAppPreferences(saved);
        HandleDispose(prefs);
        PortSetCurrent(nullptr);
        PortDispose(port);
        InputScriptClear();
        WindowsReset();
        MessageQueueReset();
        DocumentTableTest::TearDown();
    }
    static bool rulers() { return std::get<0>(GetParam()); }
    static bool zoomed() { return std::get<1>(GetParam()); }
    DocumentRecord& doc() { return record(index); }
    LayoutView& view() { return *doc().layoutView; }
    const IntRect& content() const { return frame->content()->rect(); }
    // What the window was asked to redraw since the last call.
    HRGN takeUpdate() {
        HRGN update = CreateRectRgn(0, 0, 0, 0);
        GetUpdateRgn(host, update, false);
        ValidateRect(host, nullptr);
        return update;
    }
    Raster drawnWith(ItemObject* current) {
        view().setCurrentItem(current);
        deliverDraw(frame->content(), 0, 0);
        ValidateRect(host, nullptr);
        return *WindowRaster(host);
    }
    // The view painted over a marker colour on the device road, then on the direct one.
    std::pair<Raster, Raster> paintedOnBothRoads() {
        DisplayToggles::instance().setState(0, 1);
        WindowRaster(host)->fillRaw(0xFF123456);
        Raster device = drawnWith(nullptr);
        DisplayToggles::instance().setState(0, 0);
        WindowRaster(host)->fillRaw(0xFF123456);
        return {std::move(device), drawnWith(nullptr)};
    }
    // The view painted with the box hidden and shown, then painted hidden again and the
    // box drawn alone over it (the window's raster holds that drawing).
    std::pair<Raster, Raster> paintedWithoutAndWithThenAlone() {
        box->flagsWord |= kItemHiddenFlag;
        Raster without = drawnWith(nullptr);
        box->flagsWord &= ~kItemHiddenFlag;
        Raster with = drawnWith(nullptr);
        box->flagsWord |= kItemHiddenFlag;
        drawnWith(nullptr);
        box->flagsWord &= ~kItemHiddenFlag;
        drawItemInView(view(), box, 0, 0);
        return {without, with};
    }
    ItemHitRecord handleRecord(int16_t handle) {
        ItemHitRecord record{};
        initItemHitRecord(&record);
        record.item = ObjectRefOf(box);
        record.part = kHitPartHandles;
        record.mode = kHitModeSegment;
        record.vertex = handle;
        return record;
    }

    DocumentIndex index = kNoDocument;
    ItemObject* box = nullptr;
    HWND host = 0;
    DrawingPort* port = nullptr;
    Handle prefs = nullptr, saved = nullptr;
    int ownerToken = 0;
    std::unique_ptr<LayoutWindowFrame> frame;
};

TEST_P(ViewPixels, TheVisibleAreaStartsAtTheContentsTopLeft) {
    const IntRect c = content();
    EXPECT_EQ(c.left, rulers() ? 15 : 0);
    EXPECT_EQ(viewContentRect(view()), c);
    EXPECT_EQ(viewVisibleRect(view()), (IntRect{0, 0, int16_t(c.right - c.left), int16_t(c.bottom - c.top)}));
    const IntPoint at = viewPixelOrigin(view());
    EXPECT_EQ(at.h, c.left);
    EXPECT_EQ(at.v, c.top);
    // The page area keeps to the visible area's edges, in the same pixels.
    IntRect area{};
    ASSERT_EQ(viewPageAreaOf(view(), &area), 0);
    EXPECT_EQ(area.top, 0);
    EXPECT_GE(area.left, 0);
}

TEST_P(ViewPixels, ARectangleOfTheViewIsRedrawnWhereTheWindowShowsIt) {
    takeUpdate();
    invalidateViewRect(view(), 1, {10, 20, 30, 45});
    HRGN update = takeUpdate();
    SysRect b{};
    GetRgnBox(update, &b);
    const IntRect c = content();
    EXPECT_EQ(b, (SysRect{c.left + 10, c.top + 20, c.left + 30, c.top + 45}));
    DeleteObject(update);
    // A rectangle reaching past the view is cut at the content's edge, not the window's.
    invalidateViewRect(view(), 1, {-40, -40, 5, 5});
    update = takeUpdate();
    GetRgnBox(update, &b);
    EXPECT_EQ(b, (SysRect{c.left, c.top, c.left + 5, c.top + 5}));
    DeleteObject(update);
}

TEST_P(ViewPixels, TheMarksRegionIsRedrawnAndCoversEveryPixelTheMarksChange) {
    const Raster plain = drawnWith(nullptr);
    const Raster marked = drawnWith(box);
    HRGN want = CreateRectRgn(0, 0, 0, 0);
    addSelectionMarksRegion(view(), box, want, false, false, false);
    OffsetRgn(want, content().left, content().top);
    int changed = 0;
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x)
            if (plain.rgb(x, y) != marked.rgb(x, y)) {
                ++changed;
                EXPECT_TRUE(PtInRegion(want, x, y)) << x << "," << y;
            }
    EXPECT_GT(changed, 0);
    takeUpdate();
    invalidateSelectionMarks(view(), box, false);
    HRGN update = takeUpdate();
    EXPECT_TRUE(EqualRgn(update, want));
    DeleteObject(update);
    DeleteObject(want);
}

TEST_P(ViewPixels, AHandleMarkTakenAwayRedrawsThePixelsItsMarkChanged) {
    const Raster before = drawnWith(nullptr);
    for (int16_t handle : {1, 5, 8}) {
        SCOPED_TRACE(handle);
        const ItemHitRecord record = handleRecord(handle);
        drawItemSelectionMarks(view(), box, &record, 0, false, kMarkSelected, kMarksHandles);
        const Raster marked = *WindowRaster(host);
        SysRect drawn{kW, kH, 0, 0};
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                if (before.rgb(x, y) != marked.rgb(x, y))
                    drawn = {std::min(drawn.left, x), std::min(drawn.top, y), std::max(drawn.right, x + 1),
                             std::max(drawn.bottom, y + 1)};
        ASSERT_LT(drawn.left, drawn.right);
        // Drawn again in XOR, the mark goes.
        drawItemSelectionMarks(view(), box, &record, 0, false, kMarkSelected, kMarksHandles);
        takeUpdate();
        drawItemSelectionMarks(view(), box, &record, 0, false, kMarkErase, kMarksHandles);
        HRGN update = takeUpdate();
        SysRect b{};
        GetRgnBox(update, &b);
        EXPECT_EQ(b, drawn);
        DeleteObject(update);
    }
}

SysRect differingBounds(const Raster& a, const Raster& b, IntRect within = {0, 0, kW, kH});

// The marks of the current box painted on both drawing roads lie at the same pixels, and a
// press at the middle of a corner's mark picks that corner's handle.
TEST_P(ViewPixels, HandleMarksAndTheirHitsAgreeOnBothRoads) {
    SysRect marks[2]{};
    view().viewFlags |= kViewEditPlainHandles;
    snapLocation.spread = itemPageNumberInView(view(), box);
    for (const int16_t toggle : {0, 1}) {
        SCOPED_TRACE(toggle);
        DisplayToggles::instance().setState(0, toggle);
        const Raster plain = drawnWith(nullptr);
        const SysRect drawn = marks[toggle] = differingBounds(plain, drawnWith(box));
        ASSERT_LT(drawn.left + 4, drawn.right);
        const struct {
            int32_t x, y;
            int16_t handle;
        } presses[] = {{drawn.left + 2, drawn.top + 2, 1}, {drawn.right - 3, drawn.bottom - 3, 8}};
        for (const auto& press : presses) {
            SCOPED_TRACE(press.handle);
            eventRecord.x = int16_t(press.x - content().left);
            eventRecord.y = int16_t(press.y - content().top);
            ItemHitRecord hit{};
            ASSERT_TRUE(itemHandleHit(&view(), box, &hit, true));
            EXPECT_EQ(hit.vertex, press.handle);
        }
    }
    EXPECT_EQ(marks[0], marks[1]);
    view().viewFlags &= ~kViewEditPlainHandles;
    snapLocation = ViewSnapLocation{};
}

int32_t differing(const Raster& a, const Raster& b) {
    int32_t n = 0;
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) n += a.rgb(x, y) != b.rgb(x, y);
    return n;
}

// The marks of the current item are the same pixels on both drawing roads at the smallest,
// an ordinary and the largest scale: a box, a line, a turned box and a box at fractions of
// a point, over the same painted spread.
TEST_P(ViewPixels, SelectionMarksArePixelForPixelTheSameOnBothRoads) {
    box->backgroundColour = 3;
    ItemObject* line = addSpreadItem(doc(), 2, kItemLine, 1, {pts(70), pts(50), pts(120), pts(150)}, 91);
    ItemObject* turned = addSpreadItem(doc(), 2, kItemPictureBox, 5, {pts(45), pts(55), pts(95), pts(140)}, 92);
    turned->rotation = 30 << 16;
    ItemObject* fraction = addSpreadItem(doc(), 2, kItemTextBox, 5,
                                         {Fixed(62.3 * 65536), Fixed(44.6 * 65536), Fixed(130.4 * 65536),
                                          Fixed(170.7 * 65536)},
                                         93);
    const struct {
        Fixed scale;
        int32_t h, v;  // the scroll that brings the box's top left into the window
    } scales[] = {{kFixedOne / 10, 0, 0}, {kFixedOne, 0, 0}, {8 * kFixedOne, 250, 400}};
    for (const auto& at : scales) {
        SCOPED_TRACE(at.scale);
        view().setViewScale(at.scale);
        view().horizontalScroll = at.h;
        view().verticalScroll = at.v;
        for (ItemObject* marked : {box, line, turned, fraction}) {
            SCOPED_TRACE(marked->kind);
            Raster plain[2], with[2];
            for (const int16_t toggle : {0, 1}) {
                DisplayToggles::instance().setState(0, toggle);
                WindowRaster(host)->fillRaw(0xFF123456);
                plain[toggle] = drawnWith(nullptr);
                WindowRaster(host)->fillRaw(0xFF123456);
                with[toggle] = drawnWith(marked);
            }
            ASSERT_EQ(differing(plain[0], plain[1]), 0);
            const SysRect drawn = differingBounds(plain[0], with[0]);
            ASSERT_LT(drawn.left, drawn.right);
            EXPECT_EQ(differingBounds(plain[1], with[1]), drawn);
            EXPECT_EQ(differing(with[0], with[1]), 0);
        }
    }
    DisplayToggles::instance().setState(0, 0);
}

// The direct path draws one item as a pass draws it: over the spread drawn without it,
// the pixels of the pass with it, at the content's place in the window.
TEST_P(ViewPixels, AnItemDrawnAloneGivesThePixelsOfAPass) {
    box->backgroundColour = 3;
    const auto [without, with] = paintedWithoutAndWithThenAlone();
    ASSERT_GT(differing(without, with), 0);
    EXPECT_EQ(differing(*WindowRaster(host), with), 0);
    // With display toggle 0 on, nothing.
    box->flagsWord |= kItemHiddenFlag;
    drawnWith(nullptr);
    box->flagsWord &= ~kItemHiddenFlag;
    DisplayToggles::instance().setState(0, 1);
    drawItemInView(view(), box, 0, 0);
    EXPECT_EQ(differing(*WindowRaster(host), without), 0);
}

// A spread drawn alone (the text highlighter draws the visible spreads again) shows the
// guides a pass shows, and nothing while the view hides its guides.
TEST_P(ViewPixels, ASpreadDrawnAloneShowsTheGuidesOfAPass) {
    box->flagsWord |= kItemHiddenFlag;
    ItemObject* spread = spreadRecordAt(doc(), 2);
    view().viewFlags &= ~kViewGuidesShown;
    const Raster hidden = drawnWith(nullptr);
    drawItemInView(view(), spread, 0, 0);
    EXPECT_EQ(differing(*WindowRaster(host), hidden), 0);
    view().viewFlags |= kViewGuidesShown;
    const Raster shown = drawnWith(nullptr);
    ASSERT_GT(differing(hidden, shown), 0);
    view().viewFlags &= ~kViewGuidesShown;
    drawnWith(nullptr);
    view().viewFlags |= kViewGuidesShown;
    drawItemInView(view(), spread, 0, 0);
    EXPECT_EQ(differing(*WindowRaster(host), shown), 0);
}

// An item reaching past its spread is cut where the spread's own drawing cuts it, and an
// item drawn alone gets the guides back over it while the document puts guides in front.
TEST_P(ViewPixels, AnItemDrawnAloneKeepsToItsSpreadAndUnderGuidesInFront) {
    // At 25 % the window shows the pasteboard right of the spread.
    view().setViewScale(kFixedOne / 4);
    view().horizontalScroll = view().verticalScroll = 0;
    view().viewFlags |= kViewGuidesShown;
    ItemObject* spread = spreadRecordAt(doc(), 2);
    CanvasRect clip{};
    ASSERT_TRUE(spreadClipRect(spread, &doc(), 4.0, &clip));
    // Across the spread's right edge, and over the page's right margin guide.
    const Fixed left = Fixed((clip.right - 120) * 65536), right = Fixed((clip.right + 200) * 65536);
    box->outline[0] = pts(100), box->outline[1] = left, box->outline[2] = pts(300), box->outline[3] = right;
    box->backgroundColour = 3;
    for (const bool inFront : {false, true}) {
        SCOPED_TRACE(inFront);
        if (inFront) doc().settings.layoutFlags |= kGuidesInFrontFlag;
        else doc().settings.layoutFlags &= ~kGuidesInFrontFlag;
        const auto [without, with] = paintedWithoutAndWithThenAlone();
        ASSERT_GT(differing(without, with), 0);
        EXPECT_EQ(differing(*WindowRaster(host), with), 0);
        // Nothing of the box right of the spread's clip.
        const SysRect changed = differingBounds(without, with);
        double x = 0, y = 0;
        viewRowOrigin(view(), itemRowInView(view(), box), &x, &y);
        EXPECT_LE(changed.right, std::ceil(x + clip.right / 4) + 1);
    }
    doc().settings.layoutFlags &= ~kGuidesInFrontFlag;
}

// Before an item is drawn a waiting Escape key-down leaves the queue; other keys stay, and
// nothing is taken while the poll is off.
TEST_P(ViewPixels, DrawingAnItemTakesAWaitingEscapeOutOfTheQueue) {
    installEscapePoll();
    auto waitingKey = [&]() -> WPARAM {
        QueuedMessage m{};
        return PeekMessageA(&m, 0, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE) ? m.wParam : 0;
    };
    // Held: 0 nothing, 1 the Alt key, 2 the left button.
    struct Case {
        WPARAM key;
        uint8_t poll;
        int held;
        WPARAM left;
    } const cases[] = {{VK_ESCAPE, 1, 0, 0}, {'A', 1, 0, 'A'}, {VK_ESCAPE, 0, 0, VK_ESCAPE},
                       {VK_ESCAPE, 1, 1, VK_ESCAPE}, {VK_ESCAPE, 1, 2, VK_ESCAPE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " held " << c.held);
        escapePollEnabled = c.poll;
        InputEvent now{};
        now.atMillis = TickCountMillis();
        if (c.held == 1) now.modifiers = kModAlt, now.keys = {VK_MENU};
        if (c.held == 2) now.buttons = kButtonLeft;
        InputScriptSet({now});
        PostMessageA(host, WM_KEYDOWN, c.key, 0);
        drawItemInView(view(), box, 0, 0);
        EXPECT_EQ(waitingKey(), c.left);
        EXPECT_EQ(waitingKey(), WPARAM{0});
    }
    escapePollEnabled = 1;
    setEscapePoll(nullptr);
}

// The bounds (window pixels) of what differs between two rasters.
SysRect differingBounds(const Raster& a, const Raster& b, IntRect within) {
    SysRect r{kW, kH, 0, 0};
    for (int32_t y = std::max<int32_t>(within.top, 0); y < std::min<int32_t>(within.bottom, kH); ++y)
        for (int32_t x = std::max<int32_t>(within.left, 0); x < std::min<int32_t>(within.right, kW); ++x)
            if (a.rgb(x, y) != b.rgb(x, y))
                r = {std::min(r.left, x), std::min(r.top, y), std::max(r.right, x + 1), std::max(r.bottom, y + 1)};
    return r;
}

// A move tracker's outline frames the item where a pass draws it, rulers or not.
TEST_P(ViewPixels, TheTrackingOutlineFramesTheItemWhereItIsDrawn) {
    box->backgroundColour = 3;
    box->flagsWord |= kItemHiddenFlag;
    const Raster without = drawnWith(nullptr);
    box->flagsWord &= ~kItemHiddenFlag;
    const Raster with = drawnWith(nullptr);
    const SysRect drawn = differingBounds(without, with);
    ASSERT_LT(drawn.left, drawn.right);
    TrackerBase tracker(&view(), box, 0, host, 0, 0);
    FixedRect bounds{};
    bounds.top = box->outline[0], bounds.left = box->outline[1], bounds.bottom = box->outline[2];
    bounds.right = box->outline[3];
    tracker.drawTrackingOutline(bounds, itemPageNumberInView(view(), box), 0);
    // In the content (the rulers mark the outline's corners too).
    const SysRect outline = differingBounds(with, *WindowRaster(host), content());
    EXPECT_LE(std::abs(outline.left - drawn.left), 1);
    EXPECT_LE(std::abs(outline.top - drawn.top), 1);
    EXPECT_LE(std::abs(outline.right - drawn.right), 1);
    EXPECT_LE(std::abs(outline.bottom - drawn.bottom), 1);
    tracker.drawTrackingOutline(bounds, itemPageNumberInView(view(), box), 1);
    EXPECT_EQ(differing(with, *WindowRaster(host)), 0) << "the second pass takes it away";
}

// A handle pressed through the window is the handle resized, by the mouse's travel at
// the view's scale, and the redraw asked for covers the marks before and after.
TEST_P(ViewPixels, AHandlePressedIsTheHandleResizedAndTheRedrawCoversBothMarks) {
    ScopedStartupFinished started;
    switchToDocumentIndex(index);
    currentTool = kItemTool;
    ClockSetVirtual(true);
    const Fixed scale = view().viewScale();
    for (int16_t handle : {1, 5, 8}) {
        SCOPED_TRACE(handle);
        const Raster before = drawnWith(nullptr);
        const ItemHitRecord record = handleRecord(handle);
        drawItemSelectionMarks(view(), box, &record, 0, false, kMarkSelected, kMarksHandles);
        const SysRect mark = differingBounds(before, *WindowRaster(host));
        ASSERT_LT(mark.left, mark.right);
        drawnWith(box);
        storeCurrentItem(box);
        HRGN oldMarks = CreateRectRgn(0, 0, 0, 0);
        addSelectionMarksRegion(view(), box, oldMarks, false, false, false);
        OffsetRgn(oldMarks, content().left, content().top);
        const std::array<Fixed, 4> was{box->outline[0], box->outline[1], box->outline[2], box->outline[3]};

        const SysPoint at{(mark.left + mark.right) / 2, (mark.top + mark.bottom) / 2};
        const int32_t dx = 8, dy = 6;
        auto screen = [&](int32_t x, int32_t y) {
            SysPoint p{x, y};
            ClientToScreen(host, &p);
            return p;
        };
        const uint32_t t = TickCountMillis();
        InputEvent press{t, screen(at.x, at.y), kButtonLeft, 0, {}};
        InputScriptSet({press,
                        {t + 30, screen(at.x + dx / 2, at.y + dy / 2), kButtonLeft, 0, {}},
                        {t + 60, screen(at.x + dx, at.y + dy), kButtonLeft, 0, {}},
                        {t + 90, screen(at.x + dx, at.y + dy), 0, 0, {}}});
        MessageKeyState pressKeys(press);
        takeUpdate();
        ControlEvent event;
        event.point = at;
        deliverMouseDown(frame->content(), &event, MK_LBUTTON, nullptr);
        HRGN update = takeUpdate();
        InputScriptClear();

        // Only the edges the handle holds moved, each by the travel at the view's scale.
        const Fixed moveH = Fixed(int64_t{dx} * kFixedOne * kFixedOne / scale), moveV = Fixed(int64_t{dy} * kFixedOne * kFixedOne / scale);
        int moved = 0;
        for (int edge = 0; edge < 4; ++edge) {
            const Fixed travel = edge % 2 == 0 ? moveV : moveH;
            const Fixed delta = box->outline[edge] - was[edge];
            if (delta == 0) continue;
            ++moved;
            EXPECT_LE(std::abs(delta - travel), 0x100) << "edge " << edge;
        }
        EXPECT_GT(moved, 0);
        HRGN newMarks = CreateRectRgn(0, 0, 0, 0);
        addSelectionMarksRegion(view(), box, newMarks, false, false, false);
        OffsetRgn(newMarks, content().left, content().top);
        HRGN missed = CreateRectRgn(0, 0, 0, 0);
        CombineRgn(missed, oldMarks, newMarks, kCombineOr);
        CombineRgn(missed, missed, update, kCombineDiff);
        SysRect gap{};
        EXPECT_EQ(GetRgnBox(missed, &gap), kRegionNull) << gap.left << "," << gap.top << " " << gap.right << ","
                                                         << gap.bottom;
        for (HRGN r : {oldMarks, newMarks, missed, update}) DeleteObject(r);
        for (int edge = 0; edge < 4; ++edge) box->outline[edge] = was[edge];
        view().setCurrentItem(nullptr);
        storeCurrentItem(nullptr);
    }
    ClockSetVirtual(false);
    currentTool = 0;
}

// Slot 3455: the box's region in view pixels is its outline grown by a point, at the
// view's scale from its spread row's origin, as a system region or a shape; a hidden box
// and one whose outline is empty answer the empty region of the kind asked (built once:
// an empty result no longer starts the building again for ever); the errors first.
TEST_P(ViewPixels, AnItemsViewRegionIsItsOutlineInViewPixels) {
    const ViewHandle handle = viewRegistry().handleOf(&view());
    RegionRef out{};
    EXPECT_EQ(apiItemViewRegion(handle, box, 0, kRegionFlagSystem, nullptr), 8);
    EXPECT_EQ(apiItemViewRegion(0, box, 0, kRegionFlagSystem, &out), kApiNoObject);
    EXPECT_EQ(apiItemViewRegion(handle + 1000, box, 0, kRegionFlagSystem, &out), kApiNoObject);
    EXPECT_EQ(apiItemViewRegion(handle, nullptr, 0, kRegionFlagSystem, &out), kApiOutOfRange);
    EXPECT_EQ(out.kind, kRegionNone);
    const double scale = view().viewScale() / 65536.0;
    double x = 0, y = 0;
    viewRowOriginInView(view(), itemRowInView(view(), box), &x, &y);
    // The outline (40, 60) to (200, 160) grown by a point.
    const IntRect want{int16_t(std::floor(x + 39 * scale)), int16_t(std::floor(y + 59 * scale)),
                       int16_t(std::ceil(x + 201 * scale)), int16_t(std::ceil(y + 161 * scale))};
    for (const uint16_t kinds : {uint16_t(kRegionFlagSystem), uint16_t(kRegionFlagShape)}) {
        SCOPED_TRACE(kinds);
        ASSERT_EQ(apiItemViewRegion(handle, box, 0, kinds, &out), 0);
        EXPECT_EQ(out.kind, kinds == kRegionFlagSystem ? kRegionSystem : kRegionShape);
        IntRect b{};
        ASSERT_TRUE(regionRefBounds(out.kind, out.region, &b));
        EXPECT_NEAR(b.left, want.left, 1);
        EXPECT_NEAR(b.top, want.top, 1);
        EXPECT_NEAR(b.right, want.right, 1);
        EXPECT_NEAR(b.bottom, want.bottom, 1);
        disposeRegionRef(&out);
    }
    box->flagsWord |= kItemHiddenFlag;
    ASSERT_EQ(apiItemViewRegion(handle, box, 0, kRegionFlagShape, &out), 0);
    EXPECT_EQ(out.kind, kRegionShape);
    EXPECT_TRUE(regionRefIsEmpty(&out)) << "hidden";
    disposeRegionRef(&out);
    box->flagsWord &= ~kItemHiddenFlag;
    ItemObject* flat = addSpreadItem(doc(), 2, kItemPictureBox, 5, {pts(60), pts(40), pts(60), pts(40)}, 2);
    ASSERT_EQ(apiItemViewRegion(handle, flat, 0, kRegionFlagSystem, &out), 0);
    EXPECT_EQ(out.kind, kRegionSystem);
    EXPECT_TRUE(regionRefIsEmpty(&out)) << "an empty outline: the empty region, once";
    disposeRegionRef(&out);
    // A module's pointer to an item no longer live is refused before it is read.
    ItemObject* gone = addSpreadItem(doc(), 2, kItemPictureBox, 6, {pts(60), pts(40), pts(90), pts(70)}, 3);
    destroyItem(gone);
    EXPECT_EQ(apiItemViewRegion(handle, gone, 0, kRegionFlagSystem, &out), kApiOutOfRange);
    EXPECT_EQ(out.kind, kRegionNone);
}

// A page told that it changed (notifyPageChanged, a flipped line) and slot 2786 (the
// spread of each view's current item) redraw the spread's band across the visible area
// in the window, moved by the content's place; nothing without a current item; the
// errors of the entry and the notice.
TEST_P(ViewPixels, ARefreshedSpreadRedrawsItsBandInTheWindow) {
    const SpreadRefresher saved = setSpreadRefresher(nullptr);
    installSpreadRefresher();
    HRGN none = takeUpdate();
    DeleteObject(none);
    // What invalidateSpreadInView marks: the band, 2 pixels larger above and below.
    const IntRect visible = viewVisibleRect(view());
    const IntPoint at = viewPixelOrigin(view());
    const int64_t top = int64_t{visible.top} - view().verticalScroll;
    const IntRect band{int16_t(std::max<int64_t>(visible.left - 2 + at.h, 0)), int16_t(std::max<int64_t>(top - 2 + at.v, 0)),
                       int16_t(std::min<int64_t>(visible.right + 2 + at.h, kW)),
                       int16_t(std::min<int64_t>(top + view().rowHeight + 2 + at.v, kH))};
    auto boundsOf = [&](HRGN update) {
        SysRect r{};
        GetRgnBox(update, &r);
        DeleteObject(update);
        return IntRect{int16_t(r.left), int16_t(r.top), int16_t(r.right), int16_t(r.bottom)};
    };
    // Within the content: the rulers are not drawn again.
    const IntRect c = content();
    const IntRect want{std::max(band.left, c.left), std::max(band.top, c.top), std::min(band.right, c.right),
                       std::min(band.bottom, c.bottom)};
    EXPECT_EQ(notifyPageChanged(box), 0);
    EXPECT_EQ(boundsOf(takeUpdate()), want) << "the box's spread";
    EXPECT_EQ(notifyPageChanged(nullptr), kApiNoObject);

    EXPECT_EQ(apiRefreshCurrentSpreads(doc().documentId), 0);
    EXPECT_EQ(boundsOf(takeUpdate()), (IntRect{0, 0, 0, 0})) << "no current item";
    view().setCurrentItem(box);
    EXPECT_EQ(apiRefreshCurrentSpreads(doc().documentId), 0);
    EXPECT_EQ(boundsOf(takeUpdate()), want);
    EXPECT_EQ(apiRefreshCurrentSpreads(-1), kApiNoObject);
    EXPECT_EQ(apiRefreshCurrentSpreads(doc().documentId + 1000), kApiNoObject);
    view().setCurrentItem(nullptr);

    // A line flipped by the command tells its page.
    ItemObject* line = addSpreadItem(doc(), 2, kItemLine, 1, {pts(10), pts(10), pts(20), pts(50)}, 3);
    switchToDocumentIndex(index);
    storeCurrentItem(line);
    flipItem(1);
    EXPECT_EQ(line->flipHorizontal, 1);
    const IntRect flipped = boundsOf(takeUpdate());
    EXPECT_LE(flipped.left, want.left);
    EXPECT_LE(flipped.top, want.top);
    EXPECT_GE(flipped.right, want.right);
    EXPECT_GE(flipped.bottom, want.bottom) << "the whole band, whatever else the flip redraws";
    storeCurrentItem(nullptr);

    // A deleted item's spread is drawn again as a whole.
    ItemObject* doomed = addSpreadItem(doc(), 2, kItemPictureBox, 5, {pts(10), pts(10), pts(20), pts(20)}, 77);
    switchToDocumentIndex(index);
    DeleteObject(takeUpdate());
    ASSERT_EQ(deleteItemWithUndo(doomed), 0);
    const IntRect deleted = boundsOf(takeUpdate());
    EXPECT_LE(deleted.left, want.left);
    EXPECT_LE(deleted.top, want.top);
    EXPECT_GE(deleted.right, want.right);
    EXPECT_GE(deleted.bottom, want.bottom) << "the whole band, not only the item's area";
    switchToDocumentIndex(kNoDocument);
    setSpreadRefresher(saved);
}

INSTANTIATE_TEST_SUITE_P(RulersAndScales, ViewPixels, ::testing::Combine(::testing::Bool(), ::testing::Bool()));

}  // namespace

namespace {

// What covers the rear box in a case: nothing, the front box's whole area, or its frame.
enum class Cover { none, whole, frame };

}  // namespace

// The exposed part of the rear box against sampling its pixel centres: each pixel (away
// from the edges, where rounding decides) lies in the answer exactly when the oracle
// says the box shows there, by the rectangles of the two boxes in view pixels.
TEST_P(ViewPixels, TheExposedPartOfAnItemIsWhatTheItemsInFrontLeave) {
    struct Case {
        const char* why;
        uint8_t kind;        // of the front box; 0 for no front box
        bool noFill, hidden;
        int frame;           // the front box's frame width, points
        uint16_t flags;
        bool exact;
        Cover cover;
        bool answerHidden;   // the answer is the hidden part (flag 0x04 and exact)
        bool answerWhole;    // the answer is the region given
    } const cases[] = {
        {"nothing in front", 0, false, false, 0, 0, true, Cover::none, false, false},
        {"an opaque box takes its area", kItemPictureBox, false, false, 0, 0, true, Cover::whole, false, false},
        {"a see-through box covers only its frame", kItemPictureBox, true, false, 6, 0, true, Cover::frame, false, false},
        {"a see-through text box: its frame, not exact", kItemTextBox, true, false, 6, 0, false, Cover::frame, false, false},
        {"a hidden box covers nothing", kItemPictureBox, false, true, 0, 0, true, Cover::none, false, false},
        {"flag 0x02 leaves the region", kItemPictureBox, false, false, 0, kExposedUnchanged, true, Cover::none, false, true},
        {"flag 0x04 answers the hidden part", kItemPictureBox, false, false, 0, kExposedHiddenPart, true, Cover::whole, true, false},
        {"flag 0x04, not exact: the region given", kItemTextBox, true, false, 6, kExposedHiddenPart, false, Cover::frame, false, true},
    };
    const ViewHandle handle = viewRegistry().handleOf(&view());
    // Slot 72 finds the view of a document that shows its layout.
    doc().layoutFlag = 1;
    const double scale = view().viewScale() / 65536.0;
    double x = 0, y = 0;
    viewRowOriginInView(view(), itemRowInView(view(), box), &x, &y);
    // An item's area is its outline grown by a point.
    auto pixels = [&](double top, double left, double bottom, double right) {
        return std::array<double, 4>{x + (left - 1) * scale, y + (top - 1) * scale, x + (right + 1) * scale,
                                     y + (bottom + 1) * scale};
    };
    const auto rear = pixels(60, 40, 160, 200);
    const auto front = pixels(100, 120, 220, 260);
    int32_t id = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ItemObject* over = nullptr;
        if (c.kind) {
            over = addSpreadItem(doc(), 2, c.kind, 5, {pts(100), pts(120), pts(220), pts(260)}, ++id);
            over->field18Flag = c.noFill;
            if (c.hidden) over->flagsWord |= kItemHiddenFlag;
            FrameFields f = frameFieldsOf(*over);
            f.frameWidth = pts(c.frame);
            f.frameShade = kFixedOne;
            f.frameValue = kFixedOne;
            putFrameFields(over->geometry, f);
        }
        RegionRef r = itemRegionInView(view(), box, kRegionFlagSystem);
        ASSERT_EQ(r.kind, kRegionSystem);
        EXPECT_EQ(itemExposedRegion(handle, &r, box, c.flags), c.exact);
        // The same in a shape region.
        RegionRef shape = itemRegionInView(view(), box, kRegionFlagShape);
        ASSERT_EQ(shape.kind, kRegionShape);
        EXPECT_EQ(itemExposedRegion(handle, &shape, box, c.flags), c.exact);
        const double ring = std::lround(c.frame * scale);
        auto inside = [](const std::array<double, 4>& b, double px, double py, double d) {
            return px > b[0] + d && px < b[2] - d && py > b[1] + d && py < b[3] - d;
        };
        auto nearEdge = [](const std::array<double, 4>& b, double px, double py, double d) {
            auto near = [&](double v, double e) { return std::abs(v - e) < 1.5; };
            const bool alongX = py > b[1] - 1.5 && py < b[3] + 1.5, alongY = px > b[0] - 1.5 && px < b[2] + 1.5;
            return (alongX && (near(px, b[0] + d) || near(px, b[2] - d))) ||
                   (alongY && (near(py, b[1] + d) || near(py, b[3] - d)));
        };
        int32_t sampled = 0;
        for (int32_t py = int32_t(rear[1]); py < int32_t(rear[3]) + 1; ++py)
            for (int32_t px = int32_t(rear[0]); px < int32_t(rear[2]) + 1; ++px) {
                const double cx = px + 0.5, cy = py + 0.5;
                if (nearEdge(rear, cx, cy, 0) || nearEdge(front, cx, cy, 0) || nearEdge(front, cx, cy, ring)) continue;
                const bool inRear = inside(rear, cx, cy, 0);
                bool covered = false;
                if (c.cover == Cover::whole) covered = inside(front, cx, cy, 0);
                if (c.cover == Cover::frame) covered = inside(front, cx, cy, 0) && !inside(front, cx, cy, ring);
                bool want = inRear && !covered;
                if (c.answerHidden) want = inRear && covered;
                if (c.answerWhole) want = inRear;
                ++sampled;
                ASSERT_EQ(PtInRegion(regionRefSystem(r), px, py) != 0, want) << px << "," << py;
                const FixedPoint centre{Fixed(cy * 65536), Fixed(cx * 65536)};
                ASSERT_EQ(regionRefContainsPoint(&centre, &shape), want) << "shape " << px << "," << py;
            }
        EXPECT_GT(sampled, 1000);
        disposeRegionRef(&shape);
        // The module entries answer the same: slot 72, and slot 3455 by its flags.
        RegionRef viaSlot = itemRegionInView(view(), box, kRegionFlagSystem);
        EXPECT_EQ(apiItemExposedRegion(&viaSlot, box, c.flags), c.exact);
        EXPECT_TRUE(regionRefsEqual(&viaSlot, &r));
        RegionRef viaView{};
        ASSERT_EQ(apiItemViewRegion(handle, box, c.flags, kRegionFlagSystem, &viaView), 0);
        if (!regionRefIsEmpty(&r)) {
            EXPECT_TRUE(regionRefsEqual(&viaView, &r));
        }
        disposeRegionRef(&viaView);
        disposeRegionRef(&viaSlot);
        disposeRegionRef(&r);
        if (over) destroyItem(over);
    }
    // A line 1.5 pixels wide at the view's scale covers nothing, unless flag 0x100 asks;
    // one of 2 pixels covers.
    ItemObject* line = addSpreadItem(doc(), 2, kItemLine, 1, {pts(80), pts(20), pts(140), pts(220)}, ++id);
    for (const double width : {1.5, 2.0}) {
        SCOPED_TRACE(width);
        FrameFields f = frameFieldsOf(*line);
        f.frameWidth = Fixed(width / scale * 65536);
        putFrameFields(line->geometry, f);
        RegionRef whole = itemRegionInView(view(), box, kRegionFlagSystem);
        for (const uint16_t flags : {uint16_t(0), uint16_t(kExposedThinLines)}) {
            RegionRef r = itemRegionInView(view(), box, kRegionFlagSystem);
            EXPECT_TRUE(itemExposedRegion(handle, &r, box, flags));
            EXPECT_EQ(regionRefsEqual(&r, &whole), width < 2 && flags == 0) << flags;
            disposeRegionRef(&r);
        }
        disposeRegionRef(&whole);
    }
    destroyItem(line);
    // Without a view, an item or a region: false, nothing changed.
    RegionRef r = itemRegionInView(view(), box, kRegionFlagSystem);
    EXPECT_FALSE(itemExposedRegion(handle + 1000, &r, box, 0));
    EXPECT_FALSE(itemExposedRegion(handle, &r, nullptr, 0));
    EXPECT_FALSE(itemExposedRegion(handle, nullptr, box, 0));
    EXPECT_FALSE(apiItemExposedRegion(&r, nullptr, 0));
    doc().layoutFlag = 0;
    EXPECT_FALSE(apiItemExposedRegion(&r, box, 0)) << "no view of its document";
    disposeRegionRef(&r);
}

// A paint erases the whole of the content before the spreads: with rulers shown too (the
// control draws in its own coordinates), no pixel of what was there before is left.
TEST_P(ViewPixels, APaintErasesTheWholeContent) {
    box->flagsWord |= kItemHiddenFlag;
    // A colour nothing of the view is drawn in.
    WindowRaster(host)->fillRaw(0xFF123456);
    const Raster r = drawnWith(nullptr);
    const IntRect c = content();
    int32_t left = 0;
    for (int32_t y = c.top; y < c.bottom; ++y)
        for (int32_t x = c.left; x < c.right; ++x) left += r.rgb(x, y) == 0x123456;
    EXPECT_EQ(left, 0);
}

// The direct path paints front to back: the spread's items as the device road (display
// toggle 0 on) draws them, pixel for pixel, for opaque boxes over and under each other,
// see-through, turned, framed and line items; every pixel of the content erased first.
TEST_P(ViewPixels, AFrontToBackPaintGivesThePixelsOfTheDeviceRoad) {
    struct Case {
        const char* why;
        uint8_t kind;
        uint16_t shape;
        FixedRect r;
        bool noFill;
        Fixed rotation;
        int frame;
        int16_t colour;
    } const cases[] = {
        {"an opaque box over the rear one", kItemPictureBox, 5, {pts(100), pts(120), pts(220), pts(260)}, false, 0, 0, 3},
        {"a see-through box", kItemPictureBox, 5, {pts(50), pts(30), pts(120), pts(110)}, true, 0, 4, 2},
        {"a turned box", kItemPictureBox, 5, {pts(150), pts(20), pts(250), pts(90)}, false, 30 << 16, 2, 4},
        {"a framed oval", kItemPictureBox, 6, {pts(20), pts(150), pts(90), pts(230)}, false, 0, 3, 5},
        {"a line", kItemLine, 1, {pts(30), pts(30), pts(260), pts(250)}, false, 0, 2, 0},
        {"a text box at a fraction of a point", kItemTextBox, 5, {Fixed(70.3 * 65536), Fixed(80.6 * 65536),
                                                                   Fixed(140.4 * 65536), Fixed(190.7 * 65536)},
         false, 0, 1, 6},
    };
    box->backgroundColour = 3;
    view().viewFlags |= kViewGuidesShown;
    int32_t id = 80;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ItemObject* item = addSpreadItem(doc(), 2, c.kind, c.shape, c.r, ++id);
        item->field18Flag = c.noFill;
        item->rotation = c.rotation;
        item->backgroundColour = c.colour;
        FrameFields f = frameFieldsOf(*item);
        f.frameWidth = pts(c.frame);
        f.frameShade = kFixedOne;
        f.frameValue = kFixedOne;
        putFrameFields(item->geometry, f);
        for (const bool inFront : {false, true}) {
            SCOPED_TRACE(inFront);
            if (inFront) doc().settings.layoutFlags |= kGuidesInFrontFlag;
            else doc().settings.layoutFlags &= ~kGuidesInFrontFlag;
            const auto [device, direct] = paintedOnBothRoads();
            EXPECT_EQ(differing(direct, device), 0);
            const IntRect in = content();
            int32_t stale = 0;
            for (int32_t y = in.top; y < in.bottom; ++y)
                for (int32_t x = in.left; x < in.right; ++x) stale += direct.rgb(x, y) == 0x123456;
            EXPECT_EQ(stale, 0);
        }
    }
    doc().settings.layoutFlags &= ~kGuidesInFrontFlag;
}

// A layout shown one spread at a time with separator lines, in the overview with a page
// marked: the direct paint draws the separators behind the items and the marked page's
// frame over them, as the device road does.
TEST_P(ViewPixels, SeparatorLinesAndMarkedPagesPaintAsTheDeviceRoadDoes) {
    box->backgroundColour = 3;
    const Raster plain = drawnWith(nullptr);
    doc().typeSettings.flags0 |= kEdgeFillFlags;
    view().viewFlags |= kViewOverviewMode;
    auto& spread = *dynamic_cast<SpreadRecord*>(spreadRecordAt(doc(), 2));
    for (int16_t i = 0; i < spreadPageCount(spread); ++i) spreadPageEntry(spread, i)->flags |= kPageInRun;
    const auto [device, direct] = paintedOnBothRoads();
    EXPECT_EQ(differing(direct, device), 0);
    EXPECT_GT(differing(direct, plain), 0);
    for (int16_t i = 0; i < spreadPageCount(spread); ++i) spreadPageEntry(spread, i)->flags &= uint8_t(~kPageInRun);
    view().viewFlags &= ~kViewOverviewMode;
    doc().typeSettings.flags0 &= uint8_t(~kEdgeFillFlags);
}

// The guides of a spread through the direct paint: ruler guides of width codes 2 and 5,
// one recorded at 200 % (shown only from that scale on), page frames of style 2 (top and
// left edges alone) and the page shadow, beside the items; the same pixels as the device
// road at each scale of the fixture, and written as PNG files into the test folder.
TEST_P(ViewPixels, AGuidesSheetPaintsAsTheDeviceRoadDoes) {
    view().viewFlags |= kViewGuidesShown;
    box->backgroundColour = 3;
    ItemObject* spreadItem = spreadRecordAt(doc(), 2);
    auto& spread = *dynamic_cast<SpreadRecord*>(spreadItem);
    struct Guide {
        int points;
        uint16_t code;
        Fixed scale;
    } const guides[] = {{80, 2, 0}, {120, 5, 0}, {100, 0, 2 * kFixedOne}};
    auto add = [&](const Guide& g) {
        GuideRecord r;
        r.position = pts(g.points);
        r.flags = uint16_t(kGuideNew | g.code << 5);
        r.viewScale = g.scale;
        int32_t at = -1;
        ASSERT_EQ(insertGuide(doc(), kGuideVertical, spread, 0, r, &at), 0);
    };
    add(guides[0]);
    add(guides[1]);
    // The guide made at 200 % shows from 200 % on only.
    const Raster without = drawnWith(nullptr);
    add(guides[2]);
    EXPECT_EQ(differing(drawnWith(nullptr), without) > 0, zoomed());
    const char* folder = std::getenv("TEST_TMPDIR");
    for (const uint8_t style : {uint8_t(0), uint8_t(kFrameStyleEdges)}) {
        SCOPED_TRACE(int(style));
        doc().typeSettings.flags2[kFrameStyleByte - 2] = style;
        DisplayToggles::instance().setState(0, 1);
        const Raster device = drawnWith(nullptr);
        DisplayToggles::instance().setState(0, 0);
        const Raster direct = drawnWith(nullptr);
        EXPECT_EQ(differing(direct, device), 0);
        if (folder) {
            const std::string path = std::string(folder) + "/guides_sheet_" + std::to_string(rulers()) +
                                     std::to_string(zoomed()) + "_" + std::to_string(style) + ".png";
            EXPECT_EQ(RasterWritePng(direct, path.c_str()), 0);
        }
    }
    doc().typeSettings.flags2[kFrameStyleByte - 2] = 0;
}

namespace {

std::vector<ItemObject*> gDrawn;

int32_t noteDrawnItem(void* block) {
    const auto* b = static_cast<const DrawItemPhaseBlock*>(block);
    if (b->phase == kDrawPhaseBefore)
        if (auto* item = ObjectFromRefAs<ItemObject>(b->item); item && item->kind != kItemSpread) gDrawn.push_back(item);
    return 0;
}

}  // namespace

// What the walk front to back leaves each item: a box an opaque box in front hides
// wholly is not drawn at all, one it hides in part is, and what is drawn goes from the
// back to the front; see-through boxes cut nothing. With display toggle 0 on the direct
// paint draws nothing and raises no hook 66.
TEST_P(ViewPixels, ItemsWhollyHiddenByOpaqueItemsInFrontAreNotDrawn) {
    uint16_t handle = 0;
    registerHookHandler(hookDrawItemPhase, noteDrawnItem, 1, 100, &handle);
    box->backgroundColour = 3;
    // The rear box (60, 40)-(160, 200) lies wholly under the cover, another box in part,
    // and a see-through box lies over all (at both scales within the window).
    ItemObject* half = addSpreadItem(doc(), 2, kItemPictureBox, 5, {pts(100), pts(60), pts(180), pts(150)}, 91);
    ItemObject* cover = addSpreadItem(doc(), 2, kItemPictureBox, 5, {pts(30), pts(20), pts(170), pts(210)}, 92);
    ItemObject* glass = addSpreadItem(doc(), 2, kItemPictureBox, 5, {pts(10), pts(10), pts(300), pts(300)}, 93);
    glass->field18Flag = 1;
    gDrawn.clear();
    drawnWith(nullptr);
    EXPECT_EQ(gDrawn, (std::vector<ItemObject*>{half, cover, glass}));
    // Without the cover's fill, every box is drawn, back to front.
    cover->field18Flag = 1;
    gDrawn.clear();
    drawnWith(nullptr);
    EXPECT_EQ(gDrawn, (std::vector<ItemObject*>{box, half, cover, glass}));
    // A cover that may leave what lies behind showing cuts nothing: every box is drawn,
    // and the paint's pixels are those of the device road.
    struct Case {
        const char* why;
        void (*change)(ItemObject*);
    } const cases[] = {
        {"not drawn", [](ItemObject* c) { c->firstFlags |= kItemNoDrawFlag; }},
        {"no colour", [](ItemObject* c) { c->backgroundColour = -1; }},
        {"half opaque", [](ItemObject* c) { c->backgroundOpacity = kFixedOne / 2; }},
        {"turned", [](ItemObject* c) { c->rotation = 10 << 16; }},
        {"an oval", [](ItemObject* c) { c->shapeCode = 6; }},
    };
    cover->field18Flag = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const uint16_t firstFlags = cover->firstFlags, shape = cover->shapeCode;
        const int16_t colour = cover->backgroundColour;
        const Fixed opacity = cover->backgroundOpacity, rotation = cover->rotation;
        c.change(cover);
        gDrawn.clear();
        DisplayToggles::instance().setState(0, 1);
        const Raster device = drawnWith(nullptr);
        DisplayToggles::instance().setState(0, 0);
        gDrawn.clear();
        const Raster direct = drawnWith(nullptr);
        // A box that is not drawn raises no hook 66 of its own.
        if (cover->firstFlags & kItemNoDrawFlag) EXPECT_EQ(gDrawn, (std::vector<ItemObject*>{box, half, glass}));
        else EXPECT_EQ(gDrawn, (std::vector<ItemObject*>{box, half, cover, glass}));
        EXPECT_EQ(differing(direct, device), 0);
        cover->firstFlags = firstFlags, cover->backgroundColour = colour;
        cover->backgroundOpacity = opacity, cover->rotation = rotation, cover->shapeCode = shape;
    }
    // The same for a spread drawn on its own.
    gDrawn.clear();
    EXPECT_EQ(drawSpreadInView(view(), spreadRowInView(view(), spreadRecordAt(doc(), 2))), 0);
    EXPECT_EQ(gDrawn, (std::vector<ItemObject*>{half, cover, glass}));
    // No spread for the row 0x8000 or one the view does not show.
    gDrawn.clear();
    EXPECT_EQ(drawSpreadInView(view(), int16_t(0x8000)), 0);
    EXPECT_EQ(drawSpreadInView(view(), 9), 0);
    EXPECT_TRUE(gDrawn.empty());
    // Display toggle 0 on: nothing, and no hook 66.
    DisplayToggles::instance().setState(0, 1);
    gDrawn.clear();
    const Raster before = *WindowRaster(host);
    EXPECT_EQ(drawSpreadInView(view(), spreadRowInView(view(), spreadRecordAt(doc(), 2))), 0);
    EXPECT_TRUE(gDrawn.empty());
    EXPECT_EQ(differing(*WindowRaster(host), before), 0);
    DisplayToggles::instance().setState(0, 0);
    unregisterHookHandler(hookDrawItemPhase, handle);
}

// Groups are not drawn of their own: the members of a group in front cover with their
// own areas (not across the gap between them), and a member's later siblings lie in
// front of it, unless flag 0x01 leaves out the group of an unfilled member.
TEST_P(ViewPixels, TheMembersOfGroupsCoverByTheirOwnAreasAndOrder) {
    const ViewHandle handle = viewRegistry().handleOf(&view());
    int32_t id = 50;
    auto newGroup = [&] {
        auto* group = static_cast<GroupItem*>(newItemOfKind(kItemGroup));
        group->documentId = doc().documentId;
        group->shapeCode = 5;
        spreadRecordAt(doc(), 2)->appendItem(group);
        registerItemId(group, doc().documentId, ++id);
        return group;
    };
    auto member = [&](GroupItem* group, FixedRect r) {
        auto* m = new ItemObject(kItemPictureBox, doc().documentId);
        m->shapeCode = 5;
        m->outline[0] = r.top, m->outline[1] = r.left, m->outline[2] = r.bottom, m->outline[3] = r.right;
        registerItemId(m, doc().documentId, ++id);
        addMember(*group, m, false);
        return m;
    };
    const double scale = view().viewScale() / 65536.0;
    double x = 0, y = 0;
    viewRowOriginInView(view(), itemRowInView(view(), box), &x, &y);
    // Whether the page point (h, v) lies in the answer for the item with the flags.
    auto shows = [&](ItemObject* item, uint16_t flags, int h, int v) {
        RegionRef r = itemRegionInView(view(), item, kRegionFlagSystem);
        EXPECT_TRUE(itemExposedRegion(handle, &r, item, flags));
        const bool in = PtInRegion(regionRefSystem(r), int(x + h * scale), int(y + v * scale)) != 0;
        disposeRegionRef(&r);
        return in;
    };
    // In front of the box (40..200 across, 60..160 down): members left and right of its middle.
    GroupItem* pair = newGroup();
    member(pair, {pts(40), pts(20), pts(180), pts(80)});
    member(pair, {pts(40), pts(160), pts(180), pts(220)});
    EXPECT_FALSE(shows(box, 0, 50, 110)) << "under the left member";
    EXPECT_FALSE(shows(box, 0, 180, 110)) << "under the right member";
    EXPECT_TRUE(shows(box, 0, 120, 110)) << "in the gap";
    destroyItem(pair);
    // Two members, the later one over the right half of the earlier one.
    GroupItem* group = newGroup();
    ItemObject* back = member(group, {pts(300), pts(40), pts(400), pts(200)});
    member(group, {pts(300), pts(120), pts(400), pts(200)});
    EXPECT_FALSE(shows(back, 0, 160, 350)) << "under the later sibling";
    EXPECT_TRUE(shows(back, 0, 60, 350));
    EXPECT_FALSE(shows(back, kExposedSkipOwnGroup, 160, 350)) << "a filled member keeps its group";
    back->field18Flag = 1;
    EXPECT_TRUE(shows(back, kExposedSkipOwnGroup, 160, 350)) << "an unfilled member leaves its group out";
    EXPECT_FALSE(shows(back, 0, 160, 350));
    destroyItem(group);
}

// Flags 0x20 and 0x80: the box's own picture, which is not known to be opaque, makes the
// answer inexact, and is taken away only with 0x80 too; the active box keeps it.
TEST_P(ViewPixels, TheOwnPictureOfABoxIsTakenAwayWhenAskedFor) {
    auto* pic = new PictureBoxItem;
    pic->documentId = doc().documentId;
    pic->shapeCode = 5;
    pic->outline[0] = pts(200), pic->outline[1] = pts(40), pic->outline[2] = pts(300), pic->outline[3] = pts(240);
    spreadRecordAt(doc(), 2)->appendItem(pic);
    registerItemId(pic, doc().documentId, 40);
    auto content = std::make_unique<PictureContent>(nullptr, 0);
    content->scaleAcross = content->scaleDown = kFixedOne;
    content->data = HandleNewClear(200);
    setPictureContent(pic, std::move(content), true);
    // 100 by 50 points at the box's corner.
    pic->pictureRect = PictureRect{0, 0, 50, 100};
    const ViewHandle handle = viewRegistry().handleOf(&view());
    const double scale = view().viewScale() / 65536.0;
    double x = 0, y = 0;
    viewRowOriginInView(view(), itemRowInView(view(), pic), &x, &y);
    RegionRef whole = itemRegionInView(view(), pic, kRegionFlagSystem);
    ASSERT_FALSE(regionRefIsEmpty(&whole));
    struct Case {
        uint16_t flags;
        uint8_t kindByte;  // 1: the active box
        bool exact, taken;
    } const cases[] = {
        {0, 0, true, false},
        {kExposedOwnPicture, 0, false, false},
        {kExposedAnyOwnPicture, 0, true, false},
        {kExposedOwnPicture | kExposedAnyOwnPicture, 0, false, true},
        {kExposedOwnPicture | kExposedAnyOwnPicture, 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.flags << " kind byte " << int(c.kindByte));
        pic->pictureKindByte = c.kindByte;
        for (const uint16_t kind : {uint16_t(kRegionFlagSystem), uint16_t(kRegionFlagShape)}) {
            RegionRef r = itemRegionInView(view(), pic, kind);
            EXPECT_EQ(itemExposedRegion(handle, &r, pic, c.flags), c.exact);
            // Inside the picture, and in the box right of it.
            const FixedPoint inPicture{Fixed((y + 225 * scale) * 65536), Fixed((x + 90 * scale) * 65536)};
            const FixedPoint besides{Fixed((y + 225 * scale) * 65536), Fixed((x + 200 * scale) * 65536)};
            EXPECT_EQ(regionRefContainsPoint(&inPicture, &r), !c.taken) << kind;
            EXPECT_TRUE(regionRefContainsPoint(&besides, &r)) << kind;
            disposeRegionRef(&r);
        }
    }
    // A picture cut by its clipping path (40 to 70 across) is taken away only inside it.
    ContourSpec clip = pictureClippingContour(*pic);
    clip.type = 3;
    setPictureClippingContour(*pic, clip);
    pictureBoxParts(pic)->pictureBlock = newRectShape(FixedRect{0, 0, 50 * kFixedOne, 30 * kFixedOne});
    pic->pictureKindByte = 0;
    for (const uint16_t kind : {uint16_t(kRegionFlagSystem), uint16_t(kRegionFlagShape)}) {
        RegionRef r = itemRegionInView(view(), pic, kind);
        itemExposedRegion(handle, &r, pic, kExposedOwnPicture | kExposedAnyOwnPicture);
        const FixedPoint inPath{Fixed((y + 225 * scale) * 65536), Fixed((x + 55 * scale) * 65536)};
        const FixedPoint pastPath{Fixed((y + 225 * scale) * 65536), Fixed((x + 90 * scale) * 65536)};
        EXPECT_FALSE(regionRefContainsPoint(&inPath, &r)) << kind;
        EXPECT_TRUE(regionRefContainsPoint(&pastPath, &r)) << "the picture shows nothing there " << kind;
        disposeRegionRef(&r);
    }
    disposeRegionRef(&whole);
    destroyItem(pic);
}

// The rulers' mouse marks through the window: a creation tool's marks follow the mouse over
// the view, at its place in the rulers, move with it, stay right across a repaint of the
// rulers and a scroll of their pixels, and go when the mouse leaves the view; a drag's
// outline marks its corners there and takes them away with it.
class RulerMarks : public ViewPixels {
protected:
    static constexpr int16_t kCreationTool = 4;
    void SetUp() override {
        ViewPixels::SetUp();
        ScopedStartupFinished started;
        switchToDocumentIndex(index);
        currentTool = kCreationTool;
    }
    void TearDown() override {
        currentTool = 0;
        ViewPixels::TearDown();
    }
    Raster paintedWhole() {
        deliverDraw(frame.get(), 0, 0);
        ValidateRect(host, nullptr);
        return *WindowRaster(host);
    }
    void moveTo(LayoutViewControl* control, SysPoint client) {
        InputScriptSet({{TickCountMillis(), screenOf(client), 0, 0, {}}});
        ControlEvent event;
        event.point = client;
        deliverMouseMoved(control, &event, 0, 0);
    }
    SysPoint screenOf(SysPoint client) {
        ClientToScreen(host, &client);
        return client;
    }
    // The pixels of the rulers that differ (the content's are not looked at): each must lie
    // on the row of a vertical ruler mark or the column of a horizontal one; answers how
    // many lie on each of them.
    std::pair<int, int> rulerChanges(const Raster& a, const Raster& b, std::vector<int32_t> rows,
                                     std::vector<int32_t> columns) {
        int onRows = 0, onColumns = 0, stray = 0;
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x) {
                if (a.rgb(x, y) == b.rgb(x, y) || (x >= content().left && y >= content().top)) continue;
                const bool inVertical = x < content().left && y >= content().top;
                const bool inHorizontal = y < content().top && x >= content().left;
                const bool row = std::find(rows.begin(), rows.end(), y) != rows.end();
                const bool column = std::find(columns.begin(), columns.end(), x) != columns.end();
                if (inVertical && row) ++onRows;
                else if (inHorizontal && column) ++onColumns;
                else ++stray;
            }
        EXPECT_EQ(stray, 0) << "pixels changed off the marks";
        return {onRows, onColumns};
    }
    void expectMarks(const Raster& plain, const Raster& now, std::vector<int32_t> rows, std::vector<int32_t> columns) {
        const auto [onRows, onColumns] = rulerChanges(plain, now, rows, columns);
        if (rulers()) {
            EXPECT_GT(onRows, 0) << "the vertical ruler's mark";
            EXPECT_GT(onColumns, 0) << "the horizontal ruler's mark";
        } else {
            EXPECT_EQ(onRows + onColumns, 0);
        }
    }
    // The rulers' pixels of two rasters, compared.
    int rulerDifferences(const Raster& a, const Raster& b) {
        int n = 0;
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                if ((x < content().left || y < content().top) && a.rgb(x, y) != b.rgb(x, y)) ++n;
        return n;
    }
};

TEST_P(RulerMarks, FollowTheMouseOverTheViewAndLeaveWithIt) {
    const Raster plain = paintedWhole();
    const SysPoint first{static_cast<int16_t>(content().left + 50), static_cast<int16_t>(content().top + 40)};
    moveTo(frame->content(), first);
    const Raster marked = *WindowRaster(host);
    expectMarks(plain, marked, {first.y}, {first.x});
    // The same place again draws nothing.
    moveTo(frame->content(), first);
    EXPECT_EQ(rulerDifferences(marked, *WindowRaster(host)), 0);
    // Another place: the old marks go, the new ones show.
    const SysPoint second{static_cast<int16_t>(first.x + 37), static_cast<int16_t>(first.y + 23)};
    moveTo(frame->content(), second);
    const Raster moved = *WindowRaster(host);
    expectMarks(plain, moved, {second.y}, {second.x});
    // A repaint of the rulers draws them with the marks where they were.
    EXPECT_EQ(rulerDifferences(moved, paintedWhole()), 0);
    // The mouse goes onto a ruler: the marks go.
    if (rulers()) {
        moveTo(frame->verticalRuler(), SysPoint{5, second.y});
        EXPECT_EQ(rulerDifferences(plain, *WindowRaster(host)), 0);
    }
    // And back, then out of the window while it rests: the timer takes the marks away.
    moveTo(frame->content(), second);
    expectMarks(plain, *WindowRaster(host), {second.y}, {second.x});
    InputScriptSet({{TickCountMillis(), screenOf(SysPoint{static_cast<int16_t>(kW + 40), 20}), 0, 0, {}}});
    deliverTimer(frame->content(), 0, 0);
    EXPECT_EQ(rulerDifferences(plain, *WindowRaster(host)), 0);
    EXPECT_EQ(int(view().markedPoint.h), -1);
    // The window deactivated takes them away too.
    if (rulers()) {
        moveTo(frame->content(), first);
        expectMarks(plain, *WindowRaster(host), {first.y}, {first.x});
        frame->verticalRuler()->nonClientActivate(0, 0, false);
        frame->horizontalRuler()->nonClientActivate(0, 0, false);
        EXPECT_EQ(rulerDifferences(plain, *WindowRaster(host)), 0);
        EXPECT_EQ(int(view().markedPoint.h), -1);
    }
}

TEST_P(RulerMarks, AnItemToolAndTheZoomToolShowNoMarks) {
    const Raster plain = paintedWhole();
    const SysPoint at{static_cast<int16_t>(content().left + 50), static_cast<int16_t>(content().top + 40)};
    for (const int16_t tool : {kItemTool, kContentTool, kZoomTool, int16_t{30}, int16_t{62}}) {
        SCOPED_TRACE(tool);
        currentTool = tool;
        moveTo(frame->content(), at);
        EXPECT_EQ(rulerDifferences(plain, *WindowRaster(host)), 0);
    }
    // A creation tool's marks go when the item tool's mouse moves over the view.
    currentTool = kCreationTool;
    moveTo(frame->content(), at);
    currentTool = kItemTool;
    moveTo(frame->content(), SysPoint{static_cast<int16_t>(at.x + 5), at.y});
    EXPECT_EQ(rulerDifferences(plain, *WindowRaster(host)), 0);
}

// A scroll moves the rulers' pixels: the marks stay at the mouse, as a whole repaint
// at the new place draws them; vertically, horizontally and both.
TEST_P(RulerMarks, StayAtTheMouseWhenTheViewScrolls) {
    view().horizontalScrollLimit = 400;
    view().verticalScrollLimit = 400;
    const SysPoint at{static_cast<int16_t>(content().left + 60), static_cast<int16_t>(content().top + 70)};
    paintedWhole();
    moveTo(frame->content(), at);
    for (const SysPoint by : {SysPoint{0, -17}, SysPoint{-23, 0}, SysPoint{11, 9}}) {
        SCOPED_TRACE(by.x * 1000 + by.y);
        uint8_t changed = 0;
        scrollViewBy(view(), by.x, by.y, &changed, 1);
        const Raster scrolled = *WindowRaster(host);
        EXPECT_EQ(rulerDifferences(scrolled, paintedWhole()), 0) << "no stale marks after the scroll";
        // Taking the marks away leaves the rulers as a paint without them.
        updateViewMarker(view(), kMarkerHide);
        const Raster hidden = *WindowRaster(host);
        EXPECT_EQ(rulerDifferences(hidden, paintedWhole()), 0);
        expectMarks(hidden, scrolled, {at.y}, {at.x});
        moveTo(frame->content(), at);
    }
}

// The outline of a drag marks its corners in the rulers; the second pass takes them away.
TEST_P(RulerMarks, ADragsOutlineMarksItsCornersInTheRulers) {
    currentTool = kItemTool;
    const Raster plain = paintedWhole();
    TrackerBase tracker(&view(), box, 0, host, 0, 0);
    FixedRect bounds{};
    bounds.top = box->outline[0], bounds.left = box->outline[1], bounds.bottom = box->outline[2];
    bounds.right = box->outline[3];
    tracker.drawTrackingOutline(bounds, itemPageNumberInView(view(), box), 0);
    const Raster shown = *WindowRaster(host);
    // The outline's edges, where it drew them in the content.
    const SysRect outline = differingBounds(plain, shown, content());
    ASSERT_LT(outline.left, outline.right);
    const auto [onRows, onColumns] = rulerChanges(
        plain, shown, {outline.top, outline.bottom - 1},
        {outline.left, outline.right - 1});
    if (rulers()) {
        EXPECT_GT(onRows, 0);
        EXPECT_GT(onColumns, 0);
    }
    tracker.drawTrackingOutline(bounds, itemPageNumberInView(view(), box), 1);
    EXPECT_EQ(differing(plain, *WindowRaster(host)), 0);
    // While the marks are suppressed the outline comes alone.
    rulerMarksSuppressed = 1;
    tracker.drawTrackingOutline(bounds, itemPageNumberInView(view(), box), 0);
    EXPECT_EQ(rulerDifferences(plain, *WindowRaster(host)), 0);
    tracker.drawTrackingOutline(bounds, itemPageNumberInView(view(), box), 1);
    rulerMarksSuppressed = 0;
    EXPECT_EQ(differing(plain, *WindowRaster(host)), 0);
}

INSTANTIATE_TEST_SUITE_P(RulersAndScales, RulerMarks, ::testing::Combine(::testing::Bool(), ::testing::Bool()));

// The rulers drawn again while a drag's outline shows (the window deactivated mid-drag
// greys them): the outline's marks come back with them, so the drag's end takes them away.
TEST_P(RulerMarks, ADragsCornerMarksSurviveARulerRepaint) {
    if (!rulers()) return;
    currentTool = kItemTool;
    const auto activateRulers = [&](bool active) {
        frame->verticalRuler()->nonClientActivate(0, 0, active);
        frame->horizontalRuler()->nonClientActivate(0, 0, active);
    };
    TrackerBase tracker(&view(), box, 0, host, 0, 0);
    FixedRect bounds{};
    bounds.top = box->outline[0], bounds.left = box->outline[1], bounds.bottom = box->outline[2];
    bounds.right = box->outline[3];
    const int16_t page = itemPageNumberInView(view(), box);
    tracker.drawTrackingOutline(bounds, page, 0);
    activateRulers(false);
    paintedWhole();
    tracker.drawTrackingOutline(bounds, page, 1);
    const Raster ended = *WindowRaster(host);
    EXPECT_EQ(rulerDifferences(ended, paintedWhole()), 0) << "no stale corner marks";
    activateRulers(true);
}

// With live measurements, the mouse leaving the view with a creation tool clears the
// measurements' position once, as its marks go.
TEST_P(RulerMarks, TheMouseLeavingTheViewClearsLiveMeasurements) {
    struct PaneRefreshes : InterfaceContext {
        void refreshItemPane(int16_t pane, int16_t value) override { asked.push_back({pane, value}); }
        std::vector<std::pair<int16_t, int16_t>> asked;
    } panes;
    HandleAs<uint8_t>(prefs)[kPrefLiveMeasurementsByte] = kPrefLiveMeasurementsBit;
    paintedWhole();
    moveTo(frame->content(), SysPoint{static_cast<int16_t>(content().left + 50), static_cast<int16_t>(content().top + 40)});
    setInterfaceContext(&panes);
    InputScriptSet({{TickCountMillis(), screenOf(SysPoint{static_cast<int16_t>(kW + 40), 20}), 0, 0, {}}});
    deliverTimer(frame->content(), 0, 0);
    deliverTimer(frame->content(), 0, 0);
    EXPECT_EQ(panes.asked, (std::vector<std::pair<int16_t, int16_t>>{{0, 0}}));
    setInterfaceContext(nullptr);
    HandleAs<uint8_t>(prefs)[kPrefLiveMeasurementsByte] = 0;
}

// A cover whose frame lets what lies behind show (see-through, or with see-through gaps
// between its dashes) hides only what its fill covers, and a skewed box is drawn where
// its skew takes it past its upright bounds: the direct paint, whole or of a part of the
// view, gives the device road's pixels, at 100 % and at 800 %.
TEST_P(ViewPixels, ACoverHidesOnlyWhatItsFillCovers) {
    box->backgroundColour = 3;
    ItemObject* cover = addSpreadItem(doc(), 2, kItemPictureBox, 5, {pts(50), pts(30), pts(170), pts(190)}, 95);
    cover->backgroundColour = 4;
    auto framed = [](ItemObject* c, Fixed opacity, int16_t style, Fixed gapOpacity) {
        setFrame(*c, pts(10), 0, style, opacity, gapOpacity);
        setFrameColours(*c, 2, 2);
    };
    struct Case {
        const char* why;
        void (*change)(ItemObject*, decltype(framed)&);
    } const cases[] = {
        {"a half see-through frame", [](ItemObject* c, decltype(framed)& f) { f(c, kFixedOne / 2, 0, kFixedOne); }},
        {"dashes with see-through gaps", [](ItemObject* c, decltype(framed)& f) { f(c, kFixedOne, 3, 0); }},
        {"a skewed box", [](ItemObject* c, decltype(framed)&) { c->skew = 10 << 16; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const ItemGeometry geometry = cover->geometry;
        c.change(cover, framed);
        for (const Fixed scale : {kFixedOne, 8 * kFixedOne}) {
            SCOPED_TRACE(scale);
            view().setViewScale(scale);
            DisplayToggles::instance().setState(0, 1);
            WindowRaster(host)->fillRaw(0xFF123456);
            const Raster device = drawnWith(nullptr);
            DisplayToggles::instance().setState(0, 0);
            WindowRaster(host)->fillRaw(0xFF123456);
            EXPECT_EQ(differing(drawnWith(nullptr), device), 0);
            if (cover->skew) continue;
            // A part of the view across the cover's frame painted again.
            const SysRect part{content().left + 20, content().top + 30, content().left + 90, content().top + 70};
            WindowRaster(host)->fillRaw(0xFF123456);
            drawnWith(nullptr);
            InvalidateRect(host, &part, false);
            frame->content()->repaintNow();
            ValidateRect(host, nullptr);
            EXPECT_EQ(differing(*WindowRaster(host), device), 0);
        }
        cover->geometry = geometry;
        cover->skew = 0;
    }
}

namespace {

// A module that, told the rear box is about to be drawn, deletes another item of the
// spread, once.
ItemObject* gDeleteWhenDrawn = nullptr;
ItemObject* gDeletedDuringPaint = nullptr;
int32_t deleteAnotherItem(void* block) {
    const auto* b = static_cast<const DrawItemPhaseBlock*>(block);
    ItemObject* item = ObjectFromRefAs<ItemObject>(b->item);
    if (b->phase == kDrawPhaseBefore && item && item->kind != kItemSpread) gDrawn.push_back(item);
    if (b->phase == kDrawPhaseBefore && item == gDeleteWhenDrawn && gDeletedDuringPaint)
        destroyItem(std::exchange(gDeletedDuringPaint, nullptr));
    return 0;
}

}  // namespace

// An item a module deletes while the paint draws an item behind it is not drawn after,
// nor read again: the paint draws the others.
TEST_P(ViewPixels, AnItemDeletedDuringAPaintIsNotDrawn) {
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(hookDrawItemPhase, deleteAnotherItem, 1, 100, &handle), 0);
    box->backgroundColour = 3;
    ItemObject* front = addSpreadItem(doc(), 2, kItemPictureBox, 5, {pts(100), pts(120), pts(220), pts(260)}, 95);
    front->backgroundColour = 4;
    ItemObject* last = addSpreadItem(doc(), 2, kItemPictureBox, 5, {pts(10), pts(10), pts(40), pts(60)}, 96);
    last->backgroundColour = 5;
    gDeleteWhenDrawn = box;
    gDeletedDuringPaint = front;
    gDrawn.clear();
    drawnWith(nullptr);
    EXPECT_EQ(gDeletedDuringPaint, nullptr);
    EXPECT_EQ(gDrawn, (std::vector<ItemObject*>{box, last}));
    gDeleteWhenDrawn = nullptr;
    unregisterHookHandler(hookDrawItemPhase, handle);
}

// The device road (display toggle 0 on) goes on past an item a module deletes while the
// item behind it is drawn, and does not draw it, and past one deleted as it is drawn.
TEST_P(ViewPixels, TheDevicePaintGoesOnPastAnItemAModuleDeletes) {
    DisplayToggles::instance().setState(0, 1);
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(hookDrawItemPhase, deleteAnotherItem, 1, 100, &handle), 0);
    ItemObject* first = addSpreadItem(doc(), 2, kItemPictureBox, 5, {pts(100), pts(120), pts(220), pts(260)}, 95);
    ItemObject* second = addSpreadItem(doc(), 2, kItemPictureBox, 5, {pts(10), pts(10), pts(40), pts(60)}, 96);
    ItemObject* third = addSpreadItem(doc(), 2, kItemPictureBox, 5, {pts(50), pts(10), pts(80), pts(60)}, 97);
    ASSERT_EQ(first->next, second);
    ASSERT_EQ(second->next, third);
    gDeleteWhenDrawn = first;
    gDeletedDuringPaint = second;
    gDrawn.clear();
    drawnWith(nullptr);
    EXPECT_EQ(gDeletedDuringPaint, nullptr);
    EXPECT_EQ(std::count(gDrawn.begin(), gDrawn.end(), second), 0) << "the deleted item was drawn";
    EXPECT_EQ(std::count(gDrawn.begin(), gDrawn.end(), third), 1);
    // An item the module deletes as it is about to be drawn is drawn no further (nothing
    // reads it again), and the walk goes on to the item after it.
    gDeleteWhenDrawn = first;
    gDeletedDuringPaint = first;
    gDrawn.clear();
    drawnWith(nullptr);
    EXPECT_EQ(gDeletedDuringPaint, nullptr);
    EXPECT_EQ(std::count(gDrawn.begin(), gDrawn.end(), third), 1);
    gDeleteWhenDrawn = nullptr;
    unregisterHookHandler(hookDrawItemPhase, handle);
}

namespace {

// A module that gives every item a red highlight.
int32_t redHighlight(void* block) {
    auto* b = static_cast<ItemHighlightColourBlock*>(block);
    b->answered = 1;
    b->red = 255, b->green = 0, b->blue = 0;
    return 0;
}

}  // namespace

// The box made current through the selection path is outlined in the grey highlight pen
// at its outline in the window (a module's colour in the pattern itself for a plain
// rectangle), on both drawing roads; the redraw asked for covers the outline and the
// paint that follows takes it away.
TEST_P(ViewPixels, TheItemMadeCurrentIsOutlinedInTheHighlightPen) {
    currentTool = kItemTool;
    uint16_t hook = 0;
    for (const bool coloured : {false, true}) {
        if (coloured) {
            ASSERT_EQ(registerHookHandler(hookItemHighlightColour, redHighlight, 1, 100, &hook), 0);
        }
        for (const uint8_t toggle : {uint8_t(0), uint8_t(1)}) {
            SCOPED_TRACE(testing::Message() << "coloured " << coloured << " toggle " << int(toggle));
            DisplayToggles::instance().setState(0, toggle);
            selectItemInView(view(), nullptr);
            const Raster plain = drawnWith(nullptr);
            // The outline (40, 60) to (200, 160) grown by a point, in view pixels.
            const double scale = view().viewScale() / 65536.0;
            double ox = 0, oy = 0;
            viewRowOriginInView(view(), itemRowInView(view(), box), &ox, &oy);
            const SysRect b{int32_t(std::floor(ox + 39 * scale)), int32_t(std::floor(oy + 59 * scale)),
                            int32_t(std::ceil(ox + 201 * scale)), int32_t(std::ceil(oy + 161 * scale))};
            const IntRect c = content();
            // Along the top edge, away from the handles at the corners and the middle.
            const int32_t y = c.top + b.top;
            const int32_t from = c.left + b.left + (b.right - b.left) / 8, to = c.left + b.left + (b.right - b.left) / 3;
            ASSERT_LT(from + 8, to);
            selectItemInView(view(), box);
            ASSERT_EQ(view().currentItem(), box);
            const Raster& shown = *WindowRaster(host);
            int32_t inked = 0, outside = 0;
            for (int32_t x = from; x < to; ++x) {
                if (shown.rgb(x, y) != plain.rgb(x, y)) {
                    ++inked;
                    EXPECT_EQ(shown.rgb(x, y), coloured ? 0xFF0000u : 0x000000u) << x;
                }
                outside += shown.rgb(x, y - 3) != plain.rgb(x, y - 3);
            }
            // The grey pattern inks every other pixel of the edge.
            EXPECT_GE(inked, (to - from) / 2 - 1);
            EXPECT_LE(inked, (to - from) / 2 + 1);
            EXPECT_EQ(outside, 0);
            HRGN update = takeUpdate();
            EXPECT_TRUE(PtInRegion(update, from, y)) << "the redraw covers the outline";
            DeleteObject(update);
            const Raster after = drawnWith(box);
            for (int32_t x = from; x < to; ++x) EXPECT_EQ(after.rgb(x, y), plain.rgb(x, y)) << x;
        }
    }
    unregisterHookHandler(hookItemHighlightColour, hook);
    selectItemInView(view(), nullptr);
    currentTool = 0;
}

// A text box the content tool makes current takes the keys and shows its text selection,
// not the outline; the item tool outlines it.
TEST_P(ViewPixels, TheTextBoxEditedWithTheContentToolIsNotOutlined) {
    ItemObject* text = addSpreadItem(doc(), 2, kItemTextBox, 5, {pts(166), pts(40), pts(176), pts(200)}, 7);
    const double scale = view().viewScale() / 65536.0;
    double ox = 0, oy = 0;
    viewRowOriginInView(view(), itemRowInView(view(), text), &ox, &oy);
    const IntRect c = content();
    const int32_t y = c.top + int32_t(std::floor(oy + 165 * scale));
    const int32_t from = c.left + int32_t(std::floor(ox + 60 * scale)), to = c.left + int32_t(std::floor(ox + 90 * scale));
    for (const int16_t tool : {kContentTool, kItemTool}) {
        SCOPED_TRACE(tool);
        currentTool = tool;
        selectItemInView(view(), nullptr);
        const Raster plain = drawnWith(nullptr);
        selectItemInView(view(), text);
        ASSERT_EQ(view().currentItem(), text);
        int32_t inked = 0;
        for (int32_t x = from; x < to; ++x) inked += WindowRaster(host)->rgb(x, y) != plain.rgb(x, y);
        if (tool == kContentTool) EXPECT_EQ(inked, 0);
        else EXPECT_GT(inked, 0);
    }
    selectItemInView(view(), nullptr);
    currentTool = 0;
}
