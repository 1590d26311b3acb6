/*
 * Checks where the memory of items comes from, how items are built, copied and visited by kind,
 * and how the holder of default items and the entry table behave. Items take their blocks from
 * pools behind one program-wide registry, so the tests compare its count with the one at their
 * start and switch a forced failure off again. The holder is an item itself and keeps one default
 * for each kind; all of them share the common record, while the fields of a kind stay with its
 * default.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "items/group_item.h"
#include "items/item_entry_table.h"
#include "items/item_allocator.h"
#include "items/item_kinds.h"
#include "items/item_pool.h"
#include "items/picture_box_item.h"
#include "items/prototype_items.h"
#include "items/text_box_item.h"
#include "toolbox/api_error.h"

namespace {

// A pool keeps every block it made: blocks given back are handed out again before it
// grows, and none goes back to the system while the program runs.
TEST(ItemPool, KeepsItsBlocksAndHandsGivenBackOnesOutAgain) {
    // The second number is how many blocks the pool grows by, so 24 takes are exactly three
    // growths of 8 and leave no spare block.
    ItemBlockPool pool(64, 8);
    std::vector<void*> blocks;
    for (int i = 0; i < 24; ++i) blocks.push_back(pool.take());
    EXPECT_EQ(pool.blockCount(), 24u);
    for (int i = 0; i < 24; ++i) pool.release(blocks[i]);
    EXPECT_EQ(pool.freeCount(), 24u);
    EXPECT_EQ(pool.blockCount(), 24u) << "every block stays with the pool";
    // Block 15 is already back. Accepting it again would list it as free twice and later hand the
    // same memory to two owners.
    pool.release(blocks[15]);
    EXPECT_EQ(pool.handedOutCount(), 0u) << "a block given back twice is ignored";
    std::vector<void*> again;
    for (int i = 0; i < 24; ++i) again.push_back(pool.take());
    EXPECT_EQ(pool.blockCount(), 24u) << "handed out again without growing";
    // The count alone would not show that these are the same blocks, so each address is looked up
    // among the first 24.
    for (void* block : again) EXPECT_NE(std::find(blocks.begin(), blocks.end(), block), blocks.end());
    for (void* block : again) pool.release(block);

    // Stays 0 if the constructor does not throw, which fails the check below.
    int32_t refused = 0;
    try {
        ItemBlockPool none(64, 0);
    } catch (const ApiError& e) {
        refused = e.code();
    }
    EXPECT_EQ(refused, kItemPoolNoGrowth) << "a pool that grows by nothing is refused";
}

// Every item object's block comes through the allocator: a pool that cannot give one
// makes newItemOfKind and a plain new of an item class fail with ApiError 348, and nothing
// is left handed out.
TEST(ItemKinds, AFailingPoolIsErrorThreeFortyEight) {
    // Items made elsewhere may still be alive, so the count is compared with this start value and
    // not with zero.
    const size_t alive = itemPoolRegistry().handedOutCount();
    struct Case { std::function<ItemObject*()> make; const char* why; };
    const Case cases[] = {
        {[] { return newItemOfKind(kItemTextBox); }, "newItemOfKind"},
        {[] { return new GroupItem; }, "new of an item class"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Makes the next block request fail; the call with 0 further down switches that off.
        itemPoolRegistry().failRequest(1, false);
        int32_t code = 0;
        try {
            // The delete matters only if no exception comes: the item is then freed, code stays 0
            // and the check reports it.
            delete c.make();
        } catch (const ApiError& e) {
            code = e.code();
        }
        // Switched off before the checks, so that no later allocation meets the failure.
        itemPoolRegistry().failRequest(0, false);
        EXPECT_EQ(code, kItemAllocationFailed);
        EXPECT_EQ(itemPoolRegistry().handedOutCount(), alive);
    }
    std::unique_ptr<ItemObject> made(newItemOfKindOrNull(kItemTextBox));
    EXPECT_NE(made, nullptr);
    itemPoolRegistry().failRequest(1, false);
    // The same failure as above, but reported as a null pointer and not thrown.
    EXPECT_EQ(newItemOfKindOrNull(kItemTextBox), nullptr) << "for callers whose answer is null";
    itemPoolRegistry().failRequest(0, false);
}

// Adds one word for each call, so the string shows both which method an item chose and in what
// order the items came.
struct KindNamer : ItemVisitor {
    std::string seen;
    void visitNone(ItemObject&) override { seen += "none "; }
    void visitSpread(SpreadRecord&) override { seen += "spread "; }
    void visitPlainItem(PlainItem&) override { seen += "plain "; }
    void visitTextBox(TextBoxItem&) override { seen += "text "; }
    void visitPictureBox(PictureBoxItem&) override { seen += "picture "; }
    void visitGroup(GroupItem&) override { seen += "group "; }
    void visitKind5(Kind5Item&) override { seen += "kind5 "; }
};

TEST(ItemKinds, EveryKindIsBuiltFreshFromThePoolAndVisitedAsItself) {
    const size_t alive = itemPoolRegistry().handedOutCount();
    KindNamer namer;
    for (uint8_t kind = 0; kind <= 5; ++kind) {
        SCOPED_TRACE(kind);
        // Owned by the loop body, so each block goes back before the next kind is built and the
        // count inside the loop is one above the start.
        std::unique_ptr<ItemObject> item(newItemOfKind(kind));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->kind, kind);
        EXPECT_TRUE(item->listeners.empty());
        EXPECT_TRUE(item->attributeMarks.empty());
        EXPECT_TRUE(item->pendingBounds.empty());
        EXPECT_EQ(item->itemOwner(), nullptr);
        EXPECT_EQ(item->ownerBlock, nullptr);
        EXPECT_EQ(item->lockBypassCount, 0);
        EXPECT_EQ(item->parent, nullptr);
        EXPECT_EQ(itemPoolRegistry().handedOutCount(), alive + 1);
        item->acceptVisitor(namer);
    }
    // The order gives the kind numbers: 0 plain, 1 spread, 2 group, 3 text box, 4 picture box, 5
    // kind 5.
    EXPECT_EQ(namer.seen, "plain spread group text picture kind5 ");
    // A number past the last kind gives null and takes no block.
    EXPECT_EQ(newItemOfKind(6), nullptr);
    EXPECT_EQ(itemPoolRegistry().handedOutCount(), alive) << "every block went back to its pool";
}

TEST(ItemKinds, ShapesOfConstructionCarryWhatTheyShould) {
    PlainItem from;
    from.itemId = 12;
    from.rotation = 0x50000;
    from.attributeMarks[7] = 1;
    PlainItem full(from);
    EXPECT_EQ(full.rotation, 0x50000);
    EXPECT_EQ(full.attributeMarks.size(), 1u) << "the full copy takes the marks";
    EXPECT_EQ(full.itemId, 0) << "no copy takes the id";
    // The wrapper selects the constructor that copies just the common record. That lets a plain
    // item fill a group, which keeps its own kind.
    GroupItem recordCopy{RecordCopyOf{from}};
    EXPECT_EQ(recordCopy.rotation, 0x50000);
    EXPECT_EQ(recordCopy.kind, kItemGroup);
    EXPECT_TRUE(recordCopy.attributeMarks.empty()) << "a record copy takes no marks";

    ItemRecordImage image{};
    from.kind = kItemPlain;
    writeItemRecordImage(from, image);
    // Unlike the copies above, an item built from a record image does take the id, since the image
    // stands for the same item.
    PlainItem fromImage(image);
    EXPECT_EQ(fromImage.itemId, 12);
    EXPECT_EQ(fromImage.rotation, 0x50000);

    auto map = from.attributeMarks;
    // Assigning a map to itself must leave its entries in place, which clearing the target before
    // copying would not.
    assignAttributeMarkMap(map, map);
    EXPECT_EQ(map, from.attributeMarks);
}

// Adds nothing to a group. It differs in its class alone, which is what the copy compares.
class DerivedGroup : public GroupItem {};

TEST(ItemKinds, AssignFromCopiesTheKindPartOnlyBetweenItemsOfExactlyOneClass) {
    GroupItem group;
    group.groupFlags = kGroupFlagged;
    group.groupValue1 = 4;
    group.skew = 0x20000;
    PlainItem plain;
    // Source and target differ in class, so the skew comes over but the kind and the group fields
    // do not.
    plain.assignFrom(group);
    EXPECT_EQ(plain.skew, 0x20000);
    EXPECT_EQ(plain.kind, kItemPlain);
    EXPECT_EQ(plain.groupFlags, 0) << "a plain item takes only the common part";
    PlainItem other;
    other.assignFrom(plain);
    EXPECT_EQ(other.skew, 0x20000);

    GroupItem target;
    target.assignFrom(group);
    EXPECT_EQ(target.groupValue1, 4);
    DerivedGroup derived;
    derived.groupValue1 = 8;
    derived.skew = 0x30000;
    target.assignFrom(derived);
    EXPECT_EQ(target.skew, 0x30000);
    // The 4 is left from the copy before. The derived group's 8 is not taken, although its skew
    // is.
    EXPECT_EQ(target.groupValue1, 4) << "a derived class is not a group for the copy";
}

TEST(PrototypeItems, TellsItsDefaultsFromRealItems) {
    PrototypeItems holder;
    // The holder counts as one of its own defaults, next to the six it contains.
    const ItemObject* defaults[] = {&holder,        &holder.textBox, &holder.pictureBox, &holder.group,
                                    &holder.spread, &holder.kind5,   &holder.plain};
    for (const ItemObject* item : defaults) EXPECT_TRUE(isPrototypeItem(holder, item));
    PrototypeItems another;
    for (uint8_t kind = 0; kind <= 5; ++kind) {
        std::unique_ptr<ItemObject> real(newItemOfKind(kind));
        EXPECT_FALSE(isPrototypeItem(holder, real.get()));
    }
    // The group default of another holder is of the same kind and freshly built, but it is not
    // part of this one, so the test goes by which object it is and not by its contents.
    EXPECT_FALSE(isPrototypeItem(holder, &another.group));
    EXPECT_FALSE(isPrototypeItem(holder, nullptr));
    EXPECT_EQ(holder.kind, kItemPlain) << "the kind-0 default is built last";
}

TEST(PrototypeItems, SelectsTheDefaultOfTheCurrentKind) {
    PrototypeItems holder;
    EXPECT_EQ(&setPrototypeKind(holder, kItemPictureBox), &holder);
    EXPECT_EQ(prototypeOfKind(holder), &holder.pictureBox);
    // Selecting checks the kind first and leaves the current one alone if it is unknown.
    // setPrototypeKind below stores even 9, and the lookup then finds no default.
    EXPECT_EQ(selectPrototypeKind(holder, 7), nullptr);
    EXPECT_EQ(holder.kind, kItemPictureBox) << "an unknown kind changes nothing";
    EXPECT_EQ(selectPrototypeKind(holder, kItemGroup), &holder.group);
    setPrototypeKind(holder, 9);
    EXPECT_EQ(prototypeOfKind(holder), nullptr);
    setPrototypeKind(holder, kItemGroup);
    EXPECT_EQ(prototypeOfKind(holder, kItemTextBox), &holder.textBox);
    EXPECT_EQ(prototypeOfKind(holder, 6), nullptr);
    EXPECT_EQ(holder.kind, kItemGroup) << "asking for a kind does not make it current";
}

TEST(PrototypeItems, CopyingARealItemSetsItsDefaultAndTheSharedRecord) {
    PrototypeItems holder;
    // Set before the copy, to show that the group's data does not reach the picture box's own
    // field.
    holder.pictureBox.pictureByte1 = 3;
    GroupItem group;
    group.groupFlags = kGroupFlagged;
    group.groupValue2 = 11;
    group.backgroundColour = 6;
    holder.assignFrom(group);
    EXPECT_EQ(holder.group.groupFlags, kGroupFlagged);
    EXPECT_EQ(holder.group.groupValue2, 11);
    for (const ItemObject* item : {static_cast<const ItemObject*>(&holder), static_cast<const ItemObject*>(&holder.textBox),
                                   static_cast<const ItemObject*>(&holder.plain)})
        EXPECT_EQ(item->backgroundColour, 6) << "every default shares the common record";
    EXPECT_EQ(holder.pictureBox.pictureByte1, 3) << "other defaults keep their kind fields";
    EXPECT_EQ(holder.textBox.kind, kItemTextBox);

    DerivedGroup derived;
    derived.groupValue1 = 8;
    derived.backgroundColour = 2;
    // The class is not exactly GroupItem, so the 8 stays behind while the colour still reaches the
    // group default.
    holder.assignFrom(derived);
    EXPECT_EQ(holder.group.groupValue1, 0) << "only the common part of a derived class";
    EXPECT_EQ(holder.group.backgroundColour, 2);
}

TEST(PrototypeItems, BuiltFromAStoredGroupRecordTheGroupKindIsCurrent) {
    GroupItem stored;
    stored.kind = kItemGroup;
    stored.groupFlags = 0x0006;
    stored.groupValue1 = 99;
    stored.rotation = 0x10000;
    uint8_t bytes[210] = {};
    // Asserted, because the holder below is built from these bytes and would mean nothing without
    // them.
    ASSERT_TRUE(stored.writeStoredForm(ItemForm::full, bytes, sizeof bytes));
    PrototypeItems holder(bytes, sizeof bytes);
    // The kind in the record becomes the current one. Its group fields go to the group default,
    // and the rotation, being common, reaches the plain default too.
    EXPECT_EQ(holder.kind, kItemGroup);
    EXPECT_EQ(prototypeOfKind(holder), &holder.group);
    EXPECT_EQ(holder.group.groupFlags, 0x0006);
    EXPECT_EQ(holder.group.groupValue1, 99);
    EXPECT_EQ(holder.plain.rotation, 0x10000);
    // 100 of the 210 bytes are too few, so the holder keeps its built-in defaults and the plain
    // kind.
    PrototypeItems shortRecord(bytes, 100);
    EXPECT_EQ(shortRecord.kind, kItemPlain) << "a short record is not read";
}

TEST(PrototypeItems, RoutingGivesTheDefaultOfTheKindConcerned) {
    PrototypeItems& program = prototypeItems();
    PictureBoxItem box;
    EXPECT_EQ(resolvePrototypeItem(&program.group), &program.textBox);
    EXPECT_EQ(resolvePrototypeItem(&box), &box);
    // Any default is exchanged for the one of the kind asked for. A real item comes back as itself
    // if it is of that kind, and as null if not.
    EXPECT_EQ(asPictureBox(&program.plain), &program.pictureBox);
    EXPECT_EQ(asPictureBox(&box), &box);
    EXPECT_EQ(asGroupItem(&program), &program.group);
    EXPECT_EQ(asGroupItem(&box), nullptr);
    SpreadRecord spread(0);
    EXPECT_EQ(asKind1Item(&program.textBox), &program.spread);
    EXPECT_EQ(asKind1Item(&spread), &spread);
    EXPECT_EQ(asKind1Item(&box), nullptr);
}

TEST(ItemEntryTable, HandsOutIdsOverTheWholeRangeAndWalksBothWays) {
    ItemEntryTable table;
    EXPECT_TRUE(table.isEmpty());
    EXPECT_EQ(table.first().current(), nullptr);
    EXPECT_EQ(table.ids.allocate(), 0u);
    // The last id can be reserved although those between are unused, so ids need not be taken in
    // sequence.
    EXPECT_EQ(table.ids.reserve(ItemEntryTable::kLastEntryId), ItemEntryTable::kLastEntryId);
    EXPECT_FALSE(table.ids.isFree(0xFFFFFFFF)) << "beyond the range";
    for (uint8_t i = 0; i < 3; ++i) table.entries.push_back(ItemEntryTable::Entry{i});
    // The count follows the entries and not the ids, of which two were taken above.
    EXPECT_EQ(table.entryCount(), 3u);
    auto it = table.last();
    EXPECT_EQ((*it.current())[0], 2);
    it.back();
    it.back();
    EXPECT_EQ((*it.current())[0], 0);
    // Stepping back from the first entry is allowed; the position then has no current entry.
    it.back();
    EXPECT_EQ(it.current(), nullptr) << "before the first entry";
    auto forward = table.first();
    forward.forward();
    EXPECT_EQ((*forward.current())[0], 1);
}

}  // namespace
