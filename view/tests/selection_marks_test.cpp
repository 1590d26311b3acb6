// The selection marks of a layout view drawn into a window raster: the handles of the
// current item where the handle hit test finds them (eight, two for a straight line), XOR
// drawing that the erase takes back byte for byte, the region that covers every changed
// pixel at three scales, the outline band's reach, and the mark codes of items in groups.
#include "view/selection_marks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "document/display_toggles.h"
#include "document/layout_view.h"
#include "document/tests/document_test_support.h"
#include "document/tests/layout_fixtures.h"
#include "geometry/shape_handle.h"
#include "geometry/vertex_kinds.h"
#include "items/current_item.h"
#include "items/group_item.h"
#include "fonts/text_commands.h"
#include "items/group_structure.h"
#include "items/selection_group.h"
#include "toolbox/api_error.h"
#include "items/item_hit_testing.h"
#include "items/item_object.h"
#include "items/item_queries.h"
#include "items/item_view_drawing.h"
#include "items/render_devices.h"
#include "items/item_reference.h"
#include "items/item_structure.h"
#include "modules/hook_bus.h"
#include "toolbox/bitmaps.h"
#include "toolbox/drawing_port.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/fixed_math.h"
#include "toolbox/object_refs.h"
#include "toolbox/regions.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/window_messages.h"
#include "toolbox/ui/windows.h"
#include "view/layout_content_control.h"
#include "view/layout_view_geometry.h"
#include "view/layout_window_proc.h"
#include "view/view_hit_tests.h"
#include "view/view_selection.h"
#include "view/tests/view_test_items.h"

namespace {

constexpr int kSize = 400;
constexpr Fixed pts(int v) { return v << 16; }

LRESULT paneProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

class SelectionMarks : public DocumentTableTest {
protected:
    void SetUp() override {
        DocumentTableTest::SetUp();
        index = openDocument();
        giveSpreads(doc(), {1}, {1});
        view().setViewScale(kFixedOne);
        box = add(kItemPictureBox, 5, {pts(60), pts(40), pts(160), pts(200)});
        line = add(kItemLine, 1, {pts(250), pts(60), pts(300), pts(180)});
        WindowClass c;
        c.proc = paneProc;
        c.className = "MarksPane";
        c.background = GetStockObject(kWhiteBrush);
        RegisterClassA(&c);
        host = CreateWindowExA(0, "MarksPane", "pane", WS_VISIBLE, 0, 0, kSize, kSize, 0, 0, 0, nullptr);
        port = PortNewForWindow(host);
        content = std::make_unique<LayoutContentControl>(&view(), port);
        content->setRect({0, 0, kSize, kSize});
    }
    void TearDown() override {
        view().setCurrentItem(nullptr);
        storeCurrentItem(nullptr);
        content.reset();
        PortSetCurrent(nullptr);
        PortDispose(port);
        WindowsReset();
        MessageQueueReset();
        snapLocation = ViewSnapLocation{};
        eventRecord = LayoutEventRecord{};
        DocumentTableTest::TearDown();
    }
    DocumentRecord& doc() { return record(index); }
    LayoutView& view() { return *doc().layoutView; }
    ItemObject* add(uint8_t kind, uint16_t shapeCode, FixedRect r) {
        return addSpreadItem(doc(), 2, kind, shapeCode, r, ++lastId);
    }
    Raster& window() { return *WindowRaster(host); }
    // The window drawn by the content control with the item current (none: null).
    Raster drawnWith(ItemObject* current) {
        view().setCurrentItem(current);
        deliverDraw(content.get(), 0, 0);
        return window();
    }
    std::vector<SysPoint> changedPixels(const Raster& a, const Raster& b) const {
        std::vector<SysPoint> out;
        for (int32_t y = 0; y < kSize; ++y)
            for (int32_t x = 0; x < kSize; ++x)
                if (a.rgb(x, y) != b.rgb(x, y)) out.push_back({x, y});
        return out;
    }
    // The handle the hit test finds at a window pixel of the item's spread (0: none).
    int16_t handleHitAt(ItemObject* item, SysPoint p) {
        view().setCurrentItem(item);
        snapLocation.spread = itemPageNumberInView(view(), item);
        eventRecord.x = static_cast<int16_t>(p.x);
        eventRecord.y = static_cast<int16_t>(p.y);
        ItemHitRecord record{};
        return itemHandleHit(&view(), item, &record, true) ? int16_t(record.vertex) : int16_t(0);
    }
    // An ordinary group on the spread holding one box (20..70 across, 20..50 down).
    GroupItem* groupOfOneBox() {
        auto* group = static_cast<GroupItem*>(newItemOfKind(kItemGroup));
        group->documentId = doc().documentId;
        group->shapeCode = 5;
        spreadRecordAt(doc(), 2)->appendItem(group);
        registerItemId(group, doc().documentId, ++lastId);
        auto* member = new ItemObject(kItemPictureBox, doc().documentId);
        member->shapeCode = 5;
        member->outline[0] = pts(20), member->outline[1] = pts(20), member->outline[2] = pts(50);
        member->outline[3] = pts(70);
        registerItemId(member, doc().documentId, ++lastId);
        addMember(*group, member, false);
        return group;
    }
    ItemHitRecord regionRecord(ItemObject* item) {
        ItemHitRecord record{};
        initItemHitRecord(&record);
        record.item = ObjectRefOf(item);
        return record;
    }

