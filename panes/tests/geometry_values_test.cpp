// Typed geometry: moves, sizes, angles, corner radii and columns applied with undo, blank
// fields kept, and refused values (below the minimum size, beyond the reach of the
// pasteboard, held by a lock) that leave the item as it was.
#include "panes/geometry_values.h"

#include <utility>
#include <vector>

#include "document/document_listener.h"
#include "document/item_notification.h"
#include "items/ui/item_resize_tracker.h"
#include "modules/hook_bus.h"
#include "toolbox/object_refs.h"

#include "geometry/fixed_matrix.h"
#include "geometry/shape_boolean.h"
#include "geometry/shape_handle.h"
#include "items/item_geometry_services.h"
#include "items/group_structure.h"
#include "items/text_box_item.h"
#include "items/tracked_item_state.h"
#include "items/tracker_geometry.h"
#include "items/item_copy.h"
#include "items/item_fields.h"
#include "items/item_geometry.h"
#include "panes/ruler_coordinates.h"
#include "panes/tests/pane_test_support.h"
#include "toolbox/alerts.h"
#include "toolbox/api_error.h"

namespace {

class GeometryValuesTest : public PaneLayoutTest {
protected:
    void SetUp() override {
        PaneLayoutTest::SetUp();
        makeSpreadsOf(1, 1);
        AlertLogClear();
    }
    // An 80 by 40 point box with its user origin at (100, 50).
    ItemObject* box(uint8_t kind = kItemPlain, int32_t id = 10) {
        const Fixed top = kPasteboard + kPt + 100 * kPt, left = pageLeft(0) + kPt + 50 * kPt;
        // An item of its own kind's class (the geometry code reads a text box's insets), a text
        // box of one column as a new one has.
        ItemObject* i = PaneLayoutTest::box(0, id, top, left, top + 40 * kPt, left + 80 * kPt, kind);
        if (auto* text = dynamic_cast<TextBoxItem*>(i)) text->columnCount = 1;
        return i;
    }
    std::vector<int32_t> messages() {
        std::vector<int32_t> out;
        for (const AlertRecord& r : AlertLog()) out.push_back(r.message);
        return out;
    }
    GeometryValues blank() { return blankGeometryValues(); }
    // Group id of two unturned lines across, 80 points long, 100 points apart on one level
    // (members id + 1 and id + 2), at the box's top-left.
    GroupItem* groupOfLinesAcross(int32_t id) {
        const Fixed top = kPasteboard + kPt + 100 * kPt, left = pageLeft(0) + kPt + 50 * kPt;
        GroupItem* g = putGroup(0, id, {id + 1, id + 2});
        g->rotation = 0;
        for (int i = 0; i < 2; ++i) {
            ItemObject* m = g->members[size_t(i)];
            m->shapeCode = 1;
            m->rotation = 0;
            setItemAnchorPoints(*m, {top, left + i * 100 * kPt}, {top, left + i * 100 * kPt + 80 * kPt});
        }
        recalcGroupBounds(g, false, false);
        return g;
    }
};

TEST_F(GeometryValuesTest, TypedValuesMoveSizeAndTurnWithUndo) {
    struct Case {
        Fixed x, y, width, height, angle;
        GeometryValues want;
        const char* why;
    };
    const Case cases[] = {
        {10 * kPt, 20 * kPt, kBlankField, kBlankField, kBlankField, {10 * kPt, 20 * kPt, 80 * kPt, 40 * kPt, 0, 0, 0, 1}, "move"},
        {kBlankField, 0, kBlankField, kBlankField, kBlankField, {50 * kPt, 0, 80 * kPt, 40 * kPt, 0, 0, 0, 1}, "up to the zero point"},
        {kBlankField, kBlankField, 200 * kPt, 10 * kPt, kBlankField, {50 * kPt, 100 * kPt, 200 * kPt, 10 * kPt, 0, 0, 0, 1}, "size"},
        {-36 * kPt, kBlankField, 3456 * kPt, kBlankField, kBlankField, {-36 * kPt, 100 * kPt, 3456 * kPt, 40 * kPt, 0, 0, 0, 1},
         "onto the pasteboard, to the full width"},
        {kBlankField, kBlankField, kBlankField, kBlankField, 45 * kPt, {kBlankField, kBlankField, 80 * kPt, 40 * kPt, 0, 45 * kPt, 0, 1},
         "turned about its centre"},
    };
    int32_t id = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ItemObject* item = box(kItemPlain, id++);
        const std::string before = serialise();
        GeometryValues v = blank();
        v.x = c.x, v.y = c.y, v.width = c.width, v.height = c.height, v.angle = c.angle;
        ASSERT_EQ(applyGeometryValues(item, v), 0);
        const GeometryValues got = itemGeometryValues(item);
        if (c.want.x != kBlankField) {
            EXPECT_EQ(got.x, c.want.x);
            EXPECT_EQ(got.y, c.want.y);
        }
        EXPECT_EQ(got.width, c.want.width);
        EXPECT_EQ(got.height, c.want.height);
        EXPECT_EQ(got.angle, c.want.angle);
        expectUndoRedoCycles(before, 2);
    }
}

