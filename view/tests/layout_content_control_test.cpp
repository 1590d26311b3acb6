// The content control of a layout window over a document of two spreads: its drawing pass
// against the view's spreads drawn straight into a canvas, pixel scrolling, the page keys,
// nudges and deletion, and the record that a document was touched.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <stdexcept>

#include "document/document_pages.h"
#include "document/document_table.h"
#include "document/ruler_guides.h"
#include "document/layout_type_settings.h"
#include "document/document_listener.h"
#include "document/layout_view.h"
#include "document/modified_history.h"
#include "document/modified_state.h"
#include "document/rulers.h"
#include "document/tests/document_test_support.h"
#include "document/tests/layout_fixtures.h"
#include "document/tests/layout_file_round_trip.h"
#include "document/tests/scoped_test_document.h"
#include "document/tests/project_test_support.h"
#include "document/view_pages.h"
#include "document/view_registry.h"
#include "geometry/layout_busy_flag.h"
#include "fileformat/picture_device.h"
#include "geometry/fixed_matrix.h"
#include "geometry/shape_handle.h"
#include "pictures/clip_source_state.h"
#include "pictures/picture_contours.h"
#include "geometry/shape_boolean.h"
#include "geometry/shape_bounds.h"
#include "geometry/region_ref.h"
#include "items/item_runaround.h"
#include "items/group_structure.h"
#include "items/item_geometry_services.h"
#include "items/item_delete.h"
#include "items/item_deletion.h"
#include "items/item_hit_testing.h"
#include "items/tracker_geometry.h"
#include "items/tracked_item_state.h"
#include "view/view_hit_tests.h"
#include "view/selection_marks.h"
#include "document/current_document.h"
#include "document/interface_context.h"
#include "document/item_notification.h"
#include "items/current_item.h"
#include "items/item_box_drawing.h"
#include "items/render_devices.h"
#include "items/item_object.h"
#include "items/item_property_tables.h"
#include "items/item_part_stream.h"
#include "items/item_queries.h"
#include "items/item_reference.h"
#include "items/item_registry.h"
#include "items/group_item.h"
#include "items/item_structure.h"
#include "items/item_attributes.h"
#include "items/ui/item_move_tracker.h"
#include "items/keyed_registry.h"
#include "modules/app_preferences.h"
#include "shell/commands/run_command.h"
#include "toolbox/memory.h"
#include "toolbox/alerts.h"
#include "toolbox/bitmaps.h"
#include "toolbox/drawing_port.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/fixed_math.h"
#include "toolbox/interface_requests.h"
#include "toolbox/clock.h"
#include "toolbox/tests/memory_canvas.h"
#include "toolbox/ui/input_timeline.h"
#include "undo/undo_commands.h"
#include "items/picture_box_item.h"
#include "pictures/boxes/picture_placement.h"
#include "toolbox/drop_data.h"
#include "toolbox/device_context.h"
#include "toolbox/raster.h"
#include "toolbox/tests/temp_folder.h"
#include "fonts/tests/test_fonts.h"
#include "toolbox/ui/drop_targets.h"
#include "view/window_drops.h"
#include "pictures/tests/picture_box_fixtures.h"
#include "modules/hook_bus.h"
#include "modules/module_table.h"
#include "toolbox/api_error.h"
#include "items/stacking_order.h"
#include "items/text_box_item.h"
#include "text/line_item_list.h"
#include "toolbox/object_refs.h"
#include "items/selection_group.h"
#include "items/item_accessors.h"
#include "items/prototype_items.h"
#include "view/window_drops.h"
#include "pictures/boxes/picture_box_changes.h"
#include "pictures/ui/picture_content_tracker.h"
#include "shared/shared_content_item.h"
#include "shared/shared_content_manager.h"
#include "document/project_registry.h"
#include "document/project_object.h"
#include "items/item_predicates.h"
#include "pictures/tests/picture_box_fixtures.h"
#include "undo/undo_entries.h"
#include "undo/undo_stack.h"
#include "toolbox/ui/message_queue.h"
#include "toolbox/ui/window_messages.h"
#include "toolbox/ui/windows.h"
#include "undo/box_contents.h"
#include "view/layout_content_control.h"
#include "view/layout_view_geometry.h"
#include "view/layout_window_proc.h"
#include "view/view_cursor.h"
#include "view/tool_switching.h"
#include "items/ui/tracker_base.h"
#include "modules/hook_bus.h"
#include "text/composition/box_overflow.h"
#include "text/ui/text_mouse_selection.h"
#include "fileformat/view_scopes.h"
#include "document/view_control.h"
#include "toolbox/regions.h"
#include "items/item_queries.h"
#include "view/view_entries.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"

#include "view/link_tools.h"
#include "items/item_copy.h"
#include "document/page_insertion.h"
#include "text/stories/story.h"
#include "text/stories/story_reasons.h"
#include "text/text_composition.h"
#include "text/composition/recomposition_queue.h"
#include "text/text_attribute_tables.h"
#include "document/document_operations.h"
#include "undo/text_link_records.h"
#include "undo/tests/item_undo_fixture.h"
#include "items/item_stories.h"
#include <array>
#include <functional>
#include <initializer_list>
#include <filesystem>

#include "toolbox/result_text.h"
#include "toolbox/tests/special_files.h"
#include "text/editing/text_selection.h"
#include "items/ui/item_resize_tracker.h"
#include "items/ui/item_rotate_tracker.h"
#include "items/ui/item_create_tracker.h"
#include "items/item_creation.h"
#include "geometry/vertex_kinds.h"
#include "items/item_geometry.h"
#include "items/tracker_geometry.h"
#include <cmath>
#include "resources/resource_tables.h"
#include "text/stories/story_attributes.h"
#include "text/editing/text_box_functions.h"
#include "text/tests/text_clipboard_fixture.h"
#include "view/view_click_tests.h"
#include "panes/item_palette.h"
#include "view/view_selection.h"
#include "view/view_zoom.h"
#include "document/display_toggles.h"

namespace {

constexpr int kWidth = 160;

// The control a close of the pane takes away with it, as a window's frame does.
std::unique_ptr<LayoutContentControl>* gClosedWithPane = nullptr;

LRESULT paneProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
    if (m == WM_CLOSE && gClosedWithPane) {
        gClosedWithPane->reset();
        return 0;
    }
    return DefWindowProcA(w, m, wp, lp);
}

class ContentControl : public DocumentTableTest {
protected:
    void SetUp() override {
        DocumentTableTest::SetUp();
        index = openDocument();
        // One master spread and two document spreads, one page each.
        giveSpreads(doc(), {1}, {1, 1});
        addBox(spreadRecordAt(doc(), 2), kItemTextBox, 10, 10, 300, 200);
        addBox(spreadRecordAt(doc(), 2), kItemPictureBox, 100, 300, 500, 700);
        addBox(spreadRecordAt(doc(), 3), kItemPictureBox, 20, 20, 400, 120);
        first = addBox(spreadRecordAt(doc(), 3), kItemTextBox, 200, 150, 560, 600);
        view().setViewScale(kFixedOne / 4);
        rowHeight = view().rowHeight;
        ASSERT_GT(rowHeight, 20);
        // Tall enough to show the first row and the top of the second.
        height = rowHeight + 60;
        WindowClass c;
        c.proc = paneProc;
        c.className = "ContentPane";
        c.background = GetStockObject(kWhiteBrush);
        RegisterClassA(&c);
        host = CreateWindowExA(0, "ContentPane", "pane", WS_VISIBLE, 0, 0, kWidth, height, 0, 0, 0, nullptr);
        port = PortNewForWindow(host);
        content = std::make_unique<LayoutContentControl>(&view(), port);
        content->setRect({0, 0, kWidth, static_cast<int16_t>(height)});
        view().verticalScrollLimit = 2 * rowHeight - height;
        // Another test's last press must not complete a double-click here.
        handleDoubleClick(nullptr, 0, true);
        AlertLogClear();
        InterfaceRequestLogClear();
    }
    void TearDown() override {
        content.reset();
        handleDoubleClick(nullptr, 0, true);
        // Two quick presses in place are a double-click, which opens the item palette.
        closeItemPalette();
        switchToDocumentIndex(kNoDocument);
        PortSetCurrent(nullptr);
        PortDispose(port);
        WindowsReset();
        MessageQueueReset();
        storeCurrentItem(nullptr);
        pendingTool = 0;
        AlertLogClear();
        InterfaceRequestLogClear();
        DocumentTableTest::TearDown();
    }
    DocumentRecord& doc() { return record(index); }
    // The document current, with the item current in its view, as a click leaves them.
    void select(ItemObject* item) {
        switchToDocumentIndex(index);
        view().setCurrentItem(item);
        storeCurrentItem(item);
    }
    LayoutView& view() { return *doc().layoutView; }
    ItemObject* addBox(SpreadRecord* spread, uint8_t kind, int left, int top, int right, int bottom) {
        // An item of its kind's own class, as the program makes it.
        ItemObject* item = newItemOfKind(kind);
        item->documentId = doc().documentId;
        item->shapeCode = 5;
        item->outline[0] = top << 16, item->outline[1] = left << 16;
        item->outline[2] = bottom << 16, item->outline[3] = right << 16;
        spread->appendItem(item);
        registerItemId(item, doc().documentId, ++lastId);
        return item;
    }
    // A group of picture boxes (top, left, bottom, right in points; by default two side by
    // side) on the second spread, over (100, 250) to (200, 600): the group's id, then its
    // members'.
    GroupItem* addGroup(std::initializer_list<std::array<int, 4>> places = {{100, 250, 200, 350},
                                                                            {100, 500, 200, 600}}) {
        auto* group = static_cast<GroupItem*>(newItemOfKind(kItemGroup));
        group->documentId = doc().documentId;
        group->shapeCode = 5;
        group->outline[0] = 100 << 16, group->outline[1] = 250 << 16;
        group->outline[2] = 200 << 16, group->outline[3] = 600 << 16;
        spreadRecordAt(doc(), 3)->appendItem(group);
        registerItemId(group, doc().documentId, ++lastId);
        for (const std::array<int, 4>& place : places) {
            auto* member = new ItemObject(kItemPictureBox, doc().documentId);
            member->shapeCode = 5;
            for (int k = 0; k < 4; ++k) member->outline[k] = place[k] << 16;
            registerItemId(member, doc().documentId, ++lastId);
            addMember(*group, member, false);
            member->spreadLink = group->spreadLink;
        }
        return group;
    }
    // The document spreads of the rows that the scroll position shows, drawn one row
    // height apart straight into a white canvas through a render device of its raster:
    // rows are counted from 1 at the top.
    void drawDirectly(MemoryCanvas& into, int32_t scroll, bool oneSpread = false) {
        SysRect all{0, 0, kWidth, height};
        FillRect(into.dc, &all, HBRUSH(GetStockObject(kWhiteBrush)));
        ImageSurface surface(&into.raster());
        LayoutView* viewPointer = &view();
        const double scale = view().viewScale() / 65536.0;
        const int32_t firstRow = scroll / rowHeight + 1;
        const int32_t lastRow = oneSpread ? firstRow : std::min((scroll + height - 1) / rowHeight + 1, 2);
        for (int32_t row = firstRow; row <= lastRow; ++row) {
            std::unique_ptr<RenderDevice> device(newRenderDeviceForPort(&surface, &viewPointer));
            ASSERT_TRUE(device);
            device->deviceCanvas()->translate(0, (row - 1) * rowHeight - scroll);
            device->deviceCanvas()->scale(scale, scale);
            drawItemOnDevice(spreadRecordAt(doc(), 1 + row), *device);
        }
    }
    int differing(const Raster& a, const Raster& b) const {
        int n = 0;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < kWidth; ++x) n += a.rgb(x, y) != b.rgb(x, y);
        return n;
    }
    Raster& window() { return *WindowRaster(host); }
    bool logged(InterfaceRequestKind kind) const {
        for (const InterfaceRequest& r : InterfaceRequestLog())
            if (r.kind == kind) return true;
        return false;
    }

    DocumentIndex index = kNoDocument;
    int32_t rowHeight = 0, height = 0;
    HWND host = 0;
    DrawingPort* port = nullptr;
    std::unique_ptr<LayoutContentControl> content;
    ItemObject* first = nullptr;
    int32_t lastId = 0;
};

TEST_F(ContentControl, TheDrawingPassShowsTheVisibleRowsAsTheViewDrawsThem) {
    MemoryCanvas direct(kWidth, height);
    for (int32_t scroll : {0, 25, rowHeight - 10}) {
        SCOPED_TRACE(scroll);
        view().verticalScroll = scroll;
        deliverDraw(content.get(), 0, 0);
        drawDirectly(direct, scroll);
        EXPECT_EQ(differing(window(), direct.raster()), 0);
    }
    EXPECT_EQ(view().firstVisibleRow, 1);
    EXPECT_EQ(view().lastVisibleRow, 2);
    EXPECT_EQ(CursorCurrentId(), 0) << "the busy cursor of the pass is taken back";
    EXPECT_EQ(currentViewControl(), nullptr);

    // One spread at a time: the row under the scroll position alone.
    doc().typeSettings.flags0 |= 0x20;
    view().verticalScroll = 25;
    deliverDraw(content.get(), 0, 0);
    drawDirectly(direct, 25, true);
    EXPECT_EQ(differing(window(), direct.raster()), 0);
    EXPECT_EQ(view().lastVisibleRow, 1);
    view().viewFlags |= kViewPageArithmetic;
    content->updateVisibleRows();
    EXPECT_EQ(view().lastVisibleRow, 2) << "a view of every page shows them all";
    view().viewFlags &= ~kViewPageArithmetic;
    doc().typeSettings.flags0 &= ~0x20;

    // The master pages: the master spread alone, at the top.
    view().setShowsMasterPages(true);
    view().masterPage = 1;
    view().verticalScroll = 0;
    deliverDraw(content.get(), 0, 0);
    SysRect all{0, 0, kWidth, height};
    FillRect(direct.dc, &all, HBRUSH(GetStockObject(kWhiteBrush)));
    DcPictureDevice device(direct.dc);
    drawSpreadItems(*spreadRecordAt(doc(), 1), view(), device);
    EXPECT_EQ(differing(window(), direct.raster()), 0);
    EXPECT_EQ(view().firstVisibleRow, 1);
    EXPECT_EQ(view().lastVisibleRow, 1);
}

TEST_F(ContentControl, TheViewsRequestsReachTheWindow) {
    ValidateRect(host, nullptr);
    SysRect part{5, 6, 25, 30};
    InvalidateRect(host, &part, false);
    content->repaintNow();
    EXPECT_EQ(content->lastDrawnBounds(), (IntRect{5, 6, 25, 30})) << "only what waited for drawing";
    SysRect waiting{};
    EXPECT_FALSE(GetUpdateRect(host, &waiting, false));

    viewControlsBroadcast9(view());
    EXPECT_TRUE(GetUpdateRect(host, &waiting, false));
    EXPECT_EQ(waiting.right, kWidth);
    EXPECT_EQ(viewContentRect(view()), content->rect());
}

// What hook 238 was given: the record its copy held and the position.
struct GuideNotice {
    int32_t calls = 0;
    GuideRecord record{};
    int32_t position = -1;
};
GuideNotice guideNotice;
int32_t notesTheGuide(void* block) {
    const auto* b = static_cast<const GuideChangedBlock*>(block);
    ++guideNotice.calls;
    const Handle copy = Handle::fromRef(b->record);
    EXPECT_EQ(HandleSize(copy), int32_t(sizeof(GuideRecord)));
    if (HandleSize(copy) == int32_t(sizeof(GuideRecord))) std::memcpy(&guideNotice.record, *copy, sizeof(GuideRecord));
    guideNotice.position = b->position;
    return 0;
}

// A guide put into or dragged out of a list reaches the view's controls: a ruler guide
// redraws the content control, another object's guide goes to the modules alone.
TEST_F(ContentControl, AGuideChangeRedrawsTheControlOrTellsTheModules) {
    guideNotice = {};
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookGuideChanged, notesTheGuide, kHookModeInTurn, kHookPriorityProgram, &handle), 0);
    SpreadRecord& spread = *spreadRecordAt(doc(), 2);
    SysRect waiting{};
    for (int16_t kind : {kGuideVertical, kGuideHorizontal}) {
        SCOPED_TRACE(kind);
        ValidateRect(host, nullptr);
        GuideRecord guide{};
        guide.position = (40 + kind) << 16;
        int32_t at = -1;
        ASSERT_EQ(insertGuide(doc(), kind, spread, 0, guide, &at), 0);
        ASSERT_EQ(at, 0);
        ASSERT_TRUE(GetUpdateRect(host, &waiting, false));
        EXPECT_EQ(waiting.right, kWidth) << "the whole control";
    }
    EXPECT_EQ(guideNotice.calls, 0) << "ruler guides are the control's own";

    ValidateRect(host, nullptr);
    GuideRecord object{};
    object.geometryKind = 5;
    object.colour = 7;
    object.viewScale = kFixedOne / 2;
    object.geometry[0] = 10 << 16, object.geometry[3] = 90 << 16;
    int32_t at = -1;
    ASSERT_EQ(insertGuide(doc(), kGuideOther, spread, 0, object, &at), 0);
    EXPECT_EQ(guideNotice.calls, 1);
    EXPECT_EQ(guideNotice.record, object) << "a copy of the whole record";
    EXPECT_EQ(guideNotice.position, 0);
    EXPECT_FALSE(GetUpdateRect(host, &waiting, false)) << "another object's guide is drawn by its module";
    unregisterHookHandler(kHookGuideChanged, handle);

    // Without a module nothing is asked of anyone.
    object.geometry[3] = 95 << 16;
    ASSERT_EQ(insertGuide(doc(), kGuideOther, spread, 0, object, &at), 0);
    EXPECT_EQ(guideNotice.calls, 1);
    EXPECT_FALSE(GetUpdateRect(host, &waiting, false));
}

// A changed item marks its own area, grown by a pixel of drawing and its handles, in the
// row that shows its spread; an item out of sight or on no spread marks nothing.
TEST_F(ContentControl, AChangedItemRedrawsOnlyItsAreaWhereItIsShown) {
    auto waiting = [&] {
        SysRect r{};
        return GetUpdateRect(host, &r, false) ? r : SysRect{};
    };
    ItemObject* top = spreadRecordAt(doc(), 2)->firstItem;  // 10,10 - 300,200 at a quarter
    ItemObject* below = first;                              // 200,150 - 560,600 on the second row
    // At a quarter the box covers 2.5 to 75 across and 2.5 to 50 down; the margin is the
    // scale rounded up and two.
    struct Case { ItemObject* item; int32_t scroll; SysRect want; const char* why; };
    const Case cases[] = {
        {top, 0, {0, 0, 78, 53}, "the first row: held to the visible area at the top left"},
        {below, 0, {47, rowHeight + 34, 143, height}, "the second row's top, cut at the bottom"},
        {top, rowHeight + 10, {}, "a row scrolled out of sight marks nothing"},
        {below, rowHeight + 10, {47, 24, 143, 143}, "the row moved up with the scroll"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        view().verticalScroll = c.scroll;
        ValidateRect(host, nullptr);
        notifyItemChange(c.item, kItemChangedEvent, 0);
        EXPECT_EQ(waiting(), c.want);
    }
    view().verticalScroll = 0;
    ValidateRect(host, nullptr);
    ItemObject loose(kItemPictureBox, doc().documentId);
    loose.shapeCode = 5;
    loose.outline[2] = loose.outline[3] = 40 << 16;
    invalidateItemInView(&view(), &loose);
    EXPECT_EQ(waiting(), SysRect{}) << "an item on no spread";
}

// An area of an item to redraw marks its pixels, grown by one, in the item's row, also when
// it reaches the largest coordinate (its bounds then round up past a 16-bit field).
TEST_F(ContentControl, AnItemsAreaReachingTheLargestCoordinateIsStillRedrawn) {
    auto waiting = [&] {
        SysRect r{};
        return GetUpdateRect(host, &r, false) ? r : SysRect{};
    };
    ItemObject* top = spreadRecordAt(doc(), 2)->firstItem;
    auto marked = [&](Fixed right, Fixed bottom) {
        ValidateRect(host, nullptr);
        const FixedRect r{40 << 16, 20 << 16, bottom, right};
        RegionRef area = newRectRegionRef(&r, kRegionFlagShape);
        viewControlsInvalidateItemArea(view(), top, &area);
        disposeRegionRef(&area);
        return waiting();
    };
    const SysRect inSixteenBits = marked(30000 << 16, 30000 << 16);
    EXPECT_EQ(inSixteenBits.left, 4);
    EXPECT_EQ(inSixteenBits.top, 9);
    EXPECT_EQ(marked(kFixedMax, kFixedMax), inSixteenBits);
    ValidateRect(host, nullptr);
}

// The row of a spread is its place among the spreads the view shows, and a row's origin
// lies a band below the one above, less the scroll; a master spread shown has one row.
TEST_F(ContentControl, SpreadsFindTheirRowsAndRowsTheirOrigins) {
    SpreadRecord* master = spreadRecordAt(doc(), 1);
    SpreadRecord* second = spreadRecordAt(doc(), 3);
    EXPECT_EQ(spreadRowInView(view(), spreadRecordAt(doc(), 2)), 1);
    EXPECT_EQ(spreadRowInView(view(), second), 2);
    EXPECT_EQ(spreadRowInView(view(), master), 0) << "master spreads are not shown with the pages";
    EXPECT_EQ(spreadRowInView(view(), nullptr), 0);
    view().horizontalScroll = 7;
    view().verticalScroll = 10;
    double x = 0, y = 0;
    viewRowOrigin(view(), 2, &x, &y);
    EXPECT_EQ(x, -7.0);
    EXPECT_EQ(y, double(rowHeight - 10));
    ASSERT_EQ(showMasterPage(view(), 1, false), 0);
    EXPECT_EQ(spreadRowInView(view(), master), 1);
    EXPECT_EQ(spreadRowInView(view(), second), 0);
    viewRowOrigin(view(), 1, &x, &y);
    EXPECT_EQ(y, double(-view().verticalScroll));
    ASSERT_EQ(showMasterPage(view(), 0, false), 0);
    view().horizontalScroll = view().verticalScroll = 0;
}

// A rectangle or a spread band is marked only where the spread is visible: the band is 2
// pixels larger above and below, and held to the window.
TEST_F(ContentControl, RectanglesAndSpreadsAreMarkedOnlyWhenVisible) {
    auto waiting = [&] {
        SysRect r{};
        return GetUpdateRect(host, &r, false) ? r : SysRect{};
    };
    ValidateRect(host, nullptr);
    EXPECT_TRUE(invalidateViewRect(view(), 1, IntRect{5, 6, 25, 30}));
    EXPECT_EQ(waiting(), (SysRect{5, 6, 25, 30}));
    ValidateRect(host, nullptr);
    EXPECT_TRUE(invalidateViewRect(view(), 1, IntRect{5, 6, 5, 30})) << "visible, though empty";
    EXPECT_EQ(waiting(), SysRect{});
    EXPECT_FALSE(invalidateViewRect(view(), 3, IntRect{5, 6, 25, 30})) << "no third spread";
    EXPECT_FALSE(invalidateViewRect(view(), kNoSpread, IntRect{5, 6, 25, 30}));
    EXPECT_EQ(waiting(), SysRect{});

    EXPECT_TRUE(invalidateSpreadInView(view(), 2));
    EXPECT_EQ(waiting(), (SysRect{0, rowHeight - 2, kWidth, height}));
    ValidateRect(host, nullptr);
    EXPECT_TRUE(invalidateSpreadInView(view(), 1));
    EXPECT_EQ(waiting(), (SysRect{0, 0, kWidth, rowHeight + 2}));
    ValidateRect(host, nullptr);
    view().verticalScroll = rowHeight + 10;
    EXPECT_FALSE(invalidateSpreadInView(view(), 1));
    EXPECT_EQ(waiting(), SysRect{});
    view().verticalScroll = 0;
}

TEST_F(ContentControl, VisibleRowsFollowTheScrollAndTheSpreadCount) {
    struct Case {
        int32_t scroll;
        int16_t first, last;
    };
    const Case cases[] = {{0, 1, 2}, {rowHeight, 2, 2}, {rowHeight - 1, 1, 2}, {10 * rowHeight, 2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scroll);
        view().verticalScroll = c.scroll;
        content->updateVisibleRows();
        EXPECT_EQ(view().firstVisibleRow, c.first);
        EXPECT_EQ(view().lastVisibleRow, c.last);
    }
    // A document without spreads draws nothing.
    doc().settings.documentSpreadCount = 0;
    content->updateVisibleRows();
    EXPECT_EQ(view().firstVisibleRow, 1);
    EXPECT_EQ(view().lastVisibleRow, 0);
    doc().settings.documentSpreadCount = 2;
}

TEST_F(ContentControl, APixelScrollRedrawsOnlyTheUncoveredBand) {
    MemoryCanvas direct(kWidth, height);
    view().verticalScroll = 0;
    deliverDraw(content.get(), 0, 0);
    uint8_t changed = 0;
    scrollViewBy(view(), 0, -30, &changed, 1);  // 30 pixels down the pages
    EXPECT_EQ(view().verticalScroll, 30);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(content->lastDrawnBounds(), (IntRect{0, static_cast<int16_t>(height - 31), kWidth, static_cast<int16_t>(height)}))
        << "the band the move uncovered, one pixel more";
    drawDirectly(direct, 30);
    EXPECT_EQ(differing(window(), direct.raster()), 0) << "the moved pixels and the band make the new picture";

    // Back up.
    scrollViewBy(view(), 0, 30, &changed, 1);
    EXPECT_EQ(content->lastDrawnBounds(), (IntRect{0, 0, kWidth, 31}));
    drawDirectly(direct, 0);
    EXPECT_EQ(differing(window(), direct.raster()), 0);

    // Without the pixel mode, or for a move of the whole height, everything is drawn.
    scrollViewBy(view(), 0, -20, &changed, 0);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(content->lastDrawnBounds(), (IntRect{0, 0, kWidth, static_cast<int16_t>(height)}));
    scrollViewBy(view(), 0, 20 - view().verticalScrollLimit, &changed, 1);
    drawDirectly(direct, view().verticalScroll);
    EXPECT_EQ(differing(window(), direct.raster()), 0);
    // One spread at a time, a move onto another page draws everything; within the page the
    // pixels move.
    doc().typeSettings.flags0 |= 0x20;
    doc().statusFlags |= kStatusPageNumbers;
    scrollViewBy(view(), 0, view().verticalScroll, &changed, 1);  // to the top
    scrollViewBy(view(), 0, -10, &changed, 1);
    EXPECT_EQ(changed, 1) << "still on page 1";
    scrollViewBy(view(), 0, -(rowHeight - 10), &changed, 1);
    EXPECT_EQ(changed, 0) << "onto page 2";
    EXPECT_EQ(content->lastDrawnBounds(), (IntRect{0, 0, kWidth, static_cast<int16_t>(height)}));
    doc().typeSettings.flags0 &= ~0x20;
    // No move, no drawing.
    const IntRect before = content->lastDrawnBounds();
    changed = 7;
    content->scrollContent(static_cast<int16_t>(view().horizontalScroll), view().verticalScroll, 1, &changed, 1);
    EXPECT_EQ(changed, 7);
    EXPECT_EQ(content->lastDrawnBounds(), before);
}

// Every small move, from above the top of the pages as well as within them, on both
// drawing roads and at the scale limits: the moved pixels and the band drawn after them
// equal a redraw of the whole control.
TEST_F(ContentControl, APixelScrollOfAnyAmountMatchesAFullRedraw) {
    const uint8_t toggle = displayToggle(0);
    view().verticalScrollLimit = 1 << 20;
    view().horizontalScrollLimit = 1 << 20;
    for (const uint8_t road : {uint8_t{1}, uint8_t{0}}) {
        DisplayToggles::instance().setState(0, road);
        for (const Fixed scale : {Fixed{kFixedOne / 10}, Fixed{kFixedOne / 4}, kFixedOne, Fixed{8 * kFixedOne}}) {
            view().setViewScale(scale);
            // Contents of the window's height and shorter, ending within a row and at its end.
            for (const int32_t tall : {height, height - 1, height - 5, int32_t{view().rowHeight}, view().rowHeight - 7})
            for (const bool vertical : {true, false})
                for (const int32_t from : {0, 3, -1, -7, -100})
                    for (int32_t amount = 1; amount <= 40; ++amount)
                        for (const int32_t sign : {1, -1}) {
                            content->setRect({0, 0, kWidth, static_cast<int16_t>(std::clamp(tall, 1, height))});
                            view().verticalScroll = vertical ? from : 0;
                            view().horizontalScroll = vertical ? 0 : from;
                            deliverDraw(content.get(), 0, 0);
                            uint8_t changed = 0;
                            if (vertical) scrollViewBy(view(), 0, sign * amount, &changed, 1);
                            else scrollViewBy(view(), sign * amount, 0, &changed, 1);
                            ASSERT_EQ(changed, 1);
                            const Raster scrolled = window();
                            deliverDraw(content.get(), 0, 0);
                            ASSERT_EQ(differing(scrolled, window()), 0)
                                << "road " << int(road) << ", scale " << scale / 65536.0 << (vertical ? ", down " : ", across ")
                                << "from " << from << " by " << sign * amount << ", " << tall << " tall";
                        }
        }
    }
    content->setRect({0, 0, kWidth, static_cast<int16_t>(height)});
    DisplayToggles::instance().setState(0, toggle);
    view().setViewScale(kFixedOne / 4);
    view().verticalScroll = view().horizontalScroll = 0;
}

// With composed text in both rows, set in a real face: each scroll's moved pixels and the
// band drawn after them equal a redraw of the whole control, on both drawing roads and from
// 10 % to 800 %, so the text lines, the page shadow's corners and the overflow marks cut
// by a band are all drawn where the band shows them.
TEST_F(ContentControl, APixelScrollOverComposedTextMatchesAFullRedraw) {
    TempFolder folder;
    TestFontService service(folder);
    const int16_t face = fontService().fontNumberOfName("DejaVu Sans");
    ASSERT_GT(face, 0);
    const std::u16string words =
        u"Rows of beans stand along the fence, and the peas climb their strings toward the light; "
        u"pick often, and the plants go on giving until the first frost closes the season.";
    TextAttributeTables* tables = documentTextAttributeTables(doc());
    ASSERT_TRUE(tables);
    suspendUndo(1);
    for (ItemObject* box : {spreadRecordAt(doc(), 2)->firstItem, first}) {
        ASSERT_EQ(box->kind, kItemTextBox);
        Story* story = storyOf(tables->createStory(false, kReasonBoxChain, box, nullptr));
        ASSERT_TRUE(story);
        story->typingAttributes().fontNumber = face;
        story->typingAttributes().fontSize = 24 << 16;
        story->insertText(0, int32_t(words.size()), reinterpret_cast<const uint16_t*>(words.data()));
    }
    suspendUndo(0);
    const uint8_t toggle = displayToggle(0);
    view().verticalScrollLimit = 1 << 20;
    for (const uint8_t road : {uint8_t{1}, uint8_t{0}}) {
        DisplayToggles::instance().setState(0, road);
        for (const Fixed scale : {Fixed{kFixedOne / 10}, Fixed{kFixedOne / 4}, kFixedOne, Fixed{8 * kFixedOne}}) {
            view().setViewScale(scale);
            view().verticalScroll = 0;
            deliverDraw(content.get(), 0, 0);
            ASSERT_GT(asTextBox(first)->lines.lineCount(), 0) << "the text is composed";
            for (const int32_t from : {0, 5, int32_t{view().rowHeight} - 30})
                for (const int32_t amount : {1, 2, 3, 7, 12, 19, 33, 40})
                    for (const int32_t sign : {1, -1}) {
                        view().verticalScroll = from;
                        deliverDraw(content.get(), 0, 0);
                        uint8_t changed = 0;
                        scrollViewBy(view(), 0, sign * amount, &changed, 1);
                        ASSERT_EQ(changed, 1);
                        const Raster scrolled = window();
                        deliverDraw(content.get(), 0, 0);
                        ASSERT_EQ(differing(scrolled, window()), 0)
                            << "road " << int(road) << ", scale " << scale / 65536.0 << ", from " << from << " by "
                            << sign * amount;
                    }
        }
    }
    DisplayToggles::instance().setState(0, toggle);
    view().setViewScale(kFixedOne / 4);
    view().verticalScroll = 0;
}

TEST_F(ContentControl, PageKeysScrollByScreensAndRowsWithinTheLimits) {
    const int32_t limit = view().verticalScrollLimit;
    struct Case {
        int32_t key;
        uint16_t modifiers;
        int32_t from, to;
        bool handled;
    };
    const Case cases[] = {
        {33, 0, 0, 0, true},                                   // at the top already
        {34, 0, 0, std::min(height, limit), true},             // a screen down
        {34, 0, limit - 5, limit, true},                       // not past the limit
        {33, kModifierOption, rowHeight + 5, 5, true},         // a row up
        {33, kModifierOption, 5, 0, true},                     // not above the top
        {34, kModifierOption, 0, std::min(rowHeight, limit), true},
        {34, kModifierShift | kModifierOption, 0, 0, true},    // other combinations: nothing
        {33, kModifierShift, 0, 0, true},                      // no page before the first
        {34, kModifierShift, 0, std::min(rowHeight, limit), true},  // the next page's spread
        {34, kModifierShift, limit, limit, true},              // the last page: within the limit
        {33, kModifierShift, limit, 0, true},                  // back to the first page
        {34, kModifierControl, 0, std::min(rowHeight, limit), true},  // the last page
        {33, kModifierControl, limit, 0, true},                // the first page
        {35, 0, 0, 0, false},                                  // not a page key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " " << c.modifiers << " from " << c.from);
        view().verticalScroll = c.from;
        EXPECT_EQ(content->pageKeys(c.key, c.modifiers), c.handled);
        EXPECT_EQ(view().verticalScroll, c.to);
    }
    view().setShowsMasterPages(true);
    view().verticalScroll = 0;
    EXPECT_FALSE(content->pageKeys(34, kModifierOption)) << "a master page refuses the modifiers";
    ASSERT_FALSE(AlertLog().empty());
    EXPECT_EQ(AlertLog().back().kind, AlertKind::beep);
}

TEST_F(ContentControl, ArrowsNudgeTheCurrentItem) {
    pendingTool = 2;
    select(first);
    struct Case {
        int32_t key;
        uint16_t modifiers;
        Fixed dv, dh;
        bool handled;
    };
    const Case cases[] = {
        {37, 0, 0, -kFixedOne, true},
        {39, 0, 0, kFixedOne, true},
        {38, 0, -kFixedOne, 0, true},
        {40, 0, kFixedOne, 0, true},
        {40, kModifierOption, kFixedOne / 10, 0, true},
        {40, kModifierShift, 0, 0, false},
        {40, kModifierOption | kModifierControl, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " " << c.modifiers);
        const Fixed top = first->outline[0], left = first->outline[1];
        EXPECT_EQ(content->itemKeys(c.key, c.modifiers), c.handled);
        EXPECT_EQ(first->outline[0] - top, c.dv);
        EXPECT_EQ(first->outline[1] - left, c.dh);
    }
    // The content tool leaves the keys to the box's contents.
    pendingTool = kContentTool;
    EXPECT_FALSE(content->itemKeys(37, 0));
    // Other tools leave the keys of an item alone, but not of a group.
    pendingTool = kZoomTool;
    const Fixed left = first->outline[1];
    EXPECT_FALSE(content->itemKeys(37, 0));
    EXPECT_EQ(first->outline[1], left) << "the zoom tool nudges nothing";
    struct Tool {
        int16_t tool;
        bool onItem, onGroup;
    };
    const Tool tools[] = {{kItemTool, false, false}, {kContentTool, false, false}, {kItemDragTool, false, false},
                          {24, false, false}, {59, false, false}, {kZoomTool, true, false}, {kLinkTool, true, false}};
    GroupItem group;
    group.kind = kItemGroup;
    for (const Tool& t : tools) {
        SCOPED_TRACE(t.tool);
        EXPECT_EQ(toolIgnoresKey(first, t.tool), t.onItem);
        EXPECT_EQ(toolIgnoresKey(&group, t.tool), t.onGroup);
    }
}

TEST_F(ContentControl, NudgesFollowTheWholePointFlagAndTheScaleAndUndoAsOneStep) {
    pendingTool = 2;
    select(first);
    const Handle saved = appPreferences();
    const Handle prefs = HandleNewClear(kAppPreferencesSize);
    setAppPreferences(prefs);
    const Fixed step = 0x19999;  // 1.6 points
    std::memcpy(*prefs + 68, &step, sizeof step);
    const Fixed savedScreen = screenScaleFactor;
    const uint8_t savedFlags = mergeDocumentChangeFlags(doc())->flags2[0];
    struct Case {
        bool wholePoints, scaled;
        uint16_t modifiers;
        bool handled;
        Fixed dh;
    };
    const Case cases[] = {
        {false, false, 0, true, step},
        {false, false, kModifierOption, true, step / 10},
        {false, false, kModifierShift, false, 0},
        {true, false, 0, true, 2 << 16},                 // to the nearest whole point
        {true, false, kModifierShift, true, 2 << 16},    // modifiers are not looked at
        {true, false, kModifierOption, true, 2 << 16},
        {false, true, 0, true, FixedMultiply(step, 2 << 16)},  // times the scale factor
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.wholePoints << c.scaled << " " << c.modifiers);
        doc().typeSettings.flags2[0] = c.wholePoints ? uint8_t(savedFlags | 0x02) : uint8_t(savedFlags & ~0x02);
        HandleAs<uint8_t>(prefs)[67] = c.scaled ? 1 : 0;
        screenScaleFactor = 2 << 16;
        const Fixed left = first->outline[1];
        EXPECT_EQ(content->itemKeys(39, c.modifiers), c.handled);
        EXPECT_EQ(first->outline[1] - left, c.dh);
    }
    screenScaleFactor = savedScreen;
    doc().typeSettings.flags2[0] = savedFlags;
    HandleAs<uint8_t>(prefs)[67] = 0;

    // A run of nudges of one item is one step of the history.
    clearUndoAndHistory();
    const Fixed top = first->outline[0];
    ASSERT_TRUE(content->itemKeys(40, 0));
    ASSERT_TRUE(content->itemKeys(40, 0));
    EXPECT_EQ(first->outline[0] - top, 2 * step);
    undoCommand(1);
    const std::vector<ItemObject*> items = spreadItemsInOrder(*spreadRecordAt(doc(), 3));
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.back()->outline[0], top) << "one undo takes back the run";
    EXPECT_FALSE(currentHistoryCanUndo());
    setAppPreferences(saved);
    HandleDispose(prefs);
}