    DocumentIndex index = kNoDocument;
    int32_t lastId = 0;
    ItemObject* box = nullptr;
    ItemObject* line = nullptr;
    HWND host = 0;
    DrawingPort* port = nullptr;
    std::unique_ptr<LayoutContentControl> content;
};

TEST_F(SelectionMarks, TheCurrentItemShowsItsHandlesWhereThePressHitsThem) {
    const Raster plain = drawnWith(nullptr);
    struct Case {
        ItemObject* item;
        int handles;
    } const cases[] = {{box, 8}, {line, 2}};
    for (const Case& c : cases) {
        ItemObject* item = c.item;
        SCOPED_TRACE(item->kind);
        const Raster marked = drawnWith(item);
        EXPECT_TRUE(marksShown(item));
        const std::vector<SysPoint> changed = changedPixels(plain, marked);
        ASSERT_FALSE(changed.empty());
        // Every changed pixel is a pixel of a handle, and each handle shows.
        std::set<int16_t> seen;
        for (const SysPoint& p : changed) {
            const int16_t handle = handleHitAt(item, p);
            ASSERT_NE(handle, 0) << p.x << ", " << p.y << " is drawn but hits no handle";
            seen.insert(handle);
        }
        EXPECT_EQ(int(seen.size()), c.handles);
    }
    // The box's handles by their numbers: 1 top left, 2 top middle, 5 right middle, 8
    // bottom right; each mark is four pixels square about the handle pushed half a pixel
    // out (the box is 40..200 across and 60..160 down on the page).
    const Raster marked = drawnWith(box);
    struct Handle {
        int x, y;
        int16_t number;
    } const handles[] = {{39, 59, 1}, {120, 59, 2}, {200, 110, 5}, {200, 160, 8}, {39, 160, 6}};
    for (const Handle& h : handles) {
        SCOPED_TRACE(h.number);
        EXPECT_NE(marked.rgb(h.x, h.y), plain.rgb(h.x, h.y));
        EXPECT_EQ(handleHitAt(box, {h.x, h.y}), h.number);
    }
    EXPECT_EQ(marked.rgb(120, 110), plain.rgb(120, 110)) << "the middle stays";
}

TEST_F(SelectionMarks, DrawingAndErasingLeaveTheRasterAsItWas) {
    const Raster plain = drawnWith(nullptr);
    // The direct drawing path.
    DisplayToggles::instance().setState(0, 0);
    PortSetCurrent(port);
    for (ItemObject* item : {box, line}) {
        view().setCurrentItem(item);
        uint8_t show = 0;
        int16_t mark = 0;
        ASSERT_TRUE(selectionMarkState(view(), item, &show, &mark));
        EXPECT_EQ(mark, kMarkSelected);
        drawItemSelectionMarks(view(), item, nullptr, show, false, mark, kMarksHandles);
        EXPECT_TRUE(marksShown(item));
        EXPECT_FALSE(changedPixels(plain, window()).empty());
        view().setCurrentItem(nullptr);
        ASSERT_TRUE(selectionMarkState(view(), item, &show, &mark)) << "shown marks are to be erased";
        EXPECT_EQ(mark, kMarkNone);
        drawSelectionMarksTree(view(), item, false);
        EXPECT_FALSE(marksShown(item));
        EXPECT_TRUE(changedPixels(plain, window()).empty());
        // Erasing again, with the flag clear, draws nothing.
        drawSelectionMarksTree(view(), item, false);
        EXPECT_TRUE(changedPixels(plain, window()).empty());
        EXPECT_FALSE(selectionMarkState(view(), item, &show, &mark));
    }
    DisplayToggles::instance().setState(0, 1);
}

TEST_F(SelectionMarks, TheRegionCoversEveryMarkAtEachScale) {
    const Fixed scales[] = {kFixedOne / 10, kFixedOne / 2, kFixedOne, 2 * kFixedOne};
    for (const int16_t toggle : {0, 1}) {
        DisplayToggles::instance().setState(0, toggle);
        for (const Fixed scale : scales) {
            SCOPED_TRACE(testing::Message() << "toggle " << toggle << ", scale " << scale);
            view().setViewScale(scale);
            const Raster plain = drawnWith(nullptr);
            for (ItemObject* item : {box, line}) {
                const Raster marked = drawnWith(item);
                HRGN region = selectionMarksRegion(view(), regionRecord(item), kMarksHandles, false, false);
                ASSERT_NE(region, HRGN{0});
                const std::vector<SysPoint> changed = changedPixels(plain, marked);
                // The line lies past the window's right edge from 200 % on.
                EXPECT_TRUE(!changed.empty() || (item == line && scale > kFixedOne));
                for (const SysPoint& p : changed) EXPECT_TRUE(PtInRegion(region, p.x, p.y)) << p.x << ", " << p.y;
                DeleteObject(region);
            }
        }
    }
    DisplayToggles::instance().setState(0, 1);
}

TEST_F(SelectionMarks, TheOutlineBandReachesFivePixelsTimesTheScaleAboveOne) {
    struct Case {
        Fixed scale;
        int reach;
    } const cases[] = {{kFixedOne / 2, 5}, {kFixedOne, 5}, {2 * kFixedOne, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        view().setViewScale(c.scale);
        HRGN region = selectionMarksRegion(view(), regionRecord(box), 0, false, false);
        ASSERT_NE(region, HRGN{0});
        IntPoint origin{};
        pageOriginInView(view(), itemPageNumberInView(view(), box), &origin);
        const double s = c.scale / 65536.0;
        // The box's left edge on the handle-free middle row of its side.
        const int edge = origin.h + int(40 * s), row = origin.v + int(110 * s);
        EXPECT_TRUE(PtInRegion(region, edge - c.reach, row));
        EXPECT_FALSE(PtInRegion(region, edge - c.reach - 2, row));
        EXPECT_TRUE(PtInRegion(region, edge + c.reach - 1, row));
        EXPECT_FALSE(PtInRegion(region, edge + c.reach + 2, row));
        DeleteObject(region);
    }
}

TEST_F(SelectionMarks, MarkCodesFollowTheCurrentItemAndGroups) {
    // A member of a flagged group is marked as a whole item, not through its group.
    auto* group = static_cast<GroupItem*>(newItemOfKind(kItemGroup));
    group->documentId = doc().documentId;
    group->shapeCode = 5;
    group->groupFlags |= 1;
    spreadRecordAt(doc(), 2)->appendItem(group);
    registerItemId(group, doc().documentId, ++lastId);
    auto* member = new ItemObject(kItemPictureBox, doc().documentId);
    member->shapeCode = 5;
    registerItemId(member, doc().documentId, ++lastId);
    addMember(*group, member, false);
    ASSERT_TRUE(isFlaggedGroup(group));

    uint8_t show = 9;
    int16_t mark = 0;
    EXPECT_FALSE(selectionMarkState(view(), nullptr, &show, &mark));
    EXPECT_EQ(mark, kMarkNoItem);
    EXPECT_EQ(show, 0);
    view().setCurrentItem(member);
    EXPECT_TRUE(selectionMarkState(view(), member, &show, &mark));
    EXPECT_EQ(mark, kMarkSelected);
    EXPECT_EQ(show, 1);
    EXPECT_FALSE(selectionMarkState(view(), group, &show, &mark)) << "the group holds the current item, not lies in it";
    view().setCurrentItem(group);
    EXPECT_TRUE(selectionMarkState(view(), member, &show, &mark)) << "a member lies in the current group";
    EXPECT_EQ(mark, kMarkSelected);

    EXPECT_EQ(sharedMarkCode(box, view(), false, false), kMarkNone);
    EXPECT_EQ(sharedMarkCode(box, view(), true, false), kMarkSelected);
    EXPECT_EQ(sharedMarkCode(box, view(), true, true), kMarkNone);
    ItemObject stray(kItemPictureBox, doc().documentId);
    EXPECT_EQ(sharedMarkCode(&stray, view(), true, false), kMarkNoItem);
}

TEST_F(SelectionMarks, WithDisplayToggleZeroOnTheDirectPathDrawsNothing) {
    const Raster plain = drawnWith(nullptr);
    ASSERT_TRUE(displayToggle(0));
    PortSetCurrent(port);
    drawItemSelectionMarks(view(), box, nullptr, 1, false, kMarkSelected, kMarksHandles);
    EXPECT_FALSE(marksShown(box));
    EXPECT_TRUE(changedPixels(plain, window()).empty());
}

TEST_F(SelectionMarks, AnItemDrawnInTheViewShowsItsMarksOnTheDirectPathOnly) {
    installItemMarksDrawer();
    const Raster plain = drawnWith(nullptr);
    view().setCurrentItem(box);
    drawItemInView(view(), box, 0, 0);
    EXPECT_TRUE(changedPixels(plain, window()).empty()) << "display toggle 0 on: nothing";
    DisplayToggles::instance().setState(0, 0);
    // A hidden item draws nothing.
    box->flagsWord |= kItemHiddenFlag;
    drawItemInView(view(), box, 0, 0);
    EXPECT_TRUE(changedPixels(plain, window()).empty());
    box->flagsWord &= ~kItemHiddenFlag;
    drawItemInView(view(), box, 0, 0);
    EXPECT_TRUE(marksShown(box));
    for (const SysPoint p : {SysPoint{39, 59}, SysPoint{200, 160}}) EXPECT_NE(window().rgb(p.x, p.y), plain.rgb(p.x, p.y));
    // Drawn again once the item is no longer current: the marks go.
    view().setCurrentItem(nullptr);
    drawItemInView(view(), box, 0, 0);
    EXPECT_FALSE(marksShown(box));
    EXPECT_TRUE(changedPixels(plain, window()).empty());
    DisplayToggles::instance().setState(0, 1);
}

TEST(HandleMarkRects, KindsGrowTheSquareAsTheirMarksNeed) {
    const IntRect r{10, 20, 14, 24};
    struct Case {
        int16_t kind;
        IntRect bounds;
    } const cases[] = {{7, r}, {1, r}, {0, {6, 16, 18, 28}}, {2, {9, 18, 15, 26}}, {4, {9, 18, 15, 26}}, {5, {10, 19, 14, 25}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const IntRect b = handleMarkBounds(c.kind, r);
        EXPECT_TRUE(b.left == c.bounds.left && b.top == c.bounds.top && b.right == c.bounds.right &&
                    b.bottom == c.bounds.bottom);
    }
    IntRect e = r;
    handleRectForMark(0, true, &e);
    EXPECT_TRUE(e.right == e.left && e.bottom == e.top) << "kind 0 counts no handle";
    IntRect n = r;
    handleRectForMark(1, false, &n);
    EXPECT_TRUE(n.left == 9 && n.top == 18 && n.right == 15 && n.bottom == 26) << "without mode 1 and 2 wider";
}


// Every pixel that a handle's mark changes is a pixel where the press hits that handle,
// and every pixel where a press hits a handle (with no pick tolerance) is drawn, at three
// scales, for a box, a line, a group and a turned box.
TEST_F(SelectionMarks, DrawnHandlesAndHitHandlesAreTheSamePixels) {
    doc().pointPickTolerance = 0;
    GroupItem* group = groupOfOneBox();
    ItemObject* turned = add(kItemPictureBox, 5, {pts(30), pts(220), pts(90), pts(300)});
    turned->rotation = pts(30);
    struct Case {
        ItemObject* item;
        int handles;
    } const cases[] = {{box, 8}, {line, 2}, {group, 8}, {turned, 8}};
    for (const Fixed scale : {kFixedOne / 2, kFixedOne, 2 * kFixedOne}) {
        view().setViewScale(scale);
        const Raster plain = drawnWith(nullptr);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << " kind " << int(c.item->kind));
            const Raster marked = drawnWith(c.item);
            std::set<int16_t> drawn, hits;
            int mismatches = 0;
            for (int32_t y = 0; y < kSize; ++y)
                for (int32_t x = 0; x < kSize; ++x) {
                    const bool changed = plain.rgb(x, y) != marked.rgb(x, y);
                    const int16_t hit = handleHitAt(c.item, {x, y});
                    if (changed) drawn.insert(hit);
                    if (hit) hits.insert(hit);
                    if (changed != (hit != 0) && mismatches++ < 5)
                        ADD_FAILURE() << x << ", " << y << (changed ? " drawn, not hit" : " hit, not drawn");
                }
            EXPECT_EQ(mismatches, 0);
            EXPECT_EQ(drawn, hits);
            // At 2 the window shows only part of the spread.
            if (scale < 2 * kFixedOne) {
                EXPECT_EQ(int(drawn.size()), c.handles);
            }
        }
    }
}

// XOR drawing taken back by the erase, and the region over every changed pixel, for
// groups and turned items at three scales on the direct path.
TEST_F(SelectionMarks, GroupsAndTurnedItemsEraseAndStayInTheirRegion) {
    ItemObject* turned = add(kItemPictureBox, 5, {pts(30), pts(220), pts(90), pts(300)});
    turned->rotation = pts(45);
    GroupItem* group = groupOfOneBox();
    for (const Fixed scale : {kFixedOne / 2, kFixedOne, 2 * kFixedOne}) {
        view().setViewScale(scale);
        const Raster plain = drawnWith(nullptr);
        DisplayToggles::instance().setState(0, 0);
        PortSetCurrent(port);
        for (ItemObject* item : {turned, static_cast<ItemObject*>(group), line}) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << " kind " << int(item->kind));
            view().setCurrentItem(item);
            uint8_t show = 0;
            int16_t mark = 0;
            ASSERT_TRUE(selectionMarkState(view(), item, &show, &mark));
            drawItemSelectionMarks(view(), item, nullptr, show, false, mark, kMarksHandles);
            const std::vector<SysPoint> changed = changedPixels(plain, window());
            // At 2 the window shows only the group's part of the spread.
            EXPECT_TRUE(!changed.empty() || scale == 2 * kFixedOne);
            HRGN region = CreateRectRgn(0, 0, 0, 0);
            addSelectionMarksRegion(view(), item, region, false, false, false);
            for (const SysPoint& p : changed) EXPECT_TRUE(PtInRegion(region, p.x, p.y)) << p.x << ", " << p.y;
            DeleteObject(region);
            view().setCurrentItem(nullptr);
            drawSelectionMarksTree(view(), item, false);
            EXPECT_FALSE(marksShown(item));
            EXPECT_TRUE(changedPixels(plain, window()).empty());
        }
        DisplayToggles::instance().setState(0, 1);
    }
}

