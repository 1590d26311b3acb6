// The structure entries of the add-on function table, called by slot as a module calls
// them: each does its work on a spread of an open document, and each refuses a bad
// argument with its code, through the error pair where its line says so.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "document/tests/project_test_support.h"
#include "items/current_item.h"
#include "items/group_item.h"
#include "items/item_geometry.h"
#include "items/item_object.h"
#include "items/item_operation_entries.h"
#include "items/item_reference.h"
#include "items/item_registry.h"
#include "items/item_structure_entries.h"
#include "items/item_utilities.h"
#include "items/tests/one_open_document.h"
#include "modules/module_callback_table.h"
#include "modules/module_slots.h"
#include "document/layout_view.h"
#include "document/project_window_context.h"
#include "document/view_registry.h"
#include "toolbox/object_refs.h"
#include "undo/undo_history.h"

namespace {

constexpr Fixed pt(int v) { return v << 16; }
// The answer of the list entries for an item in no list, and also for a missing item or a missing
// place for the value.
constexpr int32_t kNotInList = -50;

// The function table as a module sees it.
class FilledTable {
protected:
    // Each test gets a freshly filled table, so the entries are reached in the same way as a
    // module reaches them.
    FilledTable() { fillModuleCallbackTable(&table); }
    // Looks an entry up by slot number and gives it the function type that belongs to the slot, so
    // a call with the wrong arguments does not compile.
    template <uint16_t Slot>
    ModuleSlotFunction<Slot> slot() const {
        return moduleSlotFunction<Slot>(table);
    }
    ModuleCallbackTable table{};
};

class ItemStructureSlots : public OneOpenDocument, protected FilledTable {
protected:
    // The base opens the document first, because the spread and its items take their document id
    // from record(). The four items go in from back to front, each 50 points square and 10 points
    // lower than the one before.
    void SetUp() override {
        OneOpenDocument::SetUp();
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
    // The current item and the view's item are dropped before the spread is deleted, so neither is
    // left pointing at a deleted item. The document closes last, because its view is still needed
    // for that.
    void TearDown() override {
        storeCurrentItem(nullptr);
        record().layoutView->setCurrentItem(nullptr);
        delete spread;
        OneOpenDocument::TearDown();
    }
    // Writes the four sides in the order top, left, bottom, right and a zero as the fifth outline
    // word, then marks the item as a rectangle.
    static void setRect(ItemObject* item, int top, int left, int bottom, int right) {
        const int32_t words[5] = {pt(top), pt(left), pt(bottom), pt(right), 0};
        std::memcpy(item->outline, words, sizeof words);
        item->shapeCode = 5;
    }
    // The spread's chain by names; a group shows its members in brackets.
    std::string order() const {
        // Reads from back to front, so the item moved to the front comes last. An item made later
        // has to be entered in names first, since names.at throws for an unknown one.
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
    SpreadRecord* spread = nullptr;
    ItemObject *a, *b, *c, *d;
    std::map<const ItemObject*, char> names;
};

// The cases share one spread and run in order, each starting from the chain the one before it
// left: abcd, bcad, cadb, cabd, then the groups. Moving or dropping a case changes what the later
// ones must expect.
TEST_F(ItemStructureSlots, EachEntryDoesItsWorkAndRefusesABadArgument) {
    LayoutView* view = record().layoutView;
    ItemObject* group = nullptr;
    ItemObject* selection = nullptr;
    // Room for two object references, filled by the case that uses it. The handle below has a
    // length of zero and stands for a list without items.
    Handle pair = HandleNewClear(2 * sizeof(ObjectRef));
    Handle empty = HandleNewClear(0);
    struct Case {
        // The call is kept as a function because group is still null while the table is built. It
        // must be read when the case runs, after the entry has filled it.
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
             // The state is set on the item before it joins, so that the check can see the group
             // take it over from its first member.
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
             // b joins with the two-bit state 1 while c has 0, so the group shows 2 for mixed. The
             // one-bit state needs every member to have it; c has it and b does not, so the group
             // loses it.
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
             // Grouping clears the selection flag and replaces the states gathered from the
             // members: the mixed 2 becomes 1, and the one-bit state is set again.
             EXPECT_FALSE(group->groupFlags & kGroupFlagged);
             EXPECT_EQ(twoBitStateOf(*group), 1);
             EXPECT_TRUE(group->firstFlags & kOneBitStateMask);
         },
         "3842: grouped"},
        {[&] { return slot<moduleSlot::ungroup>()(a); }, kApiNoObject, true, nullptr, "3843: no group"},
        {[&] {
             // The half opacity is set first, since a group that was opaque all along could not
             // show that ungrouping resets it.
             group->backgroundOpacity = kFixedOne / 2;
             return slot<moduleSlot::ungroup>()(group);
         },
         0, true,
         [&] {
             EXPECT_TRUE(group->groupFlags & kGroupFlagged) << "a selection again";
             EXPECT_EQ(group->backgroundOpacity, kFixedOne) << "and opaque";
         },
         "3843: ungrouped"},
        {[&] {
             // The references are written when the case runs. By then a and d are the two items
             // outside the group, and the selection must list them in the order of the handle.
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
             // The program's current item and the view's item are kept separately, so both have to
             // be empty.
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
    // The loop variable hides the fixture's item c from here on. The functions in the table were
    // written before it and still mean the item.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // 99 is a marker. An entry that uses the error pair overwrites it, on success with 0; an
        // entry that does not must leave it in place.
        setLastError(99);
        EXPECT_EQ(c.call(), c.code);
        EXPECT_EQ(lastErrorCode(), c.errorPair ? c.code : 99);
        if (c.check) c.check();
    }
    HandleDispose(pair);
    HandleDispose(empty);
}

}  // namespace

TEST_F(ItemStructureSlots, AHandleOfItemsBecomesOneGroup) {
    // The handle carries object references, not item pointers. An empty list gives a live handle
    // of length zero, which is a different case from having no handle.
    auto handleOf = [](std::vector<ItemObject*> items) {
        Handle h = HandleNewClear(static_cast<int32_t>(items.size() * sizeof(ObjectRef)));
        for (size_t i = 0; i < items.size(); ++i) HandleAs<ObjectRef>(h)[i] = ObjectRefOf(items[i]);
        return h;
    };
    // A local item with document id -1. It belongs to no document, so it has to be refused in
    // either position, with a different code for each.
    ItemObject stray(kItemPictureBox, -1);
    ItemObject* group = nullptr;
    // When handle is false the call gets a null handle and items is not read.
    struct Case {
        std::vector<ItemObject*> items;
        bool handle;
        ItemObject** out;
        int32_t code;
        const char* why;
    };
    const Case cases[] = {
        {{}, false, &group, kApiNoObject, "no handle"},
        {{}, true, &group, kApiNoObject, "an empty handle"},
        {{&stray, a}, true, &group, kApiNoObject, "the first item is in no document"},
        {{a, b}, true, nullptr, kApiMissingArgument2, "no out"},
        {{c}, true, &group, kApiNoObject, "one item is no group"},
        {{a, &stray}, true, &group, kApiOutOfRange, "an item of no document"},
        {{a, c}, true, &group, 0, "a and c grouped"},
    };
    // The successful case comes last because the failures before it are checked against the
    // untouched chain abcd.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        Handle items = k.handle ? handleOf(k.items) : Handle();
        EXPECT_EQ(slot<moduleSlot::groupItemsOfDocument>()(items, 0, k.out), k.code);
        // This entry leaves its code in the error pair as well, including the 0 of a success.
        EXPECT_EQ(lastErrorCode(), k.code);
        HandleDispose(items);
        if (k.code) { EXPECT_EQ(order(), "abcd") << "the items stand where they stood"; }
    }
    ASSERT_NE(group, nullptr);
    // The members keep the order they had in the handle.
    EXPECT_EQ(group->members, (std::vector<ItemObject*>{a, c}));
    EXPECT_FALSE(group->groupFlags & kGroupFlagged) << "a real group";
    EXPECT_EQ(order(), "b[ac]d") << "where c, the frontmost, stood";
}

TEST_F(ItemStructureSlots, TheListValueIsTheKeyModulesHearOf) {
    // createItem makes these two for the document, unlike the fixture's items, which come straight
    // from new and are not registered.
    ItemObject* first = createItem(&record(), kItemPictureBox, 0);
    ItemObject* second = createItem(&record(), kItemPictureBox, 0);
    spread->appendItem(first);
    spread->appendItem(second);
    names[first] = 'x';
    names[second] = 'y';
    uint32_t value = 0;
    EXPECT_EQ(slot<moduleSlot::ownerListValue>()(first, &value), kNotInList) << "in no list yet";
    // The fourth argument is the value that ownerListValue later returns; the 7 before it is not
    // what comes back. Either item of the list answers it.
    ASSERT_EQ(slot<moduleSlot::linkItems>()(first, second, 7, 0x4B455942), 0);
    EXPECT_EQ(slot<moduleSlot::ownerListValue>()(second, &value), 0);
    EXPECT_EQ(value, 0x4B455942u);
    // The item is in a list by now, so the refusal is due to the missing place for the value.
    EXPECT_EQ(slot<moduleSlot::ownerListValue>()(first, nullptr), kNotInList);
    EXPECT_EQ(slot<moduleSlot::ownerListValue>()(a, &value), kNotInList) << "an unregistered item";
}

// A project window in front that shows the layout's view, until it is hidden.
class FrontWindow final : public ProjectWindowContext {
public:
    bool projectWindowPort(const ProjectObject*, DrawingPort**) override { return true; }
    bool shownLayout(const ProjectObject*, DocumentIndex* out) override {
        *out = shown;
        return true;
    }
    // Remembers the index, so that later questions about the shown layout follow a switch.
    void showLayout(const ProjectObject*, DocumentIndex index, bool) override { shown = index; }
    void addLayoutView(const ProjectObject*, DocumentId, LayoutView*) override {}
    // The index is written even when the window is hidden. Callers have to go by the result.
    bool frontShownLayout(DocumentIndex* out) override {
        *out = shown;
        return !hidden;
    }
    // Null while hidden is how the tests bring about the state without a front view.
    LayoutView* frontLayoutView() override { return hidden ? nullptr : view; }
    // Answers the one view whatever record is asked about, and does so even while the window is
    // hidden.
    LayoutView* windowViewOf(const DocumentRecord*) override { return view; }
    void refreshTitles(ProjectObject*) override {}

