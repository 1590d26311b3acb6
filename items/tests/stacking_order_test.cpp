/*
 * Moves items through a spread's linked list, toward its head or its tail, and compares the
 * resulting order as a string of letters. The two directions answer differently: toward the head a
 * move gives 0 and a move that can't happen gives 12, while toward the tail the answer is a bool.
 * What travels is a run, which may hold more than the named item: its keep-together partners and
 * the items anchored in it go along. Several tests plug in global state, such as an updater, a
 * property table or the hook bus, and unplug it again before the next test runs.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "items/item_accessors.h"
#include "items/item_object.h"
#include "items/item_owner_block.h"
#include "items/item_property_tables.h"
#include "items/item_runaround.h"
#include "items/stacking_order.h"
#include "modules/hook_bus.h"
#include "modules/module_table.h"
#include "toolbox/object_refs.h"

namespace {

// A spread whose items are named by one letter each, in list order.
struct Spread {
    SpreadRecord spread;
    // Keeps the pointers in creation order, so an item can still be found by its letter after a
    // move has relinked the list.
    std::vector<ItemObject*> items;
    explicit Spread(const std::string& names) {
        for (char c : names) {
            auto* item = new ItemObject(kItemPictureBox, -1);
            // The letter doubles as the numeric id; order() casts it back to a character.
            item->itemId = c;
            spread.appendItem(item);
            items.push_back(item);
        }
    }
    ItemObject* operator[](char c) const {
        for (ItemObject* item : items)
            if (item->itemId == c) return item;
        // Callers use the result unchecked, so a letter must come from the string the spread was
        // built with.
        return nullptr;
    }
    // Follows the next links from the head, so it shows what a move did to the list and not the
    // unchanged vector.
    std::string order() const {
        std::string out;
        for (ItemObject* at = spread.firstItem; at; at = at->next) out += static_cast<char>(at->itemId);
        return out;
    }
};

TEST(StackingOrder, OneStepAndAllTheWayInBothDirections) {
    struct Case {
        char item;
        bool towardHead, allTheWay;
        bool moved;
        const char* after;
    };
    // Items at the end they move toward stay put with either step size. From "abcd", b one step
    // toward the tail gives "acbd", and all the way gives "acdb".
    const Case cases[] = {
        {'c', true, false, true, "acbd"},  {'c', true, true, true, "cabd"},
        {'a', true, false, false, "abcd"}, {'a', true, true, false, "abcd"},
        {'b', false, false, true, "acbd"}, {'b', false, true, true, "acdb"},
        {'d', false, false, false, "abcd"}, {'d', false, true, false, "abcd"},
        {'a', false, false, true, "bacd"}, {'d', true, false, true, "abdc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.item) + (c.towardHead ? " toward head" : " toward tail") +
                     (c.allTheWay ? " all the way" : " one step"));
        // A fresh spread for each case, so no case starts from the order another one left.
        Spread s("abcd");
        bool moved;
        // Brings both answers to one meaning, true for moved: the head direction reports 0 for
        // that, the tail direction true.
        if (c.towardHead) moved = moveItemTowardHead(s[c.item], c.allTheWay, nullptr, nullptr) == 0;
        else moved = moveItemTowardTail(s[c.item], c.allTheWay, true, nullptr, nullptr);
        EXPECT_EQ(moved, c.moved);
        EXPECT_EQ(s.order(), c.after);
    }
}

// A move recomputes the runaround of the moved items that keep text away: those whose
// runaround contour has a type.
TEST(StackingOrder, AMoveRecomputesTheRunaroundsOfItemsWithARunaroundType) {
    // Static, because the updater below is a lambda without captures; it is cleared first since it
    // outlives a run of the test.
    static std::string updated;
    updated.clear();
    setRunaroundUpdater([](ItemObject* item) { updated += static_cast<char>(item->itemId); });
    Spread s("abcd");
    for (char c : {'b', 'c'}) {
        ContourSpec runaround = itemRunaroundContour(*s[c]);
        runaround.type = c == 'b' ? kRunaroundItem : kRunaroundNone;
        runaround.values[0] = 1;  // other fields of the contour do not count
        setItemRunaroundContour(*s[c], runaround);
    }
    EXPECT_TRUE(itemAffectsTextWrap(s['b']));
    EXPECT_FALSE(itemAffectsTextWrap(s['c']));
    // c passes b, which does have a type, and still nothing is recomputed: being passed by a
    // moving item doesn't count as moving.
    EXPECT_EQ(moveItemTowardHead(s['c'], true, nullptr, nullptr), 0);
    EXPECT_EQ(s.order(), "cabd");
    EXPECT_EQ(updated, "") << "c has no runaround type";
    EXPECT_EQ(moveItemTowardHead(s['b'], true, nullptr, nullptr), 0);
    EXPECT_EQ(updated, "b");
    // The updater is global, so it is taken out before other tests move items.
    setRunaroundUpdater(nullptr);
}

TEST(StackingOrder, TheOnlyItemStaysWhereItIs) {
    Spread s("a");
    EXPECT_EQ(moveItemTowardHead(s['a'], false, nullptr, nullptr), 12);
    EXPECT_FALSE(moveItemTowardTail(s['a'], false, false, nullptr, nullptr));
    EXPECT_FALSE(moveItemTowardTail(s['a'], true, false, nullptr, nullptr));
    EXPECT_EQ(s.order(), "a");
}

// c and d form the run, so one step takes both past b. The out-parameters name b, which stood
// before the run in the old order, and d, the run's last member.
TEST(StackingOrder, KeepTogetherMembersMoveAsOneRun) {
    Spread s("abcde");
    auto* block = new ItemOwnerBlock(ItemOwnerBlock::kKeepTogether);
    block->join(s['c']);
    block->join(s['d']);
    ItemObject* previous = nullptr;
    ItemObject* last = nullptr;
    ASSERT_EQ(moveItemTowardHead(s['c'], false, &previous, &last), 0);
    EXPECT_EQ(s.order(), "acdbe");
    EXPECT_EQ(previous, s['b']);
    EXPECT_EQ(last, s['d']);
    ASSERT_TRUE(moveItemTowardTail(s['d'], false, false, nullptr, nullptr));
    EXPECT_EQ(s.order(), "abcde") << "moved from its second member, the run still moves whole";
    leaveOwnerBlock(s['c']);
    leaveOwnerBlock(s['d']);
}

// X and b move as one run and X stays just ahead of its host. One step toward the head therefore
// passes a, not X.
TEST(StackingOrder, AnchoredItemsTravelWithTheirHost) {
    Spread s("aXbc");
    s['X']->anchorNumber = 1;  // anchored in b's text, it lies just before b
    ASSERT_EQ(moveItemTowardHead(s['b'], false, nullptr, nullptr), 0);
    EXPECT_EQ(s.order(), "Xbac");
    ASSERT_TRUE(moveItemTowardTail(s['b'], true, true, nullptr, nullptr));
    EXPECT_EQ(s.order(), "acXb");
}

TEST(StackingOrder, AOneStepMovePassesOverATranslucentGroupWhole) {
    // Groups are not in the list; their members are.
    Spread s("aghx");
    ItemObject group(kItemGroup, -1);
    // Half of 0x10000, the value set further down to make the group opaque. With it, x jumps over
    // g and h in one step; at 0x10000 the same step passes just g.
    group.backgroundOpacity = 0x8000;
    s['g']->parent = &group;
    s['h']->parent = &group;
    ASSERT_EQ(moveItemTowardHead(s['x'], false, nullptr, nullptr), 0);
    EXPECT_EQ(s.order(), "axgh");
    ASSERT_TRUE(moveItemTowardTail(s['x'], false, false, nullptr, nullptr));
    EXPECT_EQ(s.order(), "aghx");

    // A member moves within its own group one item at a time.
    ASSERT_EQ(moveItemTowardHead(s['h'], false, nullptr, nullptr), 0);
    EXPECT_EQ(s.order(), "ahgx");
    group.backgroundOpacity = 0x10000;
    ASSERT_EQ(moveItemTowardHead(s['x'], false, nullptr, nullptr), 0);
    EXPECT_EQ(s.order(), "ahxg") << "an opaque group is passed one item at a time";
}

TEST(StackingOrder, AllTheWayToTheTailStopsBeforeItemsThatStayBehind) {
    Spread s("abcd");
    std::vector<ItemPropertyRecord> table(1);
    table[0].firstWord = kPropertyStaysBehindBits;
    // The global points at a local table, so it has to be set back to null before the test
    // returns.
    itemPropertyTable = &table;
    s['c']->propertyIndex = 0;
    s['d']->propertyIndex = 0;
    // The third argument asks to stop before the trailing run of staying items. With it, a passes
    // b and halts ahead of c; without it, a goes on to the very end.
    EXPECT_TRUE(moveItemTowardTail(s['a'], true, true, nullptr, nullptr));
    EXPECT_EQ(s.order(), "bacd");
    EXPECT_FALSE(moveItemTowardTail(s['a'], false, true, nullptr, nullptr)) << "only staying items lie ahead";
    EXPECT_TRUE(moveItemTowardTail(s['a'], true, false, nullptr, nullptr)) << "without the trailing run: the end";
    EXPECT_EQ(s.order(), "bcda");
    itemPropertyTable = nullptr;
}

// The reply a handler gives, read again at each call, so a test changes the answer by editing the
// fields and needn't register again.
struct Redirect {
    uint32_t destination = 0;
    bool refuse = false;
    int calls = 0;
    static int32_t handle(void* block, void* self) {
        auto* r = static_cast<Redirect*>(self);
        auto* b = static_cast<StackingHookBlock*>(block);
        ++r->calls;
        b->answered = 1;
        b->refuse = r->refuse;
        b->destination = r->destination;
        return 0;
    }
    // Leaves the block untouched: it listens to the notice of a finished move, where the number of
    // calls is what matters.
    static int32_t count(void*, void* self) {
        ++static_cast<Redirect*>(self)->calls;
        return 0;
    }
};

class StackingHooks : public ::testing::Test {
protected:
    void SetUp() override {
        startHookBus();
        moduleTable().add(fourCC("TSTs"), kModuleApiLevel);
    }
    // The bus is handed r as a raw pointer, so the Redirect must outlive the moves that call it.
    // The handle is stored after the assertion, so a failed registration leaves nothing to
    // unregister.
    void listen(int16_t hook, CodeHookHandler handler, Redirect* r) {
        uint16_t handle = 0;
        ASSERT_EQ(registerCodeHandler(fourCC("TSTs"), hook, handler, kHookModeInTurn, kHookPriorityFirst, &handle, r),
                  0);
        handles.push_back({hook, handle});
    }
    void TearDown() override {
        // Handlers come off while the bus is still running.
        for (auto [hook, handle] : handles) unregisterHookHandler(hook, handle);
        stopHookBus();
    }
    std::vector<std::pair<int16_t, uint16_t>> handles;
};

TEST_F(StackingHooks, AModuleRedirectsOrRefusesAndHearsOfTheMove) {
    Spread s("abcd");
    Redirect redirect, moved;
    listen(kHookMoveTowardHeadAll, Redirect::handle, &redirect);
    listen(kHookMovedTowardHead, Redirect::count, &moved);
    redirect.destination = ObjectRefOf(s['a']);
    ASSERT_EQ(moveItemTowardHead(s['d'], true, nullptr, nullptr), 0);
    EXPECT_EQ(s.order(), "adbc") << "the run goes after the item the handler named";
    EXPECT_EQ(moved.calls, 1);

    redirect.destination = ObjectRefOf(s['d']);
    EXPECT_EQ(moveItemTowardHead(s['d'], true, nullptr, nullptr), 12) << "a destination inside the run";
    // With the destination cleared, the refusal alone accounts for the answer 12. The count of
    // finished moves stays at 1, as neither rejected move is announced.
    redirect.destination = 0;
    redirect.refuse = true;
    EXPECT_EQ(moveItemTowardHead(s['c'], true, nullptr, nullptr), 12);
    EXPECT_EQ(s.order(), "adbc");
    EXPECT_EQ(moved.calls, 1);
    ObjectRefRelease(s['a']);
    ObjectRefRelease(s['d']);
}

}  // namespace
