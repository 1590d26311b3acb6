// The item property palette as a user reaches it: opened and closed by its command, its
// layout following the current item on each refresh the program sends, the holders each
// layout shows, and a value typed in a pane of the palette applied with undo.
#include "panes/palette_layouts.h"

#include <functional>
#include <memory>
#include <optional>

#include "document/layout_view.h"
#include "document/view_registry.h"
#include "geometry/tests/shape_test_support.h"
#include "geometry/vertex_kinds.h"
#include "items/item_geometry.h"
#include "modules/app_preferences.h"
#include "panes/geometry_pane.h"
#include "panes/geometry_values.h"
#include "panes/item_palette.h"
#include "panes/line_point_pane.h"
#include "items/current_item.h"
#include "items/selection_group.h"
#include "panes/tests/pane_test_support.h"
#include "toolbox/memory.h"
#include "undo/box_contents.h"
#include "undo/undo_commands.h"
#include "view/view_hit_tests.h"

namespace {

class PaletteLayoutsTest : public PaletteTest {
protected:
    bool openBit() { return appPreferenceByte(kPrefLiveMeasurementsByte) & kPrefLiveMeasurementsBit; }
    ItemObject* placed(uint8_t kind, uint16_t shape) {
        const Fixed top = kPasteboard + kPt + 100 * kPt, left = pageLeft(0) + kPt + 50 * kPt;
        // An item of the kind's own class, placed as a box would be.
        ItemObject* i = put(0, kind, nextId_++);
        i->rotation = 0;
        i->outline[0] = top, i->outline[1] = left, i->outline[2] = top + 40 * kPt, i->outline[3] = left + 80 * kPt;
        i->outline[4] = 0;
        i->shapeCode = shape;
        return i;
    }
    // The layout item 3 shows and the sub-pane a holder of it shows.
    ItemPropertyPane* layout() {
        DialogRecord* previous = DlgSetCurrent(itemPaletteDialog);
        auto* l = dynamic_cast<ItemPropertyPane*>(DlgGetPaneAt(kPaletteLayoutHolder, DlgGetPane(kPaletteLayoutHolder)));
        DlgRestoreCurrent(previous);
        return l;
    }
    DialogPane* subPane(int16_t holder) {
        DlgPaneScope scope(layout());
        const int32_t index = DlgGetPane(holder);
        return index < 0 ? nullptr : DlgGetPaneAt(holder, index);
    }
    int32_t shownIndex(int16_t holder) {
        DlgPaneScope scope(layout());
        return DlgGetPane(holder);
    }
    // Opens the palette for the current item and types x into its geometry pane; false
    // when the pane is not there.
    bool typeGeometryX(const char* text) {
        if (toggleItemPalette() != 0) return false;
        refreshItemPane(kRefreshCurrentItem, 0);
        auto* geometry = dynamic_cast<GeometryPane*>(subPane(1));
        if (!geometry) return false;
        {
            DlgPaneScope scope(geometry);
            DlgSetItemText(kGeometryX, text);
        }
        commitCurrentPane();
        return true;
    }
    int32_t nextId_ = 10;
};

TEST_F(PaletteLayoutsTest, TheCommandOpensAndClosesThePaletteWithAllItsLayouts) {
    ASSERT_EQ(itemPaletteDialog, nullptr);
    EXPECT_EQ(toggleItemPalette(), 0);
    ASSERT_NE(itemPaletteDialog, nullptr);
    ASSERT_NE(itemPalette, nullptr);
    EXPECT_TRUE(openBit());
    EXPECT_TRUE(PaletteIsShown(itemPaletteRegistration()));
    EXPECT_EQ(itemPalette->lastBuiltInPane, kLastBuiltInLayout);
    {
        DialogRecord* previous = DlgSetCurrent(itemPaletteDialog);
        EXPECT_EQ(DlgGetPaneCount(kPaletteLayoutHolder), kLastBuiltInLayout + 1);
        DlgRestoreCurrent(previous);
    }
    EXPECT_EQ(shownPaletteLayout(), kLayoutEmpty) << "nothing selected";
    EXPECT_EQ(createItemPalette(), 0) << "a second open keeps the one palette";

    EXPECT_EQ(toggleItemPalette(), 0);
    EXPECT_EQ(itemPaletteDialog, nullptr);
    EXPECT_EQ(itemPalette, nullptr);
    EXPECT_FALSE(openBit());
    EXPECT_EQ(shownPaletteLayout(), -1);
    const int32_t pending = pendingItemPaneRefreshes();
    EXPECT_EQ(refreshItemPane(kRefreshCurrentItem, 0), 0);
    EXPECT_EQ(pendingItemPaneRefreshes(), pending + 1) << "a closed palette keeps the request";
}

TEST_F(PaletteLayoutsTest, TheLayoutFollowsTheCurrentItem) {
    ASSERT_EQ(createItemPalette(), 0);
    GroupItem* group = selection(0, 50, {FixedRect{kPasteboard, pageLeft(0), kPasteboard + 20 * kPt, pageLeft(0) + 20 * kPt},
                                         FixedRect{kPasteboard, pageLeft(0) + 30 * kPt, kPasteboard + 20 * kPt, pageLeft(0) + 50 * kPt}});
    struct Case {
        ItemObject* item;
        int16_t tool, want;
        const char* why;
    };
    const Case cases[] = {
        {placed(kItemPlain, 5), 0, kLayoutGroup, "a plain box"},
        {placed(kItemTextBox, 5), 0, kLayoutTextBox, "a text box"},
        {placed(kItemPictureBox, 5), 0, kLayoutPictureBox, "a picture box"},
        {placed(kItemTextBox, 1), 0, kLayoutTextBox, "a text box on a line is a text box"},
        {line(0, 90, {kPasteboard, pageLeft(0)}, {kPasteboard + 10 * kPt, pageLeft(0) + 90 * kPt}), 0, kLayoutLine, "a line"},
        {group, 0, kLayoutGroup, "a group"},
        {placed(kItemTextBox, 5), 40, kLayoutGroup, "a creation tool shows the group layout"},
        {nullptr, 0, kLayoutEmpty, "nothing selected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        pendingTool = c.tool;
        storeCurrentItem(c.item);
        EXPECT_EQ(refreshItemPane(kRefreshCurrentItem, 0), 0);
        EXPECT_EQ(shownPaletteLayout(), c.want);
    }
    pendingTool = 0;
    storeCurrentItem(placed(kItemPlain, 5));
    EXPECT_EQ(refreshItemPane(kRefreshNothing, 0), 0);
    EXPECT_EQ(shownPaletteLayout(), kLayoutEmpty) << "code 0 empties the palette";
}

TEST_F(PaletteLayoutsTest, EachLayoutShowsItsPanes) {
    ASSERT_EQ(createItemPalette(), 0);
    // A box: the group layout shows the geometry and colour panes.
    storeCurrentItem(placed(kItemPlain, 5));
    refreshItemPane(kRefreshCurrentItem, 0);
    ASSERT_EQ(shownPaletteLayout(), kLayoutGroup);
    EXPECT_NE(dynamic_cast<GeometryPane*>(subPane(1)), nullptr);
    EXPECT_EQ(shownIndex(2), 0);
    // A line-drawing tool: the line point pane and, for an unflagged item, the empty pane
    // in the colour pane's place.
    pendingTool = 26;
    refreshItemPane(kRefreshCurrentItem, 0);
    EXPECT_EQ(shownIndex(1), 1);
    EXPECT_EQ(shownIndex(2), 1);
    pendingTool = 0;
    // A line: holder 1 shows the line point pane, holder 3 the line style pane.
    storeCurrentItem(line(0, 91, {kPasteboard, pageLeft(0)}, {kPasteboard + 10 * kPt, pageLeft(0) + 90 * kPt}));
    refreshItemPane(kRefreshCurrentItem, 0);
    ASSERT_EQ(shownPaletteLayout(), kLayoutLine);
    EXPECT_NE(dynamic_cast<LinePointPane*>(subPane(1)), nullptr);
    EXPECT_EQ(shownIndex(3), 0);
    // The wide tabs stretch holder 3 over the four holders and hide the others.
    for (int16_t index : {kLayoutInsetTab, kLayoutFrameTab, kLayoutCharacterTab}) {
        SCOPED_TRACE(index);
        DialogRecord* previous = DlgSetCurrent(itemPaletteDialog);
        auto* l = dynamic_cast<ItemPropertyPane*>(DlgGetPaneAt(kPaletteLayoutHolder, index));
        DlgRestoreCurrent(previous);
        ASSERT_NE(l, nullptr);
        DlgPaneScope scope(l);
        IntRect wide{}, first{};
        ASSERT_TRUE(DlgGetItemRect(3, &wide));
        ASSERT_TRUE(DlgGetItemRect(1, &first));
        EXPECT_EQ(wide.left, first.left);
        EXPECT_TRUE(DlgGetItemState(1) & kItemHidden);
        EXPECT_TRUE(DlgGetItemState(4) & kItemHidden);
        EXPECT_EQ(DlgGetPane(3), 0);
    }
}

TEST_F(PaletteLayoutsTest, AValueTypedInThePaletteIsAppliedWithUndo) {
    ASSERT_EQ(toggleItemPalette(), 0);
    ItemObject* item = storeCurrentItem(placed(kItemPlain, 5));
    refreshItemPane(kRefreshCurrentItem, 0);
    auto* geometry = dynamic_cast<GeometryPane*>(subPane(1));
    ASSERT_NE(geometry, nullptr);
    EXPECT_EQ(paneText(geometry, kGeometryX), "50");
    const std::string before = serialise();
    {
        DlgPaneScope scope(geometry);
        DlgSetItemText(kGeometryX, "12");
    }
    commitCurrentPane();
    EXPECT_EQ(itemGeometryValues(item).x, 12 * kPt);
    expectUndoRedoCycles(before, 2);
}

// A selection of several items is no item of the layout: a number typed for it moves its
// members, and undo puts each of them back (redo moves them again).
TEST_F(PaletteLayoutsTest, AValueTypedForASelectionMovesItsMembersWithUndo) {
    ASSERT_EQ(toggleItemPalette(), 0);
    ItemObject* first = placed(kItemPlain, 5);
    ItemObject* second = placed(kItemPlain, 5);
    for (int i : {0, 2}) second->outline[i] += 60 * kPt;
    ItemObject* selection = nullptr;
    ASSERT_EQ(newSelectionGroup(&spread(0), &selection), 0);
    ASSERT_TRUE(addItemToSelection(first));
    ASSERT_TRUE(addItemToSelection(second));
    storeCurrentItem(selection);
    refreshItemPane(kRefreshCurrentItem, 0);
    auto* geometry = dynamic_cast<GeometryPane*>(subPane(1));
    ASSERT_NE(geometry, nullptr);
    EXPECT_EQ(paneText(geometry, kGeometryX), "50");
    const std::string before = serialise();
    const Fixed firstTop = first->outline[0], secondTop = second->outline[0];
    {
        DlgPaneScope scope(geometry);
        DlgSetItemText(kGeometryX, "12");
    }
    commitCurrentPane();
    EXPECT_EQ(itemGeometryValues(selection).x, 12 * kPt);
    EXPECT_EQ(first->outline[1], pageLeft(0) + kPt + 12 * kPt) << "moved with the selection";
    const int32_t ids[2] = {first->itemId, second->itemId};
    expectUndoRedoCycles(before, 2);
    ASSERT_TRUE(history(a_).undoSteps(1, 1));
    const Fixed tops[2] = {firstTop, secondTop};
    for (int i : {0, 1}) {
        ItemObject* back = itemById(layoutId(), ids[i]);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->outline[0], tops[i]);
        EXPECT_EQ(back->outline[1], pageLeft(0) + kPt + 50 * kPt) << "back where it was";
    }
    // The selection is still the current item, holding the items put back.
    ASSERT_EQ(currentItem(), selection);
    ASSERT_EQ(selection->members.size(), 2u);
    EXPECT_EQ(selection->members[0], itemById(layoutId(), ids[0]));
    EXPECT_EQ(selection->members[1], itemById(layoutId(), ids[1]));
    storeCurrentItem(nullptr);
}

// After Edit > Undo and Redo of a number typed in the palette the item it was typed for is
// current again, in the program and in the view: one item, a group (its copy put back
// in its place) and a selection of several items.
TEST_F(PaletteLayoutsTest, TheItemAValueWasTypedForStaysCurrentThroughUndoAndRedo) {
    // A view of the registry: the one a deleted item is forgotten in.
    LayoutView* view = viewRegistry().create(layoutId(), &PaneLayoutTest::layout());
    PaneLayoutTest::layout().layoutView = view;
    const auto single = [&]() -> ItemObject* { return placed(kItemPlain, 5); };
    const auto group = [&]() -> ItemObject* {
        GroupItem* g = make<GroupItem>(kItemGroup, nextId_++);
        g->rotation = 0;
        spread(0).appendItem(g);
        for (Fixed shift : {0, 60 * kPt}) {
            ItemObject* member = make(kItemPlain, nextId_++);
            member->rotation = 0;
            const Fixed top = kPasteboard + kPt + 100 * kPt + shift, left = pageLeft(0) + kPt + 50 * kPt;
            member->outline[0] = top, member->outline[1] = left, member->outline[2] = top + 40 * kPt;
            member->outline[3] = left + 80 * kPt, member->outline[4] = 0;
            member->spreadLink = &spread(0);
            addMember(*g, member, false);
        }
        recalcGroupBounds(g, true, false);
        return g;
    };
    const auto several = [&]() -> ItemObject* {
        ItemObject* first = placed(kItemPlain, 5);
        ItemObject* second = placed(kItemPlain, 5);
        for (int i : {0, 2}) second->outline[i] += 60 * kPt;
        ItemObject* s = nullptr;
        if (newSelectionGroup(&spread(0), &s) != 0) return nullptr;
        addItemToSelection(first);
        addItemToSelection(second);
        return s;
    };
    struct Case {
        std::function<ItemObject*()> make;
        const char* why;
    };
    const Case cases[] = {{single, "one item"}, {group, "a group"}, {several, "a selection"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ItemObject* made = c.make();
        ASSERT_NE(made, nullptr);
        const int32_t id = made->itemId;
        const bool keyed = made->itemOwner() != nullptr;
        // The item the program finds as the one it made: by id, or the selection itself.
        const auto now = [&] { return keyed ? itemById(layoutId(), id) : made; };
        storeCurrentItem(made);
        view->setCurrentItem(made);
        ASSERT_TRUE(typeGeometryX("12"));
        ASSERT_EQ(itemGeometryValues(now()).x, 12 * kPt);
        EXPECT_EQ(currentItem(), now()) << "typed";
        EXPECT_EQ(view->currentItem(), now()) << "typed";
        for (int cycle = 0; cycle < 2; ++cycle) {
            SCOPED_TRACE(cycle);
            undoCommand(1);
            ASSERT_NE(now(), nullptr);
            EXPECT_EQ(itemGeometryValues(now()).x, 50 * kPt) << "undone";
            EXPECT_EQ(currentItem(), now());
            EXPECT_EQ(view->currentItem(), now());
            redoCommand();
            ASSERT_NE(now(), nullptr);
            EXPECT_EQ(itemGeometryValues(now()).x, 12 * kPt) << "redone";
            EXPECT_EQ(currentItem(), now());
            EXPECT_EQ(view->currentItem(), now());
        }
        closeItemPalette();
        storeCurrentItem(nullptr);
        view->setCurrentItem(nullptr);
        clearUndoAndHistory();
    }
    PaneLayoutTest::layout().layoutView = nullptr;
    viewRegistry().destroy(view);
}

// The item a view keeps while it shows master pages comes back too, in each open view;
// a view closed since the change is not looked at (under the sanitizer, no stale view).
TEST_F(PaletteLayoutsTest, UndoPutsBackTheItemEachOpenViewKeeps) {
    LayoutView* view = viewRegistry().create(layoutId(), &PaneLayoutTest::layout());
    PaneLayoutTest::layout().layoutView = view;
    LayoutView* other = createLayoutViewCopy(viewRegistry(), *view);
    ASSERT_NE(other, nullptr);
    ItemObject* made = placed(kItemPlain, 5);
    const int32_t id = made->itemId;
    storeCurrentItem(made);
    view->setCurrentItem(made);
    view->savedCurrentItem = made;
    other->setCurrentItem(made);
    ASSERT_TRUE(typeGeometryX("12"));
    destroyLayoutView(viewRegistry(), other);
    for (bool undo : {true, false}) {
        SCOPED_TRACE(undo ? "undo" : "redo");
        undo ? undoCommand(1) : redoCommand();
        ItemObject* back = itemById(layoutId(), id);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(itemGeometryValues(back).x, undo ? 50 * kPt : 12 * kPt);
        EXPECT_EQ(currentItem(), back);
        EXPECT_EQ(view->currentItem(), back);
        EXPECT_EQ(view->savedCurrentItem, back);
    }
    closeItemPalette();
    storeCurrentItem(nullptr);
    view->setCurrentItem(nullptr);
    view->savedCurrentItem = nullptr;
    clearUndoAndHistory();
    PaneLayoutTest::layout().layoutView = nullptr;
    viewRegistry().destroy(view);
}

// A selected point of a free outline shows the shape point layout.
TEST_F(PaletteLayoutsTest, SelectedPointsShowTheShapePointLayout) {
    spread(0).shapeCode = 5;
    spread(0).outline[0] = 0, spread(0).outline[1] = 0;
    spread(0).outline[2] = 2 * kPasteboard + 792 * kPt, spread(0).outline[3] = 2 * kPasteboard + kPageWidth;
    auto view = std::make_unique<LayoutView>(layoutId(), &PaneLayoutTest::layout());
    view->viewFlags |= kViewEditOwnPath;
    PaneLayoutTest::layout().layoutView = view.get();
    PaneLayoutTest::layout().layoutFlag = 1;
    ItemObject* outline = make(kItemPlain, 70);
    outline->rotation = 0;
    outline->shapeCode = 10;
    const Fixed top = kPasteboard + 10 * kPt, left = pageLeft(0) + 10 * kPt;
    ShapeHandle s = makeShape({{{FixedPoint{top, left}, FixedPoint{top, left}, FixedPoint{top, left},
                                 FixedPoint{top + 50 * kPt, left + 50 * kPt}, FixedPoint{top + 50 * kPt, left + 50 * kPt},
                                 FixedPoint{top + 50 * kPt, left + 50 * kPt}},
                                kContourBezier,
                                {0, 0}}});
    outline->outline[0] = static_cast<int32_t>(s.ref());
    spread(0).appendItem(outline);
    storeCurrentItem(outline);
    ASSERT_EQ(createItemPalette(), 0);
    refreshItemPane(kRefreshCurrentItem, 0);
    EXPECT_NE(shownPaletteLayout(), kLayoutShapePoints);
    setShapeVertexKind(itemShapeHandle(*outline), 0, 1, kVertexSelected, kKindSet);
    refreshItemPane(kRefreshCurrentItem, 0);
    EXPECT_EQ(shownPaletteLayout(), kLayoutShapePoints);
    storeCurrentItem(nullptr);
    closeItemPalette();
    PaneLayoutTest::layout().layoutView = nullptr;
    PaneLayoutTest::layout().layoutFlag = 0;
}

}  // namespace
