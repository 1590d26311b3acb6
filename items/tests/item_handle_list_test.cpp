/*
 * Exercises an intrusive, owning list whose nodes share a base class with the list itself, so that
 * a list can be a node of another list. Appending hands a node to the list, which destroys it with
 * itself; unlinking hands it back to the caller. A hidden head node stands before the first
 * element while the list is not empty. The nodes log their names on destruction, and the tests
 * read order, ownership and copying from that log, which therefore has to outlive every list.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "items/item_handle_list.h"

namespace {

// A node that writes its name into a shared log when it is destroyed.
struct LoggedNode : ItemHandleListBase {
    LoggedNode(std::vector<std::string>* log, std::string name) : log(log), name(std::move(name)) {}
    ~LoggedNode() override { log->push_back(name); }
    ItemHandleListBase* cloneNode() const override {
        // The added mark tells a clone from its model in the log, so "r1" and "r1'" show which of
        // the two was destroyed.
        auto* copy = new LoggedNode(log, name + "'");
        return copy;
    }
    std::vector<std::string>* log;
    std::string name;
};

std::vector<std::string> names(const ItemHandleListBase& list) {
    std::vector<std::string> out;
    // The cast holds only when every node is a LoggedNode, so a list must not be passed here while
    // it contains a nested list.
    for (const ItemHandleListBase* n = list.first; n; n = n->next) out.push_back(static_cast<const LoggedNode*>(n)->name);
    return out;
}

TEST(ItemHandleList, EmptyListHasNoLinks) {
    ItemHandleList list;
    EXPECT_EQ(list.count, 0u);
    EXPECT_EQ(list.first, nullptr);
    EXPECT_EQ(list.owner, nullptr);
    EXPECT_EQ(list.source, nullptr);
}

// The nodes are never deleted by the test: the list owns them after the append and destroys them
// in order. The head node shows up neither in the count nor in the log.
TEST(ItemHandleList, DestroyingDestroysEachNodeOnceFirstToLast) {
    std::vector<std::string> log;
    {
        auto list = std::make_unique<ItemHandleList>();
        for (const char* n : {"a", "b", "c"}) appendItemHandleNode(*list, new LoggedNode(&log, n));
        EXPECT_EQ(list->count, 3u);
        // Code walking backwards cannot take a null previous link as the sign of the first
        // element.
        ASSERT_NE(list->first->previous, nullptr) << "the first node's previous link holds the head node";
        EXPECT_EQ(list->first->previous->next, list->first);
        ItemHandleListBase* asBase = list.release();
        delete asBase;  // through the first virtual operation
    }
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
}

// Takes out the first, middle and last node in turn, since each touches different links; for the
// first one the list's own first pointer has to move on as well.
TEST(ItemHandleList, UnlinkingKeepsTheChainWhole) {
    struct Case {
        int take;  // index of the node taken out of a, b, c
        std::vector<std::string> left;
    };
    const Case cases[] = {{0, {"b", "c"}}, {1, {"a", "c"}}, {2, {"a", "b"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.take);
        std::vector<std::string> log;
        ItemHandleList list;
        std::vector<LoggedNode*> nodes;
        for (const char* n : {"a", "b", "c"}) {
            nodes.push_back(new LoggedNode(&log, n));
            appendItemHandleNode(list, nodes.back());
        }
        ItemHandleListBase* head = list.first->previous;
        // An unlinked node no longer belongs to the list, so the test has to delete it.
        std::unique_ptr<LoggedNode> taken(nodes[c.take]);
        unlinkFromOwner(taken.get());
        EXPECT_EQ(taken->next, nullptr);
        EXPECT_EQ(taken->previous, nullptr);
        EXPECT_EQ(taken->owner, &list) << "the owner link stays";
        // Unlinking leaves the owner link set, so it is cleared by hand before the node is
        // destroyed; its end then no longer involves the list.
        taken->owner = nullptr;
        EXPECT_EQ(list.count, 2u);
        EXPECT_EQ(names(list), c.left);
        EXPECT_EQ(list.first->previous, head) << "the head node still stands before the first node";
        EXPECT_EQ(head->next, list.first);
        EXPECT_EQ(list.first->next->previous, list.first);
        EXPECT_TRUE(log.empty());
    }
}

// With the last element gone the head node goes too, and first is null again instead of pointing
// at a bare head. The next append must therefore build a new head.
TEST(ItemHandleList, UnlinkingTheOnlyNodeDestroysTheHeadAndEmptiesTheList) {
    std::vector<std::string> log;
    ItemHandleList list;
    auto node = std::make_unique<LoggedNode>(&log, "only");
    appendItemHandleNode(list, node.get());
    unlinkFromOwner(node.get());
    EXPECT_EQ(list.count, 0u);
    EXPECT_EQ(list.first, nullptr);
    node->owner = nullptr;
    // The head node is gone; the list can be filled again.
    appendItemHandleNode(list, new LoggedNode(&log, "again"));
    EXPECT_EQ(names(list), std::vector<std::string>{"again"});
}

TEST(ItemHandleList, DestroyingANestedListLeavesItsOwner) {
    std::vector<std::string> log;
    ItemHandleList outer;
    appendItemHandleNode(outer, new LoggedNode(&log, "x"));
    auto* inner = new ItemHandleList;
    appendItemHandleNode(outer, inner);
    appendItemHandleNode(*inner, new LoggedNode(&log, "inner1"));
    appendItemHandleNode(*inner, new LoggedNode(&log, "inner2"));
    appendItemHandleNode(outer, new LoggedNode(&log, "y"));
    ASSERT_EQ(outer.count, 3u);
    // The inner list counts as one element of the outer one. Deleting it destroys its own two
    // nodes and closes the gap between x and y, which are still alive when the log is compared.
    delete inner;
    EXPECT_EQ(outer.count, 2u);
    EXPECT_EQ(names(outer), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(log, (std::vector<std::string>{"inner1", "inner2"}));
}

struct Rows : ItemHandleSource {
    std::vector<std::string>* log;
    std::vector<std::string> rows;
    uint32_t elementCount() const override { return static_cast<uint32_t>(rows.size()); }
    ItemHandleListBase* makeNode(uint32_t i) const override {
        // Null says that the element has no node; the list skips it, so its count can be smaller
        // than elementCount().
        return rows[i].empty() ? nullptr : new LoggedNode(log, rows[i]);
    }
};

TEST(ItemHandleList, BuiltOverAContainerAndCopied) {
    std::vector<std::string> log;
    Rows rows;
    rows.log = &log;
    rows.rows = {"r1", "", "r3"};
    auto list = makeItemHandleList(&rows);
    EXPECT_EQ(list->source, &rows);
    EXPECT_EQ(names(*list), (std::vector<std::string>{"r1", "r3"})) << "an element without a node is left out";
    auto* nested = new ItemHandleList;
    appendItemHandleNode(*nested, new LoggedNode(&log, "n"));
    appendItemHandleNode(*list, nested);

    // Copying is deep for nodes and shallow for the source: each node is cloned, the nested list
    // with its contents, while both lists point at the same Rows object.
    ItemHandleList copy(*list);
    EXPECT_EQ(copy.source, &rows);
    ASSERT_EQ(copy.count, 3u);
    EXPECT_EQ(static_cast<LoggedNode*>(copy.first)->name, "r1'");
    // The third node of the copy, after the clones of r1 and r3. It has to be a new list whose
    // owner is the copy, or destroying the original would take it away.
    const ItemHandleListBase* copiedNested = copy.first->next->next;
    ASSERT_NE(copiedNested, nested);
    EXPECT_EQ(copiedNested->owner, &copy);
    ASSERT_EQ(copiedNested->count, 1u);
    EXPECT_EQ(static_cast<const LoggedNode*>(copiedNested->first)->name, "n'");
    list.reset();
    // Only names without the mark appear, so destroying the original touched none of the clones.
    EXPECT_EQ(log, (std::vector<std::string>{"r1", "r3", "n"}));
    EXPECT_EQ(copy.count, 3u) << "the copy owns nodes of its own";
}

}  // namespace
