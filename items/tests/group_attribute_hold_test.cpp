// The group attribute hold takes the partners that members of a group carry out of their
// sets and puts them back as they were bound.
#include "items/group_attribute_hold.h"

#include "items/group_item.h"
#include "undo/tests/item_undo_fixture.h"

namespace {

// Sets kept in memory; adding a member back gives it a listener entry of event 5, as
// the framework's facets do.
class MemorySets : public GroupAttributeAccess {
public:
    // Keyed by set id; the pair holds the first collection, then the second.
    std::map<uint32_t, std::pair<std::vector<Member>, std::vector<Member>>> sets;
    std::vector<std::string> log;

    bool collections(uint32_t id, std::vector<Member>* first, std::vector<Member>* second) override {
        auto it = sets.find(id);
        if (it == sets.end()) return false;
        *first = it->second.first;
        *second = it->second.second;
        return true;
    }
    void releaseMember(uint32_t id, ItemObject* item, bool first) override {
        auto& list = first ? sets[id].first : sets[id].second;
        // The log line below is written even when nothing was erased, so releasing the same item
        // twice would show as two "out" lines.
        std::erase_if(list, [&](const Member& m) { return m.item == item; });
        log.push_back("out " + std::to_string(item->itemId));
    }
    void addMember(uint32_t id, ItemObject* item, const KindSet& kinds, bool first) override {
        (first ? sets[id].first : sets[id].second).push_back({item, kinds});
        // Called for its side effect: the new entry lets the test see whether the hold clears away
        // what joining again left behind.
        listenersForEvent(item->listeners, 5);
        log.push_back("in " + std::to_string(item->itemId));
    }
};

class GroupAttributeHoldTest : public ItemUndoTest {
protected:
    void SetUp() override {
        ItemUndoTest::SetUp();
        makeSpreads(1);
        setGroupAttributeAccess(&sets);
    }
    void TearDown() override {
        // The access pointer refers to a member of this fixture, so it is cleared before the
        // fixture goes.
        setGroupAttributeAccess(nullptr);
        ItemUndoTest::TearDown();
    }
    MemorySets sets;
};

TEST_F(GroupAttributeHoldTest, PartnersLeaveTheirSetsAndComeBackAsTheyWereBound) {
    GroupItem* group = putGroup(0, 20, {21, 22, 23});
    const KindSet kinds{{0x5, 0x2}};
    // Item 21 is in the first collection of set 7 and 22 in the second; their marks, 1 and 0, say
    // the same. Item 23 has no mark, yet still counts among the hold's three members.
    sets.sets[7] = {{{item(21), {}}}, {{item(22), kinds}}};
    item(21)->attributeMarks[7] = 1;
    item(22)->attributeMarks[7] = 0;
    // An entry from before the hold, which must survive it, while the event 5 entry made by
    // addMember must not.
    listenersForEvent(item(22)->listeners, 2);
    {
        // The inner scope makes the hold's destructor run before the last checks. The log then has
        // two lines, "out 22" and "in 22"; a second restore by the destructor would add a third.
        GroupAttributeHold hold(group);
        EXPECT_EQ(hold.members().size(), 3u);
        ASSERT_EQ(hold.held().count(7), 1u);
        EXPECT_TRUE(sets.sets[7].second.empty()) << "the partner is out while the group changes";
        EXPECT_EQ(sets.log, std::vector<std::string>{"out 22"}) << "taken out once, not again for 22's own mark";
        releaseGroupAttributeHold(hold);
        EXPECT_TRUE(hold.held().empty());
    }
    ASSERT_EQ(sets.sets[7].second.size(), 1u);
    EXPECT_EQ(sets.sets[7].second[0].item, item(22));
    EXPECT_EQ(sets.sets[7].second[0].kinds, kinds) << "back with its kind set";
    EXPECT_EQ(item(22)->listeners.count(5), 0u) << "no entry it did not have before";
    EXPECT_EQ(item(22)->listeners.count(2), 1u);
    EXPECT_EQ(sets.log.size(), 2u) << "a released hold does nothing more when it goes";
}

TEST_F(GroupAttributeHoldTest, MembersWithoutMarksMakeAnEmptyHold) {
    GroupItem* group = putGroup(0, 20, {21, 22});
    // The set lists both items but neither carries a mark, so this shows that the hold goes by the
    // items' marks and not by the sets' lists.
    sets.sets[7] = {{{item(21), {}}}, {{item(22), {}}}};
    GroupAttributeHold hold(group);
    EXPECT_TRUE(hold.held().empty());
    releaseGroupAttributeHold(hold);
    EXPECT_TRUE(sets.log.empty());
}

}  // namespace