TEST_F(ContentControl, ALockedItemIsNeitherNudgedNorDeleted) {
    pendingTool = 2;
    select(first);
    clearUndoAndHistory();
    const Fixed left = first->outline[1];
    ASSERT_EQ(first->moveLock.setState(1, 0), 0);
    EXPECT_TRUE(content->itemKeys(39, 0)) << "the key is taken";
    EXPECT_EQ(first->outline[1], left) << "a locked position is kept";
    first->moveLock.setState(0, 0);
    ASSERT_EQ(first->deleteLock.setState(1, 0), 0);
    EXPECT_TRUE(content->itemKeys(46, 0));
    EXPECT_EQ(spreadItemsInOrder(*spreadRecordAt(doc(), 3)).size(), 2u) << "a locked item stays";
    EXPECT_EQ(view().currentItem(), first);
    first->deleteLock.setState(0, 0);
    EXPECT_FALSE(currentHistoryCanUndo()) << "nothing was recorded";
}

TEST_F(ContentControl, ANudgeOfAnItemThatRecordsNoUndoClosesItsGroup) {
    pendingTool = 2;
    select(first);
    first->firstFlags |= kItemRecordsNoUndo;
    const Fixed left = first->outline[1];
    EXPECT_TRUE(content->itemKeys(39, 0));
    EXPECT_EQ(first->outline[1] - left, kFixedOne);
    EXPECT_EQ(undoNestingDepth(), 0) << "later changes still reach the history";
    first->firstFlags &= ~kItemRecordsNoUndo;
}

TEST_F(ContentControl, BackspaceRefusedByTheViewStillRefreshesTheMeasurements) {
    pendingTool = 2;
    select(first);
    doc().readOnly = 1;
    EXPECT_TRUE(content->itemKeys(8, 0));
    EXPECT_TRUE(logged(InterfaceRequestKind::measurements));
    EXPECT_EQ(currentItem(), first) << "the item stays";
    doc().readOnly = 0;
}

TEST_F(ContentControl, ADocumentIsNotedTouchedOnceAClickActivates) {
    KeyedRegistry& registry = documentKeyedRegistry();
    registry.remove(doc().documentId, 1);
    content->noteDocumentTouched();
    content->noteDocumentTouched();
    EXPECT_EQ(registry.count(doc().documentId, 1), 1u);
    EXPECT_TRUE(logged(InterfaceRequestKind::refresh));
    registry.remove(doc().documentId, 1);

    // A click activates the control and notes the document.
    ControlEvent event;
    deliverMouseDown(content.get(), &event, MK_LBUTTON, nullptr);
    EXPECT_TRUE(content->isActive());
    EXPECT_EQ(registry.count(doc().documentId, 1), 1u);
    registry.remove(doc().documentId, 1);
}

TEST_F(ContentControl, GrowingRecordsTheBoundsShrinkingDoesNot) {
    const IntRect start = content->rect();
    content->setRect({0, 0, kWidth, static_cast<int16_t>(height + 40)});
    EXPECT_EQ(content->grownBounds(), content->rect());
    content->setRect(start);
    EXPECT_EQ(content->grownBounds().bottom, height + 40);
}

TEST_F(ContentControl, AViewThatGoesIsForgotten) {
    LayoutView* other = createLayoutView(viewRegistry(), doc().documentId);
    ASSERT_NE(other, nullptr);
    content->setView(other);
    EXPECT_EQ(view().port(), nullptr) << "the old view no longer draws into the window";
    destroyLayoutView(viewRegistry(), other);
    EXPECT_EQ(content->view(), nullptr);
    deliverDraw(content.get(), 0, 0);  // nothing to draw, and no destroyed view reached
    EXPECT_EQ(content->viewDocumentId(), -1);
    // Without a view every input does nothing and is not handled.
    select(first);
    EXPECT_FALSE(content->pageKeys(34, 0));
    EXPECT_FALSE(content->itemKeys(37, 0));
    EXPECT_FALSE(content->itemKeys(8, 0));
    ControlEvent event;
    EXPECT_FALSE(content->keyEvent(&event, WM_KEYDOWN, 34, 0));
    content->mouseWheel((WPARAM{120} << 16) | MK_CONTROL, 0);
    content->zoomAboutPoint({10, 10}, true);
    uint8_t changed = 0;
    content->scrollContent(0, 100, 1, &changed, 1);
    content->updateVisibleRows();
    content->repaintNow();
    deliverMouseDown(content.get(), &event, MK_LBUTTON, nullptr);
    EXPECT_FALSE(content->isActive());
    EXPECT_EQ(content->itemAtPoint({10, 10}), nullptr);
}

TEST_F(ContentControl, ScrollsAndZoomsAtTheExtremesStayInRange) {
    // A scroll far beyond the control's height draws it all; the position is not cut.
    uint8_t changed = 7;
    view().verticalScroll = 0;
    content->scrollContent(int16_t{-32768}, INT32_MAX, 1, &changed, 1);
    EXPECT_EQ(content->lastDrawnBounds(), (IntRect{0, 0, kWidth, static_cast<int16_t>(height)}));
    // Page keys at the largest limit, and at a limit of zero.
    view().verticalScrollLimit = INT32_MAX;
    view().verticalScroll = INT32_MAX - 5;
    EXPECT_TRUE(content->pageKeys(34, kModifierOption));
    EXPECT_EQ(view().verticalScroll, INT32_MAX);
    EXPECT_TRUE(content->pageKeys(34, 0));
    EXPECT_EQ(view().verticalScroll, INT32_MAX);
    view().verticalScrollLimit = 0;
    view().verticalScroll = 0;
    EXPECT_TRUE(content->pageKeys(34, 0));
    EXPECT_TRUE(content->pageKeys(34, kModifierControl));
    EXPECT_GE(view().verticalScroll, 0);
    // Zooming about a point at the far end keeps the position in range; at the zoom tool's
    // limits nothing changes.
    const ZoomSettings zoom{view().zoom, view().zoom, view().zoom / 4};
    zoomSettings = &zoom;
    const Fixed scale = view().viewScale();
    view().verticalScroll = INT32_MAX - 1;
    content->zoomAboutPoint({30000, 30000}, true);
    EXPECT_EQ(view().viewScale(), scale) << "at the largest zoom";
    content->zoomAboutPoint({30000, 30000}, false);
    EXPECT_EQ(view().viewScale(), scale) << "at the smallest zoom";
    const ZoomSettings wide{8 << 16, 1, view().zoom / 4};
    zoomSettings = &wide;
    content->zoomAboutPoint({30000, 30000}, true);
    EXPECT_GT(view().viewScale(), scale);
    EXPECT_GE(view().verticalScroll, 0);
    EXPECT_GE(view().horizontalScroll, 0);
    zoomSettings = nullptr;
}

// The input timeline: the mouse over the window, in its client coordinates.
class ContentInput : public ContentControl {
protected:
    void SetUp() override {
        ContentControl::SetUp();
        ClockSetVirtual(true);
        InputScriptClear();
    }
    void TearDown() override {
        InputScriptClear();
        ClockSetVirtual(false);
        ContentControl::TearDown();
    }
    SysPoint screen(int32_t x, int32_t y) const {
        SysPoint p{x, y};
        ClientToScreen(host, &p);
        return p;
    }
    // A press at the point, a move by (dx, dy) and the release there, the modifiers held
    // from the move on (and at the press, unless given apart), handled as the press message.
    void pressAndDrag(SysPoint at, int32_t dx, int32_t dy, uint8_t modifiers = 0, int16_t atPress = -1) {
        const uint32_t t = TickCountMillis();
        InputEvent press{t, screen(at.x, at.y), kButtonLeft, atPress < 0 ? modifiers : uint8_t(atPress), {}};
        InputScriptSet({press,
                        {t + 30, screen(at.x + dx / 2, at.y + dy / 2), kButtonLeft, modifiers, {}},
                        {t + 60, screen(at.x + dx, at.y + dy), kButtonLeft, modifiers, {}},
                        {t + 90, screen(at.x + dx, at.y + dy), 0, modifiers, {}}});
        MessageKeyState pressKeys(press);
        ControlEvent event;
        event.point = at;
        deliverMouseDown(content.get(), &event, MK_LBUTTON, nullptr);
    }
};

struct HeardModulePress {
    int calls = 0;
    ModuleItemPressBlock block{};
    bool deviceLive = false;
    const void* outline = nullptr;
};
HeardModulePress heardModulePress;
int32_t noteModulePress(void* block) {
    ++heardModulePress.calls;
    heardModulePress.block = *static_cast<ModuleItemPressBlock*>(block);
    heardModulePress.deviceLive = ObjectFromRef(heardModulePress.block.device) != nullptr;
    heardModulePress.outline = ObjectFromRef(heardModulePress.block.outline);
    return 0;
}

// The content tool pressed on an item of kind 5 hands the press to its module with the
// press's device, and drags nothing; the item tool drags the item as any other.
TEST_F(ContentInput, TheContentToolOnAModulesItemGoesToItsModuleWithThePressesDevice) {
    switchToDocumentIndex(index);
    ItemObject* own = addBox(spreadRecordAt(doc(), 2), 5, 400, 40, 600, 120);
    ASSERT_NE(own, nullptr);
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookModuleItemPressed, noteModulePress, kHookModeInTurn, kHookPriorityProgram, &handle),
              0);
    struct Case {
        int16_t tool;
        int calls;
        bool moves;
    } const cases[] = {{kContentTool, 1, false}, {kItemTool, 0, true}};
    const int16_t tool = currentTool;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        heardModulePress = {};
        currentTool = c.tool;
        pendingTool = c.tool;
        FixedRect before{}, after{};
        ItemGetBounds(own, &before);
        pressAndDrag({125, 20}, 40, 20);
        ItemGetBounds(own, &after);
        EXPECT_EQ(heardModulePress.calls, c.calls);
        EXPECT_EQ(!(before == after), c.moves);
        if (c.calls == 0) continue;
        EXPECT_EQ(heardModulePress.block.item, ObjectRefOf(own));
        EXPECT_EQ(heardModulePress.block.scale, view().viewScale());
        EXPECT_EQ(heardModulePress.outline, static_cast<const void*>(own->outline));
        EXPECT_TRUE(heardModulePress.deviceLive) << "the device lives for the press";
        EXPECT_EQ(ObjectFromRef(heardModulePress.block.device), nullptr) << "and goes with it";
    }
    currentTool = pendingTool = tool;
    unregisterHookHandler(kHookModuleItemPressed, handle);
}

// A module that deletes its item while it hears the press, or throws out of the hook: the
// press ends cleanly, its device goes, and the control that was current is current again.
TEST_F(ContentInput, AModulesPressThatDeletesItsItemOrThrowsEndsThePressCleanly) {
    switchToDocumentIndex(index);
    static ItemObject* doomed;
    static ObjectRef device;
    static bool throws;
    const int16_t tool = currentTool;
    currentTool = pendingTool = kContentTool;
    for (const bool throwing : {false, true}) {
        SCOPED_TRACE(throwing ? "a module that throws" : "a module that deletes the item");
        doomed = addBox(spreadRecordAt(doc(), 2), 5, 400, 40, 600, 120);
        ASSERT_NE(doomed, nullptr);
        device = 0;
        throws = throwing;
        uint16_t handle = 0;
        ASSERT_EQ(registerHookHandler(
                      kHookModuleItemPressed,
                      [](void* block) {
                          device = static_cast<ModuleItemPressBlock*>(block)->device;
                          if (throws) throw std::runtime_error("module failed");
                          deleteItemWithUndo(doomed);
                          doomed = nullptr;
                          return int32_t{0};
                      },
                      kHookModeInTurn, kHookPriorityFirst, &handle),
                  0);
        setCurrentViewControl(nullptr);
        if (throwing)
            EXPECT_THROW(pressAndDrag({125, 20}, 40, 20), std::runtime_error);
        else
            pressAndDrag({125, 20}, 40, 20);
        unregisterHookHandler(kHookModuleItemPressed, handle);
        EXPECT_NE(device, 0u) << "the module heard the press";
        EXPECT_EQ(ObjectFromRef(device), nullptr) << "the press's device is gone";
        EXPECT_EQ(currentViewControl(), nullptr) << "the control current before is current again";
        if (!throwing) {
            EXPECT_EQ(doomed, nullptr);
            EXPECT_EQ(view().currentItem(), nullptr) << "no current item is left naming the deleted one";
        }
    }
    currentTool = pendingTool = tool;
}

TEST_F(ContentInput, FilesDroppedFromOtherProgramsGoIntoTheBoxOfTheirKindUnderTheMouse) {
    switchToDocumentIndex(index);
    TempFolder folder;
    Raster picture(4, 3, 32);
    picture.fillRaw(0x3366CC);
    ASSERT_EQ(RasterWritePng(picture, folder.pathOf("drop.PNG").c_str()), noErr);
    std::unique_ptr<DropTarget> target = makeLayoutDropTarget([this] { return content.get(); });
    // The picture box and the text box of the second row.
    const SysPoint onPicture = screen(50, rowHeight + 15), onText = screen(80, rowHeight + 45);
    ItemObject* pictureBox = content->itemAtPoint({50, static_cast<int32_t>(rowHeight + 15)});
    ASSERT_TRUE(pictureBox && asPictureBox(pictureBox));
    struct Case {
        const char* file;
        SysPoint at;
        uint32_t keys, effect;
    };
    const Case cases[] = {
        {"drop.PNG", onPicture, 0, kDropEffectMove},
        {"drop.PNG", onPicture, MK_CONTROL, kDropEffectCopy},
        {"drop.PNG", onPicture, MK_CONTROL | MK_SHIFT, kDropEffectLink},
        {"drop.PNG", onText, 0, kDropEffectNone},     // a picture over a text box
        {"notes.txt", onText, 0, kDropEffectMove},
        {"notes.txt", onPicture, 0, kDropEffectNone},  // text over a picture box
        {"drop.PNG", screen(150, 5), 0, kDropEffectNone},  // over no box
        {"data.bin", onPicture, 0, kDropEffectNone},
    };
    for (const Case& c : cases) {
        DroppedItemsData data({folder.pathOf(c.file)}, u"");
        uint32_t effect = kDropEffectCopy;
        EXPECT_EQ(target->dragEnter(&data, c.keys, c.at, &effect), S_OK);
        EXPECT_EQ(target->dragOver(c.keys, c.at, &effect), S_OK);
        EXPECT_EQ(effect, c.effect) << c.file << " " << c.keys;
        target->dragLeave();
    }
    // Dropped, the picture goes into the box as a picture of its own.
    EXPECT_FALSE(isPictureBoxWithPicture(pictureBox));
    DroppedItemsData data({folder.pathOf("drop.PNG"), folder.pathOf("second.png")}, u"");
    uint32_t effect = kDropEffectCopy;
    target->dragEnter(&data, 0, onPicture, &effect);
    target->dragOver(0, onPicture, &effect);
    EXPECT_EQ(target->drop(&data, 0, onPicture, &effect), S_OK);
    EXPECT_EQ(effect, kDropEffectMove);
    EXPECT_TRUE(isPictureBoxWithPicture(pictureBox));
    const PictureRect dropped = asPictureBox(pictureBox)->pictureRect;
    // The drop is one step of the history: undone the box is empty again, redone it holds
    // the same picture.
    ASSERT_TRUE(topEntryIsUndoable());
    undoCommand(1);
    EXPECT_FALSE(isPictureBoxWithPicture(pictureBox)) << "undone";
    redoCommand();
    EXPECT_TRUE(isPictureBoxWithPicture(pictureBox)) << "redone";
    EXPECT_EQ(asPictureBox(pictureBox)->pictureRect, dropped);
    // A picture dragged from another program (no file) goes into a picture box only, as a
    // static picture in place of the one there.
    ItemObject* textBox = content->itemAtPoint({80, static_cast<int32_t>(rowHeight + 45)});
    DroppedItemsData dragged({}, u"", whiteBitmap(5, 2));
    for (const auto& [at, want] : {std::pair{onPicture, kDropEffectCopy}, std::pair{onText, kDropEffectNone}}) {
        ASSERT_EQ(target->dragEnter(&dragged, MK_CONTROL, at, &effect), S_OK);
        target->dragOver(MK_CONTROL, at, &effect);
        EXPECT_EQ(effect, want);
        target->dragLeave();
    }
    target->dragEnter(&dragged, MK_CONTROL, onText, &effect);
    EXPECT_EQ(target->drop(&dragged, MK_CONTROL, onText, &effect), S_OK);
    EXPECT_EQ(effect, kDropEffectNone);
    EXPECT_TRUE(textBox && asTextBox(textBox));
    target->dragEnter(&dragged, MK_CONTROL, onPicture, &effect);
    EXPECT_EQ(target->drop(&dragged, MK_CONTROL, onPicture, &effect), S_OK);
    EXPECT_EQ(effect, kDropEffectCopy);
    EXPECT_EQ(asPictureBox(pictureBox)->pictureRect, (PictureRect{0, 0, 2, 5})) << "the dragged picture's size";
    // A file that is no picture, whatever its name, leaves the box as it was.
    ASSERT_EQ(RasterWritePng(picture, folder.pathOf("fake.bmp").c_str()), noErr);
    DroppedItemsData fake({folder.pathOf("fake.bmp")}, u"");
    target->dragEnter(&fake, 0, onPicture, &effect);
    EXPECT_EQ(target->drop(&fake, 0, onPicture, &effect), S_OK);
    EXPECT_EQ(effect, kDropEffectNone);
    EXPECT_EQ(droppedFileKind("/a.b/readme"), DroppedFileKind::kOther);
    EXPECT_EQ(droppedFileKind("/x/Notes.TXT"), DroppedFileKind::kText);
    EXPECT_EQ(droppedFileKind("/x/Leaflet.gdoc"), DroppedFileKind::kDocument);
    EXPECT_EQ(droppedFileKind("/x/Brochure.JVK"), DroppedFileKind::kDocument);
    EXPECT_EQ(droppedFileKind("/x/Books.jvb"), DroppedFileKind::kOther) << "a book is not opened";
    EXPECT_EQ(droppedFileKind("/x.gdoc/readme"), DroppedFileKind::kOther);
}

// A module that hears drags: it claims those that enter while `claims` is set (twice, the
// second refused), logs each message and answers every move with a link.
struct DragModule {
    bool claims = true;
    std::vector<int16_t> log;
    int32_t secondClaim = 0;
    int16_t document = -2;
    DropDataObject* data = nullptr;
    static constexpr FourCharCode kCode = fourCC("DRGm");
    static int32_t entered(void* block, void* self) {
        auto* m = static_cast<DragModule*>(self);
        auto* b = static_cast<DragEnterBlock*>(block);
        m->log.push_back(kHookDragEnters);
        m->document = b->document;
        m->data = static_cast<DropDataObject*>(ObjectFromRefOfKind(b->data, kDropDataRefKind));
        if (m->claims) {
            EXPECT_EQ(acceptDrag(b->window, moduleIdOfCode(kCode)), 0);
            m->secondClaim = acceptDrag(b->window, moduleIdOfCode(kCode));
        }
        return 0;
    }
    static int32_t moved(void* block, void* self) {
        auto* b = static_cast<DragMoveBlock*>(block);
        static_cast<DragModule*>(self)->log.push_back(kMessageDragMoves);
        if (auto* effect = static_cast<uint32_t*>(ObjectFromRefOfKind(b->effect, kDropEffectRefKind))) *effect = kDropEffectLink;
        return 0;
    }
    static int32_t left(void*, void* self) {
        static_cast<DragModule*>(self)->log.push_back(kMessageDragLeaves);
        return 0;
    }
    static int32_t dropped(void*, void* self) {
        static_cast<DragModule*>(self)->log.push_back(kMessageDrop);
        return 0;
    }
};

TEST_F(ContentInput, AModuleThatClaimsADragHearsItsStepsInsteadOfTheWindow) {
    startHookBus();
    moduleTable().add(DragModule::kCode, kModuleApiLevel);
    DragModule module;
    const std::pair<int16_t, CodeHookHandler> handlers[] = {{kHookDragEnters, DragModule::entered},
                                                          {kMessageDragMoves, DragModule::moved},
                                                          {kMessageDragLeaves, DragModule::left},
                                                          {kMessageDrop, DragModule::dropped}};
    for (const auto& [hook, handler] : handlers)
        ASSERT_EQ(registerCodeHandler(DragModule::kCode, hook, handler, kHookModeInTurn, 100, nullptr, &module), 0);
    TempFolder folder;
    Raster picture(4, 3, 32);
    picture.fillRaw(0x3366CC);
    ASSERT_EQ(RasterWritePng(picture, folder.pathOf("drop.png").c_str()), noErr);
    std::unique_ptr<DropTarget> target = makeLayoutDropTarget([this] { return content.get(); }, host);
    const SysPoint onPicture = screen(50, rowHeight + 15);
    ItemObject* pictureBox = content->itemAtPoint({50, static_cast<int32_t>(rowHeight + 15)});
    ASSERT_TRUE(pictureBox && asPictureBox(pictureBox));

    // Claimed: the module hears the moves and the drop, and the box is left alone.
    DroppedItemsData data({folder.pathOf("drop.png")}, u"");
    uint32_t effect = kDropEffectCopy;
    EXPECT_EQ(target->dragEnter(&data, 0, onPicture, &effect), S_OK);
    EXPECT_EQ(module.secondClaim, kApiOutOfRange) << "a module claims a drag once";
    EXPECT_EQ(module.data, &data) << "the block's reference names the data object";
    EXPECT_EQ(module.document, index);
    EXPECT_EQ(target->dragOver(0, onPicture, &effect), S_OK);
    EXPECT_EQ(effect, kDropEffectLink) << "the module's effect, not the window's";
    EXPECT_EQ(target->drop(&data, 0, onPicture, &effect), S_OK);
    EXPECT_FALSE(isPictureBoxWithPicture(pictureBox));
    EXPECT_EQ(module.log, (std::vector<int16_t>{kHookDragEnters, kMessageDragMoves, kMessageDrop}));
    // A drag that leaves ends with 533; the next drag is offered again.
    module.log.clear();
    target->dragEnter(&data, 0, onPicture, &effect);
    target->dragLeave();
    target->dragLeave();
    EXPECT_EQ(module.log, (std::vector<int16_t>{kHookDragEnters, kMessageDragLeaves})) << "the leave clears the claims";
    // Not claimed: the window takes the picture as before.
    module.claims = false;
    module.log.clear();
    target->dragEnter(&data, 0, onPicture, &effect);
    target->dragOver(0, onPicture, &effect);
    EXPECT_EQ(effect, kDropEffectMove);
    target->drop(&data, 0, onPicture, &effect);
    EXPECT_TRUE(isPictureBoxWithPicture(pictureBox));
    EXPECT_EQ(module.log, (std::vector<int16_t>{kHookDragEnters}));
    EXPECT_EQ(ObjectFromRefOfKind(ObjectRefOf(&data), kDropDataRefKind), nullptr) << "the lent reference went";

    // The entry's errors.
    struct Case {
        HWND window;
        uint32_t id;
        int32_t want;
    };
    for (const Case& c : {Case{0, 1, kApiNoObject}, Case{host, 0, kApiOutOfRange}, Case{host + 999, 1, kApiNoObject}}) {
        EXPECT_EQ(acceptDrag(c.window, c.id), c.want);
        EXPECT_EQ(lastErrorCode(), c.want);
    }
    target.reset();
    EXPECT_EQ(acceptDrag(host, 1), kApiNoObject) << "a target gone takes no claims";
    stopHookBus();
}

// A module that closes the window (destroying its drop target) while it hears a drag enter:
// the target answers that the drag did not enter and touches nothing of itself after.
TEST_F(ContentInput, ATargetDestroyedByAModuleAsTheDragEntersIsNotUsedAfter) {
    startHookBus();
    constexpr FourCharCode kCode = fourCC("DRGc");
    moduleTable().add(kCode, kModuleApiLevel);
    std::unique_ptr<DropTarget> target = makeLayoutDropTarget([this] { return content.get(); }, host);
    struct Closer {
        std::unique_ptr<DropTarget>* target;
        bool claim;
    } closer{&target, false};
    auto closes = [](void* block, void* self) -> int32_t {
        auto* c = static_cast<Closer*>(self);
        if (c->claim) acceptDrag(static_cast<DragEnterBlock*>(block)->window, moduleIdOfCode(fourCC("DRGc")));
        c->target->reset();
        return 0;
    };
    ASSERT_EQ(registerCodeHandler(kCode, kHookDragEnters, closes, kHookModeInTurn, 100, nullptr, &closer), 0);
    DroppedItemsData data({}, u"text");
    for (bool claim : {false, true}) {
        closer.claim = claim;
        if (!target) target = makeLayoutDropTarget([this] { return content.get(); }, host);
        uint32_t effect = kDropEffectCopy;
        DropTarget* raw = target.get();
        EXPECT_EQ(raw->dragEnter(&data, 0, screen(50, rowHeight + 15), &effect), E_FAIL) << claim;
        EXPECT_EQ(target, nullptr);
        EXPECT_EQ(acceptDrag(host, 1), kApiNoObject) << "the window has no target left";
    }
    stopHookBus();
}

TEST_F(ContentInput, DroppedDocumentsThatCannotBeOpenedAreRefusedWithTheirNameShownPlainly) {
    TempFolder folder;
    // A pipe is no document: it is refused at once, never opened (which would wait for a writer).
    ASSERT_TRUE(makeFifo(folder.pathOf("pipe.gdoc")));
    std::filesystem::create_directory(folder.pathOf("folder.jvk"));
    const std::string longName = std::string(200, 'a') + "\xC3\xA9" + std::string(100, 'b') + ".gdoc";
    struct Case {
        std::string name, shown;
    };
    const Case cases[] = {
        {"pipe.gdoc", "Cannot open pipe.gdoc: it is not a regular file (a folder, a device or a pipe)."},
        {"folder.jvk", "Cannot open folder.jvk: it is a folder, not a document."},
        // Line ends and other control characters show as '?'; a '^' is kept as it is.
        {"two\nlines\t^0^1.gdoc", "Cannot open two?lines?^0^1.gdoc: " + ResultCodeText(fnfErr) + "."},
        // A long name loses its middle, between whole characters, and keeps its end.
        {longName, "Cannot open " + std::string(30, 'a') + "..." + std::string(22, 'b') + ".gdoc: " +
                       ResultCodeText(fnfErr) + "."},
    };
    std::unique_ptr<DropTarget> target = makeLayoutDropTarget([this] { return content.get(); });
    for (const Case& c : cases) {
        AlertLogClear();
        DroppedItemsData data({folder.pathOf(c.name), folder.pathOf("after.gdoc")}, u"");
        uint32_t effect = kDropEffectNone;
        ASSERT_EQ(target->dragEnter(&data, MK_CONTROL, screen(150, 5), &effect), S_OK);
        EXPECT_EQ(target->dragOver(MK_CONTROL, screen(150, 5), &effect), S_OK);
        EXPECT_EQ(effect, kDropEffectCopy) << "a document is taken anywhere";
        EXPECT_EQ(target->drop(&data, MK_CONTROL, screen(150, 5), &effect), S_OK);
        ASSERT_EQ(AlertLog().size(), 1u) << c.name << ": the file after the refused one is not tried";
        EXPECT_EQ(AlertLog()[0].kind, AlertKind::messageBox);
        EXPECT_EQ(AlertLog()[0].text, c.shown);
    }
    AlertLogClear();
}

// The document that finds every slot of the table taken is not read, and the drop ends
// there: the files after it are not tried either.
TEST_F(ContentInput, ADroppedDocumentThatFindsTheTableFullEndsTheDrop) {
    TempFolder folder;
    for (const char* name : {"full.gdoc", "after.gdoc"}) std::ofstream(folder.pathOf(name)) << "not read";
    DocumentTable& all = documentTable();
    std::vector<DocumentIndex> claimed;
    for (DocumentIndex i = 0; i < 16380; ++i)
        if (!all.isDocumentSlotInUse(i) && all.claimDocumentSlot(i, nullptr, 0, 0)) claimed.push_back(i);
    ASSERT_FALSE(all.hasRoomForDocument());
    std::unique_ptr<DropTarget> target = makeLayoutDropTarget([this] { return content.get(); });
    AlertLogClear();
    DroppedItemsData data({folder.pathOf("full.gdoc"), folder.pathOf("after.gdoc")}, u"");
    uint32_t effect = kDropEffectNone;
    ASSERT_EQ(target->dragEnter(&data, MK_CONTROL, screen(150, 5), &effect), S_OK);
    EXPECT_EQ(target->drop(&data, MK_CONTROL, screen(150, 5), &effect), S_OK);
    ASSERT_EQ(AlertLog().size(), 1u) << "the file after the refused one is not tried";
    EXPECT_EQ(AlertLog()[0].text, "Cannot open full.gdoc: too many documents are open.");
    for (DocumentIndex i : claimed) all.freeDocumentSlot(i);
    EXPECT_TRUE(all.hasRoomForDocument());
    AlertLogClear();
}

TEST_F(ContentInput, AClickSelectsAndADragMovesAsOneUndoStep) {
    ScopedStartupFinished started;
    breakUndoMerge(1);
    pendingTool = 2;
    switchToDocumentIndex(index);
    // The last box of the second row lies 150 points below its top: 37 pixels at a quarter.
    const SysPoint onBox{80, static_cast<int32_t>(rowHeight + 45)};
    ASSERT_EQ(content->itemAtPoint(onBox), first);
    EXPECT_EQ(content->itemAtPoint({150, 5}), nullptr) << "beside every box of the first row";

    pressAndDrag(onBox, 0, 0);
    EXPECT_EQ(currentItem(), first);
    EXPECT_EQ(view().currentItem(), first);
    EXPECT_TRUE(content->isActive());

    const Fixed top = first->outline[0], left = first->outline[1];
    pressAndDrag(onBox, 8, 4);
    EXPECT_EQ(first->outline[1] - left, 32 << 16) << "8 pixels at a quarter";
    EXPECT_EQ(first->outline[0] - top, 16 << 16);
    ASSERT_TRUE(currentHistoryCanUndo());
    undoCommand(1);
    // The step puts back the item as it was before the drag (a copy in its place).
    const std::vector<ItemObject*> items = spreadItemsInOrder(*spreadRecordAt(doc(), 3));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items.back()->outline[0], top) << "one step undoes the whole drag";
    EXPECT_EQ(items.back()->outline[1], left);
    EXPECT_FALSE(currentHistoryCanUndo()) << "the drag was a single step";

    pressAndDrag({150, 5}, 0, 0);
    EXPECT_EQ(currentItem(), nullptr) << "a click beside the boxes selects none";
}

namespace {
// What the modules heard of selection requests, and whether they take them over.
std::vector<SelectionHookBlock> gSelectionRequests;
bool gTakeSelection = false;
int32_t hearSelectionRequest(void* block) {
    auto* b = static_cast<SelectionHookBlock*>(block);
    gSelectionRequests.push_back(*b);
    if (gTakeSelection) b->handled = 1;
    return 0;
}
}  // namespace

// A plain click on an item asks the modules first (hook 464): one that takes the request
// over leaves the selection as it was; otherwise the item is selected.
TEST_F(ContentInput, AModuleMayTakeOverTheSelectionOfAClickedItem) {
    ScopedStartupFinished started;
    pendingTool = 2;
    switchToDocumentIndex(index);
    const SysPoint onBox{80, static_cast<int32_t>(rowHeight + 45)};
    ASSERT_EQ(content->itemAtPoint(onBox), first);
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookSelectionRequest, hearSelectionRequest, kHookModeInTurn, kHookPriorityProgram,
                                  &handle),
              0);
    for (const bool take : {true, false}) {
        SCOPED_TRACE(take);
        gSelectionRequests.clear();
        gTakeSelection = take;
        pressAndDrag(onBox, 0, 0);
        ASSERT_EQ(gSelectionRequests.size(), 1u);
        EXPECT_EQ(gSelectionRequests[0].item, ObjectRefOf(first));
        EXPECT_EQ(gSelectionRequests[0].select, 1);
        EXPECT_EQ(gSelectionRequests[0].deselect, 0);
        EXPECT_EQ(view().currentItem(), take ? nullptr : first);
    }
    unregisterHookHandler(kHookSelectionRequest, handle);
}

TEST_F(ContentInput, ControlWithTheWheelZoomsAboutTheMouse) {
    const Fixed start = view().viewScale();
    // A zoom step of a quarter of the scale shown, up to 8.
    const ZoomSettings zoom{8 << 16, view().zoom / 8, view().zoom / 4};
    zoomSettings = &zoom;
    view().verticalScroll = 40;
    const SysPoint at = screen(60, 50);
    const LPARAM point = static_cast<LPARAM>(static_cast<uint16_t>(at.x) | (static_cast<uint32_t>(static_cast<uint16_t>(at.y)) << 16));
    content->mouseWheel((WPARAM{120} << 16) | MK_CONTROL, point);
    EXPECT_EQ(view().viewScale(), start * 5 / 4);
    // The pixel under the mouse shows the same page point: (40 + 50) * 5/4 - 50, rounded.
    EXPECT_EQ(view().verticalScroll, 63);
    EXPECT_EQ(view().horizontalScroll, 15);
    content->mouseWheel((WPARAM{static_cast<uint16_t>(-120)} << 16) | MK_CONTROL, point);
    EXPECT_EQ(view().viewScale(), start);
    EXPECT_EQ(view().verticalScroll, 40) << "back, to the pixel";
    // Without Control the wheel is the scroll bars'.
    content->mouseWheel(WPARAM{120} << 16, point);
    EXPECT_EQ(view().viewScale(), start);
    zoomSettings = nullptr;
}

TEST_F(ContentInput, TheHandScrollFollowsTheMouseWithinTheLimits) {
    view().horizontalScrollLimit = 30;
    struct Case {
        int32_t fromV, fromH, dx, dy;
        int32_t toV, toH;
    };
    const int32_t limit = view().verticalScrollLimit;
    const Case cases[] = {
        {0, 0, 0, -20, 20, 0},                 // the pages follow the mouse up
        {20, 0, -10, 20, 0, 10},
        {0, 0, 0, -(limit + 500), limit, 0},   // not past the limit
        {10, 10, 100, 100, 0, 0},              // nor before the top and left
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
        view().verticalScroll = c.fromV;
        view().horizontalScroll = c.fromH;
        pressAndDrag({80, 80}, c.dx, c.dy, kModAlt);
        EXPECT_EQ(view().verticalScroll, c.toV);
        EXPECT_EQ(view().horizontalScroll, c.toH);
        EXPECT_EQ(GetCapture(), 0u) << "the capture goes with the release";
    }
    // With the preference that turns it off, the click is a click.
    view().verticalScroll = 0;
    Handle prefs = HandleNewClear(kAppPreferencesSize);
    Handle saved = appPreferences();
    setAppPreferences(prefs);
    (*prefs)[kPrefNoHandScrollByte] = static_cast<char>(kPrefNoHandScrollBit);
    pressAndDrag({80, 80}, 0, -20, kModAlt);
    EXPECT_EQ(view().verticalScroll, 0);
    setAppPreferences(saved);
    HandleDispose(prefs);
}

// Showing one spread at a time, the hand keeps to the spread shown.
TEST_F(ContentInput, TheHandScrollKeepsToTheSpreadShownOneAtATime) {
    mergeDocumentChangeFlags(doc())->flags0 |= kOneSpreadAtATime;
    ASSERT_TRUE(showsOneSpreadAtATime(view()));
    // The pane shows a row and 60 pixels more: the spread shown has no room to move.
    for (const int32_t from : {0, rowHeight}) {
        SCOPED_TRACE(from);
        view().verticalScroll = from;
        pressAndDrag({80, 80}, 0, -(rowHeight + 100), kModAlt);
        EXPECT_EQ(view().verticalScroll, from);
    }
    // A taller spread than the pane moves within itself, not into the next one.
    content->setRect({0, 0, kWidth, static_cast<int16_t>(rowHeight - 40)});
    view().verticalScroll = 0;
    pressAndDrag({80, 80}, 0, -(rowHeight + 100), kModAlt);
    EXPECT_GT(view().verticalScroll, 0);
    EXPECT_LE(view().verticalScroll, 40);
    mergeDocumentChangeFlags(doc())->flags0 &= ~kOneSpreadAtATime;
}

TEST_F(ContentInput, TheMoveTrackerKeepsItsThresholdItsAxisAndItsLocks) {
    ScopedStartupFinished started;
    breakUndoMerge(1);
    pendingTool = 2;
    switchToDocumentIndex(index);
    const SysPoint onBox{80, static_cast<int32_t>(rowHeight + 45)};
    const Fixed top = first->outline[0], left = first->outline[1];
    struct Case {
        int32_t dx, dy;
        uint8_t modifiers;
        Fixed wantDv, wantDh;
        const char* why;
        int16_t atPress = -1;
    } const cases[] = {
        {4, -4, 0, 0, 0, "4 pixels on both axes are no drag"},
        {12, 4, kModShift, 0, 48 << 16, "Shift keeps the axis of the larger travel"},
        {-2, -12, kModShift, -(48 << 16), 0, "the vertical one too"},
        {12, 4, kModShift, 0, 48 << 16, "Shift pressed during the drag constrains it", 0},
        {12, 4, 0, 16 << 16, 48 << 16, "Shift let go during the drag frees it", kModShift},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        first->outline[0] = top, first->outline[1] = left;
        first->outline[2] = top + (360 << 16), first->outline[3] = left + (450 << 16);
        const bool couldUndo = currentHistoryCanUndo();
        pressAndDrag(onBox, c.dx, c.dy, c.modifiers, c.atPress);
        EXPECT_EQ(first->outline[0] - top, c.wantDv);
        EXPECT_EQ(first->outline[1] - left, c.wantDh);
        if (c.wantDv == 0 && c.wantDh == 0) {
            EXPECT_EQ(currentHistoryCanUndo(), couldUndo) << "no undo recorded";
        }
        EXPECT_EQ(GetCapture(), 0u);
    }
    // A locked item stays where it is, and the press ends with the release.
    first->outline[0] = top, first->outline[1] = left;
    ASSERT_EQ(first->moveLock.setState(1, 0), 0);
    pressAndDrag(onBox, 20, 20);
    EXPECT_EQ(first->outline[0], top);
    EXPECT_EQ(first->outline[1], left);
    EXPECT_FALSE(MouseStillDown());
    first->moveLock.setState(0, 0);
}