// An item far out at the coordinate edges: nothing is drawn wrapped into the window.
TEST_F(SelectionMarks, HandlesBeyondSixteenBitPixelsAreNotDrawn) {
    ItemObject* far = add(kItemPictureBox, 5, {pts(-32000), pts(-32000), pts(32000), pts(32000)});
    ItemObject* edge = add(kItemPictureBox, 5, {pts(32000), pts(32000), pts(32760), pts(32760)});
    for (const Fixed scale : {kFixedOne / 2, kFixedOne, 2 * kFixedOne}) {
        view().setViewScale(scale);
        const Raster plain = drawnWith(nullptr);
        for (ItemObject* item : {far, edge}) {
            const Raster marked = drawnWith(item);
            for (const SysPoint& p : changedPixels(plain, marked)) {
                ADD_FAILURE() << "scale " << scale << ": " << p.x << ", " << p.y << " drawn";
                break;
            }
            HRGN region = selectionMarksRegion(view(), regionRecord(item), kMarksHandles, false, false);
            ASSERT_NE(region, HRGN{0});
            DeleteObject(region);
        }
    }
}

struct HandleMarkHookSeen {
    int calls = 0;
    uint32_t words[2] = {1, 1};
    uint32_t item = 0;
    uint8_t answer = 9, fill[3] = {9, 9, 9};
    uint8_t reply = 0;
} hookSeen;