// A typed angle turns the item about the centre of its bounds: the centre stays where it
// was on the page, whatever the angle it had.
TEST_F(GeometryValuesTest, ATurnKeepsTheCentreOfTheBounds) {
    ItemObject* item = box();
    const auto pageCentre = [&] {
        FixedRect b;
        ItemGetBounds(item, &b);
        FixedMatrix m;
        ItemGetTransform(item, &m);
        return transformPoint((b.top + b.bottom) / 2, (b.left + b.right) / 2, &m);
    };
    const FixedPoint centre = pageCentre();
    for (Fixed angle : {90 * kPt, 30 * kPt, -135 * kPt, 0}) {
        SCOPED_TRACE(angle / kPt);
        GeometryValues v = blank();
        v.angle = angle;
        ASSERT_EQ(applyGeometryValues(item, v), 0);
        EXPECT_EQ(ItemGetRotation(item), angle);
        const FixedPoint now = pageCentre();
        EXPECT_NEAR(now.v, centre.v, 2);
        EXPECT_NEAR(now.h, centre.h, 2);
    }
}

// A group's typed position and size take its members along: a move moves every member by
// as much, a new size maps each member from the old bounds onto the new ones.
TEST_F(GeometryValuesTest, AGroupsMembersFollowItsTypedPositionAndSize) {
    GroupItem* g = groupOfTwo(20, 40);
    ASSERT_EQ(itemGeometryValues(g).x, 50 * kPt);
    ASSERT_EQ(itemGeometryValues(g).width, 80 * kPt);
    const std::string before = serialise();

    GeometryValues v = blank();
    v.x = 10 * kPt, v.y = 20 * kPt;
    ASSERT_EQ(applyGeometryValues(g, v), 0);
    EXPECT_EQ(itemGeometryValues(g->members[0]).x, 10 * kPt) << "the first member moved with the group";
    EXPECT_EQ(itemGeometryValues(g->members[0]).y, 20 * kPt);
    EXPECT_EQ(itemGeometryValues(g->members[1]).x, 50 * kPt);
    EXPECT_EQ(itemGeometryValues(g->members[1]).y, 40 * kPt);
    EXPECT_EQ(itemGeometryValues(g).x, 10 * kPt);
    expectUndoRedoCycles(before, 1);

    g = static_cast<GroupItem*>(item(20));
    const std::string moved = serialise();
    v = blank();
    v.width = 160 * kPt, v.height = 20 * kPt;
    ASSERT_EQ(applyGeometryValues(g, v), 0);
    expectUndoRedoCycles(moved, 2);
    g = static_cast<GroupItem*>(item(20));
    const GeometryValues m0 = itemGeometryValues(g->members[0]), m1 = itemGeometryValues(g->members[1]);
    EXPECT_EQ(m0.x, 10 * kPt);
    EXPECT_EQ(m0.width, 80 * kPt) << "twice as wide";
    EXPECT_EQ(m0.height, 10 * kPt) << "half as high";
    EXPECT_EQ(m1.x, 90 * kPt);
    EXPECT_EQ(m1.y, 30 * kPt);
    EXPECT_EQ(itemGeometryValues(g).width, 160 * kPt);
    EXPECT_EQ(itemGeometryValues(g).height, 20 * kPt);
}

TEST_F(GeometryValuesTest, BlankValuesAndAFullTurnChangeNothing) {
    ItemObject* item = box();
    const std::string before = serialise();
    EXPECT_EQ(applyGeometryValues(item, blank()), 0);
    GeometryValues v = blank();
    v.angle = 360 * kPt;
    EXPECT_EQ(applyGeometryValues(item, v), 0);
    v.angle = -360 * kPt;
    EXPECT_EQ(applyGeometryValues(item, v), 0);
    EXPECT_EQ(serialise(), before);
    EXPECT_FALSE(history(a_).undoSteps(1, 1)) << "no undo step for no change";
    EXPECT_FALSE(setItemAngleAboutCentre(item, 0));
}

TEST_F(GeometryValuesTest, CornerRadiiRoundAndSquarePictureBoxes) {
    ItemObject* item = box(kItemPictureBox);
    const std::string before = serialise();
    GeometryValues v = blank();
    v.cornerRadius = 10 * kPt;
    ASSERT_EQ(applyGeometryValues(item, v), 0);
    EXPECT_EQ(item->shapeCode & kShapeCodeMask, 6) << "a plain rectangle becomes rounded";
    EXPECT_EQ(item->outline[4], 20 * kPt) << "the outline keeps twice the radius";
    EXPECT_EQ(itemGeometryValues(item).cornerRadius, 10 * kPt);
    expectUndoRedoCycles(before, 1);
    item = this->item(10);
    v.cornerRadius = 0;
    ASSERT_EQ(applyGeometryValues(item, v), 0);
    EXPECT_EQ(item->shapeCode & kShapeCodeMask, 5) << "radius 0 makes it plain again";

    ItemObject* plain = PaneLayoutTest::box(0, 11, kPasteboard, pageLeft(0), kPasteboard + 9 * kPt, pageLeft(0) + 9 * kPt);
    v.cornerRadius = 4 * kPt;
    EXPECT_EQ(applyGeometryValues(plain, v), 0);
    EXPECT_EQ(plain->shapeCode & kShapeCodeMask, 5) << "only picture boxes take a typed radius";
}