TEST_F(ContentInput, AMouseHeldBelowTheViewScrollsItOnlyAfterFiveTicks) {
    ScopedStartupFinished started;
    breakUndoMerge(1);
    pendingTool = 2;
    switchToDocumentIndex(index);
    const SysPoint onBox{40, 30};
    ItemObject* box = content->itemAtPoint(onBox);
    ASSERT_NE(box, nullptr);
    const Fixed top = box->outline[0], bottom = box->outline[2];
    struct Case {
        uint32_t holdMillis;
        bool scrolls;
        const char* why;
    } const cases[] = {{50, false, "3 ticks below the view"}, {400, true, "24 ticks below the view"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        view().verticalScroll = 0;
        box->outline[0] = top, box->outline[2] = bottom;
        const uint32_t t = TickCountMillis();
        const int32_t below = height + 10;
        InputScriptSet({{t, screen(onBox.x, onBox.y), kButtonLeft, 0, {}},
                        {t + 20, screen(onBox.x, below), kButtonLeft, 0, {}},
                        {t + 20 + c.holdMillis, screen(onBox.x, below), 0, 0, {}}});
        ControlEvent event;
        event.point = onBox;
        deliverMouseDown(content.get(), &event, MK_LBUTTON, nullptr);
        EXPECT_EQ(view().verticalScroll > 0, c.scrolls);
        // The item goes where the mouse was let go on the scrolled pages: four points a
        // pixel at a quarter.
        EXPECT_EQ(box->outline[0] - top, (below - onBox.y + view().verticalScroll) * 4 << 16);
    }
}

}  // namespace

namespace {

// Every stored place of an item and of its members.
std::vector<int32_t> placeOf(const ItemObject* item) {
    std::vector<int32_t> out(item->outline, item->outline + 4);
    for (const ItemObject* m : item->members) {
        const std::vector<int32_t> inner = placeOf(m);
        out.insert(out.end(), inner.begin(), inner.end());
    }
    return out;
}

TEST_F(ContentInput, MovesUndoAndRedoAsOneStepAndAClickRecordsNothing) {
    ScopedStartupFinished started;
    breakUndoMerge(1);
    switchToDocumentIndex(index);
    // A group of two new boxes, the first under the press.
    addGroup();
    const int32_t groupId = lastId - 2;  // before its two members
    const int32_t memberId = groupId + 1;
    struct Case {
        bool member, live;
        const char* why;
    } const cases[] = {
        {false, false, "a box"},
        {false, true, "a box, live"},
        {true, false, "a member of a group on its own"},
        {true, true, "a member of a group, live"},
    };
    const int32_t boxId = first->itemId;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        clearUndoAndHistory();
        // Undo and redo put copies of the recorded items in their places: found by id.
        ItemObject* item = findItemById(doc().documentId, c.member ? memberId : boxId);
        ASSERT_NE(item, nullptr);
        const int32_t wholeId = c.member ? groupId : boxId;
        const std::vector<int32_t> before = placeOf(findItemById(doc().documentId, wholeId));
        view().setCurrentItem(item);
        storeCurrentItem(item);
        liveItemDrag = c.live ? 1 : 0;
        const uint32_t t = TickCountMillis();
        const SysPoint at = screen(80, rowHeight + 45);
        InputScriptSet({{t, at, kButtonLeft, 0, {}},
                        {t + 30, {at.x + 4, at.y + 2}, kButtonLeft, 0, {}},
                        {t + 60, {at.x + 8, at.y + 4}, kButtonLeft, 0, {}},
                        {t + 90, {at.x + 8, at.y + 4}, 0, 0, {}}});
        const TrackerPoint press{static_cast<int16_t>(rowHeight + 45), 80};
        dragCurrentItem(&view(), c.member, &press);
        EXPECT_EQ(item->outline[1] - before[c.member ? 5 : 1], 32 << 16) << "8 pixels at a quarter";
        const std::vector<int32_t> after = placeOf(findItemById(doc().documentId, wholeId));
        ASSERT_TRUE(currentHistoryCanUndo());
        undoCommand(1);
        ItemObject* back = findItemById(doc().documentId, wholeId);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(placeOf(back), before) << "one undo puts every item back";
        EXPECT_FALSE(currentHistoryCanUndo()) << "the drag was a single step";
        redoCommand();
        back = findItemById(doc().documentId, wholeId);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(placeOf(back), after) << "redo moves it again";
    }
    // A press without 5 pixels of movement records nothing, live or not.
    for (const bool live : {false, true}) {
        SCOPED_TRACE(live ? "a click, live" : "a click");
        clearUndoAndHistory();
        ItemObject* item = findItemById(doc().documentId, boxId);
        ASSERT_NE(item, nullptr);
        const std::vector<int32_t> before = placeOf(item);
        view().setCurrentItem(item);
        storeCurrentItem(item);
        liveItemDrag = live ? 1 : 0;
        const uint32_t t = TickCountMillis();
        const SysPoint at = screen(80, rowHeight + 45);
        InputScriptSet({{t, at, kButtonLeft, 0, {}}, {t + 30, {at.x + 4, at.y - 4}, kButtonLeft, 0, {}},
                        {t + 60, {at.x + 4, at.y - 4}, 0, 0, {}}});
        const TrackerPoint press{static_cast<int16_t>(rowHeight + 45), 80};
        dragCurrentItem(&view(), false, &press);
        EXPECT_EQ(placeOf(item), before);
        EXPECT_FALSE(currentHistoryCanUndo()) << "no undo recorded";
    }
    liveItemDrag = 0;
}

// The cursor over the view: what a press at each point would do, by tool and modifiers.
class ContentCursor : public ContentControl {
protected:
    void SetUp() override {
        ContentControl::SetUp();
        switchToDocumentIndex(index);
    }
    void TearDown() override {
        doc().settings.stateFlags &= static_cast<uint16_t>(~kStateCursorQuery);
        doc().busyFlags = 0;
        ContentControl::TearDown();
    }
    // The cursor for the mouse at a point of the control with the modifiers held.
    int32_t cursorAt(SysPoint at, uint16_t modifiers = 0) {
        eventRecord.modifiers = modifiers;
        eventRecord.x = static_cast<int16_t>(at.x);
        eventRecord.y = static_cast<int16_t>(at.y);
        return chooseViewCursor(&view(), content.get());
    }
    // The first pixel inside the current box at its top-left corner, which the corner's
    // handle covers too.
    SysPoint topLeftHandle() {
        IntPoint origin{0, 0};
        pageOriginInView(view(), itemPageNumberInView(view(), first), &origin);
        const Fixed scale = view().viewScale();
        const auto inside = [scale](Fixed v) { return int32_t((int64_t{FixedMultiply(v, scale)} >> 16) + 1); };
        return {origin.h + inside(first->outline[1]), origin.v + inside(first->outline[0])};
    }
    SysPoint onBox() const { return {80, static_cast<int32_t>(rowHeight + 45)}; }
    // A mouse move over the current box with the item tool.
    ControlEvent moveOverCurrentBox() {
        view().setCurrentItem(first);
        currentTool = kItemTool;
        ControlEvent event;
        event.point = onBox();
        return event;
    }
};

TEST_F(ContentCursor, TheCursorFollowsTheToolTheModifiersAndTheItemUnderTheMouse) {
    ItemObject* picture = spreadItemsInOrder(*spreadRecordAt(doc(), 3)).front();
    ASSERT_EQ(picture->kind, kItemPictureBox);
    const SysPoint besideBoxes{150, 5};
    const SysPoint onPicture{10, static_cast<int32_t>(rowHeight + 10)};
    ASSERT_EQ(content->itemAtPoint(onPicture), picture);
    struct Case {
        const char* what;
        int16_t tool;
        ItemObject* current;
        SysPoint at;
        uint16_t modifiers;
        int32_t cursor;
    };
    const Case cases[] = {
        {"outside the control", 0, first, {kWidth + 4, 10}, 0, kCursorArrow},
        {"the zoom tool over the box", kZoomTool, first, onBox(), 0, kCursorZoomIn},
        {"the zoom tool with Alt", kZoomTool, first, onBox(), kModifierOption, kCursorZoomOut},
        {"the zoom tool over a handle", kZoomTool, first, topLeftHandle(), 0, kCursorZoomIn},
        {"a Control zoom click", kItemTool, first, onBox(), kModifierControl, kCursorZoomIn},
        {"Alt alone: the hand", kItemTool, nullptr, besideBoxes, kModifierOption, kCursorGrabber},
        {"Alt alone over the current box's handle", kItemTool, first, topLeftHandle(), kModifierOption, kCursorMove},
        {"the item tool over the current box", kItemTool, first, onBox(), 0, kCursorMove},
        {"the item tool over another box", kItemTool, picture, onBox(), 0, kCursorArrow},
        {"the item tool beside the boxes", kItemTool, first, besideBoxes, 0, kCursorArrow},
        {"the drag tool over the current box", kItemDragTool, first, onBox(), 0, kCursorMove},
        {"the content tool over a picture", kContentTool, picture, onPicture, 0, kCursorPictureContent},
        {"a creation tool", 5, first, onBox(), 0, kCursorCreation},
        {"a creation tool on a plain handle", 5, first, topLeftHandle(), 0, kCursorCreation},
        {"the link tool over a text box", kLinkTool, first, onBox(), 0, kCursorLink},
        {"the link tool over a picture", kLinkTool, picture, onPicture, 0, kCursorArrow},
        {"the unlink tool over an unlinked box", kUnlinkTool, first, onBox(), 0, kCursorArrow},
        {"the item tool on a plain handle", kItemTool, first, topLeftHandle(), 0, kCursorMove},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        currentTool = c.tool;
        view().setCurrentItem(c.current);
        EXPECT_EQ(cursorAt(c.at, c.modifiers), c.cursor);
        EXPECT_EQ(CursorCurrentId(), c.cursor) << "the cursor is set too";
    }
}

// A modifier pressed or let go with the mouse at rest: the cursor follows it.
TEST_F(ContentCursor, AModifierPressedWithTheMouseAtRestChangesTheCursor) {
    ClockSetVirtual(true);
    currentTool = kItemTool;
    view().setCurrentItem(first);
    SysPoint over = onBox();
    ClientToScreen(host, &over);
    const uint32_t t = TickCountMillis();
    struct Case { SysPoint at; uint8_t held; int32_t cursor; const char* why; };
    const Case cases[] = {
        {over, kModControl, kCursorZoomIn, "Control held over the box: a press zooms"},
        {over, 0, kCursorMove, "Control let go: a press moves the box"},
        {over, kModAlt | kModControl, kCursorZoomOut, "Control with Alt zooms out"},
        {{-500, -500}, kModControl, kCursorZoomOut, "the mouse over no window of ours: left alone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        InputScriptSet({{t, c.at, 0, c.held, {}}});
        eventRecord.x = eventRecord.y = -7;
        content->updateModifierCursor();
        EXPECT_EQ(CursorCurrentId(), c.cursor);
        EXPECT_EQ(eventRecord.x, -7) << "the last event stays as it was";
    }
    InputScriptClear();
    ClockSetVirtual(false);
}

TEST_F(ContentCursor, LocksAndABusyDocumentShowThatAPressDoesNothing) {
    view().setCurrentItem(first);
    ASSERT_EQ(first->moveLock.setState(1, 0), 0);
    currentTool = kItemDragTool;
    EXPECT_EQ(cursorAt(onBox()), kCursorLocked);
    currentTool = kItemTool;
    EXPECT_EQ(cursorAt(onBox()), kCursorLocked);
    EXPECT_EQ(cursorAt(topLeftHandle()), kCursorNoAction) << "a locked item's handle refuses the press";
    ASSERT_EQ(first->moveLock.setState(0, 0), 0);
    EXPECT_EQ(cursorAt(topLeftHandle()), kCursorMove) << "a plain handle is no handle for the cursor";

    doc().busyFlags = 1;
    currentTool = 5;
    EXPECT_EQ(cursorAt(onBox()), kCursorNoAction) << "a creation tool while an item is moved";
    currentTool = kItemTool;
    EXPECT_EQ(cursorAt(onBox()), kCursorMove) << "the item tool is not held up";
}

TEST_F(ContentCursor, APointOfTheCurrentItemsPathIsAHandleUnlessShiftExtendsWithTheContentTool) {
    // The current box takes a free contour with a point inside it; the view tries its path.
    ShapeHandle shape = newOneContourShape(3);
    setShapeVertexPoint(shape, 0, 0, 170 * kFixedOne, 240 * kFixedOne);
    setShapeVertexPoint(shape, 0, 1, 500 * kFixedOne, 240 * kFixedOne);
    setShapeVertexPoint(shape, 0, 2, 500 * kFixedOne, 450 * kFixedOne);
    const uint16_t savedShape = first->shapeCode;
    const uint32_t savedFlags = view().viewFlags;
    first->shapeCode = 3;
    ASSERT_EQ(setItemShapeHandle(first, shape), 0);
    view().viewFlags = (view().viewFlags & ~0xF000u) | kViewEditOwnPath;
    view().setCurrentItem(first);
    IntPoint origin{0, 0};
    pageOriginInView(view(), itemPageNumberInView(view(), first), &origin);
    const Fixed scale = view().viewScale();
    const SysPoint onPoint{origin.h + FixedMultiply(240 * kFixedOne, scale) / kFixedOne,
                           origin.v + FixedMultiply(170 * kFixedOne, scale) / kFixedOne};
    struct Case {
        const char* what;
        int16_t tool;
        uint16_t modifiers;
        bool locked;
        int32_t cursor;
    } const cases[] = {
        {"the item tool", kItemTool, 0, false, kCursorHandle},
        {"a creation tool", 5, 0, false, kCursorHandle},
        {"the content tool", kContentTool, 0, false, kCursorHandle},
        {"Shift with the item tool", kItemTool, kModifierShift, false, kCursorHandle},
        {"a locked item refuses the drag", kItemTool, 0, true, kCursorNoAction},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        currentTool = c.tool;
        ASSERT_EQ(first->moveLock.setState(c.locked ? 1 : 0, 0), 0);
        EXPECT_EQ(cursorAt(onPoint, c.modifiers), c.cursor);
    }
    ASSERT_EQ(first->moveLock.setState(0, 0), 0);
    currentTool = kContentTool;
    EXPECT_NE(cursorAt(onPoint, kModifierShift), kCursorHandle) << "Shift alone with the content tool extends";
    currentTool = kItemTool;
    view().viewFlags = savedFlags;
    setItemShapeHandle(first, ShapeHandle{});
    HandleDispose(shape);
    first->shapeCode = savedShape;
}

TEST(ViewCursorIds, EachKindOfPressHasACursorOfItsOwn) {
    const int32_t view[] = {kCursorArrow, kCursorGrabber, kCursorHandle, kCursorMove, kCursorNoAction,
                            kCursorCreation, kCursorZoomIn, kCursorZoomOut, kCursorLink, kCursorUnlink,
                            kCursorPictureContent, kCursorForbiddenHandle, kCursorLocked};
    // Cursors the drags and drops show: closing a freehand shape, rotating, a drop on a
    // library or a colour drag, a live resize and rotation, the guides, the page icons and
    // the anchoring of no item.
    const int32_t others[] = {14, 26, 32, 44, 46, 7, 8, 9, 10};
    std::set<int32_t> seen;
    for (const int32_t id : view) EXPECT_TRUE(seen.insert(id).second) << id;
    for (const int32_t id : others) EXPECT_EQ(seen.count(id), 0u) << id;
}

int32_t hookCursorCalls = 0;
int32_t setsTheCursor(void* block) {
    ++hookCursorCalls;
    SetCursorById(99);
    static_cast<ViewCursorHookBlock*>(block)->keepRules = 0;
    return 0;
}
int32_t onlyLooks(void* block) {
    ++hookCursorCalls;
    EXPECT_EQ(static_cast<ViewCursorHookBlock*>(block)->keepRules, 1);
    EXPECT_EQ(static_cast<ViewCursorHookBlock*>(block)->inside, 1);
    return 0;
}

TEST_F(ContentCursor, AModuleOnHook220ChoosesFirstWhenTheDocumentAsks) {
    ControlEvent event = moveOverCurrentBox();
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookViewCursor, setsTheCursor, kHookModeInTurn, kHookPriorityProgram, &handle), 0);
    hookCursorCalls = 0;
    deliverMouseMoved(content.get(), &event, 0, 0);
    EXPECT_EQ(hookCursorCalls, 0) << "the document does not ask";
    EXPECT_EQ(CursorCurrentId(), kCursorMove) << "the move reaches the rules";

    doc().settings.stateFlags |= 0x0800;
    eventRecord.x = 7, eventRecord.y = 9;
    deliverMouseMoved(content.get(), &event, 0, 0);
    EXPECT_EQ(hookCursorCalls, 1);
    EXPECT_EQ(CursorCurrentId(), 99) << "the module's cursor overrides every rule";
    EXPECT_EQ(eventRecord.x, 80) << "the move's point stays the event's";
    unregisterHookHandler(kHookViewCursor, handle);

    ASSERT_EQ(registerHookHandler(kHookViewCursor, onlyLooks, kHookModeInTurn, kHookPriorityProgram, &handle), 0);
    deliverMouseMoved(content.get(), &event, 0, 0);
    EXPECT_EQ(hookCursorCalls, 2);
    EXPECT_EQ(CursorCurrentId(), kCursorMove) << "a module that leaves the byte leaves the rules";
    unregisterHookHandler(kHookViewCursor, handle);
}

// What hook 636's handler saw, and whether it takes the move.
struct MouseMoveHeard {
    static inline int32_t calls = 0;
    static inline uint32_t view = 0;
    static inline IntPoint point{};
    static inline uint8_t take = 0;
    static int32_t heard(void* block) {
        auto* b = static_cast<ViewMouseMoveBlock*>(block);
        ++calls;
        view = b->view;
        point = currentMousePoint;
        b->handled = take;
        return 0;
    }
};

TEST_F(ContentCursor, ModulesHearMouseMovesAtTheScreenPointAndMayTakeTheCursor) {
    ControlEvent event = moveOverCurrentBox();
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookViewMouseMove, MouseMoveHeard::heard, kHookModeInTurn, kHookPriorityProgram,
                                  &handle),
              0);
    MouseMoveHeard::calls = 0;
    MouseMoveHeard::take = 0;
    SetCursorById(0);
    currentMousePoint = {5, 6};
    deliverMouseMoved(content.get(), &event, 0, 0);
    EXPECT_EQ(MouseMoveHeard::calls, 1);
    EXPECT_EQ(MouseMoveHeard::view, viewHandle(&view()));
    SysPoint screen = onBox();
    ClientToScreen(host, &screen);
    EXPECT_EQ(MouseMoveHeard::point.h, screen.x) << "the mouse at its screen point for the call";
    EXPECT_EQ(MouseMoveHeard::point.v, screen.y);
    EXPECT_EQ(currentMousePoint.v, 5) << "and back after it";
    EXPECT_EQ(currentMousePoint.h, 6);
    EXPECT_EQ(CursorCurrentId(), kCursorMove) << "the rules choose the cursor";
    // A module that takes the move leaves the cursor to itself.
    MouseMoveHeard::take = 1;
    SetCursorById(0);
    deliverMouseMoved(content.get(), &event, 0, 0);
    EXPECT_EQ(MouseMoveHeard::calls, 2);
    EXPECT_EQ(CursorCurrentId(), 0);
    unregisterHookHandler(kHookViewMouseMove, handle);
    deliverMouseMoved(content.get(), &event, 0, 0);
    EXPECT_EQ(MouseMoveHeard::calls, 2) << "no handlers, no call";
    EXPECT_EQ(CursorCurrentId(), kCursorMove);
}

// Choosing a tool in the view of the current document.
class ContentTools : public ContentControl {
protected:
    void SetUp() override {
        ContentControl::SetUp();
        switchToDocumentIndex(index);
        savedRestore = toolToRestore;
    }
    void TearDown() override {
        toolToRestore = savedRestore;
        currentTool = 0;
        ContentControl::TearDown();
    }
    // A text box on the second spread, made current with the item tool.
    ItemObject* currentTextBox(int left, int top, int right, int bottom) {
        ItemObject* box = addBox(spreadRecordAt(doc(), 3), kItemTextBox, left, top, right, bottom);
        currentTool = kItemTool;
        if (box) select(box);
        return box;
    }
    int16_t savedRestore = 0;
};
// The fixture's layout has no window, so the view is handed to the tool change directly.

TEST_F(ContentTools, WithoutAFinishedStartOrADocumentOnlyTheCodeChanges) {
    toolToRestore = 3;
    const uint16_t state = doc().settings.stateFlags;
    setViewTool(&view(), 5, 1);
    EXPECT_EQ(currentTool, 5);
    EXPECT_EQ(toolToRestore, 3) << "before start-up has finished";
    EXPECT_EQ(doc().settings.stateFlags, state);
    ScopedStartupFinished started;
    switchToDocumentIndex(kNoDocument);
    EXPECT_EQ(selectTool(7, 1), 0);
    EXPECT_EQ(currentTool, 7);
    EXPECT_EQ(toolToRestore, 3) << "without a document";
    EXPECT_EQ(doc().settings.stateFlags, state);
}

TEST_F(ContentTools, TheToolToRestoreAndTheToolFlagFollowTheChoice) {
    ScopedStartupFinished started;
    struct Case {
        int16_t restoreBefore, tool, restoreAfter;
    };
    const Case cases[] = {
        {3, 5, 1}, {0, 5, 0}, {1, 40, 1}, {5, 0, 0}, {5, 1, 1}, {1, 3, 3}, {3, kLinkTool, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.restoreBefore << " then tool " << c.tool);
        currentTool = 0;
        toolToRestore = c.restoreBefore;
        setViewTool(&view(), c.tool, 0);
        EXPECT_EQ(currentTool, c.tool);
        EXPECT_EQ(toolToRestore, c.restoreAfter);
    }
    ASSERT_EQ(currentTool, kLinkTool);
    setViewTool(&view(), 5, 1);
    EXPECT_FALSE(doc().settings.stateFlags & kStateToolFlag) << "leaving a text-box tool clears it";
    setViewTool(&view(), 5, 1);
    EXPECT_TRUE(doc().settings.stateFlags & kStateToolFlag);
    InterfaceRequestLogClear();
    setViewTool(&view(), 5, 0);
    EXPECT_FALSE(doc().settings.stateFlags & kStateToolFlag) << "the same tool again still sets the flag";
    bool updated = false;
    for (const InterfaceRequest& r : InterfaceRequestLog()) updated |= r.kind == InterfaceRequestKind::refresh && r.value == 1;
    EXPECT_TRUE(updated) << "and asks for an update";
}

TEST_F(ContentTools, GroupsGiveWayToTheTextBoxToolsAndMembersToTheirGroup) {
    ScopedStartupFinished started;
    GroupItem* group = addGroup();
    select(group);
    setViewTool(&view(), 5, 0);
    EXPECT_EQ(view().currentItem(), group) << "a creation tool keeps the group";
    setViewTool(&view(), kLinkTool, 0);
    EXPECT_EQ(view().currentItem(), nullptr);
    EXPECT_EQ(currentItem(), nullptr);
    for (const int16_t tool : {int16_t(62), int16_t(-1)}) {
        currentTool = 5;
        select(group);
        setViewTool(&view(), tool, 0);
        EXPECT_EQ(view().currentItem(), nullptr) << tool;
    }

    ItemObject* member = group->members.front();
    ASSERT_NE(member, nullptr);
    currentTool = kContentTool;
    select(member);
    setViewTool(&view(), kItemTool, 0);
    EXPECT_EQ(view().currentItem(), group) << "the item tool takes the member's group";
    EXPECT_EQ(currentItem(), group);
}