int32_t onHandleMark(void* block) {
    auto* b = static_cast<uint8_t*>(block);
    ++hookSeen.calls;
    std::memcpy(hookSeen.words, b, 8);
    std::memcpy(&hookSeen.item, b + 8, 4);
    hookSeen.answer = b[12];
    std::memcpy(hookSeen.fill, b + 13, 3);
    b[12] = hookSeen.reply;
    return 0;
}

// Hook 514 gets the item in its 16-byte block; a module that answers draws the mark.
TEST_F(SelectionMarks, HookFiveFourteenSeesEachHandleAndMayDrawIt) {
    const Raster plain = drawnWith(nullptr);
    startHookBus();
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(514, onHandleMark, 1, 500, &handle), 0);
    for (const uint8_t reply : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(int(reply));
        box->kindFlags2 &= ~kItemMarksShownFlag;
        hookSeen = HandleMarkHookSeen{};
        hookSeen.reply = reply;
        const Raster marked = drawnWith(box);
        EXPECT_EQ(hookSeen.calls, 8);
        EXPECT_EQ(hookSeen.words[0], 0u);
        EXPECT_EQ(hookSeen.words[1], 0u);
        EXPECT_EQ(hookSeen.item, ObjectRefOf(box));
        EXPECT_EQ(hookSeen.answer, 0);
        EXPECT_EQ(hookSeen.fill[0] | hookSeen.fill[1] | hookSeen.fill[2], 0);
        EXPECT_EQ(changedPixels(plain, marked).empty(), reply != 0);
    }
    unregisterHookHandler(514, handle);
    stopHookBus();
}