TEST_F(GeometryValuesTest, ColumnsOfATextBoxWithinWhatItsWidthHolds) {
    auto* text = make<TextBoxItem>(kItemTextBox, 20);
    text->rotation = 0;
    const Fixed top = kPasteboard + kPt, left = pageLeft(0) + kPt;
    text->outline[0] = top, text->outline[1] = left, text->outline[2] = top + 100 * kPt, text->outline[3] = left + 300 * kPt;
    text->outline[4] = 0;
    text->gutterWidth = 12 * kPt;
    text->columnCount = 1;
    spread(0).appendItem(text);
    EXPECT_EQ(maxColumnsForWidth(text), 24) << "(12 + 300) / (1 + 12)";
    EXPECT_EQ(maxColumnsForWidth(box(kItemPlain, 21)), 1) << "not a text box";
    text->geometry.words[0] = 6 * kPt;
    EXPECT_EQ(maxColumnsForWidth(text), 23) << "(12 + 300 - 2 * 6) / (1 + 12): the frame takes room";
    text->geometry.words[0] = 0;

    GeometryValues v = blank();
    v.columns = 3;
    ASSERT_EQ(applyGeometryValues(text, v), 0);
    EXPECT_EQ(text->columnCount, 3);
    EXPECT_EQ(itemGeometryValues(text).columns, 3);
    v.columns = 25;
    EXPECT_EQ(applyGeometryValues(text, v), kApiOutOfRange);
    EXPECT_EQ(text->columnCount, 3);
    v.columns = 3;
    v.width = 20 * kPt;  // three one-point columns and two gutters need more
    EXPECT_EQ(applyGeometryValues(text, v), kApiOutOfRange);
    EXPECT_EQ(messages().back(), kMinimumColumnsWidthMessage);
}

TEST_F(GeometryValuesTest, RefusedValuesLeaveTheItemAsItWas) {
    struct Case {
        Fixed x, width, height;
        int32_t code, message;
        const char* why;
    };
    const Case cases[] = {
        {kBlankField, 0x8000, kBlankField, kApiOutOfRange, kMinimumWidthMessage, "narrower than a point"},
        {kBlankField, kBlankField, 0, kApiOutOfRange, kMinimumHeightMessage, "no height"},
        {3500 * kPt, kBlankField, kBlankField, kApiOutOfRange, kBeyondLimitAcrossMessage, "3500 points across"},
        {-3500 * kPt, kBlankField, kBlankField, kApiOutOfRange, kBeyondLimitAcrossMessage, "3500 points left"},
        {3400 * kPt, 100 * kPt, kBlankField, kApiOutOfRange, kBeyondLimitAcrossMessage, "its right edge past the limit"},
    };
    ItemObject* item = box();
    const std::string before = serialise();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        AlertLogClear();
        GeometryValues v = blank();
        v.x = c.x, v.width = c.width, v.height = c.height;
        EXPECT_EQ(applyGeometryValues(item, v), c.code);
        EXPECT_EQ(messages(), std::vector<int32_t>{c.message});
        EXPECT_EQ(serialise(), before);
    }
    GeometryValues v = blank();
    v.x = 3456 * kPt - 80 * kPt;
    EXPECT_EQ(applyGeometryValues(item, v), 0) << "3456 points is still within reach";

    item->moveLock.registry.lockedFlag = 1;
    const std::string locked = serialise();
    v.x = 0;
    EXPECT_EQ(applyGeometryValues(item, v), kApiLocked);
    v = blank();
    v.width = 10 * kPt;
    EXPECT_EQ(applyGeometryValues(item, v), 0) << "the move lock leaves resizing";
    item->resizeLock.registry.lockedFlag = 1;
    v.width = 20 * kPt;
    EXPECT_EQ(applyGeometryValues(item, v), kApiLocked);
    EXPECT_EQ(itemGeometryValues(item).width, 10 * kPt);
    EXPECT_EQ(applyGeometryValues(nullptr, v), kApiNoObject);
    (void)locked;

    // A shape drawn with a line width keeps that width, or an eighth of a point.
    ItemObject* shape = box(kItemPlain, 30);
    const Fixed top = kPasteboard + kPt, left = pageLeft(0) + kPt;
    ShapeHandle outline = newRectShape(FixedRect{top, left, top + 40 * kPt, left + 80 * kPt});
    shape->outline[0] = static_cast<int32_t>(outline.ref());
    shape->shapeCode = 3;
    struct MinimumCase {
        Fixed lineWidth, width;
        int32_t code;
    };
    for (const MinimumCase& c : {MinimumCase{0, 4096, kApiOutOfRange}, MinimumCase{0, 8192, 0},
                                 MinimumCase{3 * kPt, 3 * kPt - 1, kApiOutOfRange}, MinimumCase{3 * kPt, 3 * kPt, 0}}) {
        SCOPED_TRACE(c.width);
        shape->geometry.words[0] = c.lineWidth;
        v = blank();
        v.width = c.width;
        EXPECT_EQ(applyGeometryValues(shape, v), c.code);
    }
}

}  // namespace

namespace {

// A typed move of a selection is one undo step for the selection: undo and redo leave
// each member once, where it was and where it went.
TEST_F(GeometryValuesTest, ATypedMoveOfASelectionUndoesAndRedoesEachMemberOnce) {
    box(kItemPlain, 11);
    ItemObject* second = box(kItemPlain, 12);
    for (int w : {0, 2}) second->outline[w] += 60 * kPt;
    ASSERT_NE(selectionOf(0, 20, {11, 12}), nullptr);
    const std::string before = serialise();
    GeometryValues v = blank();
    v.x = 10 * kPt, v.y = 20 * kPt;
    ASSERT_EQ(applyGeometryValues(item(20), v), 0);
    EXPECT_EQ(itemGeometryValues(item(11)).x, 10 * kPt);
    EXPECT_EQ(itemGeometryValues(item(12)).y, 80 * kPt);
    expectUndoRedoCycles(before, 3);
    size_t count = 0;
    for (ItemObject* at = spread(0).firstItem; at; at = at->next) count += 1 + at->members.size();
    EXPECT_EQ(count, 3u) << "the selection and its two members, once each";
}

}  // namespace