TEST_F(ContentTools, LeavingACreationToolHidesTheRulerMarks) {
    ScopedStartupFinished started;
    struct Case {
        int16_t from, to;
        bool hidden;
    };
    const Case cases[] = {
        {5, kItemTool, true},  {5, kContentTool, true}, {14, kZoomTool, true}, {4, kLinkTool, true},
        {5, 6, false},         {kItemTool, kContentTool, false}, {kZoomTool, kItemTool, false},
        {kLinkTool, kItemTool, false}, {62, kItemTool, false}, {63, kContentTool, false},
        {kItemTool, kItemTool, false}, {5, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
        currentTool = c.from;
        view().markedPoint.h = 40, view().markedPoint.v = 60;
        setViewTool(&view(), c.to, 0);
        EXPECT_EQ(view().markedPoint.h, c.hidden ? -1 : 40);
        EXPECT_EQ(view().markedPoint.v, c.hidden ? -1 : 60);
    }
}

// Leaving the text-box tools, and entering them, draws the current box again with the
// marks around it, which reach beyond what a redraw of the box alone covers.
TEST_F(ContentTools, TheTextBoxToolsDrawTheBoxAgainWithItsMarks) {
    ScopedStartupFinished started;
    // Clear of the window's edge, so that every mark lies in the window.
    ItemObject* box = currentTextBox(40, 40, 90, 90);
    ASSERT_NE(box, nullptr);
    HRGN marks = CreateRectRgn(0, 0, 0, 0), waiting = CreateRectRgn(0, 0, 0, 0), left = CreateRectRgn(0, 0, 0, 0);
    addSelectionMarksRegion(view(), box, marks, true, false, false);
    ASSERT_FALSE(RegionIsEmpty(marks));
    const IntPoint origin = viewPixelOrigin(view());
    OffsetRgn(marks, origin.h, origin.v);  // port pixels to the window's
    struct Case {
        int16_t from, to;
        bool redrawn;
    } const cases[] = {
        {kLinkTool, kItemTool, true},   {kUnlinkTool, kContentTool, true}, {kItemTool, kLinkTool, true},
        {kContentTool, kUnlinkTool, true}, {kLinkTool, kUnlinkTool, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
        currentTool = c.from;
        ValidateRect(host, nullptr);
        setViewTool(&view(), c.to, 0);
        GetUpdateRgn(host, waiting, false);
        CombineRgn(left, marks, waiting, kCombineDiff);
        EXPECT_EQ(RegionIsEmpty(left), c.redrawn) << "every mark drawn again";
        if (!c.redrawn) {
            EXPECT_TRUE(RegionIsEmpty(waiting)) << "between the two text-box tools nothing is drawn";
        }
    }
    DeleteObject(marks);
    DeleteObject(waiting);
    DeleteObject(left);
}

// Counts what the views are asked to draw again, and whether the content tool was being left.
struct RefreshHeard : DocumentListener {
    void itemTouched(ItemObject* item) override {
        ++calls;
        touched = item;
        leaving = leavingContentTool;
    }
    int32_t calls = 0;
    ItemObject* touched = nullptr;
    uint8_t leaving = 0xFF;
};

TEST_F(ContentTools, TheViewsRedrawTheCurrentItemWhenTheContentToolStartsOrStops) {
    ScopedStartupFinished started;
    ItemObject* box = currentTextBox(10, 10, 50, 50);
    ASSERT_NE(box, nullptr);
    RefreshHeard heard;
    doc().listeners.insert(&heard);
    // Without the preference that picks items by kind no item is refreshed.
    currentTool = kItemTool;
    setViewTool(&view(), kContentTool, 0);
    EXPECT_EQ(heard.calls, 0);
    Handle prefs = HandleNewClear(kAppPreferencesSize);
    const Handle savedPrefs = appPreferences();
    setAppPreferences(prefs);
    (*prefs)[kPrefItemOptionWord + 1] = static_cast<char>(kPrefItemOptionBit >> 8);
    struct Case {
        int16_t from, to;
        int32_t calls;
        uint8_t leaving;
    };
    // With it a text box passes the item-type test.
    const Case cases[] = {
        {kItemTool, kContentTool, 1, 0}, {kContentTool, kItemTool, 1, 1}, {kContentTool, 5, 1, 1},
        {kItemTool, 5, 0, 0xFF},         {5, kItemTool, 0, 0xFF},          {kContentTool, kContentTool, 0, 0xFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
        currentTool = c.from;
        heard = RefreshHeard{};
        setViewTool(&view(), c.to, 0);
        if (view().currentItem() != box) select(box);
        EXPECT_EQ(heard.calls, c.calls);
        EXPECT_EQ(heard.leaving, c.leaving);
        if (c.calls) {
            EXPECT_EQ(heard.touched, box);
        }
        EXPECT_EQ(leavingContentTool, 0) << "back to 0 afterwards";
    }
    // A line is drawn the same with every tool: not refreshed.
    auto* line = addBox(spreadRecordAt(doc(), 3), kItemLine, 60, 60, 90, 90);
    ASSERT_NE(line, nullptr);
    line->shapeCode = 1;
    currentTool = kItemTool;
    select(line);
    heard = RefreshHeard{};
    setViewTool(&view(), kContentTool, 0);
    EXPECT_EQ(heard.calls, 0);
    doc().listeners.erase(&heard);
    setAppPreferences(savedPrefs);
    HandleDispose(prefs);
}

int32_t hookCalls[2] = {0, 0};
uint32_t hookItem = 0;
int32_t countStart(void* block) {
    ++hookCalls[0];
    hookItem = static_cast<ContentToolHookBlock*>(block)->item;
    return 0;
}
int32_t countStop(void* block) {
    ++hookCalls[1];
    hookItem = static_cast<ContentToolHookBlock*>(block)->item;
    return 0;
}
int32_t keepSelection(void* block) {
    ++hookCalls[0];
    static_cast<TextBoxToolHookBlock*>(block)->keepSelection = 1;
    return 0;
}

TEST_F(ContentTools, ModulesHearOfTheContentToolOnTheirItemsAndOfTheTextBoxTools) {
    ScopedStartupFinished started;
    auto* own = addBox(spreadRecordAt(doc(), 3), 5, 10, 10, 50, 50);
    uint16_t start = 0, stop = 0;
    ASSERT_EQ(registerHookHandler(kHookContentToolStarts, countStart, kHookModeInTurn, kHookPriorityProgram, &start), 0);
    ASSERT_EQ(registerHookHandler(kHookContentToolStops, countStop, kHookModeInTurn, kHookPriorityProgram, &stop), 0);
    hookCalls[0] = hookCalls[1] = 0;
    select(own);
    setViewTool(&view(), kContentTool, 0);
    EXPECT_EQ(hookCalls[0], 1);
    EXPECT_EQ(hookItem, ObjectRefOf(own));
    setViewTool(&view(), kContentTool, 0);
    EXPECT_EQ(hookCalls[0], 1) << "the same tool again tells nothing";
    setViewTool(&view(), kItemTool, 0);
    EXPECT_EQ(hookCalls[1], 1);
    unregisterHookHandler(kHookContentToolStarts, start);
    unregisterHookHandler(kHookContentToolStops, stop);

    ASSERT_EQ(registerHookHandler(kHookTextBoxToolStarts, keepSelection, kHookModeInTurn, kHookPriorityProgram, &start), 0);
    hookCalls[0] = 0;
    select(first);
    setViewTool(&view(), kUnlinkTool, 0);
    EXPECT_EQ(hookCalls[0], 1) << "hook 69 on a text box";
    select(own);
    setViewTool(&view(), kLinkTool, 0);
    EXPECT_EQ(hookCalls[0], 1) << "not on other kinds";
    unregisterHookHandler(kHookTextBoxToolStarts, start);
}

}  // namespace

// The content tool on a picture box: the picture slides inside the box that stays put.
class ContentPicture : public ContentInput {
protected:
    void SetUp() override {
        ContentInput::SetUp();
        // On the first row, 400 to 600 points across and 20 to 120 down: 100 to 150 pixels
        // across and 5 to 30 down at a quarter.
        box = new PictureBoxItem();
        box->documentId = doc().documentId;
        box->shapeCode = 5;
        box->outline[0] = 20 << 16, box->outline[1] = 400 << 16, box->outline[2] = 120 << 16, box->outline[3] = 600 << 16;
        spreadRecordAt(doc(), 2)->appendItem(box);
        registerItemId(box, doc().documentId, ++lastId);
        picture = pasteWhitePicture(box, 40, 30);
        ASSERT_NE(picture, nullptr);
        pendingTool = kContentTool;
        select(box);
    }
    // A press on the box, a move of (8, 4) and back to the press, and the release there.
    void dragOutAndBack() {
        const uint32_t t = TickCountMillis();
        InputScriptSet({{t, screen(onBox.x, onBox.y), kButtonLeft, 0, {}},
                        {t + 30, screen(onBox.x + 8, onBox.y + 4), kButtonLeft, 0, {}},
                        {t + 60, screen(onBox.x, onBox.y), kButtonLeft, 0, {}},
                        {t + 90, screen(onBox.x, onBox.y), 0, 0, {}}});
        ControlEvent event;
        event.point = onBox;
        deliverMouseDown(content.get(), &event, MK_LBUTTON, nullptr);
    }
    // The box's runaround made from its picture's bounds, as its text wrap.
    void runaroundFromPicture() {
        ContourSpec runaround = itemRunaroundContour(*box);
        runaround.type = kContourPictureBounds;
        setItemRunaroundContour(*box, runaround);
        rebuildPictureBoxContours(box, &clipSourceState(), nullptr, nullptr);
    }
    // Cleared preferences for the length of a test, the program's put back after.
    struct FreshPreferences {
        Handle saved = appPreferences(), made = HandleNewClear(kAppPreferencesSize);
        FreshPreferences() { setAppPreferences(made); }
        ~FreshPreferences() {
            setAppPreferences(saved);
            HandleDispose(made);
        }
        uint8_t& byte(int32_t at) { return (*made)[at]; }
    };
    PictureBoxItem* box = nullptr;
    PictureContent* picture = nullptr;
    const SysPoint onBox{125, 17};
};

TEST_F(ContentPicture, ADragSlidesThePictureWithinItsRangeAsOneUndoStep) {
    ScopedStartupFinished started;
    breakUndoMerge(1);
    ASSERT_EQ(content->itemAtPoint(onBox), box);
    const FixedRect before{box->outline[0], box->outline[1], box->outline[2], box->outline[3]};
    const std::vector<uint8_t> initial = storedBytesOf(box);
    setDocumentModifiedState(doc(), 0);
    pressAndDrag(onBox, 8, 4);
    const std::vector<uint8_t> dragged = storedBytesOf(box);
    EXPECT_EQ(documentModifiedState(doc()), kStateEdited) << "the layout is marked changed";
    EXPECT_EQ(picture->offsetAcross, 32 << 16) << "8 pixels at a quarter";
    EXPECT_EQ(picture->offsetDown, 16 << 16);
    EXPECT_EQ(box->outline[1], before.left) << "the box stays put";
    EXPECT_EQ(box->outline[0], before.top);
    EXPECT_EQ(contentDragActive, 0) << "the drag's state ends with it";
    ASSERT_TRUE(currentHistoryCanUndo());
    undoCommand(1);
    PictureContent* undone = pictureContentOf(spreadItemsInOrder(*spreadRecordAt(doc(), 2)).back());
    ASSERT_NE(undone, nullptr);
    EXPECT_EQ(undone->offsetAcross, 0) << "one step undoes the whole drag";
    EXPECT_EQ(undone->offsetDown, 0);
    EXPECT_EQ(storedBytesOf(spreadItemsInOrder(*spreadRecordAt(doc(), 2)).back()), initial) << "every stored byte";
    EXPECT_FALSE(currentHistoryCanUndo());
    redoCommand();
    PictureContent* redone = pictureContentOf(spreadItemsInOrder(*spreadRecordAt(doc(), 2)).back());
    ASSERT_NE(redone, nullptr);
    EXPECT_EQ(redone->offsetAcross, 32 << 16);
    EXPECT_EQ(redone->offsetDown, 16 << 16);
    EXPECT_EQ(storedBytesOf(spreadItemsInOrder(*spreadRecordAt(doc(), 2)).back()), dragged);
}

TEST_F(ContentPicture, FarDragsStopAPointBeyondTheBoxAndClicksAndLocksDoNothing) {
    ScopedStartupFinished started;
    pressAndDrag(onBox, 0, 0);
    EXPECT_FALSE(currentHistoryCanUndo()) << "a click records nothing";
    box->content()->registry.setLocked(true);
    pressAndDrag(onBox, 8, 4);
    EXPECT_EQ(picture->offsetAcross, 0) << "a locked picture stays";
    EXPECT_FALSE(currentHistoryCanUndo());
    box->content()->registry.setLocked(false);

    pressAndDrag(onBox, 100, 60);
    EXPECT_EQ(picture->offsetAcross, 201 << 16) << "box width + 1 point";
    EXPECT_EQ(picture->offsetDown, 101 << 16);
    pressAndDrag(onBox, -50, -25);
    EXPECT_EQ(picture->offsetAcross, 1 << 16) << "the drag starts from where the picture is";
    EXPECT_EQ(picture->offsetDown, 1 << 16);
    pressAndDrag(onBox, -100, -60);
    EXPECT_EQ(picture->offsetAcross, -(41 << 16)) << "picture width + 1 point";
    EXPECT_EQ(picture->offsetDown, -(31 << 16));
}

TEST_F(ContentPicture, ThePictureFollowsTheMouseInATurnedOrSkewedBox) {
    ScopedStartupFinished started;
    // 8 and 4 pixels at a quarter: 32 and 16 points on the page, whatever the box's frame.
    struct Case {
        int32_t rotation, skew;
    };
    for (const Case c : {Case{0, 0}, Case{90, 0}, Case{-30, 0}, Case{0, 30}, Case{45, -20}}) {
        SCOPED_TRACE(testing::Message() << c.rotation << " turned, " << c.skew << " skewed");
        picture->offsetAcross = picture->offsetDown = 0;
        ItemSetRotation(box, c.rotation << 16);
        box->skew = c.skew << 16;
        pressAndDrag(onBox, 8, 4);
        FixedMatrix toPage;
        ItemGetTransform(box, &toPage);
        const FixedPoint origin = transformPoint(0, 0, &toPage);
        const FixedPoint at = transformPoint(picture->offsetDown, picture->offsetAcross, &toPage);
        EXPECT_NEAR((at.h - origin.h) / 65536.0, 32, 0.05);
        EXPECT_NEAR((at.v - origin.v) / 65536.0, 16, 0.05);
    }
}

TEST_F(ContentPicture, ADragBackToItsStartRecordsNothing) {
    ScopedStartupFinished started;
    breakUndoMerge(1);
    setDocumentModifiedState(doc(), 0);
    dragOutAndBack();
    EXPECT_EQ(picture->offsetAcross, 0);
    EXPECT_EQ(picture->offsetDown, 0);
    EXPECT_EQ(contentDragActive, 0);
    EXPECT_FALSE(currentHistoryCanUndo()) << "the picture ended where it was";
    EXPECT_EQ(documentModifiedState(doc()), 0) << "and the layout is not marked changed";
}

// The views of the document hear once that it changed when a drag ends with the picture
// somewhere else, while the layout is busy; a drag back to its start tells them nothing.
TEST_F(ContentPicture, ADragThatMovesThePictureTellsTheDocumentsListenersOnce) {
    ScopedStartupFinished started;
    struct Listener : DocumentListener {
        int32_t changed = 0, busy = 0;
        void documentChanged() override {
            ++changed;
            busy += getLayoutBusyFlag(layoutBusyFlag()) != 0;
        }
    } listener;
    addDocumentListener(doc(), &listener);
    static int32_t busySteps, steps;
    busySteps = steps = 0;
    uint16_t handle = 0;
    registerHookHandler(
        kHookPictureDragStep,
        [](void*) {
            ++steps;
            busySteps += getLayoutBusyFlag(layoutBusyFlag()) != 0;
            return int32_t{0};
        },
        kHookModeInTurn, kHookPriorityFirst, &handle);
    dragOutAndBack();
    EXPECT_EQ(listener.changed, 0) << "back where it began";
    pressAndDrag(onBox, 8, 4);
    EXPECT_EQ(picture->offsetAcross, 32 << 16);
    EXPECT_EQ(listener.changed, 1);
    EXPECT_EQ(listener.busy, 1) << "told while the layout is busy";
    unregisterHookHandler(kHookPictureDragStep, handle);
    EXPECT_GE(steps, 4);
    EXPECT_EQ(busySteps, steps) << "the layout is busy at every step of both drags";
    EXPECT_EQ(getLayoutBusyFlag(layoutBusyFlag()), 0) << "and no longer after";
    doc().listeners.erase(&listener);
}

TEST_F(ContentPicture, StepsPastALimitHoldThePictureThereUntilTheMouseComesBack) {
    ScopedStartupFinished started;
    breakUndoMerge(1);
    static std::vector<Fixed> seen;
    seen.clear();
    uint16_t handle = 0;
    static PictureContent* watched;
    watched = picture;
    registerHookHandler(
        kHookPictureDragStepDone,
        [](void*) {
            seen.push_back(watched->offsetAcross);
            return int32_t{0};
        },
        kHookModeInTurn, kHookPriorityFirst, &handle);
    // 100 pixels right is past the box (400 points at a quarter: held at 201), further on
    // still held, then back to 8 pixels: the picture follows again from the press.
    const uint32_t t = TickCountMillis();
    InputScriptSet({{t, screen(onBox.x, onBox.y), kButtonLeft, 0, {}},
                    {t + 30, screen(onBox.x + 100, onBox.y), kButtonLeft, 0, {}},
                    {t + 60, screen(onBox.x + 140, onBox.y), kButtonLeft, 0, {}},
                    {t + 90, screen(onBox.x + 8, onBox.y), kButtonLeft, 0, {}},
                    {t + 120, screen(onBox.x + 8, onBox.y), 0, 0, {}}});
    ControlEvent event;
    event.point = onBox;
    deliverMouseDown(content.get(), &event, MK_LBUTTON, nullptr);
    unregisterHookHandler(kHookPictureDragStepDone, handle);
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[0], 201 << 16) << "held at the limit";
    EXPECT_EQ(seen[1], 201 << 16) << "still held while the mouse goes on";
    EXPECT_EQ(seen.back(), 32 << 16) << "the mouse came back: the picture follows it";
    EXPECT_EQ(picture->offsetAcross, 32 << 16);
    EXPECT_EQ(picture->offsetDown, 0);
}

// Each step shows the box at once in the window, drawn off-screen and put in: a mark left
// in the box's pixels before the step is covered when the step is done, with no paint.
TEST_F(ContentPicture, EachStepShowsTheBoxInTheWindowAtOnce) {
    ScopedStartupFinished started;
    static Raster* raster;
    static int32_t covered, steps;
    covered = steps = 0;
    DrawingPort* shown = viewPort(&view());
    raster = shown ? DeviceRaster(shown->dc) : nullptr;
    ASSERT_NE(raster, nullptr);
    static const SysPoint mark{onBox.x + 2, onBox.y + 2};
    uint16_t before = 0, after = 0;
    registerHookHandler(
        kHookPictureDragStep,
        [](void*) {
            raster->setRaw(mark.x, mark.y, raster->rawOfRgb(0xFF00FF));
            return int32_t{0};
        },
        kHookModeInTurn, kHookPriorityFirst, &before);
    registerHookHandler(
        kHookPictureDragStepDone,
        [](void*) {
            ++steps;
            if (raster->rgb(mark.x, mark.y) != 0xFF00FFu) ++covered;
            return int32_t{0};
        },
        kHookModeInTurn, kHookPriorityFirst, &after);
    pressAndDrag(onBox, 8, 4);
    unregisterHookHandler(kHookPictureDragStep, before);
    unregisterHookHandler(kHookPictureDragStepDone, after);
    EXPECT_GE(steps, 1);
    EXPECT_EQ(covered, steps) << "every step drew the box over the mark";
    EXPECT_EQ(picture->offsetAcross, 32 << 16);
}

TEST_F(ContentPicture, AModuleThatMovesThePointMovesThePictureToIt) {
    ScopedStartupFinished started;
    static int32_t edges;
    edges = 0;
    uint16_t step = 0, starts = 0, ends = 0;
    registerHookHandler(
        kHookPictureDragStep,
        [](void* block) {
            auto* b = static_cast<PictureDragStepHookBlock*>(block);
            FixedPoint p = b->current;
            p.h = p.h + (8 << 16);  // 8 pixels further right than the mouse
            b->current = p;
            return int32_t{0};
        },
        kHookModeInTurn, kHookPriorityFirst, &step);
    const auto countEdge = [](void*) { return ++edges, int32_t{0}; };
    registerHookHandler(kHookPictureDragStarts, countEdge, kHookModeInTurn, kHookPriorityFirst, &starts);
    registerHookHandler(kHookPictureDragEnds, countEdge, kHookModeInTurn, kHookPriorityFirst, &ends);
    pressAndDrag(onBox, 8, 4);
    unregisterHookHandler(kHookPictureDragStep, step);
    unregisterHookHandler(kHookPictureDragStarts, starts);
    unregisterHookHandler(kHookPictureDragEnds, ends);
    EXPECT_EQ(picture->offsetAcross, 64 << 16) << "16 pixels at a quarter: the module's point";
    EXPECT_EQ(picture->offsetDown, 16 << 16);
    EXPECT_EQ(edges, 2) << "told of the start and of the end";
}

// Also with live drags, where each step rebuilds the runaround from the picture and the
// text flows: a box deleted after a step is not reached again.
TEST_F(ContentPicture, AModuleThatDeletesTheBoxMidDragEndsIt) {
    ScopedStartupFinished started;
    runaroundFromPicture();
    FreshPreferences prefs;
    static ItemObject* doomed;
    const auto deleteIt = [](void*) {
        if (doomed) deleteItemWithUndo(doomed);
        doomed = nullptr;
        return int32_t{0};
    };
    for (const int16_t hook : {kHookPictureDragStep, kHookPictureDragStepDone})
        for (const bool live : {false, true}) {
            SCOPED_TRACE(testing::Message() << "hook " << hook << (live ? " live" : ""));
            ItemObject* front = spreadItemsInOrder(*spreadRecordAt(doc(), 2)).back();
            ASSERT_EQ(front->kind, kItemPictureBox);
            select(front);
            prefs.byte(kPrefLiveDragByte) = live ? kPrefLiveDragBit : 0;
            doomed = front;
            uint16_t handle = 0;
            registerHookHandler(hook, deleteIt, kHookModeInTurn, kHookPriorityFirst, &handle);
            pressAndDrag(onBox, 12, 4);
            unregisterHookHandler(hook, handle);
            EXPECT_EQ(doomed, nullptr);
            EXPECT_EQ(contentDragActive, 0) << "the drag's state ends with it";
            EXPECT_EQ(undoNestingDepth(), 0) << "no group left open";
            // The box back for the next case, with the step it moved.
            undoCommand(1);
            if (spreadItemsInOrder(*spreadRecordAt(doc(), 2)).back()->kind != kItemPictureBox) undoCommand(1);
        }
    box = nullptr;
    picture = nullptr;
}

// A module that closes the view the picture is pushed in ends the drag at once: no step
// reaches the closed view, and the picture stays where the last step put it, one undo step.
TEST_F(ContentPicture, AModuleThatClosesTheViewMidDragEndsItWhereThePictureWas) {
    ScopedStartupFinished started;
    breakUndoMerge(1);
    static LayoutView* closing;
    static int32_t steps;
    LayoutView* other = createLayoutView(viewRegistry(), doc().documentId);
    ASSERT_NE(other, nullptr);
    other->setViewScale(view().viewScale());
    closing = other;
    steps = 0;
    uint16_t handle = 0;
    registerHookHandler(
        kHookPictureDragStepDone,
        [](void*) {
            ++steps;
            if (closing) destroyLayoutView(viewRegistry(), closing);
            closing = nullptr;
            return int32_t{0};
        },
        kHookModeInTurn, kHookPriorityFirst, &handle);
    const uint32_t t = TickCountMillis();
    InputScriptSet({{t, screen(onBox.x, onBox.y), kButtonLeft, 0, {}},
                    {t + 30, screen(onBox.x + 4, onBox.y + 2), kButtonLeft, 0, {}},
                    {t + 60, screen(onBox.x + 8, onBox.y + 4), kButtonLeft, 0, {}},
                    {t + 90, screen(onBox.x + 12, onBox.y + 6), kButtonLeft, 0, {}},
                    {t + 120, screen(onBox.x + 12, onBox.y + 6), 0, 0, {}}});
    setDocumentModifiedState(doc(), 0);
    {
        PictureContentTracker tracker(other, host, box, picture, onBox, SysPoint{onBox.x + 4, onBox.y + 2});
        tracker.track();
        EXPECT_TRUE(tracker.moved());
    }
    unregisterHookHandler(kHookPictureDragStepDone, handle);
    EXPECT_EQ(closing, nullptr);
    EXPECT_EQ(steps, 1) << "no step after the view closed";
    EXPECT_EQ(picture->offsetAcross, 16 << 16) << "4 pixels at a quarter, the one step taken";
    EXPECT_EQ(picture->offsetDown, 8 << 16);
    EXPECT_EQ(contentDragActive, 0);
    EXPECT_EQ(undoNestingDepth(), 0) << "no group left open";
    EXPECT_EQ(documentModifiedState(doc()), kStateEdited);
    EXPECT_TRUE(currentHistoryCanUndo());
}

// The layout joins a project for a test and leaves it again however the test ends.
struct LayoutInProject {
    DocumentIndex index;
    DocumentRecord& layout;
    bool started = !projectRegistry;
    ProjectObject* project = nullptr;
    LayoutInProject(DocumentIndex i, DocumentRecord& d) : index(i), layout(d) {
        if (started) startProjectRegistry();
        const String name("Garden");
        project = projectRegistry->createProject(&name, 1);
        layout.project = project;
        if (project) project->addLayoutToProject(index, true);
    }
    ~LayoutInProject() {
        if (project) project->removeLayoutFromProject(index);
        layout.project = nullptr;
        if (project) projectRegistry->closeProject(project);
        if (started) stopProjectRegistry();
    }
};

// Boxes that show one picture through a shared picture item of the layout's project move
// it together: the other box takes the new offsets at each step and is drawn again after,
// and one undo puts both back.
TEST_F(ContentPicture, APushMovesEveryBoxThatSharesThePictureAsOneUndoStep) {
    ScopedStartupFinished started;
    LayoutInProject joined(index, doc());
    ProjectObject* project = joined.project;
    ASSERT_NE(project, nullptr);
    ASSERT_NE(project->projectSharedContent(), nullptr);
    // A picture from a file: its users are the boxes whose pictures name the file record.
    PictureFileTable& files = pictureRegistryOfItem(box)->fileTable();
    PictureFileRecord* file = files.addNewRecord(nullptr);
    picture->useFileRecord(file);
    files.removeUser(file, nullptr);
    SharedPictureItem made(pictureRegistryOfItem(box), picture, false, "Fern");
    auto* stored = static_cast<SharedPictureItem*>(project->projectSharedContent()->addItem(&made));
    ASSERT_NE(stored, nullptr);
    // 140 to 200 points down and 20 to 120 across: 35 to 50 pixels down, 5 to 30 across.
    auto* twin = new PictureBoxItem();
    twin->documentId = doc().documentId;
    twin->shapeCode = 5;
    twin->outline[0] = 140 << 16, twin->outline[1] = 20 << 16, twin->outline[2] = 200 << 16, twin->outline[3] = 120 << 16;
    spreadRecordAt(doc(), 2)->appendItem(twin);
    registerItemId(twin, doc().documentId, ++lastId);
    ASSERT_EQ(stored->shareWith(twin), 0);
    ASSERT_TRUE(stored->uses(box));
    ASSERT_TRUE(stored->uses(twin));
    picture = pictureContentOf(box);
    PictureContent* other = pictureContentOf(twin);
    ASSERT_NE(other, nullptr);
    other->offsetAcross = other->offsetDown = 0;
    picture->offsetAcross = picture->offsetDown = 0;
    select(box);
    breakUndoMerge(1);
    // At each step the other box already shows where the push has brought the picture,
    // and both boxes are drawn into the window at once from one image of their area: a
    // mark in the window over the other box is covered, one in the gap between the two
    // boxes stays.
    static PictureContent *pushed, *shared;
    static std::vector<std::pair<Fixed, Fixed>> seen;
    static Raster* raster;
    static int32_t covered, gapKept;
    static const SysPoint onTwin{17, 42}, inGap{65, 25};
    pushed = picture, shared = other;
    seen.clear();
    covered = gapKept = 0;
    DrawingPort* shown = viewPort(&view());
    raster = shown ? DeviceRaster(shown->dc) : nullptr;
    ASSERT_NE(raster, nullptr);
    ASSERT_EQ(content->itemAtPoint(onTwin), twin);
    ASSERT_NE(content->itemAtPoint(inGap), box);
    ASSERT_NE(content->itemAtPoint(inGap), twin);
    uint16_t handle = 0, marking = 0;
    registerHookHandler(
        kHookPictureDragStep,
        [](void*) {
            raster->setRaw(onTwin.x, onTwin.y, raster->rawOfRgb(0xFF00FF));
            raster->setRaw(inGap.x, inGap.y, raster->rawOfRgb(0xFF00FF));
            return int32_t{0};
        },
        kHookModeInTurn, kHookPriorityFirst, &marking);
    registerHookHandler(
        kHookPictureDragStepDone,
        [](void*) {
            EXPECT_EQ(shared->offsetAcross, pushed->offsetAcross);
            seen.emplace_back(shared->offsetAcross, shared->offsetDown);
            covered += raster->rgb(onTwin.x, onTwin.y) != 0xFF00FFu;
            gapKept += raster->rgb(inGap.x, inGap.y) == 0xFF00FFu;
            return int32_t{0};
        },
        kHookModeInTurn, kHookPriorityFirst, &handle);
    ValidateRect(host, nullptr);
    pressAndDrag(onBox, 8, 4);
    unregisterHookHandler(kHookPictureDragStepDone, handle);
    unregisterHookHandler(kHookPictureDragStep, marking);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(covered, int32_t(seen.size())) << "the other box is drawn at every step";
    EXPECT_EQ(gapKept, int32_t(seen.size())) << "what lies between the boxes is left as it was";
    EXPECT_EQ(seen.back(), std::make_pair(Fixed(32 << 16), Fixed(16 << 16))) << "8 and 4 pixels at a quarter";
    EXPECT_EQ(picture->offsetAcross, 32 << 16);
    EXPECT_EQ(other->offsetAcross, 32 << 16);
    EXPECT_EQ(other->offsetDown, 16 << 16);
    // The final paint reaches the other box too.
    SysRect marked{};
    ASSERT_TRUE(GetUpdateRect(host, &marked, false));
    EXPECT_LE(marked.left, 5);
    EXPECT_GE(marked.bottom, 50);
    EXPECT_EQ(undoNestingDepth(), 0);
    ASSERT_TRUE(currentHistoryCanUndo());
    // One undo puts both pictures back, one redo brings both to the push's end.
    const auto offsetsShown = [this] {
        std::vector<std::pair<Fixed, Fixed>> out;
        for (ItemObject* item : spreadItemsInOrder(*spreadRecordAt(doc(), 2)))
            if (PictureContent* c = item->kind == kItemPictureBox ? pictureContentOf(item) : nullptr; c && c->hasPicture())
                out.emplace_back(c->offsetAcross, c->offsetDown);
        return out;
    };
    using Offsets = std::vector<std::pair<Fixed, Fixed>>;
    undoCommand(1);
    EXPECT_EQ(offsetsShown(), (Offsets{{0, 0}, {0, 0}}));
    redoCommand();
    EXPECT_EQ(offsetsShown(), (Offsets{{32 << 16, 16 << 16}, {32 << 16, 16 << 16}}));

    // A module that deletes the other box while the pushed one is drawn: the step passes
    // the deleted box over and the push goes on.
    // (Undo and redo put other items in the boxes' places: they are found again.)
    box = dynamic_cast<PictureBoxItem*>(content->itemAtPoint(onBox));
    twin = dynamic_cast<PictureBoxItem*>(content->itemAtPoint(onTwin));
    ASSERT_NE(box, nullptr);
    ASSERT_NE(twin, nullptr);
    static ItemObject *doomed, *drawnFirst;
    doomed = twin, drawnFirst = box;
    uint16_t deleting = 0;
    registerHookHandler(
        hookDrawItemPhase,
        [](void* data) {
            const auto* block = static_cast<const DrawItemPhaseBlock*>(data);
            if (doomed && contentDragActive && ObjectFromRef(block->item) == drawnFirst) {
                deleteItemWithUndo(doomed);
                doomed = nullptr;
            }
            return int32_t{0};
        },
        kHookModeInTurn, kHookPriorityFirst, &deleting);
    select(box);
    pressAndDrag(onBox, 4, 4);
    unregisterHookHandler(hookDrawItemPhase, deleting);
    EXPECT_EQ(doomed, nullptr) << "the module ran during a step";
    ASSERT_NE(pictureContentOf(box), nullptr);
    EXPECT_EQ(pictureContentOf(box)->offsetAcross, 48 << 16) << "the push went on after the deletion";
    EXPECT_EQ(contentDragActive, 0);
    EXPECT_EQ(undoNestingDepth(), 0);
    box = nullptr;
    picture = nullptr;
}

TEST_F(ContentPicture, ArrowsMoveThePictureByTheNudgeStepAndRefusedMovesRecordNothing) {
    ScopedStartupFinished started;
    breakUndoMerge(1);
    ValidateRect(host, nullptr);
    setDocumentModifiedState(doc(), 0);
    EXPECT_TRUE(content->itemKeys(39, 0));
    EXPECT_TRUE(content->itemKeys(40, 0));
    EXPECT_EQ(picture->offsetAcross, kFixedOne);
    EXPECT_EQ(picture->offsetDown, kFixedOne);
    EXPECT_EQ(documentModifiedState(doc()), kStateEdited) << "the layout is marked changed";
    EXPECT_EQ(box->outline[1], 400 << 16) << "the box stays put";
    // Only the box (100 to 150 across, 5 to 30 down at a quarter) is drawn again.
    SysRect marked{};
    ASSERT_TRUE(GetUpdateRect(host, &marked, false));
    EXPECT_GE(marked.left, 95);
    EXPECT_LE(marked.right, 155);
    EXPECT_LE(marked.bottom, 35);
    EXPECT_TRUE(content->itemKeys(32, 0)) << "a space is taken";
    EXPECT_EQ(picture->offsetAcross, kFixedOne) << "and does nothing";
    EXPECT_EQ(movePictureBy(&view(), -(1000 << 16), 0), 0);
    EXPECT_EQ(picture->offsetAcross, -(41 << 16)) << "held to the range";
    breakUndoMerge(1);
    EXPECT_EQ(movePictureBy(&view(), -kFixedOne, 0), 0) << "a move the range cuts to nothing";
    box->content()->registry.setLocked(true);
    EXPECT_EQ(movePictureBy(&view(), kFixedOne, 0), 13);
    EXPECT_TRUE(content->itemKeys(39, 0)) << "a locked picture swallows the key";
    EXPECT_EQ(picture->offsetAcross, -(41 << 16));
    box->content()->registry.setLocked(false);
    // The moves in a row are one step, as nudges of items are; the refused ones added none.
    ASSERT_TRUE(currentHistoryCanUndo());
    undoCommand(1);
    PictureContent* undone = pictureContentOf(spreadItemsInOrder(*spreadRecordAt(doc(), 2)).back());
    ASSERT_NE(undone, nullptr);
    EXPECT_EQ(undone->offsetAcross, 0);
    EXPECT_EQ(undone->offsetDown, 0);
    EXPECT_FALSE(currentHistoryCanUndo());
}

// With the content tool Delete and Backspace take the picture out of its box, as Clear
// does, keeping the box; one undo step puts the picture back. A locked picture stays.
TEST_F(ContentPicture, DeleteAndBackspaceTakeThePictureOutOfItsBox) {
    ScopedStartupFinished started;
    for (const int32_t key : {46, 8}) {
        SCOPED_TRACE(key);
        breakUndoMerge(1);
        auto* held = dynamic_cast<PictureBoxItem*>(spreadItemsInOrder(*spreadRecordAt(doc(), 2)).back());
        ASSERT_NE(held, nullptr);
        select(held);
        ASSERT_TRUE(placedPictureOf(held));
        held->content()->registry.setLocked(true);
        EXPECT_TRUE(content->itemKeys(key, 0)) << "the key is taken";
        EXPECT_TRUE(placedPictureOf(held)) << "a locked picture stays";
        held->content()->registry.setLocked(false);
        EXPECT_TRUE(content->itemKeys(key, 0));
        EXPECT_FALSE(placedPictureOf(held)) << "the picture is gone";
        EXPECT_EQ(spreadItemsInOrder(*spreadRecordAt(doc(), 2)).back(), held) << "the box stays";
        ASSERT_TRUE(currentHistoryCanUndo());
        undoCommand(1);
        EXPECT_TRUE(placedPictureOf(spreadItemsInOrder(*spreadRecordAt(doc(), 2)).back())) << "back with one undo";
    }
}

// A box that shares its picture through the project refuses a proportional fit (12,
// nothing changed, no undo step); a plain fit and a centring still go.
TEST_F(ContentPicture, ABoxSharingItsPictureRefusesAProportionalFit) {
    ScopedStartupFinished started;
    LayoutInProject joined(index, doc());
    ASSERT_NE(joined.project, nullptr);
    // A picture from a file: its users are the boxes whose pictures name the file record.
    PictureFileTable& files = pictureRegistryOfItem(box)->fileTable();
    PictureFileRecord* file = files.addNewRecord(nullptr);
    picture->useFileRecord(file);
    files.removeUser(file, nullptr);
    SharedPictureItem made(pictureRegistryOfItem(box), picture, false, "Fern");
    auto* stored = static_cast<SharedPictureItem*>(joined.project->projectSharedContent()->addItem(&made));
    ASSERT_NE(stored, nullptr);
    ASSERT_TRUE(stored->uses(box));
    breakUndoMerge(1);
    const bool couldUndo = currentHistoryCanUndo();
    EXPECT_EQ(fitPictureAndBox(box, kFitProportional, true), kFitRefused);
    EXPECT_EQ(lastErrorCode(), kFitRefused);
    EXPECT_EQ(shownPictureScalePercent(*box), 100) << "nothing changed";
    EXPECT_EQ(currentHistoryCanUndo(), couldUndo) << "no undo step";
    EXPECT_EQ(fitPictureAndBox(box, 0, true), 0) << "a plain fit goes";
    EXPECT_NE(shownPictureScalePercent(*box), 100);
    EXPECT_EQ(fitPictureAndBox(box, kFitCentre, true), 0);
}

// When a new picture takes a box's clipping path away, the view redraws where that path
// lay: the path is in the picture's own coordinates, so it lies where the picture lies.
TEST_F(ContentPicture, ATakenClippingPathIsRedrawnWhereThePictureShowsIt) {
    ScopedStartupFinished started;
    view().viewFlags |= kViewRedrawsActiveClip;
    ContourSpec clip = pictureClippingContour(*box);
    clip.type = kContourEmbeddedPath;
    setPictureClippingContour(*box, clip);
    PictureBoxParts* parts = pictureBoxParts(box);
    HandleDisposeClear(&parts->pictureBlock);
    // 0 to 20 points of the picture, which lies 40 points across and 20 down in the box
    // at its full scale: 440 to 460 across and 40 to 60 down on the page, 110 to 115 and
    // 10 to 15 pixels at a quarter.
    parts->pictureBlock = newRectShape(FixedRect{0, 0, 20 << 16, 20 << 16});
    ASSERT_TRUE(setPictureOffsets(*box, 40 << 16, 20 << 16));
    ValidateRect(host, nullptr);
    resetClippingAndNotify(box);
    SysRect marked{};
    ASSERT_TRUE(GetUpdateRect(host, &marked, false)) << "the old path's area is marked";
    EXPECT_GE(marked.left, 108);
    EXPECT_LE(marked.right, 117);
    EXPECT_GE(marked.top, 8);
    EXPECT_LE(marked.bottom, 17);
    EXPECT_FALSE(parts->pictureBlock);
}

TEST_F(ContentPicture, AChangeForNoBoxReachesEveryPictureOfTheCurrentDocument) {
    ASSERT_TRUE(givePreview(*box, 5, false));
    auto* other = new PictureBoxItem();
    other->documentId = doc().documentId;
    other->shapeCode = 5;
    other->outline[2] = 50 << 16, other->outline[3] = 50 << 16;
    spreadRecordAt(doc(), 3)->appendItem(other);
    registerItemId(other, doc().documentId, ++lastId);
    ASSERT_TRUE(givePreview(*other, 2, true));
    EXPECT_EQ(updatePictureOnChange(nullptr, kPictureChangeBackground), 0);
    EXPECT_FALSE(box->screenPreview) << "an unmasked colour preview goes with the background";
    EXPECT_FALSE(other->screenPreview) << "a grey one too";
    ASSERT_TRUE(givePreview(*box, 5, true));
    EXPECT_EQ(updatePictureOnChange(nullptr, kPictureChangeBackground), 0);
    EXPECT_TRUE(box->screenPreview) << "a masked one stays";
    switchToDocumentIndex(kNoDocument);
    EXPECT_EQ(updatePictureOnChange(nullptr, kPictureChangeScale), 0) << "no document: nothing";
    EXPECT_TRUE(box->screenPreview);
}

TEST_F(ContentPicture, TheScaleKeysStepThePictureByFivePercentAsOneUndoStep) {
    ScopedStartupFinished started;
    breakUndoMerge(1);
    const uint16_t all = kModifierControl | kModifierOption | kModifierShift;
    EXPECT_FALSE(content->itemKeys(190, kModifierControl)) << "not without all three modifiers";
    EXPECT_EQ(shownPictureScalePercent(*box), 100);
    EXPECT_TRUE(content->itemKeys(190, all));
    EXPECT_EQ(shownPictureScalePercent(*box), 105);
    breakUndoMerge(1);
    EXPECT_TRUE(content->itemKeys(188, all));
    EXPECT_TRUE(content->itemKeys(188, all));
    EXPECT_EQ(shownPictureScalePercent(*box), 95);
    undoCommand(1);
    auto* undone = static_cast<PictureBoxItem*>(spreadItemsInOrder(*spreadRecordAt(doc(), 2)).back());
    EXPECT_EQ(shownPictureScalePercent(*undone), 105) << "the reductions in a row were one step";
    undoCommand(1);
    undone = static_cast<PictureBoxItem*>(spreadItemsInOrder(*spreadRecordAt(doc(), 2)).back());
    EXPECT_EQ(shownPictureScalePercent(*undone), 100);
}

TEST_F(ContentPicture, ModulesHearTheDragAndMayMoveItsPoints) {
    ScopedStartupFinished started;
    static int starts, steps, done, ends;
    starts = steps = done = ends = 0;
    uint16_t handles[4] = {};
    registerHookHandler(kHookPictureDragStarts, [](void*) { ++starts; return int32_t{0}; }, kHookModeInTurn,
                        kHookPriorityFirst, &handles[0]);
    // Before each step the module moves the mouse 4 pixels further right.
    registerHookHandler(
        kHookPictureDragStep,
        [](void* b) {
            ++steps;
            auto* block = static_cast<PictureDragStepHookBlock*>(b);
            const FixedPoint p = block->current;
            block->current = FixedPoint{p.v, Fixed(p.h + (4 << 16))};
            return int32_t{0};
        },
        kHookModeInTurn, kHookPriorityFirst, &handles[1]);
    registerHookHandler(kHookPictureDragStepDone, [](void*) { ++done; return int32_t{0}; }, kHookModeInTurn,
                        kHookPriorityFirst, &handles[2]);
    registerHookHandler(kHookPictureDragEnds, [](void*) { ++ends; return int32_t{0}; }, kHookModeInTurn,
                        kHookPriorityFirst, &handles[3]);
    pressAndDrag(onBox, 8, 0);
    unregisterHookHandler(kHookPictureDragStarts, handles[0]);
    unregisterHookHandler(kHookPictureDragStep, handles[1]);
    unregisterHookHandler(kHookPictureDragStepDone, handles[2]);
    unregisterHookHandler(kHookPictureDragEnds, handles[3]);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(ends, 1);
    EXPECT_GE(steps, done);
    EXPECT_GE(done, 1);
    EXPECT_EQ(picture->offsetAcross, 48 << 16) << "12 pixels at a quarter: the module's 4 with the mouse's 8";
}

// Each step of a drag marks for redrawing only where the picture was and where it comes
// to, not the whole box: the 40 x 30 picture is 10 x 7.5 pixels at a quarter, in a box of
// 50 x 25 pixels at (100, 5). Taken after each step by a module told of it.
TEST_F(ContentPicture, EachStepOfADragRedrawsOnlyWhereThePictureWasAndComesTo) {
    ScopedStartupFinished started;
    static HWND window;
    static std::vector<SysRect> marked;
    window = host;
    // Before each step the window is clean; after it, what the step marked is taken.
    uint16_t before = 0, after = 0;
    registerHookHandler(kHookPictureDragStep, [](void*) { ValidateRect(window, nullptr); return int32_t{0}; },
                        kHookModeInTurn, kHookPriorityFirst, &before);
    registerHookHandler(
        kHookPictureDragStepDone,
        [](void*) {
            SysRect r{};
            marked.push_back(GetUpdateRect(window, &r, false) ? r : SysRect{});
            return int32_t{0};
        },
        kHookModeInTurn, kHookPriorityFirst, &after);
    struct Unregister {
        uint16_t a, b;
        ~Unregister() {
            unregisterHookHandler(kHookPictureDragStep, a);
            unregisterHookHandler(kHookPictureDragStepDone, b);
        }
    } unregister{before, after};
    const auto drag = [&](int32_t dx, int32_t dy) {
        marked.clear();
        pressAndDrag(onBox, dx, dy);
        return marked;
    };
    const std::vector<SysRect> steps = drag(8, 4);
    ASSERT_EQ(steps.size(), 2u) << "two steps: half way, then the end";
    // Half way the picture moved 4 and 2 pixels: from (100, 5)-(110, 12.5) to
    // (104, 7)-(114, 14.5), with a pixel's margin for rounded edges and the view's own.
    const SysRect half = steps[0], end = steps[1];
    EXPECT_GE(half.left, 97);
    EXPECT_LE(half.left, 100);
    EXPECT_GE(half.right, 114);
    EXPECT_LE(half.right, 117);
    EXPECT_GE(half.top, 2);
    EXPECT_LE(half.bottom, 18);
    // Then from there to (108, 9)-(118, 16.5): the first place, left of 104, is left alone.
    EXPECT_GE(end.left, 101);
    EXPECT_GE(end.right, 118);
    EXPECT_LE(end.right, 121);
    EXPECT_LE(end.bottom, 20);
    EXPECT_EQ(picture->offsetAcross, 32 << 16);
    // As it ends, the drag marks no more than the box, not the whole view.
    SysRect ending{};
    if (GetUpdateRect(host, &ending, false)) {
        EXPECT_GE(ending.left, 95);
        EXPECT_LE(ending.right, 155);
        EXPECT_LE(ending.bottom, 35);
    }
    ASSERT_TRUE(currentHistoryCanUndo());
    undoCommand(1);
    PictureContent* undone = pictureContentOf(spreadItemsInOrder(*spreadRecordAt(doc(), 2)).back());
    ASSERT_NE(undone, nullptr);
    EXPECT_EQ(undone->offsetAcross, 0) << "still one undo step";

    // A picture dragged beyond the box is cut there: nothing outside the box is marked.
    box = dynamic_cast<PictureBoxItem*>(spreadItemsInOrder(*spreadRecordAt(doc(), 2)).back());
    ASSERT_NE(box, nullptr);
    select(box);
    const std::vector<SysRect> far = drag(200, 200);
    ASSERT_FALSE(far.empty());
    for (const SysRect& r : far) {
        EXPECT_LE(r.right, 153) << "the box ends at 150";
        EXPECT_LE(r.bottom, 33) << "and at 30";
    }
}

// A picture whose data cannot be read, and of which no preview can be made, is not
// dragged: nothing moves and nothing is recorded. Once readable again it drags.
TEST_F(ContentPicture, APictureThatCannotBeShownIsNotDragged) {
    ScopedStartupFinished started;
    breakUndoMerge(1);
    const Handle data = picture->data;
    picture->data = Handle();
    picture->blockNumber = -3;  // left in a block that cannot be read
    ASSERT_NE(pictureDisplayColourInfo(*box), 0);
    pressAndDrag(onBox, 8, 4);
    EXPECT_EQ(picture->offsetAcross, 0);
    EXPECT_FALSE(currentHistoryCanUndo());
    picture->data = data;
    picture->blockNumber = 0;
    pressAndDrag(onBox, 8, 4);
    EXPECT_EQ(picture->offsetAcross, 32 << 16);
}

// A runaround made from the picture's bounds follows the dragged picture, so the text
// around the box flows around the picture where it now lies; undo puts it back.
TEST_F(ContentPicture, ARunaroundMadeFromThePictureFollowsItsDrag) {
    ScopedStartupFinished started;
    breakUndoMerge(1);
    runaroundFromPicture();
    const auto wrapLeft = [](PictureBoxItem* of) { return runaroundWrapBounds(of).left; };
    const Fixed before = wrapLeft(box);
    EXPECT_NEAR(before, 400 << 16, 2 << 16) << "the picture at the box's left";
    pressAndDrag(onBox, 8, 0);
    ASSERT_EQ(picture->offsetAcross, 32 << 16);
    EXPECT_NEAR(wrapLeft(box) - before, 32 << 16, 1 << 16) << "moved with the picture's 32 points";
    undoCommand(1);
    auto* undone = dynamic_cast<PictureBoxItem*>(spreadItemsInOrder(*spreadRecordAt(doc(), 2)).back());
    ASSERT_NE(undone, nullptr);
    EXPECT_NEAR(wrapLeft(undone), before, 1 << 16) << "and back with the undo";
}

// Where the runaround of the dragged box lies as each step of a drag is done (hook 361).
PictureBoxItem* runaroundAtStepsBox = nullptr;
std::vector<Fixed> runaroundAtSteps;
// Whether the text box behind had its text queued to flow again at each step.
ItemObject* flowAtStepsText = nullptr;
std::vector<bool> flowAtSteps;
int32_t noteRunaroundAtStep(void*) {
    runaroundAtSteps.push_back(runaroundWrapBounds(runaroundAtStepsBox).left);
    flowAtSteps.push_back(isRecompositionPending(flowAtStepsText));
    removePendingRecomposition(flowAtStepsText);
    return 0;
}

// With the live-drag preference the runaround made from the picture follows it at each
// step of the drag, so the text around the box flows as it goes; without it the runaround
// stays until the drag ends. Either way the drag is one undo step that puts it back, and
// the text behind flows again around the runaround put back.
TEST_F(ContentPicture, WithLiveDragsTheRunaroundFollowsThePictureAtEachStep) {
    ScopedStartupFinished started;
    // A text box behind the picture box, under its picture; the flows it is queued for are
    // held so that the test sees them.
    ItemObject* text = addBox(spreadRecordAt(doc(), 2), kItemTextBox, 300, 20, 700, 200);
    TextAttributeTables* tables = documentTextAttributeTables(doc());
    Story* story = tables ? storyOf(tables->createStory(false, kReasonBoxChain, text, nullptr)) : nullptr;
    ASSERT_NE(story, nullptr);
    suspendUndo(1);
    story->insertText(0, 5, reinterpret_cast<const uint16_t*>(u"Ferns"));
    suspendUndo(0);
    ASSERT_EQ(bringToFrontOrBack(box, true), 0);
    flowAtStepsText = text;
    const uint8_t hold = setRecompositionHold(1);
    runaroundFromPicture();
    FreshPreferences prefs;
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookPictureDragStepDone, noteRunaroundAtStep, kHookModeInTurn,
                                  kHookPriorityProgram, &handle),
              0);
    struct PutBack {
        uint16_t handle;
        uint8_t hold;
        ~PutBack() {
            unregisterHookHandler(kHookPictureDragStepDone, handle);
            runaroundAtStepsBox = nullptr;
            removePendingRecomposition(flowAtStepsText);
            flowAtStepsText = nullptr;
            setRecompositionHold(hold);
        }
    } putBack{handle, hold};
    for (const bool live : {false, true}) {
        SCOPED_TRACE(live);
        breakUndoMerge(1);
        auto* dragged = dynamic_cast<PictureBoxItem*>(spreadItemsInOrder(*spreadRecordAt(doc(), 2)).back());
        ASSERT_NE(dragged, nullptr);
        select(dragged);
        prefs.byte(kPrefLiveDragByte) = live ? kPrefLiveDragBit : 0;
        runaroundAtStepsBox = dragged;
        runaroundAtSteps.clear();
        flowAtSteps.clear();
        removePendingRecomposition(text);
        const Fixed before = runaroundWrapBounds(dragged).left;
        // Two steps of 4 pixels: 16 points each at a quarter.
        pressAndDrag(onBox, 8, 0);
        ASSERT_EQ(runaroundAtSteps.size(), 2u);
        if (live) {
            EXPECT_NEAR(runaroundAtSteps[0] - before, 16 << 16, 1 << 16) << "the first step's 16 points";
            EXPECT_NEAR(runaroundAtSteps[1] - before, 32 << 16, 1 << 16) << "and the second's";
        } else {
            EXPECT_EQ(runaroundAtSteps[0], before) << "the text flows once, as the drag ends";
            EXPECT_EQ(runaroundAtSteps[1], before);
        }
        EXPECT_EQ(flowAtSteps, std::vector<bool>(2, live)) << "the text behind flows at each step";
        EXPECT_TRUE(isRecompositionPending(text)) << "and as the drag ends";
        removePendingRecomposition(text);
        EXPECT_NEAR(runaroundWrapBounds(dragged).left - before, 32 << 16, 1 << 16);
        undoCommand(1);
        auto* undone = dynamic_cast<PictureBoxItem*>(spreadItemsInOrder(*spreadRecordAt(doc(), 2)).back());
        ASSERT_NE(undone, nullptr);
        EXPECT_EQ(pictureContentOf(undone)->offsetAcross, 0) << "one undo step for the whole drag";
        EXPECT_NEAR(runaroundWrapBounds(undone).left, before, 1 << 16) << "the runaround back with it";
        EXPECT_TRUE(isRecompositionPending(text)) << "the text flows again around it";
        removePendingRecomposition(text);
    }
}