// Marks of the shared-content kinds are larger than a selected item's squares and carry
// strokes: the erase takes back the very kind that was drawn.
TEST_F(SelectionMarks, SharedKindsEraseToTheRasterAsItWas) {
    const Raster plain = drawnWith(nullptr);
    DisplayToggles::instance().setState(0, 0);
    PortSetCurrent(port);
    for (const int16_t kind : {int16_t(2), int16_t(3), int16_t(4), int16_t(5)}) {
        SCOPED_TRACE(kind);
        drawItemSelectionMarks(view(), box, nullptr, 1, false, kind, kMarksHandles);
        EXPECT_TRUE(marksShown(box));
        const std::vector<SysPoint> changed = changedPixels(plain, window());
        EXPECT_FALSE(changed.empty());
        HRGN region = selectionMarksRegion(view(), regionRecord(box), kMarksHandles, false, false);
        for (const SysPoint& p : changed) EXPECT_TRUE(PtInRegion(region, p.x, p.y)) << p.x << ", " << p.y;
        DeleteObject(region);
        drawSelectionMarksTree(view(), box, false);
        EXPECT_FALSE(marksShown(box));
        EXPECT_TRUE(changedPixels(plain, window()).empty());
    }
    // Mark -1 takes the marks off the item's record: the caller has the region drawn again.
    drawItemSelectionMarks(view(), box, nullptr, 1, false, kMarkSelected, kMarksHandles);
    drawItemSelectionMarks(view(), box, nullptr, 1, false, kMarkErase, kMarksHandles);
    EXPECT_FALSE(marksShown(box));
    DisplayToggles::instance().setState(0, 1);
}