    LayoutView* view = nullptr;
    DocumentIndex shown = kNoDocument;
    bool hidden = false;
};

// The entries that work on the front layout view's current group, in a project window.
class FrontViewGroups : public ProjectTest, protected FilledTable {
protected:
    // The window is installed before the project is made, so project code meets it from the start.
    // Its view and index can be filled in only once the layout exists, and both must be set before
    // frontLayoutView() is asked.
    void SetUp() override {
        ProjectTest::SetUp();
        savedWindows = installedProjectWindowContext();
        setProjectWindowContext(&window);
        project = newProject("Front");
        layout = addLayout(project, "Only");
        window.view = record(layout).layoutView;
        window.shown = layout;
        // The temporary bit is combined with the layout's index in the one argument that the
        // switch takes.
        switchToDocumentIndex(static_cast<DocumentIndex>(layout | kTemporarySwitchBit));
        view = frontLayoutView();
        spread = new SpreadRecord(record(layout).documentId);
        for (int i = 0; i < 3; ++i) {
            items[i] = new ItemObject(kItemPictureBox, record(layout).documentId);
            // Item i runs from 10 * i down to 10 * i + 20, so the bottoms are 20, 30 and 40. The
            // bounds test relies on the third item reaching lowest.
            const int32_t words[5] = {pt(10 * i), pt(10), pt(10 * i + 20), pt(40), 0};
            std::memcpy(items[i]->outline, words, sizeof words);
            items[i]->shapeCode = 5;
            spread->appendItem(items[i]);
        }
    }
    // Every view lets go of its item before the spread is deleted. The window stays installed
    // while the project closes, and the saved context returns last, because the window is part of
    // the fixture and goes away with it.
    void TearDown() override {
        storeCurrentItem(nullptr);
        for (LayoutView* v : viewRegistry().views()) v->setCurrentItem(nullptr);
        delete spread;
        switchToDocumentIndex(kNoDocument);
        ProjectTest::TearDown();
        setProjectWindowContext(savedWindows);
    }
    FrontWindow window;
    ProjectWindowContext* savedWindows = nullptr;
    // A selection group of the three items, current in the front view.
    ItemObject* selectAll() {
        ItemObject* group = nullptr;
        // These are EXPECT checks because an ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_EQ(newSelectionGroup(spread, &group), 0);
        for (ItemObject* item : items) EXPECT_EQ(addItemToGroup(group, item, true), 0);
        return group;
    }
    ProjectObject* project = nullptr;
    DocumentIndex layout = kNoDocument;
    LayoutView* view = nullptr;
    SpreadRecord* spread = nullptr;
    ItemObject* items[3] = {};
};

// An item that 581 puts into the group the Group command made comes back out with undo,
// to its place in the chain, and joins again with redo.
TEST_F(FrontViewGroups, UndoingTheFrontGroupsJoinPutsTheItemBackInTheChain) {
    const ScopedStartupFinished finished;
    const int32_t documentId = record(layout).documentId;
    // The three items get the ids 100 to 102 here, and the one added later gets 103; the fixture
    // itself registers none.
    for (int i = 0; i < 3; ++i) registerItemId(items[i], documentId, 100 + i);
    ItemObject* group = nullptr;
    ASSERT_EQ(newSelectionGroup(spread, &group), 0);
    // Two of the three items join, and the third stays in the chain as the one that is added to
    // the finished group later.
    ASSERT_EQ(addItemToGroup(group, items[0], true), 0);
    ASSERT_EQ(addItemToGroup(group, items[1], true), 0);
    ASSERT_EQ(slot<moduleSlot::groupFrontSelection>()(), 0);
    // With this item in front, the chain is items[2], group, last. Undo has to put items[2] back
    // at the very start, so appending it at the end would not pass.
    ItemObject* last = new ItemObject(kItemPictureBox, documentId);
    registerItemId(last, documentId, 103);
    spread->appendItem(last);
    const auto chain = [&] {
        std::vector<ItemObject*> out;
        for (ItemObject* at = spread->firstItem; at; at = at->next) out.push_back(at);
        return out;
    };
    const std::vector<ItemObject*> before = chain();
    ASSERT_EQ(before, (std::vector<ItemObject*>{items[2], group, last}));
    UndoHistory* history = record(layout).undoHistory;
    ASSERT_NE(history, nullptr);
    ASSERT_EQ(slot<moduleSlot::addToFrontGroup>()(items[2], true), 0);
    EXPECT_EQ(chain(), (std::vector<ItemObject*>{group, last}));
    // The second round shows that a redo leaves a step that can be undone again with the same
    // result.
    for (int cycle = 0; cycle < 2; ++cycle) {
        ASSERT_TRUE(history->undoSteps(1, 1));
        EXPECT_EQ(chain(), before);
        // The chain alone is not enough: the item must also forget its parent, and the group must
        // be back to two members.
        EXPECT_EQ(items[2]->parent, nullptr);
        EXPECT_EQ(group->members.size(), 2u);
        ASSERT_TRUE(history->redoSteps(1));
        EXPECT_EQ(chain(), (std::vector<ItemObject*>{group, last}));
        EXPECT_EQ(items[2]->parent, group);
    }
}

TEST_F(FrontViewGroups, TheEntriesWorkOnTheFrontViewsCurrentGroup) {
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view, record(layout).layoutView);
    ItemObject* group = selectAll();
    ASSERT_EQ(view->currentItem(), group);