// With the live-measurements preference the palette shows the offsets at each step of a
// drag (pane code -2); without it the drag leaves the palette alone.
TEST_F(ContentPicture, LiveMeasurementsFollowEachStepOfADragWhenThePreferencesAskForIt) {
    ScopedStartupFinished started;
    struct Probe : InterfaceContext {
        Probe() : saved(installedInterfaceContext()) { setInterfaceContext(this); }
        ~Probe() override { setInterfaceContext(saved); }
        void refreshItemPane(int16_t pane, int16_t) override { codes.push_back(pane); }
        std::vector<int16_t> codes;
        InterfaceContext* saved;
    };
    Handle prefs = HandleNewClear(kAppPreferencesSize);
    Handle savedPrefs = appPreferences();
    setAppPreferences(prefs);
    struct PutBack {
        Handle saved, made;
        ~PutBack() {
            setAppPreferences(saved);
            HandleDispose(made);
        }
    } putBack{savedPrefs, prefs};
    for (const bool live : {false, true}) {
        SCOPED_TRACE(live);
        (*prefs)[kPrefLiveMeasurementsByte] = live ? kPrefLiveMeasurementsBit : 0;
        Probe probe;
        pressAndDrag(onBox, live ? -8 : 8, 4);
        const auto asked = std::count(probe.codes.begin(), probe.codes.end(), kItemPaneLiveOffsets);
        EXPECT_EQ(asked, live ? 2 : 0) << "one for each of the drag's two steps";
    }
}

// The view's state through the control (its device's origin, display flags, scale) is
// read and put back; set-page and query put the device's origin at a page's origin and at
// the content's top left, and leave the window port's origin where it was.
TEST_F(ContentControl, TheViewStateAndTheDeviceOriginGoThroughTheControl) {
    ViewOriginAndFlags saved{};
    EXPECT_EQ(viewControlsGetState(view(), &saved), 0);
    EXPECT_EQ(saved.scale, kFixedOne / 4);
    EXPECT_EQ(saved.overviewMode, (view().viewFlags & kViewOverviewMode) ? 1 : 0);

    const IntRect portBefore = port->portRect;
    view().verticalScroll = 10;
    IntPoint origin{};
    pageOriginInView(view(), 2, &origin);
    ViewOriginAndFlags now{};
    for (int time = 0; time < 2; ++time) {
        EXPECT_EQ(viewControlsSetPage(view(), 2), 0);
        viewControlsGetState(view(), &now);
        EXPECT_EQ(now.originH, -origin.h);
        EXPECT_EQ(now.originV, -origin.v) << "the second row's origin is the device's (0, 0)";
    }
    view().setViewScale(kFixedOne);
    content->setRect({4, 6, kWidth, static_cast<int16_t>(height)});
    EXPECT_EQ(viewControlsQueryAll(view()), 0);
    viewControlsGetState(view(), &now);
    EXPECT_EQ(now.originH, -4);
    EXPECT_EQ(now.originV, -6);
    EXPECT_EQ(port->portRect, portBefore) << "the window's pixels keep their coordinates";

    EXPECT_EQ(viewControlsSetState(view(), &saved), 0);
    viewControlsGetState(view(), &now);
    EXPECT_EQ(now, saved) << "origin, flags and scale come back";
    EXPECT_EQ(view().viewScale(), kFixedOne / 4);
    EXPECT_EQ(viewControlsGetState(view(), nullptr), 0) << "no record: nothing to fill";
    content->setView(nullptr);
    EXPECT_EQ(content->setOriginToPage(2), 0);
    EXPECT_EQ(content->viewState(), ViewOriginAndFlags{}) << "without a view there is no state";
    content->setView(&view());
}

// A module's 12-byte record through slots 2724 and 2725: the origin, a byte of 1 for the
// overview mode (view flag 0x40) and for the fit mode (0x20), two zero bytes, the scale.
// Giving one back sets those two flags alone: the rulers and guides stay as they were.
TEST_F(ContentControl, AModulesStateRecordCarriesTheTwoModesAsBytes) {
    const uint32_t handle = viewHandle(&view());
    view().viewFlags |= kViewRulers | kViewGuidesShown | kViewFitMode;
    view().viewFlags &= ~kViewOverviewMode;
    ViewOriginAndFlags state{};
    ASSERT_EQ(getViewState(handle, &state), 0);
    uint8_t bytes[12];
    std::memcpy(bytes, &state, sizeof bytes);
    EXPECT_EQ(bytes[4], 0) << "overview mode off";
    EXPECT_EQ(bytes[5], 1) << "fit mode on";
    EXPECT_EQ(bytes[6], 0);
    EXPECT_EQ(bytes[7], 0);
    Fixed scale = 0;
    std::memcpy(&scale, bytes + 8, sizeof scale);
    EXPECT_EQ(scale, view().viewScale());

    bytes[4] = 1, bytes[5] = 0;
    std::memcpy(&state, bytes, sizeof bytes);
    ASSERT_EQ(setViewState(handle, &state), 0);
    EXPECT_TRUE(view().viewFlags & kViewOverviewMode);
    EXPECT_FALSE(view().viewFlags & kViewFitMode);
    EXPECT_EQ(view().viewFlags & (kViewRulers | kViewGuidesShown), kViewRulers | kViewGuidesShown)
        << "the view's other flags are not the record's";
    view().viewFlags &= ~(kViewOverviewMode | kViewFitMode);
}

// The mark of the current text chain lives from its showing to its hiding; while it is
// held the control does not count it as shown by the story; with no item it goes to the
// first text box of the visible pages. Text tracking shows and hides it.
TEST_F(ContentControl, TheItemMarkLivesFromShowToHide) {
    ItemObject* box = spreadRecordAt(doc(), 2)->firstItem;
    viewControlsItemChanged(view(), box, 4);
    EXPECT_TRUE(content->markPresent());
    EXPECT_EQ(content->markMode(), 4);
    EXPECT_EQ(content->markItem(), box);
    EXPECT_FALSE(content->isItemMarkShown()) << "a persistent mark is not the story's";
    EXPECT_FALSE(viewControlsAnyMarkShown(view()));
    viewControlsBroadcast26(view());
    EXPECT_FALSE(content->markPresent());
    EXPECT_EQ(content->markMode(), 0);

    view().verticalScroll = rowHeight + 10;  // only the second spread shows
    content->showItemMark(nullptr, 2);
    EXPECT_EQ(content->markItem(), first) << "the first text box of the visible pages";
    content->resetMark();
    EXPECT_EQ(content->markItem(), first);
    content->hideItemMark();
    content->resetMark();
    EXPECT_FALSE(content->markPresent()) << "a reset without a mark makes none";

    textTrackingControls().beginTextTracking(&view(), box, 8);
    EXPECT_TRUE(content->markPresent());
    EXPECT_EQ(content->markMode(), 8);
    textTrackingControls().endTextTracking(&view());
    EXPECT_FALSE(content->markPresent());
}

// A group no constraint holds is marked member by member: the gap between its members
// waits for no drawing.
TEST_F(ContentControl, AnUnconstrainedGroupIsInvalidatedMemberByMember) {
    GroupItem* group = addGroup();
    view().setViewScale(kFixedOne / 4);
    view().verticalScroll = rowHeight;  // the second spread at the top
    ValidateRect(host, nullptr);
    viewControlsInvalidateItem(view(), 0, group);
    HRGN waiting = CreateRectRgn(0, 0, 0, 0);
    GetUpdateRgn(host, waiting, false);
    // The members cover 62.5 to 87.5 and 125 to 150 across at a quarter, 25 to 50 down.
    EXPECT_TRUE(PtInRegion(waiting, 70, 35));
    EXPECT_TRUE(PtInRegion(waiting, 140, 35));
    EXPECT_FALSE(PtInRegion(waiting, 105, 35)) << "between the members";
    // The current group's handles stand at its corners: its whole area is marked.
    view().setCurrentItem(group);
    ValidateRect(host, nullptr);
    viewControlsInvalidateItem(view(), 0, group);
    GetUpdateRgn(host, waiting, false);
    EXPECT_TRUE(PtInRegion(waiting, 105, 35)) << "the current group";
    view().setCurrentItem(nullptr);
    DeleteObject(waiting);
}

// A drawing that throws part-way leaves the view's state (its scale, the device's origin),
// the current control and the cursor as the pass found them.
TEST_F(ContentControl, ADrawThatThrowsGivesTheViewItsStateBack) {
    class ThrowingDevice : public DcPictureDevice {
    public:
        ThrowingDevice(HDC dc, LayoutView& view) : DcPictureDevice(dc), view_(view) {}
        void drawStyledRect(const DoubleRect&, const RectStyle&) override {
            view_.setViewScale(2 * kFixedOne);  // the pass had switched the scale
            throw std::runtime_error("drawing failed");
        }

    private:
        LayoutView& view_;
    };
    content->makeControlDevice([&](DrawingPort* window) -> std::unique_ptr<PictureDevice> {
        return std::make_unique<ThrowingDevice>(window->dc, view());
    });
    content->setOriginToContent();
    const ViewOriginAndFlags before = content->viewState();
    LayoutViewControl* previous = currentViewControl();
    const int32_t cursor = CursorCurrentId();
    EXPECT_THROW(content->draw(0, 0), std::runtime_error);
    EXPECT_EQ(content->viewState(), before);
    EXPECT_EQ(view().viewScale(), before.scale);
    EXPECT_EQ(currentViewControl(), previous);
    EXPECT_EQ(CursorCurrentId(), cursor);
    content->makeControlDevice([](DrawingPort* window) -> std::unique_ptr<PictureDevice> {
        return std::make_unique<DcPictureDevice>(window->dc);
    });
}

// A changed item reaches the view as the view's redraw: the exact pixels marked in the
// window for a box, a group drawn by its members, the first member standing for a group
// drawn through it, a picture's content, and a page the view does not show.
TEST_F(ContentControl, AChangedItemMarksWhatTheViewShowsOfIt) {
    GroupItem* group = addGroup();
    ItemObject* master = addBox(spreadRecordAt(doc(), 1), kItemTextBox, 10, 10, 300, 200);
    auto* picture = new PictureBoxItem;
    picture->documentId = doc().documentId;
    picture->shapeCode = 5;
    picture->outline[0] = 10 << 16, picture->outline[1] = 20 << 16;
    picture->outline[2] = 90 << 16, picture->outline[3] = 120 << 16;
    spreadRecordAt(doc(), 3)->appendItem(picture);
    registerItemId(picture, doc().documentId, ++lastId);
    ASSERT_TRUE(setPictureContentFrom(picture, 3));
    pictureContentOf(picture)->data = HandleNewClear(16);
    view().verticalScroll = rowHeight;  // the second spread at the top
    HRGN waiting = CreateRectRgn(0, 0, 0, 0);
    auto marked = [&](ItemObject* item, int32_t event) {
        ValidateRect(host, nullptr);
        notifyItemChange(item, event, 0);
        GetUpdateRgn(host, waiting, false);
    };
    // At a quarter the members cover 62.5 to 87.5 and 125 to 150 across, 25 to 50 down;
    // the margin is the scale rounded up and two.
    marked(group, kItemChangedEvent);
    SysRect box{};
    EXPECT_TRUE(PtInRegion(waiting, 70, 35));
    EXPECT_TRUE(PtInRegion(waiting, 140, 35));
    EXPECT_FALSE(PtInRegion(waiting, 105, 35)) << "between the members";
    ValidateRect(host, nullptr);
    redrawItem(&view(), group->members.front(), 0, 0);
    GetUpdateRgn(host, waiting, false);
    EXPECT_FALSE(PtInRegion(waiting, 140, 35)) << "a plain member is drawn alone";
    group->groupFlags |= 2;
    ValidateRect(host, nullptr);
    redrawItem(&view(), group->members.front(), 1, 0);
    GetUpdateRgn(host, waiting, false);
    EXPECT_TRUE(PtInRegion(waiting, 70, 35));
    EXPECT_TRUE(PtInRegion(waiting, 140, 35)) << "the first member stands for its group";
    group->members.front()->field18Flag = 1;
    ValidateRect(host, nullptr);
    redrawItem(&view(), group->members.front(), 1, 0);
    GetUpdateRgn(host, waiting, false);
    EXPECT_TRUE(PtInRegion(waiting, 70, 35));
    EXPECT_FALSE(PtInRegion(waiting, 140, 35)) << "a first member with its flag byte set is drawn alone";
    group->members.front()->field18Flag = 0;
    group->groupFlags &= ~2;

    // The picture box covers 5 to 30 across and 2.5 to 22.5 down: its area with the
    // margin of 3, which holds the content's own mark of a pixel.
    marked(picture, kItemChangedEvent);
    GetRgnBox(waiting, &box);
    EXPECT_EQ(box, (SysRect{2, 0, 33, 26}));
    // The current picture whose preview the view shows is built again, not marked again.
    picture->displayState = 3 << 7;  // a preview cached at a reduction of 3
    view().setCurrentItem(picture);
    view().viewFlags |= 0x8000;
    ValidateRect(host, nullptr);
    redrawItemContent(&view(), picture);
    EXPECT_FALSE(GetUpdateRect(host, &box, false));
    EXPECT_EQ(picture->displayState & (0xF << 7), 0);
    view().viewFlags &= ~0x8000u;
    view().setCurrentItem(nullptr);
    ValidateRect(host, nullptr);
    redrawItemContent(&view(), picture);
    GetUpdateRgn(host, waiting, false);
    GetRgnBox(waiting, &box);
    EXPECT_EQ(box, (SysRect{4, 1, 31, 24})) << "the content alone: the box and a pixel";

    // A master page the view does not show, and the first spread scrolled away.
    marked(master, kItemChangedEvent);
    EXPECT_FALSE(GetUpdateRect(host, &box, false));
    marked(spreadRecordAt(doc(), 2)->firstItem, kItemChangedEvent);
    EXPECT_FALSE(GetUpdateRect(host, &box, false));
    DeleteObject(waiting);
    view().verticalScroll = 0;
}

// A redraw gives the view its drawing state back and holds the deferred composition only
// while it runs; with flag 2 the current group of the item's topmost group is selected
// again, which draws its handles (its whole area) again.
TEST_F(ContentControl, ARedrawKeepsTheViewsStateAndReselectsTheGroup) {
    GroupItem* group = addGroup();
    view().setViewScale(kFixedOne / 4);
    view().verticalScroll = rowHeight;
    ViewOriginAndFlags before{}, after{};
    viewControlsGetState(view(), &before);
    const uint8_t held = deferredCompositionSet().suspended;
    redrawItem(&view(), group, 2, 0);
    viewControlsGetState(view(), &after);
    EXPECT_EQ(before, after);
    EXPECT_EQ(deferredCompositionSet().suspended, held);
    view().setCurrentItem(group);
    HRGN waiting = CreateRectRgn(0, 0, 0, 0);
    for (int32_t flags : {0, 2}) {
        SCOPED_TRACE(flags);
        ValidateRect(host, nullptr);
        redrawItem(&view(), group->members.back(), flags, 0);
        GetUpdateRgn(host, waiting, false);
        EXPECT_TRUE(PtInRegion(waiting, 140, 35)) << "the member";
        EXPECT_EQ(PtInRegion(waiting, 105, 35), flags == 2) << "the current group's area";
    }
    DeleteObject(waiting);
    view().setCurrentItem(nullptr);
    view().verticalScroll = 0;
}