// A window drawn again only where part of a handle lay shows the same handles as a whole
// drawing.
TEST_F(SelectionMarks, APartialRepaintKeepsTheMarksWhole) {
    const Raster whole = drawnWith(box);
    const SysRect part{30, 50, 40, 60};
    InvalidateRect(host, &part, false);
    content->repaintNow();
    EXPECT_TRUE(changedPixels(whole, window()).empty());
}

}  // namespace

namespace {

// A free shape whose own path the view edits shows a mark on each point of its path:
// every point once (a path stored closed repeats its first point), a point whose control
// handles are shown as a framed square, the marks inside the region at each scale, and
// erasing gives the raster back byte for byte. Without the edit flag it shows none.
TEST_F(SelectionMarks, AFreeShapeShowsThePointsOfItsPathWhileTheViewEditsThem) {
    // The page points (down, across) of the path: a closed four-point path whose last
    // point repeats the first.
    const int points[4][2] = {{10, 100}, {10, 150}, {40, 160}, {35, 105}};
    ShapeHandle shape = newEmptyShape();
    const int16_t contour = appendEmptyContour(&shape, kContourHasKinds);
    for (int k = 0; k < 5; ++k) {
        const FixedPoint at{pts(points[k % 4][0]), pts(points[k % 4][1])};
        insertContourVertex(&shape, contour, int16_t(k), k == 2 ? kVertexSelected : 0, at, at, at);
    }
    shapeHeader(shape)->flags |= kShapeStoredClosed;
    ASSERT_TRUE(shapeVertexKind(shape, 0, 2) & kVertexSelected);
    ItemObject* path = add(kItemPictureBox, 3, {0, 0, 0, 0});
    ASSERT_EQ(setItemShapeHandle(path, shape), 0);
    ASSERT_TRUE(hasFreeContourShape(path));
    const uint32_t plainFlags = view().viewFlags;

    view().viewFlags = plainFlags & ~kViewEditOwnPath;
    const Raster unmarked = drawnWith(nullptr);
    EXPECT_TRUE(changedPixels(unmarked, drawnWith(path)).empty()) << "no marks without the edit flag";

    view().viewFlags = plainFlags | kViewEditOwnPath;
    for (const Fixed scale : {kFixedOne / 2, kFixedOne, 2 * kFixedOne}) {
        SCOPED_TRACE(scale);
        view().setViewScale(scale);
        const Raster plain = drawnWith(nullptr);
        const Raster marked = drawnWith(path);
        EXPECT_TRUE(marksShown(path));
        const std::vector<SysPoint> changed = changedPixels(plain, marked);
        ASSERT_FALSE(changed.empty());
        HRGN region = selectionMarksRegion(view(), regionRecord(path), kHitPartOwnPath, false, false);
        ASSERT_NE(region, HRGN{0});
        for (const SysPoint& p : changed) EXPECT_TRUE(PtInRegion(region, p.x, p.y)) << p.x << ", " << p.y;
        DeleteObject(region);
        IntPoint origin{};
        pageOriginInView(view(), itemPageNumberInView(view(), path), &origin);
        const double s = scale / 65536.0;
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            const int x = origin.h + int(std::lround(points[k][1] * s));
            const int y = origin.v + int(std::lround(points[k][0] * s));
            // The mark is the square two pixels about the point (the first point of a
            // path that ends on it one pixel up and left); the selected point is framed.
            const int dx = k == 0 ? -1 : 0;
            const bool corner = marked.rgb(x - 2 + dx, y - 2 + dx) != plain.rgb(x - 2 + dx, y - 2 + dx);
            const bool middle = marked.rgb(x + dx, y + dx) != plain.rgb(x + dx, y + dx);
            EXPECT_TRUE(corner) << "each point is marked, the repeated first point once";
            EXPECT_EQ(middle, k != 2);
        }
        // Drawn and erased through the direct path, the raster comes back.
        drawnWith(nullptr);
        DisplayToggles::instance().setState(0, 0);
        PortSetCurrent(port);
        view().setCurrentItem(path);
        uint8_t show = 0;
        int16_t mark = 0;
        ASSERT_TRUE(selectionMarkState(view(), path, &show, &mark));
        drawItemSelectionMarks(view(), path, nullptr, show, false, mark, kMarksHandles);
        EXPECT_TRUE(marksShown(path));
        EXPECT_FALSE(changedPixels(plain, window()).empty());
        view().setCurrentItem(nullptr);
        drawSelectionMarksTree(view(), path, false);
        EXPECT_FALSE(marksShown(path));
        EXPECT_TRUE(changedPixels(plain, window()).empty());
        DisplayToggles::instance().setState(0, 1);
        // On the controls' path a new selection has the marks' region drawn again: the
        // points go with it.
        drawnWith(path);
        selectItemInView(view(), nullptr);
        content->repaintNow();
        EXPECT_TRUE(changedPixels(plain, window()).empty());
    }
    view().viewFlags = plainFlags;
    // The item only refers to the shape: it is the test's to dispose of.
    setItemShapeHandle(path, ShapeHandle{});
    HandleDispose(shape);
}

}  // namespace

