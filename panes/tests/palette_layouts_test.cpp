// The item property palette as a user reaches it: opened and closed by its command, its
// layout following the current item on each refresh the program sends, the holders each
// layout shows, and a value typed in a pane of the palette applied with undo.
#include "panes/palette_layouts.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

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
#include "panes/palette_commands.h"
#include "panes/colour_pane.h"
#include "panes/frame_pane.h"
#include "panes/line_style_pane.h"
#include "shell/commands/run_command.h"
#include "view/layout_content_control.h"
#include "panes/palette_tab_strip.h"
#include "panes/text_attribute_pane.h"
#include "modules/hook_bus.h"
#include "modules/module_table.h"
#include "toolbox/api_error.h"
#include "toolbox/object_refs.h"
#include "text/stories/story_reasons.h"
#include "text/text_attribute_tables.h"
#include "document/document_model.h"
#include "items/current_item.h"
#include "items/selection_group.h"
#include "panes/tests/pane_test_support.h"
#include "toolbox/memory.h"
#include "toolbox/clock.h"
#include "toolbox/interface_texts.h"
#include "toolbox/ui/message_queue.h"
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


// The item the palette's layout holds the keyboard in: the dialog's focus item.
int16_t paletteFocusItem() {
    DialogRecord* previous = DlgSetCurrent(itemPaletteDialog);
    const int16_t item = DlgFocusItem();
    DlgRestoreCurrent(previous);
    return item;
}