namespace {
std::vector<std::pair<int16_t, uint32_t>> gHeardHooks;
template <int16_t Hook>
int32_t hearHook(void* block) {
    gHeardHooks.emplace_back(Hook, static_cast<ResizeHookBlock*>(block)->item);
    return 0;
}
}  // namespace

// Modules hear of a typed turn before and after it, and of a new size by the item's kind:
// a text box's 405, a picture box's 526, a group's 905; a move alone or a blank record
// raises nothing.
TEST_F(GeometryValuesTest, ModulesHearOfATypedTurnAndANewSize) {
    uint16_t handles[5] = {};
    ASSERT_EQ(registerHookHandler(kHookItemTurning, hearHook<kHookItemTurning>, kHookModeInTurn, 500, &handles[0]), 0);
    ASSERT_EQ(registerHookHandler(kHookItemTurned, hearHook<kHookItemTurned>, kHookModeInTurn, 500, &handles[1]), 0);
    ASSERT_EQ(registerHookHandler(kHookTextBoxResized, hearHook<kHookTextBoxResized>, kHookModeInTurn, 500, &handles[2]), 0);
    ASSERT_EQ(registerHookHandler(kHookPictureBoxResized, hearHook<kHookPictureBoxResized>, kHookModeInTurn, 500, &handles[3]), 0);
    ASSERT_EQ(registerHookHandler(kHookGroupResized, hearHook<kHookGroupResized>, kHookModeInTurn, 500, &handles[4]), 0);
    struct Case {
        uint8_t kind;
        Fixed x, width, angle;
        std::vector<int16_t> want;
        const char* why;
    };
    const Case cases[] = {
        {kItemTextBox, kBlankField, 120 * kPt, 30 * kPt, {kHookItemTurning, kHookTextBoxResized, kHookItemTurned}, "sized and turned"},
        {kItemPictureBox, kBlankField, 10 * kPt, kBlankField, {kHookPictureBoxResized}, "a picture box sized"},
        {kItemTextBox, kBlankField, kBlankField, 360 * kPt, {}, "a full turn is no turn"},
        {kItemTextBox, 10 * kPt, kBlankField, kBlankField, {}, "a move alone"},
        {kItemPlain, kBlankField, 90 * kPt, kBlankField, {}, "a plain box has no resize hook"},
    };
    int32_t id = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ItemObject* item = box(c.kind, id++);
        gHeardHooks.clear();
        GeometryValues v = blank();
        v.x = c.x, v.width = c.width, v.angle = c.angle;
        ASSERT_EQ(applyGeometryValues(item, v), 0);
        std::vector<int16_t> heard;
        for (const auto& [hook, ref] : gHeardHooks) {
            heard.push_back(hook);
            EXPECT_EQ(ref, ObjectRefOf(item)) << "each block names the item";
        }
        EXPECT_EQ(heard, c.want);
    }
    const int16_t hooks[5] = {kHookItemTurning, kHookItemTurned, kHookTextBoxResized, kHookPictureBoxResized, kHookGroupResized};
    for (int i = 0; i < 5; ++i) unregisterHookHandler(hooks[i], handles[i]);
}

