// The structure entries of the add-on function table, called by slot as a module calls
// them: each does its work on a spread of an open document, and each refuses a bad
// argument with its code, through the error pair where its line says so.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "items/current_item.h"
#include "items/group_item.h"
#include "items/item_object.h"
#include "items/item_structure_entries.h"
#include "items/item_utilities.h"
#include "items/tests/one_open_document.h"
#include "modules/module_callback_table.h"
#include "modules/module_slots.h"
#include "shell/layout_view.h"
#include "toolbox/object_refs.h"

namespace {

constexpr Fixed pt(int v) { return v << 16; }
constexpr int32_t kNotInList = -50;

class ItemStructureSlots : public OneOpenDocument {
protected:
    void SetUp() override {
        OneOpenDocument::SetUp();
        fillModuleCallbackTable(&table);
        spread = new SpreadRecord(record().documentId);
        setRect(spread, 0, 0, 400, 600);
        for (char name : std::string("abcd")) {
            ItemObject* item = new ItemObject(kItemPictureBox, record().documentId);
            setRect(item, 10 * (name - 'a'), 10, 10 * (name - 'a') + 50, 60);
            spread->appendItem(item);
            names[item] = name;
        }
        a = spread->firstItem;
        b = a->next;
        c = b->next;
        d = c->next;
    }
    void TearDown() override {
        storeCurrentItem(nullptr);
        record().layoutView->setCurrentItem(nullptr);
        delete spread;
        OneOpenDocument::TearDown();
    }
    static void setRect(ItemObject* item, int top, int left, int bottom, int right) {
        const int32_t words[5] = {pt(top), pt(left), pt(bottom), pt(right), 0};
        std::memcpy(item->outline, words, sizeof words);
        item->shapeCode = 5;
    }
    // The spread's chain by names; a group shows its members in brackets.
    std::string order() const {
        std::string out;
        for (ItemObject* at = spread->firstItem; at; at = at->next) {
            if (at->kind != kItemGroup) {
                out += names.at(at);
                continue;
            }
            out += '[';
            for (ItemObject* m : at->members) out += names.at(m);
            out += ']';
        }
        return out;
    }
    template <uint16_t Slot>
    ModuleSlotFunction<Slot> slot() {
        return moduleSlotFunction<Slot>(table);
    }