// The link tools on the input timeline: two presses link two text boxes as one undo step
// and the source moves on; the unlink tool cuts at a box's port; refused targets open no
// undo step.
namespace {

int32_t vetoLink(void* block) {
    static_cast<LinkVetoHookBlock*>(block)->answer = 1;
    return 0;
}

class ContentLink : public ContentInput {
protected:
    void SetUp() override {
        ContentInput::SetUp();
        // Text boxes of their own kind with stories: the source on the first row, two
        // empty targets on the second (pixels at a quarter: a quarter of the points).
        source = textBox(spreadRecordAt(doc(), 2), 20, 400, 100, 620, u"Words that flow on.");
        target = textBox(spreadRecordAt(doc(), 3), 40, 440, 120, 620, u"");
        other = textBox(spreadRecordAt(doc(), 3), 130, 570, 200, 630, u"");
    }
    ItemObject* textBox(SpreadRecord* spread, int top, int left, int bottom, int right, const std::u16string& text) {
        ItemObject* box = addBox(spread, kItemTextBox, left, top, right, bottom);
        TextAttributeTables* tables = documentTextAttributeTables(doc());
        Story* story = tables ? storyOf(tables->createStory(false, kReasonBoxChain, box, nullptr)) : nullptr;
        if (story && !text.empty()) {
            suspendUndo(1);
            story->insertText(0, int32_t(text.size()), reinterpret_cast<const uint16_t*>(text.data()));
            suspendUndo(0);
        }
        return box;
    }
    // The client point over a page point (v, h) of a row.
    SysPoint at(int row, int v, int h) const { return {h / 4, (row - 1) * rowHeight + v / 4}; }
    SysPoint onSource() const { return at(1, 60, 500); }
    SysPoint onTarget() const { return at(2, 80, 500); }
    SysPoint onOther() const { return at(2, 160, 600); }
    std::string layout() {
        std::vector<SpreadRecord*> spreads;
        for (int16_t i = 1; spreadRecordAt(doc(), i); ++i) spreads.push_back(spreadRecordAt(doc(), i));
        return serialiseSpreads(spreads, doc().documentId);
    }
    std::string chainOf(ItemObject* box) {
        std::string out;
        for (ItemObject* at = firstBoxOfChain(box); at; at = at->nextBox)
            out += (out.empty() ? "" : ">") + std::to_string(at->itemId);
        return out;
    }
    std::vector<int32_t> messages() const {
        std::vector<int32_t> out;
        for (const AlertRecord& alert : AlertLog()) out.push_back(alert.message);
        return out;
    }
    ItemObject* source = nullptr;
    ItemObject* target = nullptr;
    ItemObject* other = nullptr;
};

TEST_F(ContentLink, TwoPressesLinkTheBoxesAsOneStepAndTheSourceMovesOn) {
    ScopedStartupFinished started;
    breakUndoMerge(1);
    switchToDocumentIndex(index);
    pendingTool = kLinkTool;
    ASSERT_EQ(content->itemAtPoint(onSource()), source);
    ASSERT_EQ(content->itemAtPoint(onTarget()), target);
    const std::string before = layout();
    const int32_t sourceId = source->itemId, targetId = target->itemId;

    pressAndDrag(onSource(), 0, 0);
    EXPECT_TRUE(linkingActive(doc()));
    EXPECT_EQ(linkSourceOf(doc()), source);
    EXPECT_FALSE(currentHistoryCanUndo()) << "choosing the source records nothing";

    pressAndDrag(onTarget(), 0, 0);
    EXPECT_EQ(source->nextBox, target);
    EXPECT_EQ(target->previousBox, source);
    EXPECT_EQ(storyOfTextBox(target), storyOfTextBox(source)) << "the target shows the source's text";
    EXPECT_EQ(linkSourceOf(doc()), target) << "the source moves on to the target";
    EXPECT_TRUE(messages().empty());
    const std::string after = layout();

    for (int cycle = 0; cycle < 2; ++cycle) {
        SCOPED_TRACE(cycle);
        ASSERT_TRUE(currentHistoryCanUndo());
        undoCommand(1);
        EXPECT_EQ(layout(), before) << "one undo takes the whole link back";
        EXPECT_FALSE(currentHistoryCanUndo());
        redoCommand();  // the chain is composed again as the link left it
        EXPECT_EQ(layout(), after);
    }
    ItemObject* linked = findItemById(doc().documentId, sourceId);
    ASSERT_NE(linked, nullptr);
    ASSERT_NE(linked->nextBox, nullptr);
    EXPECT_EQ(linked->nextBox->itemId, targetId);

    // A press on the source ends linking; linking a box to the one that already follows
    // it only moves the source.
    ItemObject* now = linkSourceOf(doc());
    ASSERT_NE(now, nullptr);
    pressAndDrag(onTarget(), 0, 0);
    EXPECT_FALSE(linkingActive(doc()));
    clearUndoAndHistory();
    pressAndDrag(onSource(), 0, 0);
    ASSERT_EQ(linkSourceOf(doc()), findItemById(doc().documentId, sourceId));
    pressAndDrag(onTarget(), 0, 0);
    EXPECT_EQ(linkSourceOf(doc())->itemId, targetId);
    EXPECT_FALSE(currentHistoryCanUndo()) << "moving the source is no step";
    // Leaving the link tools ends linking.
    setViewTool(&view(), kContentTool, 1);
    EXPECT_FALSE(linkingActive(doc()));
}

TEST_F(ContentLink, RefusedTargetsOpenNoUndoStepAndLeaveBothChains) {
    ScopedStartupFinished started;
    switchToDocumentIndex(index);
    pendingTool = kLinkTool;
    uint16_t handle = 0;
    struct Case {
        std::function<void()> prepare;
        std::vector<int32_t> want;
        const char* why;
    } const cases[] = {
        {[] {}, {}, "nothing refuses"},
        {[this] {
             ItemObject* box = target;
             suspendUndo(1);
             storyOfTextBox(box)->insertText(0, 3, reinterpret_cast<const uint16_t*>(u"own"));
             suspendUndo(0);
         },
         {kLinkRefusedMessage}, "a box with text of its own"},
        {[this] {
             source->nextBox = other, other->previousBox = source;
             other->nextBox = target, target->previousBox = other;
         },
         {kLinkRefusedMessage}, "a box already in the chain"},
        {[this] { target->editLock.setState(1, 0); }, {kLinkRefusedMessage}, "a locked box"},
        {[&handle] {
             ASSERT_EQ(registerHookHandler(kHookLinkVeto, vetoLink, kHookModeInTurn, kHookPriorityProgram, &handle), 0);
         },
         {}, "hook 301's veto"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TearDown();
        SetUp();
        switchToDocumentIndex(index);
        pendingTool = kLinkTool;
        clearUndoAndHistory();
        c.prepare();
        const bool refused = std::string(c.why) != "nothing refuses";
        ItemObject* const sourceNext = source->nextBox;
        ItemObject* const targetPrevious = target->previousBox;
        pressAndDrag(onSource(), 0, 0);
        AlertLogClear();
        pressAndDrag(onTarget(), 0, 0);
        EXPECT_EQ(messages(), c.want);
        if (refused) {
            EXPECT_EQ(source->nextBox, sourceNext) << "the source's chain stays";
            EXPECT_EQ(target->previousBox, targetPrevious);
            EXPECT_FALSE(currentHistoryCanUndo()) << "no undo step opened";
            EXPECT_EQ(linkSourceOf(doc()), source) << "the source stays";
        } else {
            EXPECT_EQ(source->nextBox, target);
        }
        if (handle) unregisterHookHandler(kHookLinkVeto, handle), handle = 0;
    }
}

// The shared-text test the shared-content manager installs, answering for a set of boxes.
std::set<const ItemObject*> sharedTextBoxes;
int32_t sharedTextOf(void*, const ItemObject* item, bool* out, int32_t) {
    *out = sharedTextBoxes.count(item) != 0;
    return 0;
}

TEST_F(ContentLink, TwoSharedTextsAreRefusedWith47AndAutomaticBoxesOnMastersWith39) {
    ScopedStartupFinished started;
    SharedContentTests tests;
    tests.apiSharedTextTest = sharedTextOf;
    setSharedContentTests(tests);
    struct Case {
        bool sourceShared, targetShared;
        int32_t want;
        const char* why;
    } const cases[] = {
        {true, false, 0, "a shared source takes a plain target"},
        {false, true, 0, "a plain source takes a shared target"},
        {true, true, kLinkSharedTextMessage, "two shared texts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TearDown();
        SetUp();
        setSharedContentTests(tests);
        switchToDocumentIndex(index);
        pendingTool = kLinkTool;
        clearUndoAndHistory();
        sharedTextBoxes.clear();
        if (c.sourceShared) sharedTextBoxes.insert(source);
        if (c.targetShared) sharedTextBoxes.insert(target);
        pressAndDrag(onSource(), 0, 0);
        AlertLogClear();
        pressAndDrag(onTarget(), 0, 0);
        EXPECT_EQ(messages(), c.want ? std::vector<int32_t>{c.want} : std::vector<int32_t>{});
        if (c.want) {
            EXPECT_EQ(source->nextBox, nullptr) << "the source's chain stays";
            EXPECT_EQ(target->previousBox, nullptr);
            EXPECT_FALSE(currentHistoryCanUndo()) << "no undo step opened";
        } else {
            EXPECT_EQ(source->nextBox, target);
        }
    }
    // The source's text counts along its chain: the first box's shared text.
    sharedTextBoxes = {source, other};
    other->previousBox = nullptr;
    EXPECT_EQ(sharedTextLinkError(doc(), false, other, target), 0) << "neither chain";
    target->previousBox = source, source->nextBox = target;
    EXPECT_EQ(sharedTextLinkError(doc(), false, other, target), kLinkSharedTextMessage);
    target->previousBox = nullptr, source->nextBox = nullptr;
    // On a master page an automatic text box never takes part with shared text.
    doc().pageInsertion.automaticTextBoxes = {target->itemId};
    sharedTextBoxes = {source};
    EXPECT_EQ(sharedTextLinkError(doc(), true, target, source), kLinkAutomaticBoxMessage) << "automatic target";
    EXPECT_EQ(sharedTextLinkError(doc(), true, source, target), kLinkAutomaticBoxMessage) << "automatic source";
    EXPECT_EQ(sharedTextLinkError(doc(), false, target, source), 0) << "not in master mode";
    sharedTextBoxes.clear();
    EXPECT_EQ(sharedTextLinkError(doc(), true, target, source), 0) << "no shared text";
    doc().pageInsertion.automaticTextBoxes.clear();
    sharedTextBoxes = {source, target};
    EXPECT_EQ(sharedTextLinkError(doc(), true, target, source), kLinkSharedTextMessage) << "no automatic box, both shared";
    sharedTextBoxes.clear();
    setSharedContentTests({});
}

TEST_F(ContentLink, AnAnchoredTargetIsRefusedWith46) {
    EXPECT_EQ(linkTargetError(nullptr, source), 0);
    EXPECT_EQ(linkTargetError(first, nullptr), 0) << "no source";
    EXPECT_EQ(linkTargetError(target, source), 0);
    target->anchorNumber = 3;
    EXPECT_EQ(linkTargetError(target, source), kLinkAnchoredMessage);
    EXPECT_EQ(linkTargetError(target, nullptr), kLinkAnchoredMessage);
}

TEST_F(ContentLink, TheOutlineStepsByTwoPhasesAtMostEveryTwoTicks) {
    animateItemOutline(&view(), 1, 0, source);
    EXPECT_EQ(outlinePhase, 1);
    // The virtual clock starts at 0: the first step comes at tick 2, one call a tick.
    const auto nextTick = [] {
        for (const uint32_t t = TickCount(); TickCount() == t;) ClockAdvanceMillis(1);
    };
    while (TickCount() < 2) nextTick();
    std::vector<int16_t> phases;
    for (int tick = 0; tick < 12; ++tick) {
        animateItemOutline(&view(), 1, 1, source);
        phases.push_back(outlinePhase);
        nextTick();
    }
    EXPECT_EQ(phases, (std::vector<int16_t>{3, 3, 5, 5, 7, 7, 1, 1, 3, 3, 5, 5}));
    // Modules step it through slot 3001, for a view and an item they name.
    const uint32_t handle = viewHandle(&view());
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(apiAnimateItemOutline(handle, source, 1, 0), 0);
    EXPECT_EQ(outlinePhase, 1) << "a step start";
    EXPECT_EQ(apiAnimateItemOutline(handle + 1000, source, 1, 0), kApiNoObject);
    EXPECT_EQ(apiAnimateItemOutline(handle, nullptr, 1, 0), kApiOutOfRange);
    ItemObject loose;
    EXPECT_EQ(apiAnimateItemOutline(handle, &loose, 1, 0), kApiOutOfRange) << "an item no registry knows";
}

// The outline as the window shows it: the view's pass frames the source in stripes that
// the step moves two pixels along, and ending the link draws the box without it.
TEST_F(ContentLink, TheWindowShowsTheOutlineMarchingAroundTheSourceUntilLinkingEnds) {
    ScopedStartupFinished started;
    switchToDocumentIndex(index);
    IntRect r{};
    ASSERT_TRUE(linkOutlineRect(view(), source, &r));
    const int16_t left = content->rect().left, top = content->rect().top;
    ASSERT_GT(r.right - r.left, 24);
    // The source's top edge in the window, and whether each of its pixels is dark.
    const auto edge = [&] {
        deliverDraw(content.get(), 0, 0);
        std::vector<bool> dark;
        for (int x = r.left + 4; x < r.right - 4; ++x) dark.push_back((window().rgb(left + x, top + r.top) & 0xFF) < 0x80);
        return dark;
    };
    const std::vector<bool> plain = edge();
    pendingTool = kLinkTool;
    pressAndDrag(onSource(), 0, 0);
    ASSERT_EQ(linkSourceOf(doc()), source);
    ASSERT_EQ(outlinePhase, 1);
    const std::vector<bool> first = edge();
    // Four dark, four light along the edge.
    int darkCount = 0;
    for (bool d : first) darkCount += d ? 1 : 0;
    EXPECT_NE(first, plain);
    EXPECT_NEAR(darkCount, int(first.size()) / 2, 4);
    for (size_t i = 0; i + 8 < first.size(); ++i) EXPECT_EQ(first[i], first[i + 8]) << i;
    while (TickCount() - outlineStepTime < 2) ClockAdvanceMillis(17);
    animateItemOutline(&view(), 1, 1, source);
    ASSERT_EQ(outlinePhase, 3);
    const std::vector<bool> third = edge();
    // Two phases on: the stripes stand two pixels further along.
    for (size_t i = 2; i < third.size(); ++i) EXPECT_EQ(third[i], first[i - 2]) << i;
    endLinking(&view(), doc());
    EXPECT_EQ(edge(), plain) << "the box drawn without the outline";
}

// On a master spread the page is the source: a press on a box then makes it the page's
// automatic text box (a box with text is refused with 39), the next one takes the part
// from it, and the unlink tool takes the part away; none of it is an undo step.
TEST_F(ContentLink, OnAMasterSpreadThePagePressedIsTheSourceOfTheAutomaticTextBox) {
    ScopedStartupFinished started;
    switchToDocumentIndex(index);
    SpreadRecord* master = spreadRecordAt(doc(), 1);
    ItemObject* masterBox = textBox(master, 100, 100, 300, 400, u"");
    ItemObject* withText = textBox(master, 400, 100, 600, 400, u"Own words.");
    ItemObject* second = textBox(master, 650, 100, 760, 400, u"");
    view().setShowsMasterPages(true);
    view().masterPage = 1;
    clearUndoAndHistory();
    const SysPoint onPage{130, 90}, onMasterBox{60, 50}, onWithText{60, 125}, onSecond{60, 175};
    ASSERT_EQ(content->itemAtPoint(onPage), nullptr);
    ASSERT_EQ(content->itemAtPoint(onMasterBox), masterBox);
    ASSERT_EQ(content->itemAtPoint(onSecond), second);
    const int16_t page = master->firstPageNumber;
    pendingTool = kLinkTool;

    pressAndDrag(onPage, 0, 0);
    ASSERT_TRUE(linkSourceIsPage(doc()));
    EXPECT_EQ(doc().linkSourcePage, page);
    // The outline marches round the page.
    IntRect r{};
    ASSERT_TRUE(linkSourcePageRect(view(), page, &r));
    deliverDraw(content.get(), 0, 0);
    int dark = 0, across = 0;
    for (int x = std::max<int>(r.left, 0) + 2; x < std::min<int>(r.right, kWidth) - 2; ++x, ++across)
        dark += (window().rgb(content->rect().left + x, content->rect().top + r.top) & 0xFF) < 0x80 ? 1 : 0;
    EXPECT_NEAR(dark, across / 2, 4);

    AlertLogClear();
    pressAndDrag(onWithText, 0, 0);
    EXPECT_EQ(messages(), std::vector<int32_t>{kLinkAutomaticBoxMessage});
    EXPECT_FALSE(isAutomaticTextBox(doc(), withText));
    EXPECT_TRUE(linkSourceIsPage(doc())) << "the page stays the source";

    pressAndDrag(onMasterBox, 0, 0);
    EXPECT_EQ(masterAutomaticBox(doc(), page), masterBox);
    EXPECT_EQ(masterBox->textBoxFlags & 0x3, 0x2) << "flag 1, and not flag 0 on the spread's first page";
    EXPECT_EQ(linkSourceOf(doc()), masterBox) << "the source moves on to the box";
    EXPECT_FALSE(currentHistoryCanUndo());

    // The page again, then another box: that box takes the part.
    pressAndDrag(onPage, 0, 0);
    ASSERT_TRUE(linkSourceIsPage(doc()));
    EXPECT_EQ(view().currentItem(), nullptr);
    pressAndDrag(onSecond, 0, 0);
    EXPECT_EQ(masterAutomaticBox(doc(), page), second);
    EXPECT_FALSE(isAutomaticTextBox(doc(), masterBox));
    EXPECT_EQ(masterBox->textBoxFlags & 0x3, 0);

    // A second press on the source page ends linking.
    pressAndDrag(onPage, 0, 0);
    pressAndDrag(onPage, 0, 0);
    EXPECT_FALSE(linkingActive(doc()));

    // The unlink tool on the page, no box current: the page has no automatic text box.
    pendingTool = kUnlinkTool;
    setViewCurrentItem(view(), nullptr);
    pressAndDrag(onPage, 0, 0);
    EXPECT_EQ(masterAutomaticBox(doc(), page), nullptr);
    EXPECT_EQ(second->textBoxFlags & 0x3, 0);
    EXPECT_TRUE(doc().pageInsertion.automaticTextBoxes.empty());
    EXPECT_FALSE(currentHistoryCanUndo());
    view().setShowsMasterPages(false);
}

// On a master spread of two pages a box on the other page than the page source ends that
// source and becomes the box source: it never becomes the page's automatic text box, which
// that page would not find (its middle lies on the other page).
TEST_F(ContentLink, APageSourceEndsAtABoxOnTheOtherPageOfItsMasterSpread) {
    ScopedStartupFinished started;
    switchToDocumentIndex(index);
    giveSpreads(doc(), {2}, {1, 1});
    view().setViewScale(kFixedOne / 8);
    SpreadRecord* master = spreadRecordAt(doc(), 1);
    ItemObject* onFirst = textBox(master, 100, 100, 300, 400, u"");
    ItemObject* onSecond = textBox(master, 100, 800, 300, 1100, u"");
    view().setShowsMasterPages(true);
    view().masterPage = 1;
    clearUndoAndHistory();
    const SysPoint secondPage{140, 60}, firstBox{30, 25}, secondBox{120, 25};
    ASSERT_EQ(content->itemAtPoint(secondPage), nullptr);
    ASSERT_EQ(content->itemAtPoint(firstBox), onFirst);
    ASSERT_EQ(content->itemAtPoint(secondBox), onSecond);
    const int16_t second = int16_t(master->firstPageNumber + 1);
    pendingTool = kLinkTool;

    pressAndDrag(secondPage, 0, 0);
    ASSERT_TRUE(linkSourceIsPage(doc()));
    ASSERT_EQ(doc().linkSourcePage, second);
    pressAndDrag(firstBox, 0, 0);
    EXPECT_FALSE(isAutomaticTextBox(doc(), onFirst));
    EXPECT_EQ(onFirst->textBoxFlags & 0x3, 0);
    EXPECT_EQ(masterAutomaticBox(doc(), second), nullptr);
    EXPECT_EQ(masterAutomaticBox(doc(), master->firstPageNumber), nullptr);
    EXPECT_EQ(linkSourceOf(doc()), onFirst) << "the box starts anew as the source";

    // The second page's own box takes the part, with flag 0: not the spread's first page.
    pressAndDrag(secondPage, 0, 0);
    ASSERT_TRUE(linkSourceIsPage(doc()));
    pressAndDrag(secondBox, 0, 0);
    EXPECT_EQ(masterAutomaticBox(doc(), second), onSecond);
    EXPECT_EQ(onSecond->textBoxFlags & 0x3, 0x3);
    EXPECT_EQ(masterAutomaticBox(doc(), master->firstPageNumber), nullptr);

    // A box of an empty chain leaves its chain as it takes the part.
    ItemObject* below = textBox(master, 350, 100, 450, 400, u"");
    linkTextBoxesWithUndo(onFirst, below);
    ASSERT_EQ(onFirst->nextBox, below);
    endLinking(&view(), doc());
    const SysPoint firstPage{60, 62}, belowBox{30, 50};
    ASSERT_EQ(content->itemAtPoint(firstPage), nullptr);
    ASSERT_EQ(content->itemAtPoint(belowBox), below);
    pressAndDrag(firstPage, 0, 0);
    ASSERT_TRUE(linkSourceIsPage(doc()));
    ASSERT_EQ(doc().linkSourcePage, master->firstPageNumber);
    pressAndDrag(belowBox, 0, 0);
    EXPECT_EQ(masterAutomaticBox(doc(), master->firstPageNumber), below);
    EXPECT_EQ(below->textBoxFlags & 0x3, 0x2);
    EXPECT_EQ(below->previousBox, nullptr);
    EXPECT_EQ(onFirst->nextBox, nullptr);
    endLinking(&view(), doc());
    view().setShowsMasterPages(false);
}

// A press of either link tool shows the current item's anchoring, or the tool's cursor of
// no item (9 linking, 10 unlinking) when there is none.
TEST_F(ContentLink, APressShowsTheCursorOfTheCurrentItemOrOfNone) {
    ScopedStartupFinished started;
    switchToDocumentIndex(index);
    const SysPoint offBoxes = at(1, 200, 100);  // a press given no box
    struct Case {
        const char* what;
        int16_t tool;
        ItemObject* current;
        int32_t cursor;
    };
    for (const Case& c : {Case{"linking without a current item", kLinkTool, nullptr, kCursorLinkNoItem},
                          Case{"linking with one", kLinkTool, source, kCursorLink},
                          Case{"unlinking without a current item", kUnlinkTool, nullptr, kCursorUnlinkNoItem},
                          Case{"unlinking with one", kUnlinkTool, source, kCursorUnlink}}) {
        SCOPED_TRACE(c.what);
        pendingTool = c.tool;
        setViewCurrentItem(view(), c.current);
        SetCursorById(0);
        if (c.tool == kLinkTool)
            linkToolClick(*content, nullptr, offBoxes);
        else
            unlinkToolClick(*content, offBoxes, 0);
        EXPECT_EQ(CursorCurrentId(), c.cursor);
    }
}

TEST_F(ContentLink, TheUnlinkToolCutsAtTheNearerPortAsOneStep) {
    ScopedStartupFinished started;
    breakUndoMerge(1);
    switchToDocumentIndex(index);
    // The chain source > target > other.
    linkTextBoxesWithUndo(source, target);
    linkTextBoxesWithUndo(target, other);
    clearUndoAndHistory();
    ASSERT_EQ(chainOf(source), chainOf(other));
    const std::string before = layout();
    pendingTool = kUnlinkTool;
    // A press in the middle of the box is beside both ports: nothing.
    pressAndDrag(at(2, 80, 530), 0, 0);
    EXPECT_EQ(other->previousBox, target);
    EXPECT_FALSE(currentHistoryCanUndo());
    // At the middle box's in-port (its top left): the link from the source goes.
    pressAndDrag(at(2, 42, 442), 0, 0);
    EXPECT_EQ(target->previousBox, nullptr);
    EXPECT_EQ(source->nextBox, nullptr);
    EXPECT_EQ(target->nextBox, other) << "the rest of the chain stays";
    const std::string after = layout();
    undoCommand(1);
    EXPECT_EQ(layout(), before);
    redoCommand();
    EXPECT_EQ(layout(), after);
    // The out-port at the middle box's bottom right; with Shift the current box's link.
    ItemObject* middle = findItemById(doc().documentId, target->itemId);
    ASSERT_NE(middle, nullptr);
    target = middle;
    pressAndDrag(at(2, 118, 618), 0, 0);
    EXPECT_EQ(target->nextBox, nullptr);
}

TEST_F(ContentLink, ShiftTakesTheCurrentBoxOutAndItsNeighboursCloseUp) {
    ScopedStartupFinished started;
    breakUndoMerge(1);
    switchToDocumentIndex(index);
    // The chain source > target > other; Shift on the middle box.
    linkTextBoxesWithUndo(source, target);
    linkTextBoxesWithUndo(target, other);
    clearUndoAndHistory();
    flushPendingRecomposition(0);
    const std::string before = layout();
    const int32_t sourceId = source->itemId, targetId = target->itemId, otherId = other->itemId;
    const auto chains = [&] {
        ItemObject* s = findItemById(doc().documentId, sourceId);
        ItemObject* t = findItemById(doc().documentId, targetId);
        ItemObject* o = findItemById(doc().documentId, otherId);
        return chainOf(s) + " " + chainOf(t) + " " + chainOf(o) + (storyOfTextBox(o) == storyOfTextBox(s) ? " shared" : " apart");
    };
    const std::string chained = chains();
    pendingTool = kUnlinkTool;
    pressAndDrag(at(2, 80, 530), 0, 0, kModShift);
    const std::string s = std::to_string(sourceId), t = std::to_string(targetId), o = std::to_string(otherId);
    EXPECT_EQ(chains(), s + ">" + o + " " + t + " " + s + ">" + o + " shared")
        << "the box leaves the chain and the text flows from the source into the last box";
    EXPECT_EQ(storyOfTextBox(target)->characterCount(), 0) << "the box taken out is empty";
    flushPendingRecomposition(0);
    const std::string after = layout();
    for (int cycle = 0; cycle < 2; ++cycle) {
        SCOPED_TRACE(cycle);
        ASSERT_TRUE(currentHistoryCanUndo()) << "one undo step";
        undoCommand(1);
        flushPendingRecomposition(0);
        EXPECT_EQ(chains(), chained);
        EXPECT_EQ(layout(), before);
        EXPECT_FALSE(currentHistoryCanUndo());
        redoCommand();
        EXPECT_EQ(chains(), s + ">" + o + " " + t + " " + s + ">" + o + " shared");
        EXPECT_EQ(layout(), after);
    }
}

TEST_F(ContentLink, ATargetGoesRightAfterASourceThatHasANextBox) {
    ScopedStartupFinished started;
    breakUndoMerge(1);
    switchToDocumentIndex(index);
    linkTextBoxesWithUndo(source, other);
    clearUndoAndHistory();
    flushPendingRecomposition(0);
    const std::string before = layout();
    const std::string s = std::to_string(source->itemId), t = std::to_string(target->itemId),
                      o = std::to_string(other->itemId);
    pendingTool = kLinkTool;
    pressAndDrag(onSource(), 0, 0);
    pressAndDrag(onTarget(), 0, 0);
    EXPECT_EQ(chainOf(source), s + ">" + t + ">" + o) << "the box after the source stays in the chain";
    EXPECT_EQ(storyOfTextBox(other), storyOfTextBox(source));
    EXPECT_EQ(storyOfTextBox(target), storyOfTextBox(source));
    const std::string after = layout();
    for (int cycle = 0; cycle < 2; ++cycle) {
        SCOPED_TRACE(cycle);
        ASSERT_TRUE(currentHistoryCanUndo());
        undoCommand(1);
        flushPendingRecomposition(0);
        EXPECT_EQ(layout(), before) << "one undo takes the whole link back";
        EXPECT_FALSE(currentHistoryCanUndo());
        redoCommand();
        EXPECT_EQ(layout(), after);
    }
}

TEST_F(ContentLink, ASourceDeletedOrUndoneAwayEndsLinking) {
    ScopedStartupFinished started;
    breakUndoMerge(1);
    switchToDocumentIndex(index);
    pendingTool = kLinkTool;
    const int32_t targetId = target->itemId;
    pressAndDrag(onSource(), 0, 0);
    ASSERT_EQ(linkSourceOf(doc()), source);
    ASSERT_EQ(deleteItemWithUndo(source), 0);
    EXPECT_EQ(linkSourceOf(doc()), nullptr) << "a source that has gone is never used";
    content->timer(0, 0);  // the outline's step finds no source
    pressAndDrag(onTarget(), 0, 0);
    ItemObject* box = findItemById(doc().documentId, targetId);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->previousBox, nullptr) << "nothing is linked to a deleted source";
    EXPECT_EQ(linkSourceOf(doc()), box) << "the press chose a new source";
    // The source deleted and the delete undone: the source is the box that came back or
    // none, never the box that went.
    ASSERT_EQ(deleteItemWithUndo(box), 0);
    EXPECT_EQ(linkSourceOf(doc()), nullptr);
    undoCommand(1);
    ItemObject* back = findItemById(doc().documentId, targetId);
    ASSERT_NE(back, nullptr);
    ItemObject* now = linkSourceOf(doc());
    EXPECT_TRUE(now == nullptr || now == back);
    content->timer(0, 0);
}

}  // namespace

namespace {
class ContentSelection : public ContentLink {
protected:
    void TearDown() override {
        currentTool = 0;
        ContentLink::TearDown();
    }
    bool measured() const {
        for (const InterfaceRequest& r : InterfaceRequestLog())
            if (r.kind == InterfaceRequestKind::measurements) return true;
        return false;
    }
};

int32_t selectionHookCalls[2] = {0, 0};
int32_t noteSelected(void*) { return ++selectionHookCalls[0], 0; }
int32_t noteDeselected(void*) { return ++selectionHookCalls[1], 0; }
}  // namespace

TEST_F(ContentSelection, TheToolDecidesWhetherAMemberItsGroupOrNothingBecomesCurrent) {
    ScopedStartupFinished started;
    GroupItem* group = addGroup();
    ItemObject* member = group->members.front();
    struct Case {
        int16_t tool;
        bool pickGroup;
        bool wantGroup, wantMember;
    };
    const Case cases[] = {
        {kItemTool, false, true, false},    {kItemTool, true, true, false},     {kContentTool, false, false, true},
        {kContentTool, true, true, false},  {kItemDragTool, true, true, false}, {kZoomTool, false, false, true},
        {5, true, false, false},            {5, false, false, true},            {kLinkTool, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tool " << c.tool << (c.pickGroup ? " on the group" : " on a member"));
        select(nullptr);
        currentTool = c.tool;
        selectItemInView(view(), c.pickGroup ? static_cast<ItemObject*>(group) : member);
        ItemObject* want = c.wantGroup ? group : c.wantMember ? member : nullptr;
        EXPECT_EQ(view().currentItem(), want);
        EXPECT_EQ(currentItem(), want);
    }
    // The current item chosen again changes nothing and asks for nothing.
    currentTool = kItemTool;
    select(group);
    InterfaceRequestLogClear();
    selectItemInView(view(), member);
    EXPECT_EQ(view().currentItem(), group);
    EXPECT_FALSE(measured()) << "the member's group is current already";
    selectItemInView(view(), nullptr);
    EXPECT_EQ(currentItem(), nullptr);
    EXPECT_TRUE(measured());
}

TEST_F(ContentSelection, TheContentToolHidesTheNewBoxsSelectionAndAChainKeepsItsHighlight) {
    ScopedStartupFinished started;
    switchToDocumentIndex(index);
    linkTextBoxesWithUndo(source, target);
    currentTool = kContentTool;
    selectItemInView(view(), source);
    EXPECT_TRUE(textSelectionHidden(storyOfTextBox(source)));
    // Another box of the same chain: the story's selection stays hidden.
    selectItemInView(view(), target);
    EXPECT_EQ(currentItem(), target);
    EXPECT_TRUE(textSelectionHidden(storyOfTextBox(source)));
    // A box of another chain: the chain's selection shows again, the other's is hidden.
    selectItemInView(view(), other);
    EXPECT_FALSE(textSelectionHidden(storyOfTextBox(source)));
    EXPECT_TRUE(textSelectionHidden(storyOfTextBox(other)));
    selectItemInView(view(), nullptr);
    EXPECT_FALSE(textSelectionHidden(storyOfTextBox(other))) << "shown and hidden in pairs";
    // With the item tool the text selection is left alone.
    currentTool = kItemTool;
    selectItemInView(view(), source);
    EXPECT_FALSE(textSelectionHidden(storyOfTextBox(source)));
}

TEST_F(ContentSelection, ModulesHearTheirItemsSelectedAndWithTheContentToolDeselected) {
    ScopedStartupFinished started;
    ItemObject* own = addBox(spreadRecordAt(doc(), 3), 5, 10, 10, 50, 50);
    selectionHookCalls[0] = selectionHookCalls[1] = 0;
    uint16_t selected = 0, deselected = 0;
    ASSERT_EQ(registerHookHandler(112, noteSelected, kHookModeInTurn, kHookPriorityProgram, &selected), 0);
    ASSERT_EQ(registerHookHandler(113, noteDeselected, kHookModeInTurn, kHookPriorityProgram, &deselected), 0);
    currentTool = kItemTool;
    selectItemInView(view(), own);
    selectItemInView(view(), nullptr);
    EXPECT_EQ(selectionHookCalls[0], 1);
    EXPECT_EQ(selectionHookCalls[1], 0) << "the item tool tells no module of the item leaving";
    currentTool = kContentTool;
    selectItemInView(view(), own);
    selectItemInView(view(), first);
    EXPECT_EQ(selectionHookCalls[0], 2);
    EXPECT_EQ(selectionHookCalls[1], 1);
    // The item layer's selection (a shared box placed) goes through the same routine.
    installViewItemSelector();
    apiSelectItemInView(&view(), own);
    EXPECT_EQ(view().currentItem(), own);
    EXPECT_EQ(selectionHookCalls[0], 3) << "the module hears of its item through the item layer too";
    apiSelectItemInView(&view(), nullptr);
    EXPECT_EQ(selectionHookCalls[1], 2);
    setViewItemSelector(nullptr);
    unregisterHookHandler(112, selected);
    unregisterHookHandler(113, deselected);
}

TEST_F(ContentSelection, TheEntriesSelectAndScrollWithTheirCodes) {
    ScopedStartupFinished started;
    switchToDocumentIndex(index);
    // The current document's view, as a layout window would show it.
    doc().layoutFlag = 1;
    const uint32_t handle = viewHandle(&view());
    uint8_t out = 7;
    struct Case {
        uint32_t view;
        ItemObject* item;
        uint8_t* out;
        int32_t code;
    };
    const Case cases[] = {{handle, first, nullptr, 6}, {0, first, &out, 4}, {handle ^ 0x5A5A, first, &out, 4},
                          {handle, nullptr, &out, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(apiScrollToItem(c.view, c.item, 1, c.out), c.code);
        EXPECT_EQ(lastErrorCode(), c.code);
    }
    EXPECT_EQ(out, 0) << "cleared before the view is looked up";
    EXPECT_EQ(apiSelectItemInView(uint32_t{0}, first), 4);
    EXPECT_EQ(apiSelectItemInView(handle, first), 0);
    EXPECT_EQ(currentItem(), first);
    EXPECT_EQ(setCurrentItem(nullptr), first) << "slot 74 answers the item it replaces";
    EXPECT_EQ(view().currentItem(), nullptr);

    // The box with its top left at (150, 200) on the second row, 37.5 and 50 pixels in at
    // a quarter: 2 pixels above and beside its corner.
    view().verticalScrollLimit = 10 * rowHeight;
    view().horizontalScrollLimit = 1000;
    ASSERT_EQ(apiScrollToItem(handle, first, 1, &out), 0);
    EXPECT_EQ(out, 1);
    EXPECT_EQ(view().verticalScroll, rowHeight + 38 - 2);
    EXPECT_EQ(view().horizontalScroll, 50 - 2);
    EXPECT_EQ(currentItem(), first);
    // A box at the page's left edge scrolls to 0, never below.
    ItemObject* atEdge = addBox(spreadRecordAt(doc(), 2), kItemPictureBox, 0, 4, 40, 40);
    ASSERT_EQ(apiScrollToItem(handle, atEdge, 0, &out), 0);
    EXPECT_EQ(view().horizontalScroll, 0);
    EXPECT_EQ(view().verticalScroll, 0);
    EXPECT_EQ(currentItem(), first) << "without select the current item stays";

    // Pages: 0, past the last and -3 of two are not found; -2 is page 2.
    for (const int16_t page : {int16_t(0), int16_t(3), int16_t(-3), int16_t(0x7FFF), int16_t(-0x8000)}) {
        SCOPED_TRACE(page);
        EXPECT_EQ(apiScrollViewToPage(handle, page), 12);
    }
    EXPECT_EQ(apiScrollViewToPage(handle ^ 0x5A5A, 1), 4);
    ASSERT_EQ(apiScrollViewToPage(handle, -2), 0);
    EXPECT_EQ(view().verticalScroll, rowHeight);
    EXPECT_EQ(view().scrollPage(), 2);
    EXPECT_TRUE(scrollCurrentViewToPage(1));
    EXPECT_EQ(view().verticalScroll, 0);
    EXPECT_EQ(currentItem(), first) << "a layout of every spread keeps its item";
    mergeDocumentChangeFlags(doc())->flags0 = kOneSpreadAtATime;
    EXPECT_EQ(apiScrollViewToPage(handle, 3), 12);
    EXPECT_EQ(currentItem(), first) << "a page not found deselects nothing";
    EXPECT_TRUE(scrollCurrentViewToPage(2));
    EXPECT_EQ(currentItem(), nullptr) << "one spread at a time: the item of the spread left goes";
    mergeDocumentChangeFlags(doc())->flags0 = 0;

    // Zooming for a module: the scale the view takes, and its answer left in the error pair.
    EXPECT_EQ(apiZoomView(handle ^ 0x5A5A, kFixedOne, 0, nullptr), 4);
    EXPECT_EQ(apiZoomView(handle, kFixedOne / 2, 0, nullptr), 0);
    EXPECT_EQ(view().viewScale(), kFixedOne / 2);
    EXPECT_EQ(lastErrorCode(), 0);
    doc().layoutFlag = 0;
}

namespace {
uint32_t refusedItem = 0;
int32_t refuseOneItem(void* block) {
    auto* b = static_cast<ItemClickHookBlock*>(block);
    if (b->item == refusedItem) b->allowed = 0;
    return 0;
}
}  // namespace

TEST_F(ContentSelection, AnItemAModuleRefusesKeepsTheSelectionAndItsGroupIsNotTakenForAMember) {
    ScopedStartupFinished started;
    switchToDocumentIndex(index);
    EXPECT_TRUE(itemClickAllowed(nullptr));
    ItemObject stray(kItemPictureBox, doc().documentId);
    EXPECT_TRUE(itemClickAllowed(&stray)) << "an item the registry does not know";
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookItemClick, refuseOneItem, kHookModeInTurn, kHookPriorityProgram, &handle), 0);
    refusedItem = ObjectRefOf(target);
    EXPECT_FALSE(itemClickAllowed(target));
    EXPECT_TRUE(itemClickAllowed(other));

    currentTool = kItemTool;
    pressAndDrag(onOther(), 0, 0);
    EXPECT_EQ(currentItem(), other);
    pressAndDrag(onTarget(), 0, 0);
    EXPECT_EQ(currentItem(), other) << "the refused box is not selected";
    // A drag from it draws a marquee instead, which selects what it meets.
    pressAndDrag(onTarget(), 12, 8);
    EXPECT_EQ(currentItem(), target);
    EXPECT_EQ(view().currentItem(), target);

    // The item tool chosen with a member current: a refused group leaves nothing current.
    GroupItem* group = addGroup();
    refusedItem = ObjectRefOf(group);
    currentTool = kContentTool;
    select(group->members.front());
    setViewTool(&view(), kItemTool, 0);
    EXPECT_EQ(view().currentItem(), nullptr);
    EXPECT_EQ(currentItem(), nullptr);
    unregisterHookHandler(kHookItemClick, handle);
}

// A handle of the current item dragged through the window: the source box of the link
// fixture lies at (20, 400) to (100, 620) on the first row, (5, 100) to (25, 155) in pixels.
class ContentResize : public ContentLink {
protected:
    void SetUp() override {
        ContentLink::SetUp();
        switchToDocumentIndex(index);
        breakUndoMerge(1);
        clearUndoAndHistory();
        currentTool = kItemTool;
    }
    void TearDown() override {
        liveItemDrag = 0;
        currentTool = 0;
        ContentLink::TearDown();
    }
    std::array<Fixed, 4> bounds(const ItemObject* item) const {
        return {item->outline[0], item->outline[1], item->outline[2], item->outline[3]};
    }
    // The undo step of the change gives back the layout before it, its redo the one after;
    // it was one step.
    void expectOneStep(const std::string& before) {
        const std::string after = layout();
        ASSERT_TRUE(currentHistoryCanUndo());
        undoCommand(1);
        EXPECT_EQ(layout(), before) << "one undo gives back every stored field";
        EXPECT_FALSE(currentHistoryCanUndo()) << "the change was one step";
        redoCommand();
        EXPECT_EQ(layout(), after) << "redo gives every stored field back";
        undoCommand(1);
    }
};

TEST_F(ContentResize, EachHandleMovesItsEdgesAsOneStepThatUndoesAndRedoesExactly) {
    ScopedStartupFinished started;
    struct Case {
        SysPoint handle;
        int32_t dx, dy;
        uint8_t modifiers;
        bool live;
        std::array<int, 4> want;  // top, left, bottom, right in points
        const char* why;
    };
    const Case cases[] = {
        {{155, 25}, -8, 4, 0, false, {20, 400, 116, 588}, "bottom right"},
        {{100, 25}, 8, 4, 0, false, {20, 432, 116, 620}, "bottom left"},
        {{127, 5}, 8, 4, 0, false, {36, 400, 100, 620}, "top middle: only the top"},
        {{155, 15}, -8, 4, 0, false, {20, 400, 100, 588}, "right middle: only the right"},
        {{155, 25}, -8, 4, 0, true, {20, 400, 116, 588}, "bottom right, live"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        clearUndoAndHistory();
        ItemObject* box = findItemById(doc().documentId, source->itemId);
        ASSERT_NE(box, nullptr);
        select(box);
        const std::string before = layout();
        liveItemDrag = c.live ? 1 : 0;
        pressAndDrag(c.handle, c.dx, c.dy, c.modifiers);
        box = findItemById(doc().documentId, source->itemId);
        EXPECT_EQ(bounds(box), (std::array<Fixed, 4>{c.want[0] << 16, c.want[1] << 16, c.want[2] << 16,
                                                     c.want[3] << 16}));
        EXPECT_EQ(currentItem(), box) << "the item stays current";
        expectOneStep(before);
    }
}

// A rectangle whose property record holds its width may be sized only by the top and
// bottom middle handles, one that holds its height only by the middle left and right
// ones: the others show the forbidden-handle cursor and a press on them changes nothing.
TEST_F(ContentResize, APropertyRecordThatHoldsASideForbidsTheHandlesThatMoveIt) {
    ScopedStartupFinished started;
    initItemPropertyTable();
    struct Tables {
        ~Tables() { freeItemPropertyTable(); }
    } tables;
    const SysPoint bottomRight{155, 25}, topMiddle{127, 5}, rightMiddle{155, 15};
    struct Case {
        uint32_t bits;
        SysPoint handle;
        bool allowed;
        const char* why;
    };
    const Case cases[] = {
        {kPropertyTrackBit0, bottomRight, false, "width held: a corner is forbidden"},
        {kPropertyTrackBit0, rightMiddle, false, "width held: the right middle is forbidden"},
        {kPropertyTrackBit0, topMiddle, true, "width held: the top middle sizes the height"},
        {kPropertyTrackBit1, topMiddle, false, "height held: the top middle is forbidden"},
        {kPropertyTrackBit1, rightMiddle, true, "height held: the right middle sizes the width"},
        {kPropertyTrackBit0 | kPropertyTrackBit1, rightMiddle, false, "both held: every handle is forbidden"},
        {0, bottomRight, true, "neither held"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        clearUndoAndHistory();
        ItemObject* box = findItemById(doc().documentId, source->itemId);
        ASSERT_NE(box, nullptr);
        ItemPropertyRecord record{};
        record.firstWord = c.bits;
        box->propertyIndex = static_cast<int16_t>(appendItemPropertyRecord(&record));
        ASSERT_GT(box->propertyIndex, 0);
        select(box);
        eventRecord.modifiers = 0;
        eventRecord.x = static_cast<int16_t>(c.handle.x);
        eventRecord.y = static_cast<int16_t>(c.handle.y);
        EXPECT_EQ(chooseViewCursor(&view(), content.get()) == kCursorForbiddenHandle, !c.allowed);
        const std::array<Fixed, 4> before = bounds(box);
        pressAndDrag(c.handle, -8, 4);
        box = findItemById(doc().documentId, source->itemId);
        EXPECT_EQ(bounds(box) != before, c.allowed) << "the handle sized the box, or not";
        EXPECT_EQ(currentHistoryCanUndo(), c.allowed);
        if (c.allowed) undoCommand(1);
        box->propertyIndex = 0;
    }
}

TEST_F(ContentResize, ShiftKeepsTheProportionAndAPressWithoutTravelOrALockChangesNothing) {
    ScopedStartupFinished started;
    select(source);
    pressAndDrag({155, 25}, -20, 2, kModShift | kModAlt, 0);
    ItemObject* box = findItemById(doc().documentId, source->itemId);
    const Fixed width = box->outline[3] - box->outline[1], height = box->outline[2] - box->outline[0];
    EXPECT_NE(width, 220 << 16);
    EXPECT_NEAR(double(width) / height, 220.0 / 80.0, 0.05) << "Shift with Alt keeps the proportion";
    undoCommand(1);
    source = findItemById(doc().documentId, source->itemId);
    select(source);
    pressAndDrag({155, 25}, -20, 2, kModShift, 0);
    box = findItemById(doc().documentId, source->itemId);
    EXPECT_EQ(box->outline[3] - box->outline[1], box->outline[2] - box->outline[0]) << "Shift alone makes a square";
    undoCommand(1);
    source = findItemById(doc().documentId, source->itemId);
    select(source);
    ASSERT_EQ(bounds(source)[3], 620 << 16);

    clearUndoAndHistory();
    const std::string before = layout();
    pressAndDrag({155, 25}, 0, 0);
    EXPECT_EQ(layout(), before);
    EXPECT_FALSE(currentHistoryCanUndo()) << "a click on a handle records nothing";
    pressAndDrag({155, 25}, -8, 4);
    pressAndDrag({155 - 8, 25 + 4}, 8, -4);
    EXPECT_EQ(bounds(source)[3], 620 << 16) << "dragged back to where it was";

    clearUndoAndHistory();
    const std::array<Fixed, 4> kept = bounds(source);
    ASSERT_EQ(source->resizeLock.setState(1, 0), 0);
    pressAndDrag({155, 25}, -8, 4);
    source->resizeLock.setState(0, 0);
    EXPECT_EQ(bounds(source), kept);
    EXPECT_FALSE(currentHistoryCanUndo()) << "a locked size records nothing";
}

namespace {
// The rotation tool on a real layout (a pixel is four points): a press on the text box
// turns it about the press towards the mouse, Shift in 45-degree steps; within 10 pixels of
// the press nothing turns; each turn is one step that undoes and redoes exactly.
TEST_F(ContentResize, TheRotationToolTurnsThePressedItemAboutThePress) {
    ScopedStartupFinished started;
    struct Case {
        int32_t dx, dy;
        uint8_t modifiers;
        bool live;
        double want;  // degrees; -1: nothing changes
        const char* why;
    } const cases[] = {
        {-40, 0, 0, false, 180, "to the left: half a turn"},
        {40, 40, 0, false, 315, "down and right"},
        {40, 40, 0, true, 315, "the same, live"},
        {40, 36, kModShift, false, 315, "Shift snaps 318 degrees to 315"},
        {-6, 6, 0, false, -1, "within 10 pixels of the press"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        clearUndoAndHistory();
        select(nullptr);
        const std::string before = layout();
        liveItemDrag = c.live ? 1 : 0;
        currentTool = kRotationTool;
        toolToRestore = kContentTool;
        // The middle of the box, which is not current before the press.
        pressAndDrag({127, 15}, c.dx, c.dy, c.modifiers);
        liveItemDrag = 0;
        EXPECT_EQ(currentTool, c.want < 0 ? kRotationTool : kContentTool) << "a turn gives the tool back";
        ItemObject* box = findItemById(doc().documentId, source->itemId);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(currentItem(), box) << "the press made the box current";
        if (c.want < 0) {
            EXPECT_EQ(layout(), before);
            EXPECT_FALSE(currentHistoryCanUndo()) << "nothing turned, nothing recorded";
            continue;
        }
        EXPECT_NEAR(box->rotation / 65536.0, c.want, 0.01);
        expectOneStep(before);
        source = findItemById(doc().documentId, source->itemId);
    }
}

int32_t resizeHooks = 0;
int32_t noteResize(void* block) {
    resizeHooks += static_cast<ResizeHookBlock*>(block)->item != 0;
    return 0;
}
}  // namespace

TEST_F(ContentResize, ModulesHearOfAResizedTextBoxOnlyWhenItChanged) {
    ScopedStartupFinished started;
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookTextBoxResized, noteResize, kHookModeInTurn, kHookPriorityProgram, &handle), 0);
    resizeHooks = 0;
    select(source);
    pressAndDrag({155, 25}, 0, 0);
    EXPECT_EQ(resizeHooks, 0);
    pressAndDrag({155, 25}, -8, 4);
    EXPECT_EQ(resizeHooks, 1);
    unregisterHookHandler(kHookTextBoxResized, handle);
}

// The creation tools on a real layout (a pixel is four points), pressed beside the items
// of the first row: each makes its item from the press to the release, as one step that
// undoes and redoes exactly, and gives the tool back.
class ContentCreate : public ContentResize {
protected:
    static Fixed pts(int points) { return Fixed(points) * 65536; }
    // The page point a press at at(1, v, h) gives: a pixel's page point is four times it
    // less one.
    static FixedPoint pressed(int v, int h) { return {pts(v - 1), pts(h - 1)}; }
    void SetUp() override {
        ContentResize::SetUp();
        toolToRestore = kContentTool;
        bezierPlacement = {};
    }
    void TearDown() override {
        finishBezierPlacement();
        ContentResize::TearDown();
    }
    // The items of the first row's spread, in stacking order.
    std::vector<ItemObject*> rowItems() const {
        std::vector<ItemObject*> out;
        for (ItemObject* at = spreadRecordAt(const_cast<ContentCreate*>(this)->doc(), 2)->firstItem; at; at = at->next)
            out.push_back(at);
        return out;
    }
    // A press at the first point, the mouse through the others (30 ms apart) and the
    // release at the last, handled as the press message.
    void stroke(const std::vector<SysPoint>& points, uint8_t modifiers = 0) {
        uint32_t t = TickCountMillis();
        std::vector<InputEvent> events;
        for (const SysPoint& p : points) {
            events.push_back({t, screen(p.x, p.y), kButtonLeft, modifiers, {}});
            t += 30;
        }
        events.push_back({t, screen(points.back().x, points.back().y), 0, modifiers, {}});
        InputScriptSet(events);
        MessageKeyState pressKeys(events.front());
        ControlEvent event;
        event.point = points.front();
        deliverMouseDown(content.get(), &event, MK_LBUTTON, nullptr);
    }
    // A press held a moment (eight 30 ms steps) before the mouse travels by (dx, dy).
    void holdAndDrag(SysPoint p, int32_t dx, int32_t dy) {
        std::vector<SysPoint> points(6, p);
        points.push_back({p.x + dx / 2, p.y + dy / 2});
        points.push_back({p.x + dx, p.y + dy});
        stroke(points);
    }
    // A click (press and release in place) at the client point, a while after the last.
    void clickAt(SysPoint p, int32_t dx = 0, int32_t dy = 0) {
        ClockAdvanceMillis(1000);
        pressAndDrag(p, dx, dy);
    }
    // A triangle placed point by point with the Bezier picture box tool, closed on its
    // first point.
    // A press held a moment (six 30 ms steps) at p and dragged by (dx, dy), the space bar
    // held, into events from the time t on (left past it).
    void spaceHeldDrag(std::vector<InputEvent>& events, uint32_t& t, SysPoint p, int32_t dx, int32_t dy) const {
        const std::vector<uint8_t> space{VK_SPACE};
        for (int k = 0; k < 6; ++k, t += 30) events.push_back({t, screen(p.x, p.y), kButtonLeft, 0, space});
        events.push_back({t, screen(p.x + dx / 2, p.y + dy / 2), kButtonLeft, 0, space});
        events.push_back({t += 30, screen(p.x + dx, p.y + dy), kButtonLeft, 0, space});
        events.push_back({t += 30, screen(p.x + dx, p.y + dy), 0, 0, space});
        t += 100;
    }
    void placeTriangle() {
        currentTool = 11;
        clickAt(at(1, 220, 320));
        clickAt(at(1, 220, 480));
        clickAt(at(1, 280, 400));
        clickAt(at(1, 220, 320));
    }
};

TEST_F(ContentCreate, EachToolDragsOutItsItemFromThePressToTheRelease) {
    ScopedStartupFinished started;
    struct Case {
        int16_t tool;
        int32_t dx, dy;
        uint8_t modifiers;
        uint8_t kind, shape;
        // Top, left, bottom, right (a line: v1, h1, v2, h2) from the press's page point (219,
        // 319: a pixel's page point is four times it less one); -1: nothing made.
        std::array<int, 4> want;
        const char* why;
    } const cases[] = {
        {4, 40, 16, 0, kItemTextBox, 5, {219, 319, 283, 479}, "a text box corner to corner"},
        {4, -40, -16, 0, kItemTextBox, 5, {155, 159, 219, 319}, "dragged up and left"},
        {6, 40, 16, 0, kItemTextBox, 9, {219, 319, 283, 479}, "an oval text box"},
        {8, 40, 16, 0, kItemPictureBox, 5, {219, 319, 283, 479}, "a picture box"},
        {10, 20, 30, 0, kItemPictureBox, 9, {219, 319, 339, 399}, "an oval picture box"},
        {12, 40, 16, 0, kItemPlain, 1, {219, 319, 283, 479}, "a line end to end"},
        {12, 40, 16, kModShift, kItemPlain, 1, {219, 319, 219, 479}, "Shift: the nearest 45 degrees (level)"},
        {12, 30, 28, kModShift, kItemPlain, 1, {219, 319, 339, 439}, "Shift: the diagonal (the larger travel)"},
        {13, 40, 16, 0, kItemPlain, 2, {219, 319, 219, 479}, "a shape-code-2 line stays level without Shift"},
        {4, 0, 0, 0, 0, 0, {-1, 0, 0, 0}, "a click makes no box"},
        {4, 40, 0, 0, 0, 0, {-1, 0, 0, 0}, "a box of no height is none"},
        {12, 4, 0, 0, 0, 0, {-1, 0, 0, 0}, "a line below the drag threshold is none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        clearUndoAndHistory();
        select(nullptr);
        currentTool = c.tool;
        const std::string before = layout();
        const size_t count = rowItems().size();
        pressAndDrag(at(1, 220, 320), c.dx, c.dy, c.modifiers);
        if (c.want[0] < 0) {
            EXPECT_EQ(rowItems().size(), count);
            EXPECT_EQ(layout(), before);
            EXPECT_FALSE(currentHistoryCanUndo()) << "nothing made, nothing recorded";
            EXPECT_EQ(currentTool, c.tool) << "the tool stays";
            continue;
        }
        ASSERT_EQ(rowItems().size(), count + 1);
        ItemObject* made = rowItems().back();
        EXPECT_EQ(made->kind, c.kind);
        EXPECT_EQ(made->shapeCode & kShapeSelectorMask, c.shape);
        EXPECT_EQ(currentItem(), made) << "the new item is current";
        EXPECT_EQ(view().currentItem(), made);
        EXPECT_EQ(currentTool, kContentTool) << "the tool to restore is chosen again";
        if (c.kind == kItemTextBox) {
            EXPECT_NE(storyOfTextBox(made), nullptr) << "a text box has its own story";
        }
        if (c.kind == kItemPlain && c.shape <= 2) {
            FixedPoint a{}, b{};
            ItemGetAnchorPoints(made, &a, &b);
            EXPECT_EQ((std::array<int, 4>{a.v >> 16, a.h >> 16, b.v >> 16, b.h >> 16}), c.want);
        } else {
            EXPECT_EQ((std::array<int, 4>{made->outline[0] >> 16, made->outline[1] >> 16, made->outline[2] >> 16,
                                          made->outline[3] >> 16}),
                      c.want);
        }
        expectOneStep(before);
        EXPECT_EQ(rowItems().size(), count);
    }
}

int32_t keepLimits(void*) { return 0; }
HookFilter heldPreFilter = nullptr;
// Refuses every call of the limits hook, as the undo machinery refuses hooks it holds.
int32_t refuseLimits(const ModuleRecord* caller, int32_t reserved, const HookCall* call, int32_t result) {
    if (call && call->hook == kHookTrackLimits) return 0x51000410;
    return heldPreFilter ? heldPreFilter(caller, reserved, call, result) : result;
}

TEST_F(ContentCreate, ACreationWhoseLimitsCannotBeCapturedMakesNothing) {
    ScopedStartupFinished started;
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookTrackLimits, keepLimits, kHookModeInTurn, kHookPriorityFirst, &handle), 0);
    struct Case {
        int16_t tool;
        bool refused;
        const char* why;
    } const cases[] = {
        {4, true, "a text box"},      {8, true, "a picture box"}, {12, true, "a line"},
        {48, true, "a freehand line"}, {4, false, "with the limits captured the box is made"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        clearUndoAndHistory();
        select(nullptr);
        AlertLogClear();
        currentTool = c.tool;
        const std::string before = layout();
        const size_t count = rowItems().size();
        heldPreFilter = hookPreFilter;
        if (c.refused) hookPreFilter = refuseLimits;
        if (c.tool == 48) {
            std::vector<SysPoint> arc;
            for (int k = 0; k <= 12; ++k) arc.push_back(at(1, 260 - k * 2, 320 + k * 20));
            stroke(arc);
        } else {
            pressAndDrag(at(1, 220, 320), 40, 16);
        }
        hookPreFilter = heldPreFilter;
        if (!c.refused) {
            EXPECT_EQ(rowItems().size(), count + 1);
            continue;
        }
        EXPECT_EQ(rowItems().size(), count) << "nothing made";
        EXPECT_EQ(layout(), before);
        EXPECT_FALSE(currentHistoryCanUndo()) << "nothing recorded";
        // A freehand tool is put back after any stroke, as after one refused for its length.
        EXPECT_EQ(currentTool, c.tool == 48 ? kContentTool : c.tool);
        EXPECT_TRUE(messages().empty()) << "a refusal is not a memory failure";
    }
    unregisterHookHandler(kHookTrackLimits, handle);
}

int32_t madeHooks = 0;
int32_t noteMade(void* block) {
    madeHooks += static_cast<ItemSelectionHookBlock*>(block)->item != 0;
    return 0;
}

TEST_F(ContentCreate, ShiftMakesASquareAndTheSpreadHoldsABoxDraggedOffIt) {
    ScopedStartupFinished started;
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookItemMade, noteMade, kHookModeInTurn, kHookPriorityProgram, &handle), 0);
    madeHooks = 0;
    currentTool = 8;
    pressAndDrag(at(1, 220, 320), 40, 16, kModShift);
    unregisterHookHandler(kHookItemMade, handle);
    EXPECT_EQ(madeHooks, 1) << "modules hear of the item made";
    ItemObject* square = rowItems().back();
    ASSERT_EQ(square->kind, kItemPictureBox);
    EXPECT_EQ(square->outline[2] - square->outline[0], square->outline[3] - square->outline[1]) << "Shift: a square";
    undoCommand(1);

    // Far beyond the right edge of a spread of 612 points: the box keeps to the spread.
    currentTool = 4;
    select(nullptr);
    SpreadRecord* spread = spreadRecordAt(doc(), 2);
    spread->shapeCode = 5;
    spread->outline[0] = 0, spread->outline[1] = 0, spread->outline[2] = pts(792), spread->outline[3] = pts(612);
    FixedRect area{};
    ItemGetAreaRect(spread, &area);
    const size_t count = rowItems().size();
    stroke({at(1, 220, 320), at(1, 240, 560), at(1, 250, 2400), at(1, 260, 4000)});
    ASSERT_EQ(rowItems().size(), count + 1);
    ItemObject* box = rowItems().back();
    EXPECT_LE(box->outline[3], area.right) << "no farther than the spread's area";
    EXPECT_GE(box->outline[3], pressed(0, 560).h) << "as far as it was taken";
}