namespace {

// A new size of a turned item keeps its turned top-left where it was (the item turns
// about its centre, which the new size moves); a move takes that corner along.
TEST_F(GeometryValuesTest, ATurnedItemKeepsItsTurnedCornerWhenSized) {
    ItemObject* item = box();
    GeometryValues v = blank();
    v.angle = 30 * kPt;
    ASSERT_EQ(applyGeometryValues(item, v), 0);
    const FixedPoint corner = itemPageOrigin(item);
    const std::string before = serialise();
    v = blank();
    v.width = 200 * kPt, v.height = 100 * kPt;
    ASSERT_EQ(applyGeometryValues(item, v), 0);
    EXPECT_EQ(itemGeometryValues(item).width, 200 * kPt);
    EXPECT_EQ(itemGeometryValues(item).height, 100 * kPt);
    EXPECT_EQ(ItemGetRotation(item), 30 * kPt);
    EXPECT_NEAR(itemPageOrigin(item).v, corner.v, 16);
    EXPECT_NEAR(itemPageOrigin(item).h, corner.h, 16);
    expectUndoRedoCycles(before, 2);
}

// A straight line takes a typed place and size from corner to corner of its new
// rectangle, keeping its direction; undo gives back both ends.
TEST_F(GeometryValuesTest, AStraightLineTakesATypedPlaceAndSize) {
    ItemObject* line = box(kItemPlain, 12);
    line->shapeCode = 1;
    const Fixed top = kPasteboard + kPt + 100 * kPt, left = pageLeft(0) + kPt + 50 * kPt;
    // Rising from the bottom left to the top right.
    setItemAnchorPoints(*line, {top + 40 * kPt, left}, {top, left + 80 * kPt});
    const std::string before = serialise();
    GeometryValues v = blank();
    v.x = 60 * kPt, v.width = 160 * kPt;
    ASSERT_EQ(applyGeometryValues(line, v), 0);
    FixedPoint a, b;
    itemAnchorPoints(*line, &a, &b);
    EXPECT_EQ(a.v, top + 40 * kPt);
    EXPECT_EQ(a.h, left + 10 * kPt);
    EXPECT_EQ(b.v, top);
    EXPECT_EQ(b.h, left + 170 * kPt);
    expectUndoRedoCycles(before, 2);
}

// A turned group's bounds are its members' extent on the page: a typed width is the width
// the palette shows afterwards, and the group keeps its turn.
TEST_F(GeometryValuesTest, ATurnedGroupTakesTheTypedWidthOnThePage) {
    const Fixed top = kPasteboard + kPt + 100 * kPt, left = pageLeft(0) + kPt + 50 * kPt;
    GroupItem* g = putGroup(0, 20, {21, 22});
    for (ItemObject* m : g->members) m->rotation = 0;
    g->members[0]->outline[0] = top, g->members[0]->outline[1] = left;
    g->members[0]->outline[2] = top + 20 * kPt, g->members[0]->outline[3] = left + 40 * kPt;
    g->members[1]->outline[0] = top + 20 * kPt, g->members[1]->outline[1] = left + 40 * kPt;
    g->members[1]->outline[2] = top + 40 * kPt, g->members[1]->outline[3] = left + 80 * kPt;
    g->rotation = 0;
    recalcGroupBounds(g, false, false);
    GeometryValues v = blank();
    v.angle = 90 * kPt;
    ASSERT_EQ(applyGeometryValues(g, v), 0);
    g = static_cast<GroupItem*>(item(20));
    const Fixed turned = ItemGetRotation(g);
    const std::string before = serialise();
    v = blank();
    v.width = 160 * kPt;
    ASSERT_EQ(applyGeometryValues(g, v), 0);
    g = static_cast<GroupItem*>(item(20));
    EXPECT_EQ(ItemGetRotation(g), turned);
    EXPECT_NEAR(itemGeometryValues(g).width, 160 * kPt, 16);
    EXPECT_NEAR(itemGeometryValues(g).height, 80 * kPt, 16) << "turned, the group is 40 wide and 80 high";
    expectUndoRedoCycles(before, 2);
}

// resizeItemToRect on its own: the move lock holds a new place and the resize lock a new
// size (13), a module of hook 407 may shift the move or make it itself.
int32_t shiftMove(void* block) {
    auto* b = static_cast<MoveHookBlock*>(block);
    b->dx = b->dx + 10 * kFixedOne;
    return 0;
}
int32_t makeMove(void* block) {
    auto* b = static_cast<MoveHookBlock*>(block);
    b->veto = 1;
    b->word = 77;
    return 0;
}
TEST_F(GeometryValuesTest, ResizingToARectangleAsksLocksAndModules) {
    ItemObject* item = box();
    FixedRect old;
    ItemGetBounds(item, &old);
    const auto shifted = [&](Fixed dh, Fixed grow) {
        return FixedRect{old.top, old.left + dh, old.bottom, old.right + dh + grow};
    };
    int16_t code = 0;
    item->moveLock.registry.lockedFlag = 1;
    EXPECT_EQ(resizeItemToRect(shifted(5 * kPt, 0), item, old, &code, 1), kApiLocked);
    EXPECT_EQ(resizeItemToRect(shifted(0, 5 * kPt), item, old, &code, 1), 0) << "the move lock leaves sizing";
    item->moveLock.registry.lockedFlag = 0;
    ItemGetBounds(item, &old);
    item->resizeLock.registry.lockedFlag = 1;
    EXPECT_EQ(resizeItemToRect(shifted(0, 5 * kPt), item, old, &code, 1), kApiLocked);
    item->resizeLock.registry.lockedFlag = 0;
    EXPECT_EQ(resizeItemToRect(shifted(0, 0), nullptr, old, &code, 1), kApiNoObject);

    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookItemMoving, shiftMove, kHookModeInTurn, 500, &handle), 0);
    EXPECT_EQ(resizeItemToRect(shifted(5 * kPt, 5 * kPt), item, old, &code, 1), 0);
    FixedRect now;
    ItemGetBounds(item, &now);
    EXPECT_EQ(now.left, old.left + 15 * kPt) << "the module's 10 points more";
    EXPECT_EQ(now.right - now.left, old.right - old.left + 5 * kPt) << "the size kept";
    unregisterHookHandler(kHookItemMoving, handle);

    ASSERT_EQ(registerHookHandler(kHookItemMoving, makeMove, kHookModeInTurn, 500, &handle), 0);
    ItemGetBounds(item, &old);
    EXPECT_EQ(resizeItemToRect(shifted(5 * kPt, 5 * kPt), item, old, &code, 1), 0);
    EXPECT_EQ(code, 77) << "the module's own result";
    ItemGetBounds(item, &now);
    EXPECT_EQ(now.left, old.left) << "the module made the move itself";
    unregisterHookHandler(kHookItemMoving, handle);
}