    // 587 groups the front view's selection, 588 makes it a selection again.
    EXPECT_EQ(slot<moduleSlot::groupFrontSelection>()(), 0);
    EXPECT_FALSE(group->groupFlags & kGroupFlagged);
    EXPECT_EQ(slot<moduleSlot::ungroupFrontGroup>()(), 0);
    EXPECT_TRUE(group->groupFlags & kGroupFlagged);

    // 585 takes a member out; 581 puts it back into the current group.
    EXPECT_EQ(slot<moduleSlot::removeFromGroupInFrontView>()(items[2], true), 0);
    // The member leaves the list and loses its parent, so neither side still points to the other.
    EXPECT_EQ(group->members.size(), 2u);
    EXPECT_EQ(items[2]->parent, nullptr);
    FixedRect bounds;
    itemBounds(*group, &bounds);
    // With items 0 and 1 left the lowest side is 10 + 20 = 30; with all three it was 40.
    EXPECT_EQ(bounds.bottom, pt(30)) << "the bounds follow the members left";
    EXPECT_EQ(slot<moduleSlot::addToFrontGroup>()(items[2], false), 0);
    EXPECT_EQ(items[2]->parent, group);
    itemBounds(*group, &bounds);
    // The item is a member again and reaches down to 40, but joining with false leaves the stored
    // bounds as they were until a recalculation is asked for.
    EXPECT_EQ(bounds.bottom, pt(30)) << "not recomputed without redraw";
    EXPECT_EQ(slot<moduleSlot::recalcGroupBoundsEntry>()(group, true), 0);
    itemBounds(*group, &bounds);
    // The recalculation takes in the third item: 2 * 10 + 20 = 40.
    EXPECT_EQ(bounds.bottom, pt(40));

