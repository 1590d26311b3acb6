/*
 * Checks which items count as constrained members, and which parent changes reach the
 * parent-changed hook. Each test starts from a fresh group of two boxes and a line, linked both
 * ways through members and parent. The hook appends to a shared list, so expectations within a
 * test build on the calls before them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "items/item_object.h"
#include "items/item_structure.h"

namespace {

std::vector<ItemObject*> gMoved;
void recordMove(ItemObject* item, ItemObject*) { gMoved.push_back(item); }

// A constrained group: the constraining box first, then a rectangle and a line.
struct ConstrainedGroup : ::testing::Test {
    ItemObject group{kItemGroup, 1}, box{kItemPictureBox, 1}, rect{kItemPictureBox, 1}, line{kItemLine, 1};
    ItemObject other{kItemGroup, 1};
    void SetUp() override {
        for (ItemObject* item : {&group, &box, &rect, &line}) item->constrained = 1;
        box.shapeCode = rect.shapeCode = 5;
        line.shapeCode = 1;
        // Order matters: the first member is the constraining box, so box and rect differ only by
        // position here.
        group.members = {&box, &rect, &line};
        for (ItemObject* member : group.members) member->parent = &group;
        gMoved.clear();
        setItemParentChangedHook(recordMove);
    }
    void TearDown() override {
        group.members.clear();  // the members live in the fixture
        // The hook outlives the fixture, so it is cleared to keep later tests from recording into
        // gMoved.
        setItemParentChangedHook(nullptr);
    }
};

TEST_F(ConstrainedGroup, PredicatesOfTheGroupAndItsMembers) {
    EXPECT_TRUE(isConstrainedGroup(&group));
    EXPECT_FALSE(isMemberOfConstrainedGroup(&group));
    EXPECT_TRUE(isInConstrainedGroup(&group));
    EXPECT_TRUE(isMemberOfConstrainedGroup(&rect));
    EXPECT_FALSE(isConstrainedMember(&box)) << "the constraining box";
    EXPECT_TRUE(isConstrainedMember(&rect));
    EXPECT_FALSE(isConstrainedMember(&line)) << "a line";
    EXPECT_EQ(firstGroupMember(&rect), &box);
    EXPECT_EQ(groupOfItem(&group), &group);
}

TEST_F(ConstrainedGroup, ParentChangesTellTheHookOnlyWhereTheRulesSay) {
    setItemParent(&rect, &other, true);
    EXPECT_TRUE(gMoved.empty()) << "a constrained member";
    EXPECT_EQ(rect.parent, &other);
    ItemObject loose(kItemPictureBox, 1);
    setItemParent(&loose, &group, true);
    EXPECT_TRUE(gMoved.empty()) << "into a constrained group";
    setItemParent(&loose, &other, true);
    EXPECT_TRUE(gMoved.empty()) << "out of a constrained group";
    // Neither side is constrained now: loose leaves other for no parent, giving the first recorded
    // move.
    setItemParent(&loose, nullptr, true);
    EXPECT_EQ(gMoved, (std::vector<ItemObject*>{&loose}));
    setItemParent(&group, &other, true);
    EXPECT_EQ(gMoved.back(), &group) << "a constrained group is always told";
    // loose already has no parent, so the count stays at two: loose, then group.
    setItemParent(&loose, nullptr, true);
    EXPECT_EQ(gMoved.size(), 2u) << "the same parent changes nothing";
    // other is declared after group and so destroyed first; this drops the link to it.
    group.parent = nullptr;
}

}  // namespace