// The change is tried on a scratch copy first: a turn that takes the corners of a large
// item past the pasteboard is refused with the range alert, and the item stays as it was,
// whether its outline is a rectangle or a shape of its own (a free shape, a shape drawn
// with a line width), which the copy must not share.
// A group's typed turn and size are tried on a working copy of each member: a turn that
// makes a member reach further than an item may is refused with every member as it was, while a
// turn that stays within it goes through as one undo step.
TEST_F(GeometryValuesTest, AGroupsTurnBeyondTheLimitIsRefusedOnItsMembersCopies) {
    GroupItem* g = groupOfTwo(38, 78);

    // Turned, the large member would reach further than any item may.
    GeometryValues v = blank();
    v.x = -30 * kPt, v.y = -30 * kPt, v.width = 3400 * kPt, v.height = 3400 * kPt;
    ASSERT_EQ(applyGeometryValues(g, v), 0);
    g = static_cast<GroupItem*>(item(20));
    ASSERT_EQ(itemGeometryValues(g).width, 3400 * kPt);
    const std::string before = serialise();
    AlertLogClear();
    v = blank();
    v.angle = 45 * kPt;
    EXPECT_EQ(applyGeometryValues(g, v), kApiOutOfRange);
    EXPECT_EQ(serialise(), before) << "no member moved or turned";
    ASSERT_EQ(AlertLog().size(), 1u);
    EXPECT_EQ(AlertLog()[0].message, kTrackLeftLimit * 1000 + 256 + 9) << "refused for the turn";

    v = blank();
    v.width = 80 * kPt, v.height = 40 * kPt;
    ASSERT_EQ(applyGeometryValues(g, v), 0);
    g = static_cast<GroupItem*>(item(20));
    const std::string small = serialise();
    v = blank();
    v.angle = 45 * kPt;
    ASSERT_EQ(applyGeometryValues(g, v), 0) << "a small group turns";
    EXPECT_NE(serialise(), small);
    expectUndoRedoCycles(small, 1);
}

TEST_F(GeometryValuesTest, ATurnPastThePasteboardIsRefusedOnTheWorkingCopy) {
    int32_t id = 70;
    for (uint16_t code : {5, 10, 3}) {
        SCOPED_TRACE(code);
        ItemObject* item = box(kItemPlain, id++);
        if (code != 5) {
            const Fixed top = item->outline[0], left = item->outline[1];
            item->outline[0] = static_cast<int32_t>(newRectShape(FixedRect{top, left, top + 40 * kPt, left + 80 * kPt}).ref());
            item->shapeCode = code;
        }
        GeometryValues v = blank();
        v.x = -30 * kPt, v.y = -30 * kPt, v.width = 3400 * kPt, v.height = 3400 * kPt;
        ASSERT_EQ(applyGeometryValues(item, v), 0);
        // Reading the bounds keeps them in the shape, as the refused change reads them too.
        ASSERT_EQ(itemGeometryValues(item).width, 3400 * kPt);
        const std::string before = serialise();
        AlertLogClear();
        v = blank();
        v.angle = 45 * kPt;
        EXPECT_EQ(applyGeometryValues(item, v), kApiOutOfRange);
        EXPECT_EQ(serialise(), before) << "the item's own outline is untouched";
        ASSERT_EQ(AlertLog().size(), 1u);
        EXPECT_EQ(AlertLog()[0].message, kTrackLeftLimit * 1000 + 256 + 9) << "refused for the turn";
    }
}

}  // namespace

namespace {

// The palette shows the bounds with the frame: a typed size is the size shown afterwards
// and a typed move keeps it, for a framed box and for a line drawn with a width (whose
// bounds take the width on both sides of each end).
TEST_F(GeometryValuesTest, AFramedItemTakesTheTypedSizeAndKeepsItWhenMoved) {
    struct Case {
        bool line;
        Fixed frame;
        const char* why;
    };
    const Case cases[] = {{false, 0, "no frame"}, {false, 6 * kPt, "a box with a 6 point frame"},
                          {true, 2 * kPt, "a line 2 points wide"}};
    int32_t id = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ItemObject* item = box(kItemPlain, id++);
        if (c.line) {
            item->shapeCode = 1;
            const Fixed top = item->outline[0], left = item->outline[1];
            setItemAnchorPoints(*item, {top, left}, {top + 40 * kPt, left + 80 * kPt});
        }
        item->geometry.words[0] = c.frame;
        const GeometryValues shown = itemGeometryValues(item);
        const std::string before = serialise();
        GeometryValues v = blank();
        v.width = shown.width + 20 * kPt, v.height = shown.height + 10 * kPt;
        ASSERT_EQ(applyGeometryValues(item, v), 0);
        GeometryValues got = itemGeometryValues(item);
        EXPECT_EQ(got.width, shown.width + 20 * kPt);
        EXPECT_EQ(got.height, shown.height + 10 * kPt);
        EXPECT_EQ(got.x, shown.x) << "the top-left stays";
        EXPECT_EQ(got.y, shown.y);
        expectUndoRedoCycles(before, 1);

        const std::string sized = serialise();
        v = blank();
        v.x = 0, v.y = 5 * kPt;
        ASSERT_EQ(applyGeometryValues(item, v), 0);
        got = itemGeometryValues(item);
        EXPECT_EQ(got.x, 0);
        EXPECT_EQ(got.y, 5 * kPt);
        EXPECT_EQ(got.width, shown.width + 20 * kPt) << "a move keeps the size";
        EXPECT_EQ(got.height, shown.height + 10 * kPt);
        expectUndoRedoCycles(sized, 1);
    }
}