namespace {

// A constrained group of two boxes: whichever of the group and its members is current,
// the marks drawn and erased on the direct path give the raster back byte for byte and
// stay in the marks region, at each scale.
TEST_F(SelectionMarks, AConstrainedGroupsMarksEraseAndStayInTheirRegion) {
    GroupItem* group = groupOfOneBox();
    auto* second = new ItemObject(kItemPictureBox, doc().documentId);
    second->shapeCode = 5;
    second->outline[0] = pts(20), second->outline[1] = pts(90), second->outline[2] = pts(50);
    second->outline[3] = pts(130);
    registerItemId(second, doc().documentId, ++lastId);
    addMember(*group, second, false);
    group->constrained = 1;
    for (ItemObject* member : group->members) member->constrained = 1;
    ASSERT_TRUE(isConstrainedGroup(group));
    ItemObject* first = group->members.front();
    for (const Fixed scale : {kFixedOne / 2, kFixedOne, 2 * kFixedOne}) {
        view().setViewScale(scale);
        const Raster plain = drawnWith(nullptr);
        DisplayToggles::instance().setState(0, 0);
        PortSetCurrent(port);
        for (ItemObject* current : {static_cast<ItemObject*>(group), first, second}) {
            const char* name = current == group ? "group" : current == first ? "first" : "second";
            SCOPED_TRACE(testing::Message() << "scale " << scale << " current " << name);
            view().setCurrentItem(current);
            for (ItemObject* item : {static_cast<ItemObject*>(group), first, second}) {
                uint8_t show = 0;
                int16_t mark = 0;
                if (selectionMarkState(view(), item, &show, &mark))
                    drawItemSelectionMarks(view(), item, nullptr, show, false, mark, kMarksHandles);
            }
            const std::vector<SysPoint> changed = changedPixels(plain, window());
            EXPECT_FALSE(changed.empty());
            HRGN region = CreateRectRgn(0, 0, 0, 0);
            addSelectionMarksRegion(view(), group, region, false, true, false);
            for (const SysPoint& p : changed) EXPECT_TRUE(PtInRegion(region, p.x, p.y)) << p.x << ", " << p.y;
            DeleteObject(region);
            view().setCurrentItem(nullptr);
            for (ItemObject* item : {static_cast<ItemObject*>(group), first, second}) {
                drawSelectionMarksTree(view(), item, false);
                EXPECT_FALSE(marksShown(item));
            }
            EXPECT_TRUE(changedPixels(plain, window()).empty());
        }
        DisplayToggles::instance().setState(0, 1);
    }
}

}  // namespace

namespace {
// What the hook 402 module of the next test answers.
struct MarkAnswer {
    uint8_t answered = 0, drawFlag = 0, drawOther = 0;
    ItemObject* other = nullptr;
} gMarkAnswer;
int32_t answerMarkHook(void* block) {
    auto* b = static_cast<SelectionMarksBlock*>(block);
    b->answered = gMarkAnswer.answered;
    b->drawFlag = gMarkAnswer.drawFlag;
    b->otherItem = gMarkAnswer.other ? ObjectRefOf(gMarkAnswer.other) : 0;
    b->drawOther = gMarkAnswer.drawOther;
    return 0;
}
}  // namespace

TEST_F(SelectionMarks, ModulesDecideWhichMarksAreRedrawn) {
    view().setCurrentItem(box);
    // The area waiting for drawing after the items' marks alone are invalidated.
    auto waitingAfter = [&](std::vector<ItemObject*> items) {
        ValidateRect(host, nullptr);
        for (ItemObject* item : items) invalidateItemMarks(view(), item);
        SysRect r{};
        return GetUpdateRect(host, &r, false) ? r : SysRect{};
    };
    const SysRect boxOnly = waitingAfter({box}), both = waitingAfter({box, line});
    ASSERT_NE(boxOnly.right, 0);
    ASSERT_GT(both.bottom, boxOnly.bottom);
    struct Case {
        const char* what;
        MarkAnswer answer;
        SysRect expected;
    } cases[] = {
        {"no module answers", {}, boxOnly},
        {"a module lets the marks draw", {1, 1, 0, nullptr}, boxOnly},
        {"a module draws them itself", {1, 0, 0, nullptr}, SysRect{}},
        {"a module names another item", {1, 1, 1, line}, both},
        {"another item named without its marks", {1, 1, 0, line}, boxOnly},
        {"only the other item's marks", {1, 0, 1, line}, waitingAfter({line})},
    };
    uint16_t handle = 0;
    registerHookHandler(kHookSelectionMarks, answerMarkHook, 1, 100, &handle);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gMarkAnswer = c.answer;
        ValidateRect(host, nullptr);
        markItemOnDevice(nullptr, box, true, &view());
        SysRect r{};
        GetUpdateRect(host, &r, false);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
    unregisterHookHandler(kHookSelectionMarks, handle);
    gMarkAnswer = {};
}