// Commands 29001 and 29002 open a closed palette and hand it the keyboard; the home tab and
// the mode's own tab are kept, any other goes back to the home tab; a creation tool, no
// item or the palette closed by hand leave things be.
TEST_F(PaletteLayoutsTest, TheFocusCommandsOpenThePaletteAndHandItTheKeyboard) {
    ItemObject* box = storeCurrentItem(placed(kItemPlain, 5));
    ASSERT_EQ(itemPaletteDialog, nullptr);
    EXPECT_EQ(itemPaletteCommand(kFocusGeometryFieldsCommand), 0);
    ASSERT_NE(itemPaletteDialog, nullptr) << "opened";
    EXPECT_TRUE(openBit());
    EXPECT_EQ(shownPaletteLayout(), kLayoutGroup);
    EXPECT_EQ(paletteFocusItem(), kGeometryX) << "the first geometry field";

    struct Case {
        int16_t remembered, tool;
        int32_t command;
        int16_t want;
        const char* why;
    };
    const Case cases[] = {
        {7, 0, kFocusGeometryFieldsCommand, kLayoutGroup, "the frame tab goes back to the home tab"},
        {kSpaceAlignPane, 0, kFocusGeometryFieldsCommand, kSpaceAlignPane, "space and align is kept"},
        {7, 1, kFocusTextFieldsCommand, kLayoutGroup, "no text box: geometry fields"},
        {7, 4, kFocusGeometryFieldsCommand, 7, "a creation tool: nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        pendingTool = 0;
        refreshItemPane(kRefreshCurrentItem, 0);
        selectPaletteTab(c.remembered);
        ASSERT_EQ(shownPaletteLayout(), c.remembered);
        {
            DialogRecord* previous = DlgSetCurrent(itemPaletteDialog);
            DlgSetFocusItem(0);
            DlgRestoreCurrent(previous);
        }
        pendingTool = c.tool;
        EXPECT_EQ(itemPaletteCommand(c.command), 0);
        EXPECT_NE(itemPaletteDialog, nullptr) << "an open palette stays open";
        EXPECT_EQ(shownPaletteLayout(), c.want);
    }
    pendingTool = 0;

    // The palette closed: the open bit is clear, so the command opens it again.
    closeItemPalette();
    EXPECT_FALSE(openBit());
    showPaletteTabMode(kFocusGeometryFields, -1);
    EXPECT_EQ(itemPaletteDialog, nullptr) << "keeping the tab opens nothing";
    storeCurrentItem(nullptr);
    EXPECT_EQ(itemPaletteCommand(kFocusGeometryFieldsCommand), 0);
    ASSERT_NE(itemPaletteDialog, nullptr);
    EXPECT_EQ(shownPaletteLayout(), kLayoutEmpty) << "no item: nothing to focus";
    storeCurrentItem(box);
    EXPECT_EQ(itemPaletteCommand(kItemPaletteCommand), 0);
    EXPECT_EQ(itemPaletteDialog, nullptr) << "3210 closes an open palette";
}

// 29002 with the content tool on a text box hands the keyboard to the text fields, and the
// character tab is kept.
TEST_F(PaletteLayoutsTest, TheTextFocusCommandTakesTheTextFieldsOfATextBox) {
    pendingTool = kContentTool;
    ItemObject* box = storeCurrentItem(placed(kItemTextBox, 5));
    ASSERT_TRUE(PaneLayoutTest::layout().model->textAttributeTables->createStory(false, kReasonBoxChain, box, nullptr));
    ASSERT_FALSE(currentStoryLocked());
    ASSERT_EQ(createItemPalette(), 0);
    refreshItemPane(kRefreshCurrentItem, 0);
    selectPaletteTab(kCharacterTabPane);
    ASSERT_EQ(shownPaletteLayout(), kCharacterTabPane);
    EXPECT_EQ(itemPaletteCommand(kFocusTextFieldsCommand), 0);
    EXPECT_EQ(shownPaletteLayout(), kCharacterTabPane);
    EXPECT_EQ(paletteFocusItem(), kFontField);
    // The geometry command on the same box leaves the character tab for the home tab.
    EXPECT_EQ(itemPaletteCommand(kFocusGeometryFieldsCommand), 0);
    EXPECT_EQ(shownPaletteLayout(), kLayoutTextBox);
    pendingTool = 0;
}

// The item pane and text attribute commands open the palette, closed or not, at the tab
// of the settings they name with that field taking the keyboard; a tab that does not apply
// to the item gives its home tab, and the text commands need the content tool's story.
TEST_F(PaletteLayoutsTest, ItemAndTextSettingCommandsOpenThePaletteAtTheirTabAndField) {
    ItemObject* picture = placed(kItemPictureBox, 5);
    ItemObject* line = placed(kItemLine, 1);
    ItemObject* text = placed(kItemTextBox, 5);
    ASSERT_TRUE(PaneLayoutTest::layout().model->textAttributeTables->createStory(false, kReasonBoxChain, text, nullptr));
    struct Case {
        ItemObject* item;
        int16_t tool, command, layout, focus;
        const char* why;
    };
    const Case cases[] = {
        {picture, 0, 501, kLayoutPictureBox, kGeometryX, "Modify: the home tab's first field"},
        {picture, 0, 502, kLayoutFrameTab, kFrameWidthField, "Frame: the frame's width"},
        {picture, 0, 503, kLayoutClippingTab, -1, "Clipping"},
        {picture, 0, 504, kLayoutRunaroundTab, -1, "Runaround"},
        {picture, 0, 1301, kLayoutFrameTab, kFrameWidthField, "Width: Other on a box: the frame's width"},
        {picture, 0, 2401, kLayoutPictureBox, kColourPaneShade, "Shade: Other: the box's shade"},
        {line, 0, 1301, kLayoutLine, kLineWidthField, "Width: Other on a line: the line's width"},
        {line, 0, 503, kLayoutLine, -1, "no clipping for a line: the home tab"},
        {picture, 0, 2501, kLayoutPictureBox, kColourPaneSecond, "the second shade's Other: the box's second shade"},
        {line, 0, 2401, kLayoutLine, 0, "a line of no colour: its shade field is off and takes no keyboard"},
        {text, 1, 2401, kLayoutCharacterTab, 0, "a text box: the text's tab, its shade off for text of no colour"},
        {text, 0, 2401, kLayoutTextBox, 0, "the item tool: no text tab, and the box's shade is not the one asked for"},
        {text, 1, 311, kLayoutCharacterTab, kFontField, "Character: the font"},
        {text, 1, 2601, kLayoutCharacterTab, kSizeField, "Size: Other: the size"},
        {text, 1, 308, kLayoutParagraphTab, -1, "Formats: the paragraph tab"},
        {text, 1, 309, kLayoutTabsTab, -1, "Tabs"},
        {text, 0, 308, -2, -1, "no content tool: no text story, nothing opens"},
        {nullptr, 0, 501, -2, -1, "no current item: nothing opens"},
        {nullptr, 0, 2401, -2, -1, "no current item: nothing opens"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        closeItemPalette();
        ASSERT_EQ(itemPaletteDialog, nullptr);
        storeCurrentItem(c.item);
        pendingTool = c.tool;
        EXPECT_EQ(chooseCommand(c.command), 0);
        if (c.layout == -2) {
            EXPECT_EQ(itemPaletteDialog, nullptr);
            continue;
        }
        ASSERT_NE(itemPaletteDialog, nullptr) << "opened";
        EXPECT_EQ(shownPaletteLayout(), c.layout);
        if (c.focus >= 0) {
            EXPECT_EQ(paletteFocusItem(), c.focus);
        }
        // With the palette open the command keeps it open and shows its tab again.
        selectPaletteTab(kHomePane);
        EXPECT_EQ(chooseCommand(c.command), 0);
        EXPECT_NE(itemPaletteDialog, nullptr) << "an open palette stays open";
        EXPECT_EQ(shownPaletteLayout(), c.layout);
    }
    pendingTool = 0;
    storeCurrentItem(nullptr);
}

// Modify and Frame on a line ask the modules first: hook 160's word at 16 comes set and a
// module clears it to keep the palette shut, hook 169's comes clear and a module sets it.
// The block names the line.
int16_t gLinePaneAnswer = 0;
const void* gLinePaneItem = nullptr;
int16_t gLinePanePreset = -1;
int32_t answerLinePaneHook(void* block) {
    auto* bytes = static_cast<uint8_t*>(block);
    uint32_t ref = 0;
    std::memcpy(&ref, bytes + 8, sizeof ref);
    gLinePaneItem = ObjectFromRef(ref);
    std::memcpy(&gLinePanePreset, bytes + 16, sizeof gLinePanePreset);
    std::memcpy(bytes + 16, &gLinePaneAnswer, sizeof gLinePaneAnswer);
    return 0;
}
TEST_F(PaletteLayoutsTest, ModulesMayKeepModifyAndFrameShutForALine) {
    ItemObject* line = placed(kItemLine, 1);
    ItemObject* box = placed(kItemPlain, 5);
    uint16_t modifyHandle = 0, frameHandle = 0;
    ASSERT_EQ(registerHookHandler(160, answerLinePaneHook, 1, 900, &modifyHandle), 0);
    ASSERT_EQ(registerHookHandler(169, answerLinePaneHook, 1, 900, &frameHandle), 0);
    struct Case {
        ItemObject* item;
        int16_t command, answer;
        bool opens, asked;
        int16_t preset;
    };
    const Case cases[] = {
        {line, 501, 0, false, true, 1}, {line, 501, 1, true, true, 1},
        {line, 502, 1, false, true, 0}, {line, 502, 0, true, true, 0},
        {box, 501, 0, true, false, -1}, {box, 502, 1, true, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.command << " answer " << c.answer);
        closeItemPalette();
        storeCurrentItem(c.item);
        gLinePaneAnswer = c.answer;
        gLinePaneItem = nullptr;
        gLinePanePreset = -1;
        EXPECT_EQ(chooseCommand(c.command), 0);
        EXPECT_EQ(itemPaletteDialog != nullptr, c.opens);
        EXPECT_EQ(gLinePanePreset, c.preset);
        EXPECT_EQ(gLinePaneItem, c.asked ? c.item : nullptr) << "only lines are asked about, by the block";
    }
    EXPECT_EQ(unregisterHookHandler(160, modifyHandle), 0);
    EXPECT_EQ(unregisterHookHandler(169, frameHandle), 0);
    storeCurrentItem(nullptr);
}

// Commands 29003 and 29004 step through the tabs that apply to the item of the layout view,
// the home tab after the last; each tab reached is remembered for the item's category.
TEST_F(PaletteLayoutsTest, TheTabCommandsStepThroughTheTabsThatApplyAndRememberThem) {
    LayoutView* view = viewRegistry().create(layoutId(), &PaneLayoutTest::layout());
    PaneLayoutTest::layout().layoutView = view;
    PaneLayoutTest::layout().layoutFlag = 1;
    ItemObject* picture = placed(kItemPictureBox, 5);
    ItemObject* text = placed(kItemTextBox, 5);
    storeCurrentItem(picture);
    ASSERT_EQ(createItemPalette(), 0);
    refreshItemPane(kRefreshCurrentItem, 0);
    stepPaletteTabCommand(true);
    EXPECT_EQ(shownPaletteLayout(), kLayoutPictureBox) << "the view shows no current item: nothing";
    view->setCurrentItem(picture);
    // A picture box: the home tab, frame, runaround, clipping, space and align.
    for (int want : {7, 8, 9, 13, int{kLayoutPictureBox}, 7}) {
        stepPaletteTabCommand(true);
        EXPECT_EQ(shownPaletteLayout(), want);
    }
    stepPaletteTabCommand(false);
    EXPECT_EQ(shownPaletteLayout(), kLayoutPictureBox);
    stepPaletteTabCommand(false);
    EXPECT_EQ(shownPaletteLayout(), kSpaceAlignPane) << "before the home tab, the last one";
    // Another category keeps its own tab; coming back shows the one remembered.
    storeCurrentItem(text);
    view->setCurrentItem(text);
    refreshItemPane(kRefreshCurrentItem, 0);
    EXPECT_EQ(shownPaletteLayout(), kLayoutTextBox);
    stepPaletteTabCommand(true);
    EXPECT_EQ(shownPaletteLayout(), 6) << "the text inset tab";
    storeCurrentItem(picture);
    view->setCurrentItem(picture);
    refreshItemPane(kRefreshCurrentItem, 0);
    EXPECT_EQ(shownPaletteLayout(), kSpaceAlignPane);
    // The space and align command shows its tab for any item it applies to.
    storeCurrentItem(text);
    view->setCurrentItem(text);
    showPaletteTabMode(kFocusGeometryFields, kSpaceAlignPane);
    EXPECT_EQ(shownPaletteLayout(), kSpaceAlignPane);
    closeItemPalette();
    stepPaletteTabCommand(true);
    EXPECT_EQ(itemPaletteDialog, nullptr) << "a closed palette is not opened";
    showPaletteTabMode(kFocusGeometryFields, kSpaceAlignPane);
    ASSERT_NE(itemPaletteDialog, nullptr) << "the space and align command opens it";
    EXPECT_EQ(shownPaletteLayout(), kSpaceAlignPane);
    closeItemPalette();
    view->setCurrentItem(nullptr);
    PaneLayoutTest::layout().layoutView = nullptr;
    PaneLayoutTest::layout().layoutFlag = 0;
    viewRegistry().destroy(view);
}

// A module's layout: added while hook 820 runs, with a tab of its own that the module turns
// on for the items it wants (message 821), refreshed (823) and committed (822) through
// messages while it is shown.
struct LayoutModule {
    int32_t panes = 1;  // how many panes it adds
    int32_t added = -1;
    int32_t refreshes = 0, commits = 0, documents = 0;
    uint32_t refreshedItem = 0;
    uint8_t wantsItems = 1;
};
LayoutModule* gLayoutModule = nullptr;
constexpr FourCharCode kLayoutModuleCode = fourCC("MoLa");

TEST_F(PaletteLayoutsTest, AModuleAddsALayoutWithATabOfItsOwn) {
    LayoutModule module;
    gLayoutModule = &module;
    struct Cleanup {
        ~Cleanup() { gLayoutModule = nullptr; }
    } cleanup;
    moduleTable().add(kLayoutModuleCode, kModuleApiLevel);
    const uint32_t owner = moduleIdOf("MoLa");
    ASSERT_EQ(registerCodeHandler(kLayoutModuleCode, kHookModuleLayouts,
                                  [](void* block, void*) -> int32_t {
                                      int16_t holder = 0;
                                      std::memcpy(&holder, static_cast<uint8_t*>(block) + 8, sizeof holder);
                                      for (int32_t i = 0; i < gLayoutModule->panes; ++i) DlgAddPane(holder, new DialogPane(0));
                                      gLayoutModule->added = addModulePalettePane(moduleIdOf("MoLa"), 400, 401);
                                      return 0;
                                  },
                                  1, 900, nullptr, nullptr),
              0);
    ASSERT_EQ(registerCodeHandler(kLayoutModuleCode, kMessageModuleTabQuery,
                                  [](void* block, void*) -> int32_t {
                                      static_cast<uint8_t*>(block)[12] = gLayoutModule->wantsItems;
                                      return 0;
                                  },
                                  1, 900, nullptr, nullptr),
              0);
    ASSERT_EQ(registerCodeHandler(kLayoutModuleCode, kMessageModuleLayoutRefresh,
                                  [](void* block, void*) -> int32_t {
                                      ++gLayoutModule->refreshes;
                                      std::memcpy(&gLayoutModule->refreshedItem, static_cast<uint8_t*>(block) + 8, 4);
                                      return 0;
                                  },
                                  1, 900, nullptr, nullptr),
              0);
    ASSERT_EQ(registerCodeHandler(kLayoutModuleCode, kMessageModuleLayoutCommit,
                                  [](void*, void*) -> int32_t { return ++gLayoutModule->commits, 0; }, 1, 900, nullptr, nullptr),
              0);
    ASSERT_EQ(registerCodeHandler(kLayoutModuleCode, kMessageModuleLayoutDocument,
                                  [](void*, void*) -> int32_t { return ++gLayoutModule->documents, 0; }, 1, 900, nullptr, nullptr),
              0);
    EXPECT_EQ(addModulePalettePane(owner, 400, 401), kApiStorageFailure) << "the palette is closed";

    ItemObject* box = storeCurrentItem(placed(kItemPictureBox, 5));
    ASSERT_EQ(createItemPalette(), 0);
    EXPECT_EQ(module.added, 0);
    EXPECT_EQ(itemPalette->lastBuiltInPane, kFirstModulePane);
    ASSERT_NE(itemPalette->tabStrip->tabOfPane(kFirstModulePane), nullptr);
    EXPECT_EQ(itemPalette->tabStrip->tabOwnerModule(kFirstModulePane), owner);
    EXPECT_EQ(addModulePalettePane(owner, 400, 401), kApiStorageFailure) << "no new pane in item 3";
    EXPECT_EQ(addModulePalettePane(moduleIdOf("NoMo"), 400, 401), kApiStorageFailure) << "no such module";
    EXPECT_EQ(apiAddModulePane(owner, 400, 401), kApiStorageFailure);
    EXPECT_EQ(lastErrorCode(), kApiStorageFailure);

    // The tab applies to the item: stepping past space and align reaches it.
    refreshItemPane(kRefreshCurrentItem, 0);
    selectPaletteTab(kSpaceAlignPane);
    ASSERT_EQ(shownPaletteLayout(), kSpaceAlignPane);
    stepPaletteTab(true);
    EXPECT_EQ(shownPaletteLayout(), kFirstModulePane);
    EXPECT_GE(module.refreshes, 1);
    EXPECT_EQ(ObjectFromRef(module.refreshedItem), box) << "the item at 8";
    commitCurrentPane();
    EXPECT_EQ(module.commits, 1);
    broadcastDocumentChange(3);
    EXPECT_EQ(module.documents, 1);
    module.wantsItems = 0;
    refreshItemPane(kRefreshCurrentItem, 0);
    EXPECT_EQ(shownPaletteLayout(), kLayoutPictureBox) << "the tab no longer applies: the home tab";
    closeItemPalette();

    // A module that adds two panes gets 12 and no tab.
    module.panes = 2;
    ASSERT_EQ(createItemPalette(), 0);
    EXPECT_EQ(module.added, kApiStorageFailure);
    EXPECT_EQ(itemPalette->lastBuiltInPane, kLastBuiltInLayout);
    EXPECT_EQ(itemPalette->tabStrip->tabOfPane(kFirstModulePane), nullptr);
    closeItemPalette();
}

// While a tool that makes items is active the group layout follows the pointer: its
// position fields show where the pointer is (code 8 leaves the horizontal value blank, 9
// the vertical one), every other field hidden; a line tool shows it in the line's fields.
TEST_F(PaletteLayoutsTest, ACreationToolShowsThePointerPosition) {
    ASSERT_EQ(createItemPalette(), 0);
    storeCurrentItem(placed(kItemPlain, 5));
    pendingTool = 40;
    refreshItemPane(kRefreshCurrentItem, 0);
    ASSERT_EQ(shownPaletteLayout(), kLayoutGroup);
    // Where placed() puts a box's corner: 50 across and 100 down on the rulers.
    pointerPosition = {kPasteboard + kPt + 100 * kPt, pageLeft(0) + kPt + 50 * kPt};
    struct Case {
        int16_t code;
        const char* x;
        const char* y;
    };
    for (const Case& c : {Case{kRefreshPointer, "50", "100"}, Case{kRefreshPointerV, "", "100"},
                          Case{kRefreshPointerH, "50", ""}}) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(refreshItemPane(c.code, 0), 0);
        EXPECT_EQ(shownPaletteLayout(), kLayoutGroup);
        auto* geometry = dynamic_cast<GeometryPane*>(subPane(1));
        ASSERT_NE(geometry, nullptr);
        EXPECT_EQ(paneText(geometry, kGeometryX), c.x);
        EXPECT_EQ(paneText(geometry, kGeometryY), c.y);
        EXPECT_FALSE(paneState(geometry, kGeometryX) & kItemHidden);
        for (int16_t hidden : {kGeometryWidth, kGeometryHeight, kGeometryAngle})
            EXPECT_TRUE(paneState(geometry, hidden) & kItemHidden) << hidden;
    }
    // A line tool: the first refresh switches to the line's pane, the next shows the pointer.
    pendingTool = 26;
    EXPECT_EQ(refreshItemPane(kRefreshPointer, 0), 0);
    EXPECT_EQ(refreshItemPane(kRefreshPointer, 0), 0);
    auto* line = dynamic_cast<LinePointPane*>(subPane(1));
    ASSERT_NE(line, nullptr) << "a line tool shows the line's fields";
    EXPECT_EQ(paneText(line, kLineFields[0]), "50");
    EXPECT_EQ(paneText(line, kLineFields[1]), "100");
    EXPECT_TRUE(paneState(line, kLineFields[2]) & kItemHidden);
    pendingTool = 0;
    pointerPosition = {};
}

}  // namespace