    ModuleCallbackTable table{};
    SpreadRecord* spread = nullptr;
    ItemObject *a, *b, *c, *d;
    std::map<const ItemObject*, char> names;
};

TEST_F(ItemStructureSlots, EachEntryDoesItsWorkAndRefusesABadArgument) {
    LayoutView* view = record().layoutView;
    ItemObject* group = nullptr;
    ItemObject* selection = nullptr;
    Handle pair = HandleNewClear(2 * sizeof(ObjectRef));
    Handle empty = HandleNewClear(0);
    struct Case {
        std::function<int32_t()> call;
        int32_t code;
        bool errorPair;  // the entry leaves its code in the error pair
        std::function<void()> check;
        const char* why;
    };
    const Case cases[] = {
        {[&] { return slot<moduleSlot::placeItemAfter>()(a, c); }, 0, false,
         [&] { EXPECT_EQ(order(), "bcad"); }, "78: a placed after c"},
        {[&] { return slot<moduleSlot::placeItemAfter>()(nullptr, c); }, kApiNoObject, false, nullptr,
         "78: no item"},
        {[&] { return slot<moduleSlot::bringToFrontOrBack>()(b, true); }, 0, true,
         [&] { EXPECT_EQ(order(), "cadb"); }, "1047: b to the front"},
        {[&] { return slot<moduleSlot::bringToFrontOrBack>()(nullptr, false); }, kApiNoObject, true, nullptr,
         "1047: no item"},
        {[&] { return slot<moduleSlot::bringForwardOrBackward>()(b, false); }, 0, true,
         [&] { EXPECT_EQ(order(), "cabd"); }, "1046: b one step back"},
        {[&] { return slot<moduleSlot::bringForwardOrBackward>()(nullptr, true); }, kApiNoObject, true, nullptr,
         "1046: no item"},
        {[&] { return slot<moduleSlot::newSelectionGroup>()(spread, &group); }, 0, true,
         [&] {
             ASSERT_NE(group, nullptr);
             EXPECT_TRUE(group->groupFlags & kGroupFlagged);
             EXPECT_EQ(currentItem(), group);
             EXPECT_EQ(view->currentItem(), group) << "the document's view shows it too";
         },
         "4016: an empty selection group"},
        {[&] { return slot<moduleSlot::newSelectionGroup>()(spread, nullptr); }, kApiOutOfRange, true, nullptr,
         "4016: no out"},
        {[&] { return slot<moduleSlot::newSelectionGroup>()(nullptr, &selection); }, kApiNoObject, true, nullptr,
         "4016: no spread"},
        {[&] {
             c->firstFlags |= kOneBitStateMask;
             return slot<moduleSlot::addItemToGroup>()(group, c, true);
         },
         0, true,
         [&] {
             EXPECT_EQ(order(), "abd[c]");
             EXPECT_TRUE(group->firstFlags & kOneBitStateMask) << "the first member's state";
         },
         "4015: c joins"},
        {[&] {
             b->firstFlags |= 1u << kTwoBitStateShift;
             return slot<moduleSlot::addItemToGroup>()(group, b, true);
         },
         0, true,
         [&] {
             EXPECT_EQ(order(), "ad[cb]");
             EXPECT_EQ(twoBitStateOf(*group), 2) << "members whose states differ";
             EXPECT_FALSE(group->firstFlags & kOneBitStateMask) << "b lacks the one-bit state";
         },
         "4015: b joins"},
        {[&] { return slot<moduleSlot::addItemToGroup>()(a, d, false); }, kApiNoObject, true, nullptr,
         "4015: a is no group"},
        {[&] { return slot<moduleSlot::addItemToGroup>()(group, group, false); }, kApiOutOfRange, true, nullptr,
         "4015: a group joins not itself"},
        {[&] { return slot<moduleSlot::groupSelection>()(a); }, kApiNoObject, true, nullptr,
         "3842: no selection group"},
        {[&] { return slot<moduleSlot::groupSelection>()(group); }, 0, true,
         [&] {
             EXPECT_FALSE(group->groupFlags & kGroupFlagged);
             EXPECT_EQ(twoBitStateOf(*group), 1);
             EXPECT_TRUE(group->firstFlags & kOneBitStateMask);
         },
         "3842: grouped"},
        {[&] { return slot<moduleSlot::ungroup>()(a); }, kApiNoObject, true, nullptr, "3843: no group"},
        {[&] { return slot<moduleSlot::ungroup>()(group); }, 0, true,
         [&] { EXPECT_TRUE(group->groupFlags & kGroupFlagged) << "a selection again"; }, "3843: ungrouped"},
        {[&] {
             HandleAs<ObjectRef>(pair)[0] = ObjectRefOf(a);
             HandleAs<ObjectRef>(pair)[1] = ObjectRefOf(d);
             return slot<moduleSlot::selectionFromItems>()(view, pair, true, &selection);
         },
         0, true,
         [&] {
             ASSERT_NE(selection, nullptr);
             EXPECT_EQ(selection->members, (std::vector<ItemObject*>{a, d}));
             EXPECT_EQ(currentItem(), selection);
         },
         "3536: a selection of a and d"},
        {[&] { return slot<moduleSlot::selectionFromItems>()(nullptr, pair, true, &selection); }, kApiNoObject, true,
         nullptr, "3536: no view"},
        {[&] { return slot<moduleSlot::selectionFromItems>()(view, pair, true, nullptr); }, kApiMissingArgument2, true,
         nullptr, "3536: no out"},
        {[&] { return slot<moduleSlot::selectionFromItems>()(view, empty, true, &selection); }, kApiOutOfRange, true,
         nullptr, "3536: no items"},
        {[&] { return slot<moduleSlot::newEmptySelection>()(spread); }, 0, true,
         [&] {
             EXPECT_EQ(currentItem(), nullptr);
             EXPECT_EQ(view->currentItem(), nullptr);
         },
         "586: nothing current"},
        {[&] { return slot<moduleSlot::newEmptySelection>()(nullptr); }, kApiNoObject, true, nullptr,
         "586: no spread"},
        {[&] { return slot<moduleSlot::linkItems>()(a, d, 1, 2); }, 0, false,
         [&] { EXPECT_EQ(a->ownerBlock, d->ownerBlock); }, "2985: a and d linked"},
        {[&] { return slot<moduleSlot::linkItems>()(nullptr, d, 1, 2); }, kNotInList, false, nullptr,
         "2985: no item"},
        {[&] { return slot<moduleSlot::unlinkItemFromList>()(a); }, 0, false,
         [&] { EXPECT_EQ(a->ownerBlock, nullptr); }, "2986: a unlinked"},
        {[&] { return slot<moduleSlot::unlinkItemFromList>()(a); }, kNotInList, false, nullptr,
         "2986: in no list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        setLastError(99);
        EXPECT_EQ(c.call(), c.code);
        EXPECT_EQ(lastErrorCode(), c.errorPair ? c.code : 99);
        if (c.check) c.check();
    }
    HandleDispose(pair);
    HandleDispose(empty);
}

}  // namespace
