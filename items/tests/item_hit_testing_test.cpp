/*
 * Checks which item a mouse point hits, which items a view shows, and what the queries about type
 * texts, listeners, kinds and enclosing groups answer. Items are built on the stack with
 * whole-point outlines, and most tests run a table of cases over them. A hit goes through one
 * HitRecord: the point goes in, and the part and the item struck come back. Groups borrow stack
 * items as members and have to lose them again before they are destroyed. Hook handlers, the
 * pending tool and its routine are program-wide, so a test that sets one undoes it at its end.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "document/layout_view.h"
#include "geometry/shape_handle.h"
#include "items/group_item.h"
#include "items/item_geometry.h"
#include "items/item_hit_testing.h"
#include "items/item_kinds.h"
#include "items/item_listeners.h"
#include "items/line_frame_geometry.h"
#include "items/picture_box_item.h"
#include "items/text_box_item.h"
#include "modules/hook_bus.h"
#include "toolbox/api_error.h"
#include "toolbox/object_refs.h"
#include "undo/box_contents.h"

namespace {

constexpr Fixed kOne = 0x10000;
// Points become 16.16 fixed numbers: pt(0.5) is 0x8000 and pt(30) is 0x1E0000. The cast drops
// anything finer than 1/65536 toward zero.
constexpr Fixed pt(double v) { return static_cast<Fixed>(v * kOne); }

// The arguments follow the order of the outline words, top, left, bottom, right, and not x before
// y. The frame width goes into the first geometry word, and the default of 0 means a box without a
// frame.
void rect(ItemObject& item, double top, double left, double bottom, double right, double frame = 0) {
    item.shapeCode = 5;
    item.outline[0] = pt(top), item.outline[1] = pt(left), item.outline[2] = pt(bottom), item.outline[3] = pt(right);
    item.geometry.words[0] = pt(frame);
}

// A triangle with its apex up, as the outline handle of a free contour (shape code 11).
ShapeHandle triangle(double top, double left, double bottom, double right) {
    // Four points for three corners, because the contour repeats its first point to close. Points
    // are written vertical first: triangle(10, 10, 50, 50) gives (50, 10), (10, 30), (50, 50),
    // (50, 10). The handle is left to the caller to dispose of.
    ShapeHandle s = newOneContourShape(4);
    FixedPoint* p = contourPoints(shapeContour(s, 0));
    p[0] = {pt(bottom), pt(left)};
    p[1] = {pt(top), pt((left + right) / 2)};
    p[2] = {pt(bottom), pt(right)};
    p[3] = p[0];
    return s;
}

// Takes x first, as the case tables do, and swaps, because IntPoint holds the vertical coordinate
// first. The casts are needed since braces refuse to narrow an int. The rest of the record starts
// at zero.
HitRecord at(int x, int y) {
    HitRecord hit{};
    hit.where = IntPoint{static_cast<int16_t>(y), static_cast<int16_t>(x)};
    return hit;
}

// Keeps the hook bus running around each test, so that handlers can be registered and a hit can be
// offered to them.
class HitTests : public ::testing::Test {
protected:
    void SetUp() override { startHookBus(); }
    void TearDown() override { stopHookBus(); }
};

// Members lent to a group for a test: the group gives them back before it is destroyed
// (a group deletes its members).
class LentMembers {
public:
    // Replaces the whole member list and leaves the members' parent pointers alone; a test that
    // needs the upward link sets it itself.
    LentMembers(ItemObject& group, std::vector<ItemObject*> members) : group_(group) { group.members = members; }
    // Emptying the list drops the pointers without deleting the stack items. Declare the object
    // after its group, so that reverse destruction runs this before the group's own destructor.
    ~LentMembers() { group_.members.clear(); }
    // The destructor of a copy would empty the group while the first object still counts on its
    // members.
    LentMembers(const LentMembers&) = delete;
    LentMembers& operator=(const LentMembers&) = delete;

private:
    ItemObject& group_;
};

TEST_F(HitTests, ItemsOfEveryKindAtPointsInsideOnTheFrameAndOutside) {
    PlainItem plain;
    // With a 4 point frame the band at the left runs from x 10 to 14, so x 11 is on the frame and
    // x 30 is content.
    rect(plain, 10, 10, 50, 50, 4);
    TextBoxItem text;
    rect(text, 10, 10, 50, 50);
    PictureBoxItem picture;
    // The right edge is exclusive and the left one inclusive: with a 1 point frame x 49 is still
    // on the frame and x 50 is outside, while the text box is already hit at x 10.
    rect(picture, 10, 10, 50, 50, 1);
    PlainItem line;
    line.shapeCode = 1;
    // A level line at y 30 from x 10 to 90, 2 points thick. A point 3 below its axis still hits
    // and one 6 below does not; x 95 is past the end and misses.
    line.outline[0] = pt(30), line.outline[1] = pt(10), line.outline[2] = pt(30), line.outline[3] = pt(90);
    line.geometry.words[0] = pt(2);
    PlainItem contour;
    contour.shapeCode = 11;
    // For a free contour the first outline word holds the reference of the shape handle instead of
    // a coordinate. The test owns that handle and disposes of it after the last case.
    contour.outline[0] = static_cast<int32_t>(triangle(10, 10, 50, 50).ref());
    Kind5Item five;
    rect(five, 10, 10, 50, 50);
    // A quarter turn about the centre leaves the box spanning x 30 to 70 and y -10 to 70. So (50,
    // 65) falls inside, while (80, 30), which the unturned outline covers, falls outside.
    PlainItem turned;
    rect(turned, 10, 10, 50, 90);
    turned.rotation = pt(90);  // 40 x 80 about (30, 50): now 80 tall, 40 wide
    GroupItem group;
    PlainItem left, right;
    rect(left, 10, 10, 50, 50);
    rect(right, 10, 60, 50, 100);
    // The members leave a gap from x 50 to 60. A point at x 55 misses although it lies within the
    // rectangle around both, so a group is hit through its members and not through its bounds.
    LentMembers lent(group, {&left, &right});

    struct Case {
        const char* what;
        ItemObject* item;
        int x, y;
        bool hit;
        int16_t part;
    };
    const Case cases[] = {
        {"box inside", &plain, 30, 30, true, kHitContent},
        {"box on its frame", &plain, 11, 30, true, kHitFrame},
        {"box outside", &plain, 60, 30, false, kHitNothing},
        {"text box inside", &text, 30, 30, true, kHitContent},
        {"text box without frame at its edge", &text, 10, 30, true, kHitContent},
        {"picture box frame", &picture, 49, 30, true, kHitFrame},
        {"picture box just outside", &picture, 50, 30, false, kHitNothing},
        {"line on it", &line, 50, 30, true, kHitFrame},
        {"line within the slop", &line, 50, 33, true, kHitFrame},
        {"line beyond the slop", &line, 50, 36, false, kHitNothing},
        {"line past its end", &line, 95, 30, false, kHitNothing},
        {"free contour inside", &contour, 30, 40, true, kHitContent},
        {"free contour's corner cut off", &contour, 12, 12, false, kHitNothing},
        {"kind 5", &five, 30, 30, true, kHitContent},
        {"turned box below its own rectangle", &turned, 50, 65, true, kHitContent},
        {"turned box where it was before", &turned, 80, 30, false, kHitNothing},
        {"group: its second member", &group, 80, 30, true, kHitContent},
        {"group: between its members", &group, 55, 30, false, kHitNothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh record for each case, so that a part left by the case before cannot satisfy the
        // check.
        HitRecord hit = at(c.x, c.y);
        hit.item = ObjectRefOf(c.item);
        EXPECT_EQ(hitTestItem(nullptr, c.item, &hit, 0), c.hit);
        // The part is checked on a miss too, where it has to read kHitNothing.
        EXPECT_EQ(hit.part, c.part);
    }
    // The handle is read back out of the item's outline, after the loop because the contour cases
    // still need the shape.
    ShapeHandle s = itemShapeHandle(contour);
    disposeHandleRef(&s);
    // Without an item the answer is a plain miss, whether or not there is a record to fill.
    EXPECT_FALSE(hitTestItem(nullptr, nullptr, nullptr, 0));
    HitRecord hit = at(0, 0);
    EXPECT_FALSE(hitTestItem(nullptr, nullptr, &hit, 0));
}

// Shown in a view: any item but a marked one; a hidden one only as the current item or
// the group around it, and a marked one never, not even as the current item.
TEST_F(HitTests, AHiddenItemIsShownOnlyAsTheCurrentItemAndAMarkedOneNever) {
    TextBoxItem item, other;
    GroupItem group;
    // The group lists the item here and the item gets its parent on the next line, so the pair is
    // linked in both directions.
    LentMembers lent(group, {&item});
    item.parent = &group;
    LayoutView view(-1);
    // In the cases 0x0080 in the first flag word hides an item and 0x0400 in the third marks it.
    // The flags go on the item asked about, which is not always the current one.
    struct Case {
        const char* why;
        uint16_t first, third;
        ItemObject* current;
        ItemObject* asked;
        bool shown;
    };
    const Case cases[] = {
        {"plain", 0, 0, nullptr, &item, true},
        {"hidden, no current item", 0x0080, 0, nullptr, &item, false},
        {"hidden, another item current", 0x0080, 0, &other, &item, false},
        {"hidden and current", 0x0080, 0, &item, &item, true},
        {"a hidden group around the current item", 0x0080, 0, &item, &group, true},
        {"marked", 0, 0x0400, nullptr, &item, false},
        {"marked and current", 0, 0x0400, &item, &item, false},
        {"hidden, marked and current", 0x0080, 0x0400, &item, &item, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        c.asked->firstFlags = c.first, c.asked->thirdFlags = c.third;
        view.setCurrentItem(c.current);
        EXPECT_EQ(itemShownInView(&view, c.asked), c.shown);
        // The item and the group are shared by the cases, so flags left on one would still be set
        // in a later case.
        c.asked->firstFlags = 0, c.asked->thirdFlags = 0;
    }
    // Undoes the links by hand, so that neither the view nor the item points at another stack
    // object while they are destroyed.
    view.setCurrentItem(nullptr);
    item.parent = nullptr;
}

TEST_F(HitTests, AFlaggedGroupKeepsTheMemberHitWithoutAskingModules) {
    // Static because a lambda without captures cannot reach a local variable. It is set to 0 again
    // on the next line, since a static keeps its count if the test is run more than once.
    static int asked = 0;
    asked = 0;
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookItemHit, [](void* block) -> int32_t {
        auto* b = static_cast<ItemHitHookBlock*>(block);
        ++asked;
        b->answered = 1;
        b->hit = 1;
        return 0;
    }, 1, 100, &handle), 0);
    GroupItem group;
    // Bit 0 flags the group, which makes it record the member that was hit in groupValue1.
    group.groupFlags = 1;
    PlainItem first, second;
    rect(first, 10, 10, 50, 50);
    rect(second, 10, 60, 50, 100);
    LentMembers lent(group, {&first, &second});
    // x 80 lies in the second member, which spans 60 to 100, and outside the first. The first is a
    // miss and is not offered to the handler, so the count stops at one.
    HitRecord hit = at(80, 30);
    EXPECT_TRUE(hitTestItem(nullptr, &group, &hit, 0));
    EXPECT_EQ(static_cast<uint32_t>(group.groupValue1), ObjectRefOf(&second)) << "the member hit is kept";
    EXPECT_EQ(hit.item, ObjectRefOf(&second));
    EXPECT_EQ(asked, 1) << "the module is asked for the member, not for the group";
    // A handler left registered would go on answering for later hits.
    unregisterHookHandler(kHookItemHit, handle);
}

TEST_F(HitTests, AModuleTurnsAHitIntoAMissAndChangesThePart) {
    struct Answer {
        uint8_t answered, hit;
        int16_t part;
    };
    // The handler copies this into the hook block, so each case has to fill it before the hit test
    // runs.
    static Answer answer{};
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookItemHit, [](void* block) -> int32_t {
        auto* b = static_cast<ItemHitHookBlock*>(block);
        b->answered = answer.answered;
        b->hit = answer.hit;
        b->part = answer.part;
        return 0;
    }, 1, 100, &handle), 0);
    PlainItem box;
    rect(box, 10, 10, 50, 50);
    // An answered block decides both the result and the part: {1, 0, 7} gives a miss that still
    // carries part 7. In the last case x 80 is right of the box, so the handler's hit with part 9
    // is not used.
    const struct {
        Answer answer;
        int x;
        bool hit;
        int16_t part;
    } cases[] = {
        {{1, 0, 7}, 30, false, 7},
        {{1, 1, 9}, 30, true, 9},
        {{0, 0, 7}, 30, true, kHitContent},   // not answered: the view's result stands
        {{1, 1, 9}, 80, false, kHitNothing},  // a miss is not offered
    };
    for (const auto& c : cases) {
        answer = c.answer;
        HitRecord hit = at(c.x, 30);
        EXPECT_EQ(hitTestItem(nullptr, &box, &hit, 0), c.hit);
        EXPECT_EQ(hit.part, c.part);
    }
    unregisterHookHandler(kHookItemHit, handle);
}

TEST_F(HitTests, APendingToolTakesTheHit) {
    static int taken = 0;
    taken = 0;
    // The setter returns the routine it replaces, which is put back at the end together with the
    // tool.
    const ToolHitRoutine before = setToolHitRoutine([](HitRecord*) { ++taken; });
    const int16_t savedTool = pendingTool;
    pendingTool = 2;
    PlainItem box;
    rect(box, 10, 10, 50, 50);
    HitRecord hit = at(30, 30);
    // The point is well inside the box, yet the answer is false: the tool's routine has run in
    // place of the item test.
    EXPECT_FALSE(hitTestItem(nullptr, &box, &hit, 0));
    EXPECT_EQ(taken, 1);
    toolOptionFlags |= kToolOptionHitsItems;
    EXPECT_TRUE(hitTestItem(nullptr, &box, &hit, 0)) << "unless the tool lets items take hits";
    toolOptionFlags = 0;
    pendingTool = savedTool;
    setToolHitRoutine(before);
}

// The text depends on both kind and shape. Shape 5 gives 8449, 8405 and 8404 for a plain item, a
// text box and a picture box, and shape 1 names a plain line but gives -1 for a picture box.
TEST_F(HitTests, TypeTextsByKindAndShapeUnlessAModuleNamesOne) {
    struct Case {
        uint8_t kind;
        uint16_t code;
        int32_t want;
    };
    const Case cases[] = {
        {kItemPlain, 5, 8449}, {kItemPlain, 1, 8412}, {kItemPlain, 11, 8455}, {kItemTextBox, 5, 8405},
        {kItemTextBox, 2, 8458}, {kItemPictureBox, 5, 8404}, {kItemPictureBox, 10, 8440}, {kItemPictureBox, 1, -1},
        {kItemPlain, 12, -1}, {kItemPlain, 0, -1},
    };
    for (const Case& c : cases) {
        // Each case builds the real class, so that the kind comes from its constructor and is not
        // set by hand.
        std::unique_ptr<ItemObject> item;
        if (c.kind == kItemTextBox) item = std::make_unique<TextBoxItem>();
        else if (c.kind == kItemPictureBox) item = std::make_unique<PictureBoxItem>();
        else item = std::make_unique<PlainItem>();
        item->shapeCode = c.code;
        // The cast makes the failure message print the kind as a number; a uint8_t would be
        // streamed as a character.
        EXPECT_EQ(itemTypeTextId(item.get()), c.want) << int(c.kind) << "/" << c.code;
    }
    Kind5Item five;
    // A kind 5 item carries its own text id in wordA, whatever its shape.
    five.wordA = 9100;
    EXPECT_EQ(itemTypeTextId(&five), 9100);
    GroupItem lead;
    lead.groupFlags = 2;
    TextBoxItem member;
    member.shapeCode = 5;
    LentMembers lent(lead, {&member});
    EXPECT_EQ(itemTypeTextId(&lead), 8405) << "a lead-member group names its first member";
    EXPECT_EQ(itemTypeTextId(nullptr), -1);

    uint16_t handle = 0;
    // Registered after the table checks, because this handler answers for every item it is asked
    // about. The plain box below would otherwise give 8449.
    ASSERT_EQ(registerHookHandler(kHookItemTypeText, [](void* block) -> int32_t {
        static_cast<ItemTypeTextHookBlock*>(block)->answer = 777;
        return 0;
    }, 1, 100, &handle), 0);
    PlainItem box;
    box.shapeCode = 5;
    EXPECT_EQ(itemTypeTextId(&box), 777);
    unregisterHookHandler(kHookItemTypeText, handle);
}

// Does nothing when called: the test asks only whether a listener is present.
struct NullListener : ItemListener {
    void itemFieldChanged(ItemChangeGroup*, ItemObject*, const void*) override {}
};

TEST(ItemQueryEntries, ListenersByEventBitAndTheirErrors) {
    PlainItem item;
    NullListener l;
    addItemListener(item, 5, &l);
    // 9 is neither of the two answers, so the check also proves that the call wrote to out.
    uint8_t out = 9;
    EXPECT_EQ(itemHasListeners(&item, 1u << 5, &out), 0);
    EXPECT_EQ(out, 1);
    EXPECT_EQ(itemHasListeners(&item, 1u << 4, &out), 0);
    EXPECT_EQ(out, 0);
    out = 9;
    EXPECT_EQ(itemHasListeners(&item, 1u << 21, &out), 0) << "no error for a bit beyond field 20";
    EXPECT_EQ(out, 0);
    // Field 5 has a listener and its bit is in the mask, yet the answer is 0, so the mask has to
    // be a single bit.
    EXPECT_EQ(itemHasListeners(&item, (1u << 5) | 1u, &out), 0);
    EXPECT_EQ(out, 0) << "two bits name no event";
    // A null item gives error 4, which is also kept as the last error; a null result pointer gives
    // 6.
    EXPECT_EQ(itemHasListeners(nullptr, 1, &out), 4);
    EXPECT_EQ(lastErrorCode(), 4);
    EXPECT_EQ(itemHasListeners(&item, 1, nullptr), 6);
    // The listener is destroyed before the item, so it is taken off while both exist.
    removeItemListener(item, 5, &l);
    int32_t count = 0;
    EXPECT_EQ(apiHandlerSetItemCount(nullptr, 0, &count), 4);
    EXPECT_EQ(apiHandlerSetItems(nullptr, 0, Handle(), &count), 4);
    clearLastError();
    EXPECT_EQ(documentIdOfItem(nullptr), -1);
    item.documentId = 12;
    EXPECT_EQ(documentIdOfItem(&item), 12);
    // Id 12 is just a number in the item's field, which documentIdOfItem hands back unchecked.
    // Finding the project needs a document that is open.
    EXPECT_EQ(projectOfItem(&item), nullptr) << "no open document";
}

TEST(ItemSummaries, BoxesLinesAndOneKind) {
    PlainItem line1, line2, plainBox;
    TextBoxItem textBox, textLine;
    line1.shapeCode = line2.shapeCode = 1;
    plainBox.shapeCode = textBox.shapeCode = 5;
    textLine.shapeCode = 2;
    GroupItem g;
    struct Case {
        std::vector<ItemObject*> members;
        bool boxes, lines;
        uint8_t kind;
    };
    // boxes and lines hold when all members are of that shape, so a mix clears both. kItemPlain is
    // itself 0, so a kind of 0 can mean plain items or no single kind.
    const Case cases[] = {
        {{&line1, &line2}, false, true, kItemPlain},
        {{&plainBox, &textBox}, true, false, 0},
        {{&textBox, &textLine}, false, false, 0},
        {{&plainBox, &line1}, false, false, kItemPlain},
        {{&textBox}, true, false, kItemTextBox},
    };
    for (const Case& c : cases) {
        // The list is assigned directly because it changes from case to case, so the test has to
        // empty it itself at the end.
        g.members = c.members;
        const ItemKindSummary s = itemKindSummary(&g);
        EXPECT_EQ(s.boxes, c.boxes);
        EXPECT_EQ(s.lines, c.lines);
        EXPECT_EQ(s.kind, c.kind);
    }
    GroupItem inner;
    inner.members = {&line2, &textLine};
    // The leaves are line1, line2 and textLine: all lines, but of plain and text box kind. Adding
    // a box to the inner group is enough to make allStraightLines false for the outer one.
    g.members = {&line1, &inner};
    const ItemKindSummary tree = itemTreeKindSummary(&g);
    EXPECT_TRUE(tree.lines) << "every leaf is a line";
    EXPECT_EQ(tree.kind, 0) << "of two kinds";
    EXPECT_TRUE(allStraightLines(&g));
    inner.members.push_back(&plainBox);
    EXPECT_FALSE(allStraightLines(&g));
    EXPECT_EQ(firstLeafItem(&g), &line1);
    g.members = {&inner, &line1};
    EXPECT_EQ(firstLeafItem(&g), &line2) << "through a nested group";
    EXPECT_EQ(itemKindSummary(nullptr).kind, 0);
    // Both groups hold stack objects, and g also holds inner, so both lists are emptied before the
    // destructors run.
    inner.members.clear();
    g.members.clear();
}

// The groups are linked through parent alone. Their member lists stay empty, so they have nothing
// to delete when they are destroyed.
TEST(OuterGroups, TheOutermostAncestorsBelowFullStrength) {
    GroupItem outer, middle, inner;
    PlainItem item;
    item.parent = &inner;
    inner.parent = &middle;
    middle.parent = &outer;
    inner.backgroundOpacity = kOne / 2;
    middle.backgroundOpacity = kOne;
    outer.backgroundOpacity = kOne / 4;
    EXPECT_EQ(outermostParentBelowOne(&item, nullptr), &outer);
    // Outer itself is left out when it is the stop. Middle is at full strength, which leaves inner
    // at one half.
    EXPECT_EQ(outermostParentBelowOne(&item, &outer), &inner) << "the walk stops at stop";
    EXPECT_EQ(outermostLargeGroup(&item), &outer);
    outer.groupFlags = 1;
    // With outer flagged the answer falls to inner and not to middle, whose opacity is full.
    EXPECT_EQ(outermostLargeGroup(&item), &inner) << "a flagged group is passed over";
    EXPECT_EQ(outermostLargeGroup(&outer), nullptr) << "no parent";
}

}  // namespace