namespace {

// The structure entries draw the view's own marks on the direct path: grouping a
// selection takes its members' marks away and shows the group's, a group brought forward
// keeps its marks, and the marks entry draws them once however often it is called (XOR
// drawn twice would take them away) and erases them back to the plain raster.
TEST_F(SelectionMarks, TheStructureEntriesLeaveTheMarksAFreshPaintShows) {
    installItemMarksDrawer();
    ItemObject* other = add(kItemPictureBox, 5, {pts(200), pts(220), pts(260), pts(300)});
    DisplayToggles::instance().setState(0, 0);
    const Raster plain = drawnWith(nullptr);
    ItemObject* selection = nullptr;
    ASSERT_EQ(newSelectionGroup(spreadRecordAt(doc(), 2), &selection), 0);
    ASSERT_EQ(addItemToGroup(selection, box, false), 0);
    ASSERT_EQ(addItemToGroup(selection, other, false), 0);
    storeCurrentItem(selection);
    const Raster asSelection = drawnWith(selection);
    ASSERT_TRUE(marksShown(box) && marksShown(other));
    ASSERT_FALSE(changedPixels(plain, asSelection).empty());

    ASSERT_EQ(groupSelection(selection), 0);
    const Raster grouped = window();
    EXPECT_FALSE(marksShown(box) || marksShown(other));
    EXPECT_TRUE(marksShown(selection));
    EXPECT_TRUE(changedPixels(grouped, drawnWith(selection)).empty()) << "grouping";

    ASSERT_EQ(bringForwardOrBackward(selection, false), 0);
    ASSERT_EQ(bringForwardOrBackward(selection, true), 0);
    EXPECT_TRUE(marksShown(selection));
    const Raster moved = window();
    EXPECT_TRUE(changedPixels(moved, drawnWith(selection)).empty()) << "restacking";
    // The command's redraw of the group after the move keeps its marks as they are.
    drawItemInView(view(), selection, 0, 0);
    EXPECT_TRUE(changedPixels(moved, window()).empty()) << "redrawn";

    // The marks entry: twice drawn is drawn once; erased, the raster is the plain one.
    EXPECT_EQ(drawSelectionMarks(&view(), selection, nullptr, false, false), 0);
    EXPECT_EQ(drawSelectionMarks(&view(), selection, nullptr, false, false), 0);
    EXPECT_TRUE(changedPixels(moved, window()).empty()) << "drawn twice";
    view().setCurrentItem(nullptr);
    EXPECT_EQ(drawSelectionMarks(&view(), selection, nullptr, true, false), 0);
    EXPECT_FALSE(marksShown(selection));
    EXPECT_TRUE(changedPixels(plain, window()).empty()) << "erased";
    // Its errors: a view the registry does not hold, no item.
    LayoutView stranger(doc().documentId);
    EXPECT_EQ(drawSelectionMarks(&stranger, selection, nullptr, false, false), kApiNoObject);
    EXPECT_EQ(drawSelectionMarks(&view(), nullptr, nullptr, false, false), kApiOutOfRange);
    // With display toggle 0 on the marks go into the view's port at a pixel per point.
    DisplayToggles::instance().setState(0, 1);
    const Raster before = window();
    EXPECT_EQ(drawSelectionMarks(&view(), selection, nullptr, false, false), 0);
    EXPECT_FALSE(changedPixels(before, window()).empty());
    storeCurrentItem(nullptr);
}

// A line flipped: its marks go before the flip and come back once, where a fresh paint
// shows them.
TEST_F(SelectionMarks, AFlippedLineShowsItsMarksOnce) {
    installItemMarksDrawer();
    DisplayToggles::instance().setState(0, 0);
    storeCurrentItem(line);
    const Raster marked = drawnWith(line);
    ASSERT_TRUE(marksShown(line));
    flipItem(1);
    EXPECT_EQ(line->flipHorizontal, 1);
    EXPECT_TRUE(marksShown(line));
    const Raster flipped = window();
    EXPECT_TRUE(changedPixels(flipped, drawnWith(line)).empty());
    EXPECT_TRUE(changedPixels(flipped, marked).empty()) << "a straight line's handles stay where they were";
    storeCurrentItem(nullptr);
}

}  // namespace