// The tab strip's own dialog, opened with the palette: a button per tab, shown only for the
// tabs that apply; a click on one shows its layout and remembers it for the item's kind;
// its events answer as the strip's handler gives them; closing the palette closes it.
TEST_F(PaletteLayoutsTest, TheTabStripsDialogHoldsAButtonPerTabAndAClickShowsItsLayout) {
    ASSERT_EQ(createItemPalette(), 0);
    PaletteTabStrip& strip = *itemPalette->tabStrip;
    ASSERT_NE(strip.stripDialog, nullptr);
    EXPECT_EQ(strip.stripDialog->id(), kTabStripDialog);
    EXPECT_EQ(strip.stripDialog->windowKind, kDialogWindowStrip);
    EXPECT_TRUE(itemPaletteDialog->windowEvents) << "the palette hears its window's moves and the mouse";
    ASSERT_EQ(strip.tabs().size(), 11u);
    std::set<int16_t> items;
    for (const PaletteTab& t : strip.tabs()) {
        EXPECT_NE(t.item, 0);
        EXPECT_NE(t.labelMenu, 0u);
        items.insert(t.item);
    }
    EXPECT_EQ(items.size(), strip.tabs().size()) << "each tab a button of its own";
    const auto stateOf = [&](int16_t item) {
        DialogRecord* was = DlgSetCurrent(strip.stripDialog);
        const int32_t state = DlgGetItemState(item);
        DlgRestoreCurrent(was);
        return state;
    };
    const auto textOf = [&](int16_t item) {
        DialogRecord* was = DlgSetCurrent(strip.stripDialog);
        const std::string text = DlgGetItemText(item);
        DlgRestoreCurrent(was);
        return text;
    };
    EXPECT_EQ(textOf(strip.tabs()[0].item), InterfaceStringText(683));
    EXPECT_EQ(textOf(strip.tabs()[8].item), InterfaceStringText(691)) << "the space and align tab";

    // A text box with the item tool: home, inset, frame, runaround and space/align apply.
    ItemObject* box = placed(kItemTextBox, 5);
    storeCurrentItem(box);
    refreshItemPane(kRefreshCurrentItem, 0);
    const std::set<int16_t> applies = {0, 6, 7, 8, 13};
    for (const PaletteTab& t : strip.tabs()) {
        SCOPED_TRACE(t.paneIndex);
        EXPECT_EQ((stateOf(t.item) & kItemHidden) == 0, applies.count(t.paneIndex) == 1);
    }
    EXPECT_EQ(strip.layoutPaletteTabs(), 5);
    EXPECT_EQ(strip.tabsWidth, 5 * kTabWidth);
    {
        // The enabled buttons side by side from the left, in tab order.
        DialogRecord* was = DlgSetCurrent(strip.stripDialog);
        IntRect r{};
        ASSERT_TRUE(DlgGetItemRect(strip.tabOfPane(8)->item, &r));
        EXPECT_EQ(r.left, 3 * kTabWidth);
        EXPECT_EQ(r.right, 4 * kTabWidth);
        DlgRestoreCurrent(was);
    }

    // A click on the runaround tab: its layout shows, it is marked, and a text box chosen
    // later shows it again.
    const int16_t runaround = strip.tabOfPane(8)->item;
    {
        DialogRecord* was = DlgSetCurrent(strip.stripDialog);
        DlgClickItem(runaround);
        EXPECT_TRUE(DlgGetCheck(runaround));
        EXPECT_FALSE(DlgGetCheck(strip.tabs()[0].item));
        DlgRestoreCurrent(was);
    }
    EXPECT_EQ(shownPaletteLayout(), kLayoutRunaroundTab);
    EXPECT_EQ(strip.currentTabPaneIndex(), 8);
    EXPECT_EQ(strip.settings.textBoxes, 8);
    EXPECT_EQ(strip.homeLabel, kHomeUnmarkedLabel);
    storeCurrentItem(placed(kItemPictureBox, 5));
    refreshItemPane(kRefreshCurrentItem, 0);
    EXPECT_EQ(shownPaletteLayout(), kLayoutPictureBox) << "picture boxes remember their own tab";
    storeCurrentItem(placed(kItemTextBox, 5));
    refreshItemPane(kRefreshCurrentItem, 0);
    EXPECT_EQ(shownPaletteLayout(), kLayoutRunaroundTab);

    // The handler's answers: the pane hook, a timer that is not the strip's, a null event.
    DialogEvent hook;
    hook.code = kDlgEventPaneHook;
    int32_t hookNumber = 0;
    hook.value = reinterpret_cast<intptr_t>(&hookNumber);
    EXPECT_EQ(strip.handleEvent(hook), 1);
    EXPECT_EQ(hookNumber, kStripPaneHook);
    int32_t words[2] = {77, 1};
    DialogEvent timer;
    timer.code = kDlgEventTimer;
    timer.detail = 77;
    timer.value = reinterpret_cast<intptr_t>(words);
    EXPECT_EQ(strip.handleEvent(timer), 0) << "another timer is left alone";
    EXPECT_EQ(words[1], 1);
    std::vector<int32_t> reported;
    setApiErrorReporter([&](int32_t code, int32_t) { reported.push_back(code); });
    EXPECT_EQ(strip.handleTabStripEvent(nullptr), kApiNoObject);
    setApiErrorReporter(nullptr);
    EXPECT_EQ(reported, std::vector<int32_t>{kApiNoObject});

    // The mouse leaving an auto-shown strip starts the hide timer, which runs once, 8
    // seconds later.
    ClockSetVirtual(true);
    strip.autoShown = true;
    DialogEvent left;
    left.code = kDlgEventMouseLeft;
    strip.stripDialog->deliver(left);
    ASSERT_NE(strip.hideTimer, kNoDialogTimer);
    const uint16_t running = strip.hideTimer;
    PumpFor(kStripHideMillis - 10);
    EXPECT_EQ(strip.hideTimer, running);
    PumpFor(20);
    EXPECT_EQ(strip.hideTimer, kNoDialogTimer);
    EXPECT_FALSE(DlgStopTimer(running)) << "the timer ran once";
    MessageQueueReset();
    ClockSetVirtual(false);

    closeItemPalette();
    EXPECT_EQ(itemPalette, nullptr);
}