TEST_F(ContentCreate, FreehandStrokesAreFittedAndTooShortOrScribbledOnesAreToldSo) {
    ScopedStartupFinished started;
    // A stroke of two points says so (81) and makes nothing.
    currentTool = 48;
    const size_t count = rowItems().size();
    stroke({at(1, 220, 320), at(1, 228, 360)});
    EXPECT_EQ(rowItems().size(), count);
    EXPECT_EQ(messages(), std::vector<int32_t>{kMessageFreehandTooShort});
    EXPECT_FALSE(currentHistoryCanUndo());
    EXPECT_EQ(currentTool, kContentTool) << "the tool is put back after a refused stroke too";
    AlertLogClear();

    // An arc: a Bezier line through its points, one step.
    currentTool = 48;
    std::vector<SysPoint> arc;
    for (int k = 0; k <= 12; ++k) {
        const double a = k * 3.14159 / 12;
        arc.push_back(at(1, 280 - int(std::lround(std::sin(a) * 60)), 320 + int(std::lround(k * 20))));
    }
    std::string before = layout();
    stroke(arc);
    EXPECT_TRUE(messages().empty());
    ASSERT_EQ(rowItems().size(), count + 1);
    ItemObject* line = rowItems().back();
    EXPECT_EQ(line->shapeCode & kShapeSelectorMask, 4);
    ShapeHandle shape = itemShapeHandle(*line);
    ASSERT_TRUE(shape && *shape);
    EXPECT_TRUE(isBezierContour(shapeContour(shape, 0)));
    FixedRect b{};
    ItemGetBounds(line, &b);
    EXPECT_NEAR(b.left / 65536.0, 320, 4.0);
    EXPECT_NEAR(b.right / 65536.0, 560, 4.0);
    EXPECT_NEAR(b.top / 65536.0, 220, 6.0);
    expectOneStep(before);

    // Back and forth over a small area: the stroke ends (80), and what was drawn stays.
    currentTool = 51;
    std::vector<SysPoint> scribble;
    for (int k = 0; k < 40; ++k) scribble.push_back(at(1, 220 + (k % 2) * 8, 320 + (k % 4) * 8));
    before = layout();
    stroke(scribble);
    EXPECT_EQ(messages(), std::vector<int32_t>{kMessageFreehandTooLong});
    ASSERT_EQ(rowItems().size(), count + 1);
    EXPECT_EQ(rowItems().back()->shapeCode & kShapeSelectorMask, 11);
    expectOneStep(before);
}

// A freehand line drawn off the spread ends at the spread's edge; a freehand box keeps to
// the spread's area.
TEST_F(ContentCreate, FreehandStrokesOffTheSpreadAreCutBackToIt) {
    ScopedStartupFinished started;
    SpreadRecord* spread = spreadRecordAt(doc(), 2);
    spread->shapeCode = 5;
    spread->outline[0] = 0, spread->outline[1] = 0, spread->outline[2] = pts(792), spread->outline[3] = pts(612);
    FixedRect area{};
    ItemGetAreaRect(spread, &area);
    for (const int16_t tool : {int16_t{48}, int16_t{51}}) {
        SCOPED_TRACE(tool);
        select(nullptr);
        currentTool = tool;
        const size_t count = rowItems().size();
        std::vector<SysPoint> points;
        for (int k = 0; k <= 12; ++k) points.push_back(at(1, 220 + (tool == 51 && k > 6 ? 60 : 0), 320 + k * 40));
        if (tool == 51) points.push_back(at(1, 220, 320));
        stroke(points);
        EXPECT_TRUE(messages().empty()) << "nothing to tell";
        ASSERT_EQ(rowItems().size(), count + 1);
        FixedRect b{};
        ItemGetBounds(rowItems().back(), &b);
        EXPECT_LE(b.right, area.right) << "no farther than the spread's area";
        EXPECT_GE(b.right, area.right - pts(2)) << "as far as the spread goes";
        EXPECT_NEAR(b.left / 65536.0, 320, 4.0);

        // Memory running out at any request of the stroke: either nothing is made, or what
        // is made keeps to the spread; never the stroke left beyond it.
        for (int64_t nth = 1;; ++nth) {
            SCOPED_TRACE(nth);
            AlertLogClear();
            select(nullptr);
            currentTool = tool;
            const size_t before = rowItems().size();
            MemoryFailAllocation(nth, false);
            stroke(points);
            const bool failed = MemoryAllocationRequests() >= nth;
            MemoryFailAllocation(0, false);
            if (rowItems().size() > before) {
                FixedRect made{};
                ItemGetBounds(rowItems().back(), &made);
                EXPECT_LE(made.right, area.right) << "no farther than the spread's area";
                undoCommand(1);
            }
            if (!failed) break;
        }
        AlertLogClear();
    }
}

TEST_F(ContentCreate, ABezierBoxIsPlacedPointByPointAndClosesOnItsFirstPoint) {
    ScopedStartupFinished started;
    currentTool = 7;
    const std::string before = layout();
    const size_t count = rowItems().size();
    clickAt(at(1, 220, 320));
    ASSERT_EQ(rowItems().size(), count + 1) << "the shape shows while it is placed";
    EXPECT_TRUE(rowItems().back()->firstFlags & 0x0800);
    clickAt(at(1, 220, 480));
    // The third point is dragged: its handles are pulled out, a smooth point.
    clickAt(at(1, 280, 480), 0, 10);
    EXPECT_FALSE(currentHistoryCanUndo()) << "nothing is recorded while the shape is placed";
    EXPECT_EQ(currentTool, 7);
    // A press on the first point closes the shape.
    clickAt(at(1, 220, 320));
    ASSERT_EQ(rowItems().size(), count + 1);
    ItemObject* box = rowItems().back();
    EXPECT_EQ(box->kind, kItemTextBox);
    EXPECT_EQ(box->shapeCode & kShapeSelectorMask, 11);
    EXPECT_FALSE(box->firstFlags & 0x0800);
    EXPECT_EQ(currentTool, kContentTool);
    ShapeHandle shape = itemShapeHandle(*box);
    ASSERT_TRUE(shape && *shape);
    EXPECT_TRUE(shapeStoredClosed(shape));
    ASSERT_EQ(contourVertexCount(shapeContour(shape, 0)), 4) << "three points and the first again";
    EXPECT_EQ(shapeVertexPoint(shape, 0, 1), (pressed(220, 480)));
    EXPECT_EQ(shapeVertexPoint(shape, 0, 2), (pressed(280, 480)));
    EXPECT_EQ(shapeVertexControlAfter(shape, 0, 2), (pressed(320, 480))) << "dragged 10 pixels down";
    EXPECT_EQ(shapeVertexControlBefore(shape, 0, 2), (pressed(240, 480))) << "mirrored";
    EXPECT_EQ(shapeVertexControlAfter(shape, 0, 1), (pressed(220, 480))) << "a clicked point is a corner";
    expectOneStep(before);
}

TEST_F(ContentCreate, HandlesDraggedOutAndBackToTheirPointLeaveACorner) {
    ScopedStartupFinished started;
    currentTool = 15;
    clickAt(at(1, 220, 320));
    ClockAdvanceMillis(1000);
    // Out 10 pixels and back to the point.
    stroke({at(1, 240, 480), at(1, 280, 480), at(1, 240, 480)});
    ItemObject* line = bezierPlacementItem();
    ASSERT_NE(line, nullptr);
    ShapeHandle shape = itemShapeHandle(*line);
    EXPECT_EQ(shapeVertexControlAfter(shape, 0, 1), shapeVertexPoint(shape, 0, 1));
    EXPECT_EQ(shapeVertexControlBefore(shape, 0, 1), shapeVertexPoint(shape, 0, 1));
    EXPECT_TRUE(shapeVertexKind(shape, 0, 1) & kVertexStraightAfter) << "a corner";
}

// With the preferences' hold distance and time, a point just placed keeps its place (a
// corner) while the mouse stays near it soon after the press; farther, or later, the drag
// pulls out its control handles.
TEST_F(ContentCreate, APlacedPointHeldNearItsPlaceSoonAfterThePressStaysACorner) {
    ScopedStartupFinished started;
    const Handle saved = appPreferences();
    const Handle prefs = HandleNewClear(kAppPreferencesSize);
    const Fixed pixels = 12 << 16;
    const int32_t ticks = 60;
    std::memcpy(*prefs + kPrefPlacedPointHoldPixels, &pixels, sizeof pixels);
    std::memcpy(*prefs + kPrefPlacedPointHoldTicks, &ticks, sizeof ticks);
    setAppPreferences(prefs);
    struct Restore {
        Handle saved, prefs;
        ~Restore() {
            setAppPreferences(saved);
            HandleDispose(prefs);
        }
    } restore{saved, prefs};
    struct Case {
        int32_t waitSteps;  // 30 ms steps the press rests before the move
        int32_t down;       // pixels moved down
        bool pulled;
        const char* why;
    };
    const Case cases[] = {
        {0, 10, false, "10 pixels at once: within the 12-pixel hold"},
        {0, 11, false, "just within the hold"},
        {0, 20, true, "20 pixels: beyond the hold"},
        {40, 10, true, "10 pixels after 1.2 seconds: the hold time has passed"},
    };
    int32_t row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Each line of its own, clear of the ones before.
        const int v = 100 + 100 * row++;
        currentTool = 15;
        clickAt(at(1, v, 320));
        ClockAdvanceMillis(1000);
        const SysPoint p = at(1, v + 20, 480);
        std::vector<SysPoint> points(size_t(c.waitSteps) + 1, p);
        points.push_back({p.x, p.y + c.down});
        stroke(points);
        ItemObject* line = bezierPlacementItem();
        ASSERT_NE(line, nullptr);
        ShapeHandle shape = itemShapeHandle(*line);
        EXPECT_EQ(shapeVertexControlAfter(shape, 0, 1) == shapeVertexPoint(shape, 0, 1), !c.pulled);
        EXPECT_EQ((shapeVertexKind(shape, 0, 1) & kVertexStraightAfter) != 0, !c.pulled) << "a corner, or not";
        finishBezierPlacement();
    }
}

TEST_F(ContentCreate, ABezierLineEndsWithADoubleClickOrAnotherTool) {
    ScopedStartupFinished started;
    struct Case {
        bool byTool;
        const char* why;
    } const cases[] = {{false, "a double-click on the last point"}, {true, "choosing another tool"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        clearUndoAndHistory();
        select(nullptr);
        currentTool = 15;
        const std::string before = layout();
        const size_t count = rowItems().size();
        clickAt(at(1, 220, 320));
        clickAt(at(1, 240, 480));
        if (c.byTool) {
            setViewTool(&view(), kItemTool, 0);
        } else {
            // The second press follows at once where the first was.
            pressAndDrag(at(1, 240, 480), 0, 0);
        }
        EXPECT_EQ(bezierPlacementItem(), nullptr);
        ASSERT_EQ(rowItems().size(), count + 1);
        ItemObject* line = rowItems().back();
        EXPECT_EQ(line->shapeCode & kShapeSelectorMask, 4);
        EXPECT_FALSE(line->firstFlags & 0x0800);
        ShapeHandle shape = itemShapeHandle(*line);
        ASSERT_TRUE(shape && *shape);
        EXPECT_FALSE(shapeStoredClosed(shape)) << "a line stays open";
        EXPECT_EQ(contourVertexCount(shapeContour(shape, 0)), 2);
        EXPECT_EQ(currentTool, c.byTool ? kItemTool : kContentTool);
        expectOneStep(before);
    }
    // One point alone makes nothing.
    clearUndoAndHistory();
    currentTool = 15;
    const std::string before = layout();
    clickAt(at(1, 220, 320));
    setViewTool(&view(), kItemTool, 0);
    EXPECT_EQ(layout(), before);
    EXPECT_FALSE(currentHistoryCanUndo());
}

TEST_F(ContentCreate, APointOfAFreeShapeIsDraggedAsOneStep) {
    ScopedStartupFinished started;
    placeTriangle();
    ItemObject* box = rowItems().back();
    ASSERT_EQ(box->kind, kItemPictureBox);
    ASSERT_EQ(currentItem(), box);
    view().viewFlags |= kViewEditOwnPath;
    clearUndoAndHistory();
    const std::string before = layout();
    currentTool = kItemTool;
    // The middle point, held a moment and dragged 5 pixels up and 10 left.
    ClockAdvanceMillis(1000);
    holdAndDrag(at(1, 280, 400), -10, -5);
    ShapeHandle shape = itemShapeHandle(*box);
    EXPECT_EQ(shapeVertexPoint(shape, 0, 2), (pressed(260, 360)));
    EXPECT_EQ(shapeVertexPoint(shape, 0, 1), (pressed(220, 480))) << "the others stay";
    EXPECT_EQ(currentItem(), box);
    expectOneStep(before);

    // A press on a point let go at once (though the mouse moved), or on a locked item,
    // changes nothing.
    ClockAdvanceMillis(1000);
    pressAndDrag(at(1, 280, 400), -10, -5);
    EXPECT_EQ(layout(), before);
    EXPECT_FALSE(currentHistoryCanUndo());
    ASSERT_EQ(box->resizeLock.setState(1, 0), 0);
    ClockAdvanceMillis(1000);
    holdAndDrag(at(1, 280, 400), -10, -5);
    box->resizeLock.setState(0, 0);
    EXPECT_EQ(shapeVertexPoint(itemShapeHandle(*box), 0, 2), (pressed(280, 400)));
    EXPECT_FALSE(currentHistoryCanUndo());
}

int32_t pathDoubleClicks = 0;
int32_t notePathDoubleClick(void* block) {
    auto* b = static_cast<ClaimCommandHookBlock*>(block);
    if (b->commandId == kDoubleClickCommand) {
        ++pathDoubleClicks;
        b->claimed = 1;
    }
    return 0;
}

TEST_F(ContentCreate, TwoQuickPressesOnAPathPointIssueTheDoubleClickCommand) {
    ScopedStartupFinished started;
    placeTriangle();
    view().viewFlags |= kViewEditOwnPath;
    currentTool = kItemTool;
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookClaimCommand, notePathDoubleClick, kHookModeInTurn, kHookPriorityProgram, &handle),
              0);
    pathDoubleClicks = 0;
    ClockAdvanceMillis(1000);
    pressAndDrag(at(1, 280, 400), 0, 0);
    EXPECT_EQ(pathDoubleClicks, 0) << "one press only selects the point";
    pressAndDrag(at(1, 280, 400), 0, 0);
    EXPECT_EQ(pathDoubleClicks, 1) << "a second within the double-click time";
    ClockAdvanceMillis(1000);
    pressAndDrag(at(1, 280, 400), 0, 0);
    ClockAdvanceMillis(GetDoubleClickTime() + 100);
    pressAndDrag(at(1, 280, 400), 0, 0);
    EXPECT_EQ(pathDoubleClicks, 1) << "presses farther apart are no double-click";
    unregisterHookHandler(kHookClaimCommand, handle);
}

// With the space bar held, a press on a point of a free shape drags it, and so does each
// later press on a point while the bar stays down; a press on no point beeps. Each drag is
// a step of its own; the loop ends with the bar.
TEST_F(ContentCreate, TheSpaceBarKeepsDraggingPointsPressAfterPress) {
    ScopedStartupFinished started;
    placeTriangle();
    ItemObject* box = rowItems().back();
    ASSERT_EQ(currentItem(), box);
    view().viewFlags |= kViewEditOwnPath;
    clearUndoAndHistory();
    AlertLogClear();
    currentTool = kItemTool;
    ClockAdvanceMillis(1000);
    const std::vector<uint8_t> space{VK_SPACE};
    uint32_t t = TickCountMillis();
    std::vector<InputEvent> events;
    const SysPoint first = at(1, 280, 400), second = at(1, 220, 480), none = at(1, 400, 200);
    spaceHeldDrag(events, t, first, -10, -5);
    spaceHeldDrag(events, t, second, 10, 5);
    events.push_back({t, screen(none.x, none.y), kButtonLeft, 0, space});
    events.push_back({t += 30, screen(none.x, none.y), 0, 0, space});
    events.push_back({t += 100, screen(none.x, none.y), 0, 0, {}});
    InputScriptSet(events);
    // The window takes the first press from the queue, as it would.
    QueuedMessage taken{};
    ASSERT_TRUE(PeekMessageA(&taken, host, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE));
    MessageKeyState pressKeys(events.front());
    ControlEvent event;
    event.point = first;
    deliverMouseDown(content.get(), &event, MK_LBUTTON, nullptr);
    EXPECT_EQ(spaceBarLoopActive, 0) << "the loop ended with the bar";
    ShapeHandle shape = itemShapeHandle(*box);
    EXPECT_EQ(shapeVertexPoint(shape, 0, 2), (pressed(260, 360))) << "the first press dragged its point";
    EXPECT_EQ(shapeVertexPoint(shape, 0, 1), (pressed(240, 520))) << "the next press dragged another";
    EXPECT_EQ(currentItem(), box);
    int beeps = 0;
    for (const AlertRecord& a : AlertLog()) beeps += a.kind == AlertKind::beep;
    EXPECT_EQ(beeps, 1) << "the press on no point beeped";
    ASSERT_TRUE(currentHistoryCanUndo());
    undoCommand(1);
    EXPECT_EQ(shapeVertexPoint(itemShapeHandle(*box), 0, 1), (pressed(220, 480))) << "each drag undoes alone";
    EXPECT_EQ(shapeVertexPoint(itemShapeHandle(*box), 0, 2), (pressed(260, 360)));
}

// A close that reaches the window while the space bar drags points waits for the loop to
// end: the control it would take away goes on dragging, and the close comes after.
TEST_F(ContentCreate, ACloseDuringTheSpaceBarLoopWaitsForItsEnd) {
    ScopedStartupFinished started;
    placeTriangle();
    ItemObject* box = rowItems().back();
    view().viewFlags |= kViewEditOwnPath;
    clearUndoAndHistory();
    currentTool = kItemTool;
    ClockAdvanceMillis(1000);
    uint32_t t = TickCountMillis();
    std::vector<InputEvent> events;
    const SysPoint first = at(1, 280, 400), second = at(1, 220, 480);
    for (const SysPoint p : {first, second}) spaceHeldDrag(events, t, p, 10, 5);
    events.push_back({t += 100, screen(second.x, second.y), 0, 0, {}});
    InputScriptSet(events);
    QueuedMessage taken{};
    ASSERT_TRUE(PeekMessageA(&taken, host, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE));
    MessageKeyState pressKeys(events.front());
    PostMessageA(host, WM_CLOSE, 0, 0);
    gClosedWithPane = &content;
    struct Forget {
        ~Forget() { gClosedWithPane = nullptr; }
    } forget;
    ControlEvent event;
    event.point = first;
    deliverMouseDown(content.get(), &event, MK_LBUTTON, nullptr);
    ASSERT_NE(content, nullptr) << "the close waited";
    EXPECT_EQ(shapeVertexPoint(itemShapeHandle(*box), 0, 1), (pressed(240, 520))) << "the later press dragged";
    QueuedMessage close{};
    ASSERT_TRUE(PeekMessageA(&close, host, WM_CLOSE, WM_CLOSE, PM_REMOVE)) << "the close comes after the loop";
    DispatchMessageA(&close);
    EXPECT_EQ(content, nullptr);
}

// The style sheets' shortcuts typed into the source box of the link fixture.
class ContentStyleKeys : public ContentLink {
protected:
    void SetUp() override {
        ContentLink::SetUp();
        switchToDocumentIndex(index);
        tables = doc().model ? doc().model->resourceTables : nullptr;
        ASSERT_NE(tables, nullptr);
        currentTool = kContentTool;
        select(source);
        breakUndoMerge(1);
        clearUndoAndHistory();
    }
    void TearDown() override {
        currentTool = 0;
        ContentLink::TearDown();
    }
    // A paragraph style with its shortcut: the key as the style dialog records it (a
    // letter as typed) and its modifier word (1 Shift, 2 Control, 4 Alt; the scan code
    // above).
    ParagraphStyleResource* paragraphStyle(const char* name, int16_t key, int16_t modifiers) {
        ParagraphStyleRecord r = plainParagraphStyleRecord(name);
        r.header.keyEquivalentChar = key;
        r.header.keyEquivalentModifiers = modifiers;
        int32_t at = -1;
        EXPECT_EQ(tables->paragraphStyles.addResource(ParagraphStyleResource(r), -1, &at), 0);
        return static_cast<ParagraphStyleResource*>(tables->paragraphStyles.resourceAtIndex(at));
    }
    int32_t styleOfText() { return storyOfTextBox(source)->rangeParagraphAttributes(0, 5, kParagraphStyleId, nullptr); }
    bool key(uint32_t message, int32_t vk, uint8_t scan, uint16_t modifiers) {
        return content->styleKeys(message, vk, LPARAM{scan} << 16 | 1, modifiers);
    }
    ResourceTables* tables = nullptr;
};

TEST_F(ContentStyleKeys, AShortcutAppliesItsStyleLearnsItsScanCodeAndTellsItsRelease) {
    ScopedStartupFinished started;
    ParagraphStyleResource* heading = paragraphStyle("Heading", 'h', 2);
    const int32_t headingId = heading->id;
    ASSERT_NE(styleOfText(), headingId);

    EXPECT_FALSE(key(WM_KEYDOWN, 'H', 0x23, kModifierShift | kModifierControl)) << "other modifiers";
    EXPECT_FALSE(key(WM_KEYDOWN, 'J', 0x24, kModifierControl));
    EXPECT_FALSE(currentHistoryCanUndo());
    InterfaceRequestLogClear();
    EXPECT_TRUE(key(WM_KEYDOWN, 'H', 0x23, kModifierControl));
    EXPECT_EQ(styleOfText(), headingId);
    bool styleUpdate = false;
    for (const InterfaceRequest& r : InterfaceRequestLog()) styleUpdate |= r.kind == InterfaceRequestKind::refresh && r.value == 2;
    EXPECT_TRUE(styleUpdate) << "the style menus and palettes are asked to follow";
    heading = static_cast<ParagraphStyleResource*>(
        tables->paragraphStyles.resourceAtIndex(tables->paragraphStyles.findResourceById(headingId)));
    EXPECT_EQ(static_cast<uint16_t>(heading->record.header.keyEquivalentModifiers), 0x2302) << "the scan code learned";
    ASSERT_TRUE(currentHistoryCanUndo());
    undoCommand(1);
    EXPECT_NE(styleOfText(), headingId) << "one undo step";

    // The release of the shortcut's key: taken when the scan codes agree, nothing applied.
    clearUndoAndHistory();
    EXPECT_TRUE(key(WM_KEYUP, 'H', 0x23, kModifierControl));
    EXPECT_FALSE(key(WM_KEYUP, 'H', 0x30, kModifierControl));
    EXPECT_FALSE(currentHistoryCanUndo());
    // After a change of keyboard layout the scan code names another key: no style.
    EXPECT_FALSE(key(WM_KEYDOWN, 'Y', 0x23, kModifierControl));
    EXPECT_FALSE(currentHistoryCanUndo());

    // Through the window's keys: the character of the shortcut is not typed.
    clearUndoAndHistory();
    const int32_t length = storyOfTextBox(source)->characterCount();
    const uint32_t t = TickCountMillis();
    MessageKeyState held(InputEvent{t, {0, 0}, 0, kModControl, {'H'}, 0, 0});
    EXPECT_TRUE(content->keyEvent(nullptr, WM_KEYDOWN, 'H', LPARAM{0x23} << 16 | 1));
    EXPECT_TRUE(content->keyEvent(nullptr, WM_CHAR, 'h', 1));
    EXPECT_EQ(storyOfTextBox(source)->characterCount(), length) << "nothing typed";
    EXPECT_EQ(styleOfText(), headingId);
    // A character style's shortcut, after the paragraph styles.
    undoCommand(1);
    CharacterStyleRecord r{};
    setRecordName(r.header.name, "Strong");
    r.header.keyEquivalentChar = 'b';
    r.header.keyEquivalentModifiers = 2;
    r.character.colourId = -1;
    int32_t at = -1;
    ASSERT_EQ(tables->characterStyles.addResource(CharacterStyleResource(r), -1, &at), 0);
    const int32_t strongId = tables->characterStyles.resourceAtIndex(at)->id;
    EXPECT_TRUE(key(WM_KEYDOWN, 'B', 0x30, kModifierControl));
    EXPECT_EQ(storyOfTextBox(source)->characterStyleId(), strongId) << "the caret's typing style";
    const auto* strong = static_cast<const CharacterStyleResource*>(tables->characterStyles.resourceAtIndex(at));
    EXPECT_EQ(static_cast<uint16_t>(strong->record.header.keyEquivalentModifiers), 0x3002);
    // With the item tool a key is no style's.
    currentTool = kItemTool;
    EXPECT_FALSE(key(WM_KEYDOWN, 'H', 0x23, kModifierControl));
}

TEST_F(ContentSelection, ShiftClicksGatherItemsOfOneSpreadIntoTheSelection) {
    ScopedStartupFinished started;
    switchToDocumentIndex(index);
    currentTool = kItemTool;
    pressAndDrag(onTarget(), 0, 0);
    ASSERT_EQ(currentItem(), target);
    pressAndDrag(onOther(), 0, 0, kModShift);
    ItemObject* selection = currentItem();
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(view().currentItem(), selection);
    ASSERT_EQ(selection->kind, kItemGroup);
    EXPECT_EQ(selection->members, (std::vector<ItemObject*>{target, other}));
    // Shift on a selected item takes it out again.
    pressAndDrag(onOther(), 0, 0, kModShift);
    EXPECT_EQ(view().currentItem(), currentItem());
    ASSERT_NE(currentItem(), nullptr);
    const bool onlyTarget = currentItem() == target || currentItem()->members == std::vector<ItemObject*>{target};
    EXPECT_TRUE(onlyTarget) << "the selection holds the first box alone";
    EXPECT_EQ(other->parent, nullptr);
    // An item of another spread starts a selection of its own.
    pressAndDrag(onSource(), 0, 0, kModShift);
    EXPECT_EQ(currentItem(), source);
    EXPECT_EQ(view().currentItem(), source);
    // Without Shift a press selects the one item under the mouse.
    pressAndDrag(onOther(), 0, 0);
    EXPECT_EQ(currentItem(), other);
}