    // A view visitor takes an item out of the group that a view shows.
    EXPECT_TRUE(removeFromGroupInEveryView(items[0]));
    // Two members are left now, items 1 and 2, so the next removal brings the group down to one.
    EXPECT_EQ(items[0]->parent, nullptr);
    EXPECT_FALSE(removeFromGroupInEveryView(items[0])) << "once: it is in no group now";
    // The second-last member leaves: the group dissolves and the last one is current.
    EXPECT_EQ(slot<moduleSlot::removeFromGroupInFrontView>()(items[1], true), 0);
    // The remaining item has no parent either. The pointer to the group is not used from here on,
    // because the group has been dissolved.
    EXPECT_EQ(items[2]->parent, nullptr);
    EXPECT_EQ(view->currentItem(), items[2]) << "the view names no dissolved group";
    EXPECT_EQ(currentItem(), items[2]);
}

TEST_F(FrontViewGroups, TheEntriesRefuseWhatTheyCannotWorkOn) {
    ItemObject* group = selectAll();
    struct Case {
        std::function<int32_t()> call;
        int32_t code;
        const char* why;
    };
    // The cases run in order and two of them change the state for those after: one makes a plain
    // item current, and a later one hides the window. A new case has to go where the state suits
    // it.
    const Case cases[] = {
        {[&] { return slot<moduleSlot::recalcGroupBoundsEntry>()(nullptr, false); }, kApiNoObject, "584: no item"},
        {[&] { return slot<moduleSlot::recalcGroupBoundsEntry>()(items[0], false); }, kApiNoObject, "584: no group"},
        {[&] { return slot<moduleSlot::removeFromGroupInFrontView>()(nullptr, true); }, kApiOutOfRange,
         "585: no item"},
        {[&] { return slot<moduleSlot::addToFrontGroup>()(group, true); }, kApiOutOfRange, "581: not itself"},
        {[&] {
             // From here on the view's current item is a picture box, so the entries that group
             // and ungroup also find nothing to work on.
             view->setCurrentItem(items[0]);
             return slot<moduleSlot::addToFrontGroup>()(items[1], true);
         },
         kApiNoObject, "581: the current item is no group"},
        {[&] { return slot<moduleSlot::groupFrontSelection>()(); }, kApiNoObject, "587: no selection group current"},
        {[&] { return slot<moduleSlot::ungroupFrontGroup>()(); }, kApiNoObject, "588: no group current"},
        {[&] {
             // From here on there is no front view, so even a valid item is refused with the code
             // for a missing object.
             window.hidden = true;
             return slot<moduleSlot::removeFromGroupInFrontView>()(items[1], true);
         },
         kApiNoObject, "585: no front view"},
        {[&] { return slot<moduleSlot::groupFrontSelection>()(); }, kApiNoObject, "587: no front view"},
        {[&] { return slot<moduleSlot::ungroupFrontGroup>()(); }, kApiNoObject, "588: no front view"},
        {[&] { return slot<moduleSlot::addToFrontGroup>()(items[1], true); }, kApiNoObject, "581: no front view"},
        {[&] { return slot<moduleSlot::removeItemFromGroupInView>()(nullptr, items[1], true); }, kApiNoObject,
         "3450: no view"},
        {[&] { return slot<moduleSlot::removeItemFromGroupInView>()(view, group, true); }, kApiOutOfRange,
         "3450: in no group"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(c.call(), c.code);
        // Each refusal gives its code twice, as the result and in the error pair.
        EXPECT_EQ(lastErrorCode(), c.code);
    }
    // Three members are left, so none of the refused calls added or removed one.
    EXPECT_EQ(group->members.size(), 3u) << "nothing changed";
    // A view given by the caller works whether it is in front or not.
    EXPECT_EQ(slot<moduleSlot::removeItemFromGroupInView>()(view, items[1], true), 0);
    // The window is still hidden and the view's current item is not the group, yet the removal
    // works, because the view is given and the item knows its parent. Two members remain, so the
    // group is not dissolved.
    EXPECT_EQ(group->members, (std::vector<ItemObject*>{items[0], items[2]}));
}
