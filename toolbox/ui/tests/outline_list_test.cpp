/*
 * Adds rows to an outline list control, opens and closes one of them, and checks two views of the
 * result: the tree linked through firstChild and nextSibling, and displayRows, the flat list of
 * what is shown.
 */
#include "toolbox/ui/outline_list.h"

#include <gtest/gtest.h>

namespace {

TEST(OutlineList, RowsAddedTogetherFollowTheirSiblingLinks) {
    OutlineListControl list;
    OutlineRow* first = OutlineListAddRows(list, nullptr, nullptr, 2, true);
    ASSERT_NE(first, nullptr);
    OutlineRow* children = OutlineListAddRows(list, first, nullptr, 4, false);
    std::vector<uint32_t> ids;
    for (OutlineRow* r = children; r; r = r->nextSibling) ids.push_back(r->id);
    // Ids count on across calls: the two top rows took 1 and 2, so the four children get 3 to 6.
    EXPECT_EQ(ids, (std::vector<uint32_t>{3, 4, 5, 6}));
    EXPECT_EQ(first->firstChild, children);
    // Inserted after the first child: between it and the second.
    OutlineRow* middle = OutlineListAddRows(list, first, children, 1, false);
    EXPECT_EQ(children->nextSibling, middle);
    EXPECT_EQ(middle->nextSibling->id, 4u);
    EXPECT_EQ(list.displayRows.size(), 2u + 5u);
    EXPECT_EQ(OutlineListAddRows(list, nullptr, nullptr, 0, false), nullptr);
}

TEST(OutlineList, ClosedRowsHideTheirChildrenFromTheDisplay) {
    OutlineListControl list;
    OutlineRow* top = OutlineListAddRows(list, nullptr, nullptr, 1, true);
    OutlineListAddRows(list, top, nullptr, 3, false);
    EXPECT_EQ(list.displayRows.size(), 4u);
    OutlineListSetRowState(list, kOutlineOpenState, top->id, 0);
    EXPECT_EQ(list.displayRows.size(), 1u);
    EXPECT_EQ(OutlineListGetRowState(list, kOutlineOpenState, top->id), 0);
    // The event carries an index into displayRows, not a row id. Index 0 is the closed top row,
    // which opens again, so 1 + 3 rows are shown.
    EXPECT_TRUE(OutlineListHandleEvent(list, 0));
    EXPECT_EQ(list.displayRows.size(), 4u);
    EXPECT_FALSE(OutlineListHandleEvent(list, 1));   // a row without children
    EXPECT_FALSE(OutlineListHandleEvent(list, 4));   // past the end
    EXPECT_FALSE(OutlineListHandleEvent(list, -1));
    OutlineListClear(list);
    EXPECT_TRUE(list.displayRows.empty());
    EXPECT_EQ(list.root.firstChild, nullptr);
}

}  // namespace