// A member of a group that is sized by typed values leaves its group's extent around it,
// and redo gives back the very state the change made.
TEST_F(GeometryValuesTest, ATypedSizeOfAGroupMemberTakesTheGroupsExtentAlong) {
    const Fixed top = kPasteboard + kPt + 100 * kPt, left = pageLeft(0) + kPt + 50 * kPt;
    GroupItem* g = putGroup(0, 20, {21, 22});
    g->rotation = 0;
    for (ItemObject* m : g->members) {
        m->rotation = 0;
        m->outline[0] = top, m->outline[1] = left, m->outline[2] = top + 20 * kPt, m->outline[3] = left + 40 * kPt;
        m->outline[4] = 0;
    }
    recalcGroupBounds(g, false, false);
    const std::string before = serialise();
    GeometryValues v = blank();
    v.x = 0, v.width = 60 * kPt;
    ASSERT_EQ(applyGeometryValues(g->members[1], v), 0);
    g = static_cast<GroupItem*>(item(20));
    FixedRect outline;
    itemBounds(*g, &outline);
    EXPECT_EQ(outline.left, pageLeft(0) + kPt) << "the group's own rectangle reaches the moved member";
    EXPECT_EQ(outline.right, left + 40 * kPt);
    expectUndoRedoCycles(before, 2);
}

}  // namespace

namespace {

// applyPositionAndSize takes the user origin the palette shows and the size of the bounds,
// and tells whether the item moved and whether it was resized.
TEST_F(GeometryValuesTest, PositionAndSizeTakeTheUserOriginAndTellWhatChanged) {
    ItemObject* item = box();
    struct Case {
        FixedPoint origin;
        ItemSize size;
        bool moved, resized;
        const char* why;
    };
    const Case cases[] = {
        {{20 * kPt, 10 * kPt}, {40 * kPt, 80 * kPt}, true, false, "a move"},
        {{20 * kPt, 10 * kPt}, {50 * kPt, 80 * kPt}, false, true, "a new height"},
        {{20 * kPt, 10 * kPt}, {50 * kPt, 80 * kPt}, false, false, "the same again"},
        {{0, 0}, {kPt, kPt}, true, true, "both, to the zero point"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        bool moved = true, resized = true;
        ASSERT_EQ(applyPositionAndSize(item, c.origin, c.size, &moved, &resized, 1, true), 0);
        EXPECT_EQ(moved, c.moved);
        EXPECT_EQ(resized, c.resized);
        const GeometryValues got = itemGeometryValues(item);
        EXPECT_EQ(got.x, c.origin.h);
        EXPECT_EQ(got.y, c.origin.v);
        EXPECT_EQ(got.width, c.size.h);
        EXPECT_EQ(got.height, c.size.v);
    }
}

}  // namespace

namespace {
// What the document's views hear of a typed change: the item at its old place before it
// changes (a move as such), so its old area is drawn again, and the document changed
// after; only a new column count lays the box's text out again and leaves its place be.
TEST_F(GeometryValuesTest, TheViewsHearOfATypedChangeBeforeAndAfter) {
    struct Heard : DocumentListener {
        std::vector<std::pair<int32_t, Fixed>> changes;  // event, the item's top then
        int documentChanges = 0;
        const ItemObject* item = nullptr;
        void itemChanged(ItemObject* i, int32_t event, int32_t) override {
            if (i != item) return;
            FixedRect b;
            ItemGetBounds(i, &b);
            changes.emplace_back(event, b.top);
        }
        void documentChanged() override { ++documentChanges; }
    };
    struct Case {
        bool textBox;
        Fixed y, height;
        int16_t columns;
        int32_t firstEvent;
        bool samePlace;
        const char* why;
    };
    const Case cases[] = {
        {false, 10 * kPt, kBlankField, 0, kItemMovedEvent, false, "a move"},
        {false, kBlankField, 90 * kPt, 0, kItemChangedEvent, true, "a new size"},
        {true, kBlankField, kBlankField, 2, kItemCompositionEvent, true, "columns only"},
    };
    int32_t id = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ItemObject* item = box(c.textBox ? kItemTextBox : kItemPlain, id++);
        if (c.textBox) {
            // Wide enough for two columns.
            GeometryValues w = blank();
            w.width = 300 * kPt;
            ASSERT_EQ(applyGeometryValues(item, w), 0);
        }
        FixedRect before;
        ItemGetBounds(item, &before);
        Heard heard;
        heard.item = item;
        DocumentRecord* document = documentOfItem(item);
        ASSERT_NE(document, nullptr);
        addDocumentListener(*document, &heard);
        GeometryValues v = blank();
        v.y = c.y, v.height = c.height, v.columns = c.columns;
        const int32_t code = applyGeometryValues(item, v);
        removeDocumentListener(*document, &heard);
        ASSERT_EQ(code, 0);
        ASSERT_FALSE(heard.changes.empty());
        EXPECT_EQ(heard.changes.front().first, c.firstEvent);
        EXPECT_EQ(heard.changes.front().second, before.top) << "heard at the old place";
        FixedRect after;
        ItemGetBounds(item, &after);
        EXPECT_EQ(after.top == before.top, c.samePlace);
        EXPECT_GT(heard.documentChanges, 0);
    }
}
}  // namespace
namespace {
// A straight line across or down has no height or no width of its own: it takes typed
// moves, sizes and turns like any item, and only a size that leaves a dot both ways is
// refused. The same holds for a group of such lines.
TEST_F(GeometryValuesTest, LinesAcrossAndDownTakeTypedValues) {
    const Fixed top = kPasteboard + kPt + 100 * kPt, left = pageLeft(0) + kPt + 50 * kPt;
    struct Case {
        FixedPoint a, b;
        Fixed x, width, height, angle;
        int32_t want;  // 0, or the message of the refusal
        const char* why;
    };
    const Case cases[] = {
        {{top, left}, {top, left + 80 * kPt}, 60 * kPt, kBlankField, kBlankField, kBlankField, 0, "across: moved"},
        {{top, left}, {top, left + 80 * kPt}, kBlankField, 100 * kPt, kBlankField, kBlankField, 0, "across: longer"},
        {{top, left}, {top, left + 80 * kPt}, kBlankField, kBlankField, kBlankField, 30 * kPt, 0, "across: turned"},
        {{top, left}, {top + 80 * kPt, left}, 60 * kPt, kBlankField, kBlankField, kBlankField, 0, "down: moved"},
        {{top, left}, {top + 40 * kPt, left + 80 * kPt}, kBlankField, kBlankField, 0, kBlankField, 0,
         "a slanting line laid flat"},
        {{top, left}, {top, left + 80 * kPt}, kBlankField, 0, kBlankField, kBlankField, kMinimumHeightMessage,
         "shrunk to a dot"},
    };
    int32_t id = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        AlertLogClear();
        ItemObject* l = line(0, id++, c.a, c.b);
        const std::string before = serialise();
        GeometryValues v = blank();
        v.x = c.x, v.width = c.width, v.height = c.height, v.angle = c.angle;
        const int32_t code = applyGeometryValues(l, v);
        if (c.want != 0) {
            EXPECT_EQ(code, kApiOutOfRange);
            EXPECT_EQ(messages(), std::vector<int32_t>{c.want});
            EXPECT_EQ(serialise(), before);
            continue;
        }
        ASSERT_EQ(code, 0);
        EXPECT_TRUE(messages().empty());
        const GeometryValues got = itemGeometryValues(l);
        if (c.x != kBlankField) {
            EXPECT_EQ(got.x, c.x);
        }
        if (c.width != kBlankField) {
            EXPECT_EQ(got.width, c.width);
        }
        if (c.height != kBlankField) {
            EXPECT_EQ(got.height, c.height);
        }
        if (c.angle != kBlankField) {
            EXPECT_EQ(got.angle, c.angle);
        }
        expectUndoRedoCycles(before, 2);
    }
    // Two lines across, grouped: the group moves as a whole.
    GroupItem* g = groupOfLinesAcross(60);
    const std::string before = serialise();
    GeometryValues v = blank();
    v.y = 10 * kPt;
    ASSERT_EQ(applyGeometryValues(g, v), 0);
    EXPECT_EQ(itemGeometryValues(g).y, 10 * kPt);
    expectUndoRedoCycles(before, 2);
}
}  // namespace
namespace {
// A line takes no size below zero either way, slanting or not: it is refused as too small
// and nothing changes.
TEST_F(GeometryValuesTest, ALineTakesNoSizeBelowZero) {
    const Fixed top = kPasteboard + kPt + 100 * kPt, left = pageLeft(0) + kPt + 50 * kPt;
    struct Case {
        FixedPoint b;
        Fixed width, height;
        int32_t message;
        const char* why;
    };
    const Case cases[] = {
        {{top + 40 * kPt, left + 80 * kPt}, -100 * kPt, kBlankField, kMinimumWidthMessage, "slanting, width below zero"},
        {{top + 40 * kPt, left + 80 * kPt}, kBlankField, -100 * kPt, kMinimumHeightMessage, "slanting, height below zero"},
        {{top, left + 80 * kPt}, kBlankField, -5 * kPt, kMinimumHeightMessage, "across, height below zero"},
        {{top + 80 * kPt, left}, -1, kBlankField, kMinimumWidthMessage, "down, width a unit below zero"},
    };
    int32_t id = 70;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        AlertLogClear();
        ItemObject* l = line(0, id++, {top, left}, c.b);
        const std::string before = serialise();
        GeometryValues v = blank();
        v.width = c.width, v.height = c.height;
        EXPECT_EQ(applyGeometryValues(l, v), kApiOutOfRange);
        EXPECT_EQ(messages(), std::vector<int32_t>{c.message});
        EXPECT_EQ(serialise(), before);
    }
}