TEST_F(ContentResize, ALineEndFollowsTheMouseAndShapeCodeTwoStaysConstrainedWithoutShift) {
    ScopedStartupFinished started;
    struct Case {
        uint8_t shapeCode, modifiers;
        bool live;
        std::array<int, 4> want;  // first end v, h, second end v, h in points
        const char* why;
    };
    const Case cases[] = {
        {1, 0, false, {40, 40, 92, 232}, "free"},
        {1, kModShift, false, {40, 40, 40, 232}, "Shift: the nearest multiple of 45 degrees"},
        {2, 0, false, {40, 40, 40, 232}, "shape code 2 without Shift"},
        {1, 0, true, {40, 40, 92, 232}, "free, live: the line itself follows"},
        {2, 0, true, {40, 40, 40, 232}, "shape code 2, live"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        clearUndoAndHistory();
        liveItemDrag = c.live ? 1 : 0;
        // From (40, 40) to (60, 200) on the first row: its second end at pixel (50, 15).
        ItemObject* line = addBox(spreadRecordAt(doc(), 2), kItemPlain, 40, 40, 200, 60);
        line->shapeCode = c.shapeCode;
        select(line);
        const std::string before = layout();
        pressAndDrag({50, 15}, 8, 8, c.modifiers, 0);  // Shift held once the drag is on
        line = findItemById(doc().documentId, line->itemId);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(bounds(line), (std::array<Fixed, 4>{c.want[0] << 16, c.want[1] << 16, c.want[2] << 16,
                                                      c.want[3] << 16}));
        liveItemDrag = 0;
        expectOneStep(before);
    }
}

TEST_F(ContentSelection, RecomposingADocumentInvalidatesEveryTextBox) {
    ScopedStartupFinished started;
    switchToDocumentIndex(index);
    EXPECT_EQ(apiRecomposeDocument(-7, 0), 4);
    for (ItemObject* box : {source, target}) box->compositionInvalid = 0;
    EXPECT_EQ(apiRecomposeDocument(doc().documentId, 0), 0);
    EXPECT_EQ(source->compositionInvalid, 1) << "the box of the first spread";
    EXPECT_EQ(target->compositionInvalid, 1) << "and of the second";
}

// Slot 3572: one box, or every box of a spread, emptied and the queue flushed; other items
// refused.
TEST_F(ContentSelection, InvalidatingAndRecomposingTakesABoxOrASpread) {
    ScopedStartupFinished started;
    switchToDocumentIndex(index);
    for (ItemObject* box : {source, target}) box->compositionInvalid = 0;
    EXPECT_EQ(apiInvalidateAndRecompose(source, 0), 0);
    EXPECT_EQ(source->compositionInvalid, 1);
    EXPECT_EQ(target->compositionInvalid, 0) << "the other spread's box left alone";
    source->compositionInvalid = 0;
    EXPECT_EQ(apiInvalidateAndRecompose(spreadOfItem(source), 0), 0);
    EXPECT_EQ(source->compositionInvalid, 1) << "the spread's boxes";
    EXPECT_EQ(target->compositionInvalid, 0);
    // With the flag the box starts its lines afresh, and the flush composes them at once.
    EXPECT_EQ(apiInvalidateAndRecompose(source, 1), 0);
    ASSERT_NE(asTextBox(source), nullptr);
    EXPECT_EQ(asTextBox(source)->lines.state, kLineListComposed);
    EXPECT_EQ(apiInvalidateAndRecompose(nullptr, 0), kApiNoObject);
    ItemObject* line = addBox(spreadRecordAt(doc(), 2), kItemPlain, 40, 40, 200, 60);
    EXPECT_EQ(apiInvalidateAndRecompose(line, 0), kApiNoObject);
    // A module's pointer to an item no longer live is refused before it is read.
    ItemObject* gone = addBox(spreadRecordAt(doc(), 2), kItemTextBox, 40, 80, 200, 120);
    destroyItem(gone);
    EXPECT_EQ(apiInvalidateAndRecompose(gone, 0), kApiNoObject);
}

// What a press does by the tool, the modifiers and what lies under it: the source box is
// current before each press (its bottom-right handle at pixel (155, 25)).
TEST_F(ContentResize, APressGoesWhereTheToolTheModifiersAndThePointSay) {
    ScopedStartupFinished started;
    enum Outcome { kSelects, kResizes, kMoves, kZooms, kScrolls, kClears };
    struct Case {
        int16_t tool;
        uint8_t modifiers;
        SysPoint at;
        int32_t dx, dy;
        Outcome outcome;
        const char* why;
    };
    const Case cases[] = {
        {kItemTool, 0, {}, 0, 0, kSelects, "item tool on another box"},
        {kItemTool, 0, {145, 1}, 0, 0, kClears, "item tool beside every box"},
        {kItemTool, 0, {155, 25}, -8, 4, kResizes, "item tool on a handle"},
        {kContentTool, 0, {155, 25}, -8, 4, kResizes, "content tool on a handle"},
        {kItemTool, 0, {120, 15}, 8, 8, kMoves, "item tool inside the current box"},
        {kItemTool, kModShift, {}, 0, 0, kSelects, "Shift: the selection grows"},
        {kItemTool, kModShift, {155, 25}, -8, 4, kClears, "Shift on a handle extends: the current box leaves"},
        {kZoomTool, 0, {}, 0, 0, kZooms, "zoom tool, over a box too"},
        {kItemTool, kModAlt, {80, 80}, 0, -20, kScrolls, "Alt drags the view"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        clearUndoAndHistory();
        view().setViewScale(kFixedOne / 4);
        view().verticalScroll = view().horizontalScroll = 0;
        source = findItemById(doc().documentId, source->itemId);
        currentTool = c.tool;
        select(source);
        const std::array<Fixed, 4> before = bounds(source);
        const SysPoint at = c.at.x || c.at.y ? c.at : onTarget();
        pressAndDrag(at, c.dx, c.dy, c.modifiers);
        ItemObject* now = findItemById(doc().documentId, source->itemId);
        switch (c.outcome) {
        case kSelects:
            EXPECT_NE(currentItem(), source);
            EXPECT_NE(currentItem(), nullptr);
            EXPECT_EQ(view().currentItem(), currentItem());
            break;
        case kClears: EXPECT_EQ(currentItem(), nullptr); break;
        case kResizes:
            EXPECT_EQ(currentItem(), now);
            EXPECT_EQ(bounds(now)[0], before[0]) << "the top stays";
            EXPECT_EQ(bounds(now)[3], before[3] - (32 << 16)) << "the right edge follows";
            break;
        case kMoves:
            EXPECT_EQ(bounds(now)[1], before[1] + (32 << 16));
            EXPECT_EQ(bounds(now)[3] - bounds(now)[1], before[3] - before[1]) << "the size stays";
            break;
        case kZooms:
            EXPECT_NE(view().viewScale(), kFixedOne / 4);
            EXPECT_EQ(bounds(now), before);
            break;
        case kScrolls:
            EXPECT_EQ(view().verticalScroll, 20);
            EXPECT_EQ(currentItem(), source) << "the selection stays";
            break;
        }
        if (c.outcome == kSelects || c.outcome == kClears || c.outcome == kZooms || c.outcome == kScrolls) {
            EXPECT_FALSE(currentHistoryCanUndo()) << "nothing changed";
        }
        while (currentHistoryCanUndo()) undoCommand(1);
    }
}

// What an item leaves behind when another becomes current: the clipping path edited
// with a picture box, the marks of a path being placed, a link source's outline that no
// box holds, and the interface told of the change.
TEST_F(ContentSelection, TheItemLeftTakesItsEditsMarksAndOutlineWithIt) {
    ScopedStartupFinished started;
    switchToDocumentIndex(index);
    currentTool = kContentTool;
    ItemObject* picture = addBox(spreadRecordAt(doc(), 3), kItemPictureBox, 20, 20, 120, 120);
    selectItemInView(view(), picture);
    view().viewFlags |= kViewEditClipping | kViewEditOwnPath;
    selectItemInView(view(), target);
    EXPECT_EQ(view().viewFlags & kViewEditClipping, 0u) << "the picture's clipping path is no longer edited";
    EXPECT_NE(view().viewFlags & kViewEditOwnPath, 0u) << "the other edit bits stay";
    view().viewFlags |= kViewEditClipping;
    selectItemInView(view(), other);
    EXPECT_NE(view().viewFlags & kViewEditClipping, 0u) << "a text box left ends no clipping edit";
    view().viewFlags &= ~(kViewEditClipping | kViewEditOwnPath);

    // A path being placed shows its points: its marks stop counting as shown when it is
    // left; an ordinary item's are left to the redraw of its area.
    ItemObject* path = addBox(spreadRecordAt(doc(), 3), kItemPictureBox, 300, 20, 400, 120);
    for (const bool placing : {true, false}) {
        SCOPED_TRACE(placing ? "a path being placed" : "an ordinary item");
        path->firstFlags = placing ? kItemOpenPathFlag : 0;
        selectItemInView(view(), path);
        setMarksShown(path, true);
        InterfaceRequestLogClear();
        selectItemInView(view(), target);
        EXPECT_EQ(marksShown(path), !placing);
        bool refreshed = false;
        for (const InterfaceRequest& r : InterfaceRequestLog())
            refreshed |= r.kind == InterfaceRequestKind::refresh && r.value == 1;
        EXPECT_TRUE(refreshed) << "the menus and palettes hear of the new selection";
        setMarksShown(path, false);
    }
    InterfaceRequestLogClear();
    selectItemInView(view(), target);
    EXPECT_TRUE(InterfaceRequestLog().empty()) << "making the current item current again tells nothing";
}

TEST_F(ContentLink, ASelectionStopsAnOutlineNoBoxHoldsAndKeepsABoxSourceMarching) {
    ScopedStartupFinished started;
    switchToDocumentIndex(index);
    pendingTool = kLinkTool;
    pressAndDrag(onSource(), 0, 0);
    ASSERT_EQ(linkSourceOf(doc()), source);
    // A module makes another box current: the source box still marches.
    EXPECT_EQ(apiSelectItemInView(viewHandle(&view()), other), 0);
    EXPECT_EQ(linkSourceOf(doc()), source);
    endLinking(&view(), doc());

    // A master page as the source: a module's selection stops its outline.
    SpreadRecord* master = spreadRecordAt(doc(), 1);
    ItemObject* masterBox = textBox(master, 100, 100, 300, 400, u"");
    view().setShowsMasterPages(true);
    view().masterPage = 1;
    pressAndDrag({130, 90}, 0, 0);
    ASSERT_TRUE(linkSourceIsPage(doc()));
    EXPECT_EQ(apiSelectItemInView(viewHandle(&view()), masterBox), 0);
    EXPECT_FALSE(linkingActive(doc()));
    EXPECT_EQ(doc().linkSourcePage, 0);
    view().setShowsMasterPages(false);
    view().masterPage = 0;
    pendingTool = 0;
}

// Shift-clicks gather a selection group: after a drawing pass each member shows its own
// marks, and when the selection goes none of them counts as shown.
TEST_F(ContentSelection, ASelectionGroupMarksEachMemberAndTakesTheMarksAwayWhenItGoes) {
    ScopedStartupFinished started;
    switchToDocumentIndex(index);
    currentTool = kItemTool;
    pressAndDrag(onTarget(), 0, 0);
    pressAndDrag(onOther(), 0, 0, kModShift);
    ItemObject* selection = currentItem();
    ASSERT_TRUE(selection && isFlaggedGroup(selection));
    content->repaintNow();
    EXPECT_TRUE(marksShown(target));
    EXPECT_TRUE(marksShown(other));
    EXPECT_FALSE(marksShown(selection)) << "the group draws no handles of its own";
    selectItemInView(view(), first);
    EXPECT_FALSE(marksShown(target));
    EXPECT_FALSE(marksShown(other));

    // Nor does it take a press on its handles: a drag from where its top-right handle would
    // be moves and resizes nothing.
    selectItemInView(view(), selection);
    ASSERT_EQ(view().currentItem(), selection);
    const std::array<Fixed, 4> targetWas = {target->outline[0], target->outline[1], target->outline[2],
                                            target->outline[3]};
    ItemHitRecord hit{};
    eventRecord.x = 157, eventRecord.y = int16_t(rowHeight + 10);
    snapEventPoint(view(), eventRecord);
    EXPECT_FALSE(itemHandleHit(&view(), selection, &hit, true));
    clearUndoAndHistory();
    pressAndDrag({157, rowHeight + 10}, -8, 4);
    EXPECT_EQ((std::array<Fixed, 4>{target->outline[0], target->outline[1], target->outline[2], target->outline[3]}),
              targetWas);
    EXPECT_FALSE(currentHistoryCanUndo());
}

TEST_F(ContentSelection, ScrollingToAnItemOfAMasterPageShowsItsMasterAndAPageItemLeavesIt) {
    ScopedStartupFinished started;
    switchToDocumentIndex(index);
    doc().layoutFlag = 1;
    const uint32_t handle = viewHandle(&view());
    ItemObject* onMaster = addBox(spreadRecordAt(doc(), 1), kItemPictureBox, 80, 60, 200, 120);
    view().verticalScrollLimit = 10 * rowHeight;
    view().horizontalScrollLimit = 1000;
    uint8_t out = 0;
    ASSERT_EQ(apiScrollToItem(handle, onMaster, 1, &out), 0);
    EXPECT_EQ(out, 1);
    EXPECT_TRUE(view().showsMasterPages());
    EXPECT_EQ(view().masterPage, 1);
    EXPECT_EQ(currentItem(), onMaster);
    // At a quarter the box's top left is 20 and 15 pixels in: 2 pixels above and beside.
    EXPECT_EQ(view().horizontalScroll, 20 - 2);
    EXPECT_EQ(view().verticalScroll, 15 - 2);
    // Again: the master shown already stays; the position set as it stood refreshes no
    // listener, but the view is still brought up to date.
    const int32_t refreshes = view().refreshCount(), updates = view().windowUpdateCount();
    ASSERT_EQ(apiScrollToItem(handle, onMaster, 0, &out), 0);
    EXPECT_TRUE(view().showsMasterPages());
    EXPECT_EQ(view().refreshCount(), refreshes);
    EXPECT_EQ(view().windowUpdateCount(), updates + 1);
    // From elsewhere on the master the fields are set directly and the listeners refresh.
    view().horizontalScroll = 0, view().verticalScroll = 0;
    ASSERT_EQ(apiScrollToItem(handle, onMaster, 0, &out), 0);
    EXPECT_EQ(view().horizontalScroll, 20 - 2);
    EXPECT_EQ(view().verticalScroll, 15 - 2);
    EXPECT_EQ(view().refreshCount(), refreshes + 1);
    // A page of the master spread: its fields too, from the spread's own top and the page's
    // left edge at a quarter.
    ASSERT_EQ(apiScrollViewToPage(handle, -1), 0);
    const Fixed leftEdge = spreadPageEntry(*spreadRecordAt(doc(), 1), 0)->leftEdge;
    ASSERT_GT(leftEdge, 0);
    EXPECT_EQ(view().horizontalScroll, std::lround(leftEdge / 65536.0 * (view().viewScale() / 65536.0)));
    EXPECT_EQ(view().verticalScroll, 0);
    EXPECT_TRUE(view().showsMasterPages());
    ASSERT_EQ(apiScrollToItem(handle, first, 1, &out), 0);
    EXPECT_EQ(out, 1);
    EXPECT_FALSE(view().showsMasterPages()) << "an item of a document page leaves the master";
    EXPECT_EQ(currentItem(), first);
    EXPECT_EQ(view().verticalScroll, rowHeight + 38 - 2);
    doc().layoutFlag = 0;
}

// A member of a constrained group is resized alone: the group's outline is fitted after,
// and one undo step gives back the member and the group.
TEST_F(ContentResize, AConstrainedMemberIsResizedAloneAsOneStepOfItsGroup) {
    ScopedStartupFinished started;
    // The constraining box, then a box inside it: its bottom right at pixel (100, 45) of
    // the second row.
    GroupItem* group = addGroup({{100, 250, 200, 600}, {120, 300, 180, 400}});
    ItemObject* const members[2] = {group->members[0], group->members[1]};
    for (ItemObject* member : members) member->constrained = 1;
    group->constrained = 1;
    ASSERT_TRUE(isConstrainedMember(members[1]));
    currentTool = kContentTool;
    select(members[1]);
    clearUndoAndHistory();
    const std::string before = layout();
    const std::array<Fixed, 4> constraining = bounds(members[0]);
    pressAndDrag({100, rowHeight + 45}, -8, 4);
    ItemObject* inner = findItemById(doc().documentId, members[1]->itemId);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(bounds(inner), (std::array<Fixed, 4>{120 << 16, 300 << 16, 196 << 16, 368 << 16}));
    EXPECT_EQ(bounds(members[0]), constraining) << "the constraining box stays";
    EXPECT_EQ(bounds(group), constraining) << "the group's outline is fitted to its members";
    const std::string after = layout();
    ASSERT_TRUE(currentHistoryCanUndo());
    undoCommand(1);
    EXPECT_EQ(layout(), before);
    EXPECT_FALSE(currentHistoryCanUndo()) << "one step";
    redoCommand();
    EXPECT_EQ(layout(), after);
}

namespace {
// The window holding the mouse while input is polled.
HWND captureSeen = 0;
void noteCapture(bool) {
    if (HWND w = GetCapture()) captureSeen = w;
}
}  // namespace

// A Shift-press waits for the release as a tracker does, with the mouse captured: a long
// hold, moves and a release outside the window move nothing.
TEST_F(ContentSelection, AnExtendingPressHoldsTheMouseUntilTheReleaseAndMovesNothing) {
    ScopedStartupFinished started;
    switchToDocumentIndex(index);
    currentTool = kItemTool;
    pressAndDrag(onTarget(), 0, 0);
    const std::array<Fixed, 4> kept = {other->outline[0], other->outline[1], other->outline[2], other->outline[3]};
    const uint32_t t = TickCountMillis();
    const SysPoint at = onOther();
    InputEvent press{t, screen(at.x, at.y), kButtonLeft, kModShift, {}};
    captureSeen = 0;
    InputScriptSet({press,
                    {t + 200, screen(at.x + 30, at.y + 20), kButtonLeft, kModShift, {}},
                    {t + 2000, screen(at.x + 400, at.y + 300), kButtonLeft, 0, {}},
                    {t + 2500, screen(at.x + 400, at.y + 300), 0, 0, {}}});
    InputSetLiveSource(noteCapture, nullptr);
    {
        MessageKeyState pressKeys(press);
        ControlEvent event;
        event.point = at;
        deliverMouseDown(content.get(), &event, MK_LBUTTON, nullptr);
    }
    InputSetLiveSource(nullptr, nullptr);
    EXPECT_GE(TickCountMillis(), t + 2500) << "the press ended with the release";
    EXPECT_EQ(captureSeen, host) << "the window held the mouse while the button was down";
    EXPECT_EQ(GetCapture(), HWND{0}) << "and let it go";
    ItemObject* selection = currentItem();
    ASSERT_TRUE(selection && isFlaggedGroup(selection));
    EXPECT_EQ(selection->members, (std::vector<ItemObject*>{target, other}));
    EXPECT_EQ((std::array<Fixed, 4>{other->outline[0], other->outline[1], other->outline[2], other->outline[3]}), kept);
    EXPECT_FALSE(currentHistoryCanUndo()) << "nothing moved";
}

// A current box deleted with the content tool lets its chain show the text selection
// again, as any box that stops being current does.
TEST_F(ContentLink, ADeletedCurrentBoxGivesItsChainBackItsTextSelection) {
    ScopedStartupFinished started;
    breakUndoMerge(1);
    switchToDocumentIndex(index);
    installViewItemSelector();
    pendingTool = kLinkTool;
    pressAndDrag(onSource(), 0, 0);
    pressAndDrag(onTarget(), 0, 0);
    ASSERT_EQ(source->nextBox, target);
    setViewTool(&view(), kContentTool, 1);
    Story* story = storyOfTextBox(source);
    ASSERT_NE(story, nullptr);
    selectItemInView(view(), target);
    ASSERT_TRUE(textSelectionHidden(story)) << "the current box's chain hides the selection";
    ASSERT_EQ(deleteItemWithUndo(target), 0);
    EXPECT_FALSE(textSelectionHidden(story)) << "shown again once the box has gone";
    EXPECT_EQ(view().currentItem(), nullptr);
    EXPECT_EQ(currentItem(), nullptr);
    setViewItemSelector(nullptr);
    pendingTool = 0;
}

// The item-drag tool drags the current item from anywhere on its spread and keeps the
// selection; a locked item stays put with the locked cursor; a press on another spread
// selects under the mouse first.
TEST_F(ContentResize, TheItemDragToolDragsTheCurrentItemFromAnywhereOnItsSpread) {
    ScopedStartupFinished started;
    currentTool = kItemDragTool;
    struct Case {
        SysPoint at;
        bool locked;
        const char* why;
    };
    const SysPoint besideEveryBox{145, 1};
    const Case cases[] = {
        {besideEveryBox, false, "beside every box of its spread"},
        {besideEveryBox, true, "locked in place"},
        {onTarget(), false, "another spread's box is taken and dragged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        clearUndoAndHistory();
        view().verticalScroll = view().horizontalScroll = 0;
        source = findItemById(doc().documentId, source->itemId);
        target = findItemById(doc().documentId, target->itemId);
        select(source);
        const std::array<Fixed, 4> sourceBefore = bounds(source), targetBefore = bounds(target);
        const std::string before = layout();
        if (c.locked) {
            ASSERT_EQ(source->moveLock.setState(1, 0), 0);
        }
        InterfaceRequestLogClear();
        pressAndDrag(c.at, 8, 8);
        if (c.locked) source->moveLock.setState(0, 0);
        const bool elsewhere = c.at.y > rowHeight;
        ItemObject* moved = elsewhere ? target : source;
        if (c.locked) {
            EXPECT_EQ(layout(), before);
            EXPECT_FALSE(currentHistoryCanUndo()) << "nothing moved";
            EXPECT_EQ(currentItem(), source);
            bool lockedCursor = false;
            for (const InterfaceRequest& r : InterfaceRequestLog())
                lockedCursor |= r.kind == InterfaceRequestKind::cursor && r.value == kCursorLocked;
            EXPECT_TRUE(lockedCursor);
            continue;
        }
        EXPECT_EQ(currentItem(), moved);
        const std::array<Fixed, 4> was = elsewhere ? targetBefore : sourceBefore;
        EXPECT_EQ(bounds(moved), (std::array<Fixed, 4>{was[0] + (32 << 16), was[1] + (32 << 16), was[2] + (32 << 16),
                                                        was[3] + (32 << 16)}));
        EXPECT_EQ(bounds(elsewhere ? source : target), elsewhere ? sourceBefore : targetBefore);
        ASSERT_TRUE(currentHistoryCanUndo());
        undoCommand(1);
        EXPECT_EQ(layout(), before) << "one step";
    }
}

// A drag from beside every item draws a marquee: the items of the pressed spread it meets
// become the selection, one item alone or several gathered; a click there selects nothing.
TEST_F(ContentSelection, AMarqueeFromBesideTheItemsSelectsWhatItMeets) {
    ScopedStartupFinished started;
    switchToDocumentIndex(index);
    struct Case {
        int16_t tool;
        int32_t scroll, dx, dy;
        std::vector<ItemObject*> want;
        const char* why;
    };
    const Case cases[] = {
        {kItemTool, 0, 17, 46, {target, other}, "two boxes gathered"},
        {kItemTool, 10, 17, 46, {target, other}, "the same in a scrolled view"},
        {kContentTool, 0, 10, 10, {target}, "one box alone"},
        {kItemTool, 0, 0, 0, {}, "a click selects nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        view().verticalScroll = c.scroll;
        const SysPoint beside{141, rowHeight + 2 - c.scroll};
        ASSERT_EQ(content->itemAtPoint(beside), nullptr);
        currentTool = c.tool;
        select(source);
        pressAndDrag(beside, c.dx, c.dy);
        ItemObject* selection = currentItem();
        EXPECT_EQ(view().currentItem(), selection);
        if (c.want.empty()) {
            EXPECT_EQ(selection, nullptr);
        } else if (c.want.size() == 1) {
            EXPECT_EQ(selection, c.want.front());
        } else {
            ASSERT_TRUE(selection && isFlaggedGroup(selection));
            EXPECT_EQ(selection->members, c.want);
        }
        select(nullptr);
        if (selection && isFlaggedGroup(selection)) ungroupItemOrCurrent(selection);
    }
    view().verticalScroll = 0;
    EXPECT_FALSE(currentHistoryCanUndo()) << "a selection is no step";
}

namespace {
// What modules hear of a resize, and whether the window's pixels changed while the mouse
// was polled (the tracking outline drawn).
ResizeBeginHookBlock resizeBegun{};
int32_t noteResizeBegins(void* block) {
    resizeBegun = *static_cast<ResizeBeginHookBlock*>(block);
    return 0;
}
int32_t drawFeedbackItself(void* block) {
    static_cast<ResizeFeedbackHookBlock*>(block)->drawsFeedback = 1;
    return 0;
}
HWND watchedWindow = 0;
std::vector<uint32_t> pixelsBefore;
bool pixelsChanged = false;
std::vector<uint32_t> windowPixels(HWND w) {
    const Raster& r = *WindowRaster(w);
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < r.height(); ++y)
        for (int32_t x = 0; x < r.width(); ++x) out.push_back(r.rgb(x, y));
    return out;
}
void notePixels(bool) {
    if (watchedWindow && windowPixels(watchedWindow) != pixelsBefore) pixelsChanged = true;
}
}  // namespace

// Hook 463 tells modules of a resize beginning; a module that answers hook 655 draws the
// feedback itself, so no outline is drawn, and the resize is made all the same.
TEST_F(ContentResize, AModuleMayDrawTheResizeFeedbackItself) {
    ScopedStartupFinished started;
    uint16_t begins = 0, feedback = 0;
    ASSERT_EQ(registerHookHandler(kHookResizeBegins, noteResizeBegins, kHookModeInTurn, kHookPriorityProgram, &begins), 0);
    for (const bool moduleDraws : {false, true}) {
        SCOPED_TRACE(moduleDraws ? "the module draws" : "the tracker draws");
        if (moduleDraws) {
            ASSERT_EQ(registerHookHandler(kHookResizeFeedback, drawFeedbackItself, kHookModeInTurn,
                                          kHookPriorityProgram, &feedback),
                      0);
        }
        clearUndoAndHistory();
        source = findItemById(doc().documentId, source->itemId);
        select(source);
        resizeBegun = {};
        deliverDraw(content.get(), 0, 0);
        watchedWindow = host;
        pixelsBefore = windowPixels(host);
        pixelsChanged = false;
        InputSetLiveSource(notePixels, nullptr);
        pressAndDrag({155, 25}, -8, 4);
        InputSetLiveSource(nullptr, nullptr);
        watchedWindow = 0;
        EXPECT_EQ(resizeBegun.item, ObjectRefOf(source));
        EXPECT_EQ(pixelsChanged, !moduleDraws) << "the outline follows the mouse unless the module draws it";
        source = findItemById(doc().documentId, source->itemId);
        EXPECT_EQ(bounds(source)[3], (620 - 32) << 16) << "the resize is made";
        undoCommand(1);
    }
    unregisterHookHandler(kHookResizeFeedback, feedback);
    unregisterHookHandler(kHookResizeBegins, begins);
}

// At full and double size, scrolled down and across: a marquee from beside the items
// selects what it meets in page points, and the item-drag tool moves the current item by
// the mouse's travel in points, undone and redone as one step of every stored field.
TEST_F(ContentResize, AMarqueeAndTheItemDragToolFollowTheMouseAtFullAndDoubleSize) {
    ScopedStartupFinished started;
    for (const Fixed scale : {kFixedOne, 2 * kFixedOne}) {
        const double s = scale / 65536.0;
        SCOPED_TRACE(testing::Message() << "scale " << s);
        view().setViewScale(scale);
        const int32_t row = view().rowHeight;
        view().verticalScrollLimit = 4 * row;
        view().horizontalScrollLimit = 4000;
        // The view scrolled so that the page point (v, h) of the second row is at (40, 40).
        auto pressAt = [&](int v, int h) {
            view().verticalScroll = row + int32_t(v * s) - 40;
            view().horizontalScroll = int32_t(h * s) - 40;
            EXPECT_EQ(content->itemAtPoint({40, 40}), nullptr) << "beside every item";
            return SysPoint{40, 40};
        };
        struct Marquee {
            int v, h, dv, dh;
            std::vector<ItemObject*> want;
        };
        const Marquee marquees[] = {
            {30, 430, 20, 20, {target}},
            {118, 625, 14, -10, {target, other}},
            {125, 565, 3, 3, {}},
        };
        for (const Marquee& m : marquees) {
            currentTool = kItemTool;
            select(source);
            pressAndDrag(pressAt(m.v, m.h), int32_t(m.dh * s), int32_t(m.dv * s));
            ItemObject* selection = currentItem();
            EXPECT_EQ(view().currentItem(), selection);
            if (m.want.size() == 1) {
                EXPECT_EQ(selection, m.want.front());
            } else if (m.want.empty()) {
                EXPECT_EQ(selection, nullptr);
            } else {
                ASSERT_TRUE(selection && isFlaggedGroup(selection));
                EXPECT_EQ(selection->members, m.want);
            }
            select(nullptr);
            if (selection && isFlaggedGroup(selection)) ungroupItemOrCurrent(selection);
        }

        currentTool = kItemDragTool;
        clearUndoAndHistory();
        select(target);
        const std::array<Fixed, 4> was = bounds(target);
        const std::string before = layout();
        pressAndDrag(pressAt(30, 430), int32_t(16 * s), int32_t(8 * s));
        target = findItemById(doc().documentId, target->itemId);
        EXPECT_EQ(currentItem(), target);
        EXPECT_EQ(bounds(target), (std::array<Fixed, 4>{was[0] + (8 << 16), was[1] + (16 << 16), was[2] + (8 << 16),
                                                        was[3] + (16 << 16)}));
        const std::string after = layout();
        ASSERT_TRUE(currentHistoryCanUndo());
        undoCommand(1);
        EXPECT_EQ(layout(), before);
        EXPECT_FALSE(currentHistoryCanUndo()) << "one step";
        redoCommand();
        EXPECT_EQ(layout(), after);
        undoCommand(1);
        target = findItemById(doc().documentId, target->itemId);
    }
    view().verticalScroll = view().horizontalScroll = 0;
}

// The item-drag tool on an item a module refuses presses on: the press ends there, and
// the current item beside it on the same spread is not dragged.
TEST_F(ContentResize, TheItemDragToolDragsNothingFromAnItemThatRefusesPresses) {
    ScopedStartupFinished started;
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookItemClick, refuseOneItem, kHookModeInTurn, kHookPriorityProgram, &handle), 0);
    refusedItem = ObjectRefOf(target);
    currentTool = kItemDragTool;
    select(other);
    const std::string before = layout();
    pressAndDrag(onTarget(), 8, 8);
    EXPECT_EQ(layout(), before);
    EXPECT_FALSE(currentHistoryCanUndo()) << "nothing moved";
    EXPECT_EQ(currentItem(), other);
    refusedItem = 0;
    // Allowed again, the press drags the current item.
    pressAndDrag(onTarget(), 8, 8);
    EXPECT_NE(layout(), before);
    EXPECT_EQ(currentItem(), other);
    unregisterHookHandler(kHookItemClick, handle);
}

// Deleting what the view shows as current, or the group of a member it shows, leaves the
// view and the program with no current item, and the window draws without it; undo
// gives the items back as they were.
TEST_F(ContentResize, DeletingTheCurrentItemOrItsGroupLeavesNothingCurrentToDraw) {
    ScopedStartupFinished started;
    installViewItemSelector();
    struct Case {
        int16_t tool;
        bool member;
        const char* why;
    };
    const Case cases[] = {
        {kItemTool, false, "the group current"},
        {kContentTool, true, "a member current, its group deleted"},
        {kContentTool, false, "a box current, deleted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        clearUndoAndHistory();
        const std::string before = layout();
        GroupItem* group = addGroup();
        const std::string withGroup = layout();
        currentTool = c.tool;
        ItemObject* shown = c.member ? group->members.front() : std::string(c.why).find("box") != std::string::npos
                                                                     ? static_cast<ItemObject*>(other)
                                                                     : group;
        select(nullptr);
        selectItemInView(view(), shown);
        ASSERT_EQ(view().currentItem(), shown);
        content->repaintNow();
        ItemObject* deleted = shown == other ? other : static_cast<ItemObject*>(group);
        const int32_t otherId = other->itemId;
        ASSERT_EQ(deleteItemWithUndo(deleted), 0);
        EXPECT_EQ(view().currentItem(), nullptr);
        EXPECT_EQ(currentItem(), nullptr);
        content->repaintNow();
        ASSERT_TRUE(currentHistoryCanUndo());
        undoCommand(1);
        EXPECT_EQ(layout(), withGroup);
        content->repaintNow();
        other = findItemById(doc().documentId, otherId);
        ASSERT_NE(other, nullptr);
        // The group goes for good, so that the next case starts as this one did.
        // A group's deletion takes its members with it, so the search starts again after
        // each one rather than walking a list that holds freed members.
        select(nullptr);
        const auto firstGroup = [&]() -> ItemObject* {
            for (int16_t i = 1; spreadRecordAt(doc(), i); ++i)
                for (ItemObject* item : spreadItemsInOrder(*spreadRecordAt(doc(), i)))
                    if (item->kind == kItemGroup) return item;
            return nullptr;
        };
        while (ItemObject* g = firstGroup()) {
            suspendUndo(1);
            ASSERT_EQ(deleteItemWithUndo(g), 0);
            suspendUndo(0);
        }
        EXPECT_EQ(layout(), before);
    }

    // A member of a selection group deleted: the window draws the marks of what is left.
    currentTool = kItemTool;
    select(target);
    pressAndDrag(onOther(), 0, 0, kModShift);
    ItemObject* selection = currentItem();
    ASSERT_TRUE(selection && isFlaggedGroup(selection));
    content->repaintNow();
    ASSERT_EQ(deleteItemWithUndo(target), 0);
    if (ItemObject* left = view().currentItem()) {
        EXPECT_TRUE(left == other || (isFlaggedGroup(left) && left->members == std::vector<ItemObject*>{other}));
    }
    content->repaintNow();
    setViewItemSelector(nullptr);
}

// A drag below the last spread meets no spread: no marquee, and the selection goes as
// with a click there.
TEST_F(ContentSelection, ADragBelowTheLastSpreadLetsTheSelectionGo) {
    ScopedStartupFinished started;
    switchToDocumentIndex(index);
    view().verticalScrollLimit = 4 * rowHeight;
    view().verticalScroll = rowHeight + 40;
    const SysPoint below{40, height - 20};
    int64_t v = 0, h = 0;
    ASSERT_EQ(content->spreadAtPoint(below, &v, &h), nullptr);
    for (const int16_t tool : {kItemTool, kContentTool}) {
        currentTool = tool;
        select(target);
        pressAndDrag(below, 10, -10);
        EXPECT_EQ(view().currentItem(), nullptr) << tool;
        EXPECT_EQ(currentItem(), nullptr) << tool;
    }
    view().verticalScroll = 0;
}

namespace {

// The palette's refreshes as the document model sends them.
struct PointerRefreshProbe : InterfaceContext {
    PointerRefreshProbe() : saved_(installedInterfaceContext()) { setInterfaceContext(this); }
    ~PointerRefreshProbe() override { setInterfaceContext(saved_); }
    void refreshItemPane(int16_t pane, int16_t) override { codes.push_back(pane); }
    std::vector<int16_t> codes;

private:
    InterfaceContext* saved_;
};

// With a tool that makes items the mouse over a spread is the pointer position the palette
// shows: kept as the spread point under it, and the palette told; the item tools and the
// space beyond the spreads leave both alone.
TEST_F(ContentControl, ACreationToolKeepsThePointerPositionForThePalette) {
    PointerRefreshProbe probe;
    const int16_t savedTool = pendingTool;
    const SysPoint over{content->rect().left + 40, content->rect().top + 30};
    int64_t v = 0, h = 0;
    ASSERT_NE(content->spreadAtPoint(over, &v, &h), nullptr);
    struct Case {
        int16_t tool;
        SysPoint at;
        bool told;
        const char* why;
    };
    const Case cases[] = {
        {0, over, false, "the item tool"},
        {40, over, true, "a tool that makes boxes"},
        {40, SysPoint{over.x, content->rect().top + 1000000}, false, "below the last spread"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        pendingTool = c.tool;
        pointerPosition = {};
        probe.codes.clear();
        ControlEvent event;
        event.message = WM_MOUSEMOVE;
        event.point = c.at;
        content->mouseMoved(&event, 0, 0);
        EXPECT_EQ(probe.codes, c.told ? std::vector<int16_t>{kItemPaneShowPointer} : std::vector<int16_t>{});
        const FixedPoint want = c.told ? pagePointOfPixel(&view(), IntPoint{int16_t(v), int16_t(h)}) : FixedPoint{};
        EXPECT_EQ(pointerPosition.v, want.v);
        EXPECT_EQ(pointerPosition.h, want.h);
    }
    pendingTool = savedTool;
    pointerPosition = {};
}

}  // namespace

TEST_F(ContentCreate, ATextBoxMadeAndRedoneHasItsOneStory) {
    ScopedStartupFinished started;
    TextAttributeTables* tables = documentTextAttributeTables(doc());
    ASSERT_NE(tables, nullptr);
    clearUndoAndHistory();
    select(nullptr);
    currentTool = 4;
    const size_t count = rowItems().size();
    pressAndDrag(at(1, 220, 320), 40, 16);
    ASSERT_EQ(rowItems().size(), count + 1);
    const size_t stories = tables->storyCount();
    undoCommand(1);
    ASSERT_EQ(rowItems().size(), count);
    redoCommand();
    ASSERT_EQ(rowItems().size(), count + 1);
    EXPECT_NE(storyOfTextBox(rowItems().back()), nullptr) << "redo gives the box its story back";
    EXPECT_EQ(tables->storyCount(), stories) << "and makes no second one";
}

// A text box drawn with the text tool and typed into, its creation undone and redone, then
// saved and opened: the story comes back whole, character by character and run by run.
// Undone and not redone, the save holds no story of the box that went, also once the undo
// history has let the box go (its story then goes with it).
TEST_F(ContentCreate, ATypedTextBoxUndoneAndRedoneIsSavedWithItsWholeStory) {
    ScopedStartupFinished started;
    TextAttributeTables* tables = documentTextAttributeTables(doc());
    ASSERT_NE(tables, nullptr);
    // What a story holds: its characters, and each character run's length and record.
    struct StoryText {
        std::u16string characters;
        std::vector<std::pair<int32_t, CharacterFormatRecord>> runs;
    };
    const auto textOf = [](const DocumentRecord& layout, const Story& story) {
        StoryText t;
        for (int32_t i = 0; i < story.characterCount(); ++i) t.characters.push_back(char16_t(story.characterAt(i)));
        FormatRecords& records = layout.model->textAttributeTables->formatRecords();
        for (int32_t i = 0; i < story.characterRunCount(); ++i) {
            const StoryRun run = story.characterRun(i);
            CharacterFormatRecord r = records.characterRecord(run.record);
            r.useCount = 0;
            t.runs.emplace_back(run.length, r);
        }
        return t;
    };
    const auto canRedo = [] { return currentUndoHistory() && currentUndoHistory()->canRedo(); };
    enum class After { redone, undone, letGo };
    for (const After after : {After::redone, After::undone, After::letGo}) {
        const bool redo = after == After::redone;
        SCOPED_TRACE(redo ? "undone and redone" : after == After::undone ? "undone" : "undone, then let go");
        clearUndoAndHistory();
        select(nullptr);
        currentTool = 4;
        const size_t count = rowItems().size();
        const size_t stories = tables->storyCount();
        pressAndDrag(at(1, 220, 320), 40, 16);
        ASSERT_EQ(rowItems().size(), count + 1);
        ItemObject* box = rowItems().back();
        ASSERT_EQ(currentTool, kContentTool);
        for (const char c : std::string("Galley"))
            EXPECT_TRUE(content->keyEvent(nullptr, WM_CHAR, WPARAM(c), 1));
        ASSERT_NE(storyOfTextBox(box), nullptr);
        ASSERT_EQ(storyOfTextBox(box)->characterCount(), 6) << "typed into the new box";
        const StoryText typed = textOf(doc(), *storyOfTextBox(box));
        const int32_t boxId = box->itemId;
        // Back to before the box: the typing, then the creation.
        while (currentHistoryCanUndo() && rowItems().size() > count) undoCommand(1);
        ASSERT_EQ(rowItems().size(), count);
        if (redo) {
            while (rowItems().size() == count && canRedo()) redoCommand();
            ASSERT_EQ(rowItems().size(), count + 1);
            while (canRedo()) redoCommand();
        }
        if (after == After::letGo) {
            // The history drops its records, and with them the box whose making was undone.
            clearUndoAndHistory();
            EXPECT_EQ(tables->storyCount(), stories) << "the box's story went with it";
        }
        ScopedTestDocument read;
        copyLayoutThroughFile(doc(), read.record());
        TextAttributeTables& readTables = *read.record().model->textAttributeTables;
        ItemObject* opened = itemById(read.id(), boxId);
        if (!redo) {
            EXPECT_EQ(opened, nullptr);
            EXPECT_EQ(readTables.storyCount(), stories) << "no story left of the box that went";
            continue;
        }
        ASSERT_NE(opened, nullptr);
        const Story* story = storyOf(readTables.storyOfItem(opened));
        ASSERT_NE(story, nullptr) << "the box comes back with its story";
        const StoryText back = textOf(read.record(), *story);
        EXPECT_EQ(back.characters, typed.characters);
        ASSERT_EQ(back.runs.size(), typed.runs.size());
        for (size_t i = 0; i < typed.runs.size(); ++i) {
            EXPECT_EQ(back.runs[i].first, typed.runs[i].first) << i;
            EXPECT_TRUE(back.runs[i].second == typed.runs[i].second) << "run " << i;
        }
        EXPECT_EQ(readTables.storyCount(), stories + 1);
    }
}

TEST_F(ContentCreate, ControlMakesACreationToolPressTheItemToolsAndCreatesNothing) {
    ScopedStartupFinished started;
    // The zoom needs the space bar, so a Control press is no zoom.
    Handle prefs = HandleNewClear(kAppPreferencesSize);
    ASSERT_NE(prefs, nullptr);
    Handle old = appPreferences();
    (*prefs)[kPrefZoomNeedsSpaceByte] = char(kPrefZoomNeedsSpaceBit);
    setAppPreferences(prefs);
    struct Case {
        SysPoint at;
        ItemObject* selects;
        const char* why;
    } const cases[] = {
        {{127, 25}, source, "on an item: it becomes current"},
        {at(1, 220, 320), nullptr, "beside every item: nothing is current"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_EQ(content->itemAtPoint(c.at), c.selects);
        clearUndoAndHistory();
        select(other);
        currentTool = 4;
        const std::string before = layout();
        pressAndDrag(c.at, 40, 16, kModControl);
        EXPECT_EQ(view().currentItem(), c.selects);
        EXPECT_EQ(currentTool, 4) << "the tool stays";
        if (!c.selects) {
            EXPECT_EQ(layout(), before) << "nothing made";
            EXPECT_FALSE(currentHistoryCanUndo());
        }
    }
    setAppPreferences(old);
    HandleDispose(prefs);
}

TEST_F(ContentCreate, AViewClosedWhileAShapeIsPlacedInItIsNotReachedWhenTheShapeEnds) {
    ScopedStartupFinished started;
    clearUndoAndHistory();
    select(nullptr);
    const std::string before = layout();
    const size_t count = rowItems().size();
    LayoutView* other = createLayoutView(viewRegistry(), doc().documentId);
    ASSERT_NE(other, nullptr);
    LayoutView* first = &view();
    content->setView(other);
    currentTool = 15;
    clickAt(at(1, 220, 320));
    clickAt(at(1, 240, 480));
    ASSERT_NE(bezierPlacementItem(), nullptr);
    content->setView(first);
    destroyLayoutView(viewRegistry(), other);
    // Another tool ends the shape: it is made, though its view is gone.
    setViewTool(first, kItemTool, 0);
    EXPECT_EQ(bezierPlacementItem(), nullptr);
    ASSERT_EQ(rowItems().size(), count + 1);
    EXPECT_FALSE(rowItems().back()->firstFlags & 0x0800);
    expectOneStep(before);
}

int32_t creationPresses = 0;
uint8_t creationRefusal = 0;
int32_t answerCreationPress(void* block) {
    ++creationPresses;
    static_cast<CreationPressHookBlock*>(block)->refused = creationRefusal;
    return 0;
}

TEST_F(ContentCreate, AModuleMayTakeACreationToolsPressBeforeAnythingIsMade) {
    ScopedStartupFinished started;
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookCreationPress, answerCreationPress, kHookModeInTurn, kHookPriorityProgram,
                                  &handle),
              0);
    struct Case {
        uint8_t refused;
        int16_t tool;
        size_t made;
        const char* why;
    } const cases[] = {
        {1, 4, 0, "a module that takes the press: no box"},
        {1, 15, 0, "nor a first point of a shape placed point by point"},
        {0, 4, 1, "a module that leaves it: the box is made"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        clearUndoAndHistory();
        select(nullptr);
        creationPresses = 0;
        creationRefusal = c.refused;
        currentTool = c.tool;
        const size_t count = rowItems().size();
        pressAndDrag(at(1, 220, 320), 40, 16);
        EXPECT_EQ(creationPresses, 1);
        EXPECT_EQ(rowItems().size(), count + c.made);
        EXPECT_EQ(bezierPlacementItem(), nullptr);
        if (c.made) undoCommand(1);
    }
    unregisterHookHandler(kHookCreationPress, handle);
}


// What each step of a drag marks for redrawing is enough: the window, redrawn only where a
// step marked it, shows what a full redraw with the new offsets shows, for a patterned
// picture in a plain, turned or skewed box, turned or flipped itself, larger than its box,
// or dragged far beyond it, at 10 %, 100 % and 800 %.
namespace {
struct StepRedraw {
    HWND window;
    LayoutViewControl* control;
    Raster shown;  // the window as redrawn only where each step marked it
    int width, height, stale, steps;
    // The window's marked area drawn afresh, the rest left: pixels outside it that a full
    // redraw changes are stale.
    void paintMarked() {
        HRGN marked = CreateRectRgn(0, 0, 0, 0);
        GetUpdateRgn(window, marked, false);
        deliverDraw(control, 0, 0);
        ValidateRect(window, nullptr);
        const Raster& full = *WindowRaster(window);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                if (PtInRegion(marked, x, y)) shown.setRaw(x, y, full.raw(x, y));
                else stale += shown.rgb(x, y) != full.rgb(x, y);
            }
        DeleteObject(marked);
    }
};
StepRedraw* stepRedraw = nullptr;
}  // namespace

TEST_F(ContentPicture, EachStepOfADragLeavesTheWindowAsAFullRedrawWouldShowIt) {
    ScopedStartupFinished started;
    // At 10 % the box is 20 by 10 pixels: its handles reach two pixels, so that a press at
    // its middle takes the picture.
    doc().pointPickTolerance = 0;
    // 40 x 30 pixels in checks of red and dark, shaded across and down.
    std::vector<uint8_t> dib = whiteBitmap(40, 30);
    const size_t row = (40 * 3 + 3) / 4 * 4;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            uint8_t* p = dib.data() + 40 + row * size_t(y) + size_t(x) * 3;
            p[0] = uint8_t(x * 6), p[1] = uint8_t(y * 8), p[2] = ((x / 4 + y / 4) & 1) ? 0 : 200;
        }
    struct Case {
        const char* what;
        double scale;
        int32_t rotation, skew, pictureAngle;
        bool flipped;
        Fixed pictureScale;
        int32_t dx, dy;
    } const cases[] = {
        {"plain at 10 %", 0.10, 0, 0, 0, false, 0x10000, 8, 4},
        {"plain at 100 %", 1.0, 0, 0, 0, false, 0x10000, 30, 20},
        {"plain at 800 %", 8.0, 0, 0, 0, false, 0x10000, 30, 20},
        {"turned box", 0.25, 30, 0, 0, false, 0x10000, 8, 4},
        {"turned box at 800 %", 8.0, 30, 0, 0, false, 0x10000, 30, 20},
        {"skewed box", 0.25, 0, 20, 0, false, 0x10000, 8, 4},
        {"turned picture", 0.25, 0, 0, 30, false, 0x10000, 8, 4},
        {"flipped picture", 0.25, 0, 0, 0, true, 0x10000, 8, 4},
        // Enlarged, its smoothed edge pixels must stay inside its place.
        {"picture larger than the box", 1.0, 0, 0, 0, false, 0x80000, 30, 20},
        {"far beyond the box", 0.25, 0, 0, 0, false, 0x10000, 200, 200},
        {"far before the box", 0.25, 0, 0, 0, false, 0x10000, -200, -200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        picture = pasteBitmapPicture(box, dib);
        ASSERT_NE(picture, nullptr);
        picture->scaleAcross = picture->scaleDown = c.pictureScale;
        picture->pictureAngle = c.pictureAngle << 16;
        picture->offsetAcross = 20 << 16, picture->offsetDown = 10 << 16;
        box->flipHorizontal = c.flipped;
        ItemSetRotation(box, c.rotation << 16);
        box->skew = c.skew << 16;
        // The box (400 to 600 across, 20 to 120 down) in the window, pressed at its middle.
        view().setViewScale(Fixed(c.scale * 65536));
        view().verticalScrollLimit = 100000;
        view().horizontalScroll = int16_t(std::max(0.0, 400 * c.scale - 20));
        view().verticalScroll = int32_t(std::max(0.0, 20 * c.scale - 5));
        const SysPoint at{int32_t(std::lround(500 * c.scale)) - view().horizontalScroll,
                          int32_t(std::lround(70 * c.scale)) - view().verticalScroll};
        ASSERT_EQ(content->itemAtPoint(at), box);
        deliverDraw(content.get(), 0, 0);
        ValidateRect(host, nullptr);
        StepRedraw redraw{host, content.get(), window(), kWidth, height, 0, 0};
        stepRedraw = &redraw;
        uint16_t handler = 0;
        registerHookHandler(
            kHookPictureDragStepDone,
            [](void*) {
                ++stepRedraw->steps;
                stepRedraw->paintMarked();
                return int32_t{0};
            },
            kHookModeInTurn, kHookPriorityFirst, &handler);
        const Fixed startAcross = picture->offsetAcross;
        pressAndDrag(at, c.dx, c.dy);
        unregisterHookHandler(kHookPictureDragStepDone, handler);
        EXPECT_NE(picture->offsetAcross, startAcross);
        EXPECT_EQ(redraw.steps, 2);
        EXPECT_EQ(redraw.stale, 0) << "pixels left stale by a step";
        redraw.paintMarked();
        EXPECT_EQ(redraw.stale, 0) << "pixels left stale at the drag's end";
        stepRedraw = nullptr;
    }
    view().setViewScale(kFixedOne / 4);
    view().horizontalScroll = 0, view().verticalScroll = 0;
}