// A group of lines all across has no height to scale: a typed height leaves its members
// across and as long as they were, and a typed width with it still stretches them along.
TEST_F(GeometryValuesTest, AGroupOfLinesAcrossKeepsItsMembersFlat) {
    const Fixed top = kPasteboard + kPt + 100 * kPt;
    GroupItem* g = groupOfLinesAcross(90);
    struct Case {
        Fixed width, height;
        Fixed wantWidth, memberLength;
        const char* why;
    };
    const Case cases[] = {
        {kBlankField, 50 * kPt, 180 * kPt, 80 * kPt, "a height alone"},
        {360 * kPt, 50 * kPt, 360 * kPt, 160 * kPt, "a width and a height"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string before = serialise();
        const Fixed y = itemGeometryValues(g).y;
        GeometryValues v = blank();
        v.width = c.width, v.height = c.height;
        ASSERT_EQ(applyGeometryValues(g, v), 0);
        const GeometryValues got = itemGeometryValues(g);
        EXPECT_EQ(got.width, c.wantWidth);
        EXPECT_EQ(got.height, 0);
        EXPECT_EQ(got.y, y);
        for (ItemObject* m : g->members) {
            FixedPoint a, b;
            itemAnchorPoints(*m, &a, &b);
            EXPECT_EQ(a.v, top);
            EXPECT_EQ(b.v, top);
            EXPECT_EQ(b.h - a.h, c.memberLength);
        }
        if (c.width == kBlankField) {
            EXPECT_EQ(serialise(), before);
        } else {
            expectUndoRedoCycles(before, 2);
        }
    }
}
}  // namespace
