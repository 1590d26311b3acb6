/*
 * Checks how items get their ids, how they are found again and what happens when they are
 * destroyed or change kind. A DocumentItems container hands out ids and keeps an id-to-item table,
 * and the registry picks the container by document id. The first tests go through the registry
 * with an open document; later ones use bare containers, where the numbering starts at 1 and can
 * be followed exactly. The rest cover pool blocks, record sizes and kind changes, in which a new
 * item takes over the place of the old one.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "items/document_items.h"
#include "items/group_item.h"
#include "items/item_key.h"
#include "items/item_kinds.h"
#include "items/item_pool.h"
#include "items/item_reference.h"
#include "items/anchored_items.h"
#include "items/item_registry.h"
#include "items/prototype_items.h"
#include "items/tests/one_open_document.h"
#include "items/text_box_item.h"

namespace {

// One open document whose container the registry routes its id to.
class RegistryInDocument : public OneOpenDocument {
protected:
    void TearDown() override {
        // The items go before the base class tears the document down, since destroying an item
        // also takes it out of that document's container.
        for (ItemObject* item : made_) destroyItem(item);
        OneOpenDocument::TearDown();
    }
    int32_t documentId() { return record().documentId; }
    // An itemId of 0 asks for a fresh id, a positive one is kept if it is free, and -1 leaves the
    // item unnumbered. A null result is returned but not noted for TearDown.
    ItemObject* make(uint8_t kind, int32_t itemId) {
        ItemObject* item = createItem(&record(), kind, itemId);
        if (item) made_.push_back(item);
        return item;
    }
    void forget(ItemObject* item) { std::erase(made_, item); }

    std::vector<ItemObject*> made_;
};

TEST_F(RegistryInDocument, IdCasesAgainstLookupAndTheRegistrationTest) {
    // The order of creation fixes the ids: fresh gets 1, stored keeps 500, colliding also asks for
    // 500 and gets 501, unnumbered stays at -1, and twice gets 502. The table of cases below
    // depends on this.
    ItemObject* fresh = make(kItemTextBox, 0);
    ItemObject* stored = make(kItemPictureBox, 500);
    ItemObject* colliding = make(kItemPlain, 500);
    ItemObject* unnumbered = make(kItemGroup, -1);
    ItemObject* twice = make(kItemPlain, 0);
    ASSERT_TRUE(fresh && stored && colliding && unnumbered && twice);
    const int32_t twiceId = twice->itemId;
    DocumentItems* items = record().documentItemSet();
    const size_t count = items->registeredCount();
    EXPECT_EQ(itemIdRegistry().registerItem(twice), twiceId);
    EXPECT_EQ(items->registeredCount(), count);

    struct Case {
        const char* why;
        ItemObject* item;
        int32_t lookupId;
        bool found;  // findItemById(document, lookupId) gives the item
        bool registered;
        int32_t wantId;  // 0: not checked
    };
    const Case cases[] = {
        {"fresh: the first id of the container", fresh, 1, true, true, 1},
        {"stored: its id is kept", stored, 500, true, true, 500},
        {"colliding: re-keyed past every id in use", colliding, 501, true, true, 501},
        {"colliding: the first holder keeps the id", stored, 500, true, true, 500},
        {"-1: bound but not registered", unnumbered, -1, false, true, -1},
        {"registered twice: the id and entry stay", twice, twiceId, true, true, 502},
        {"null", nullptr, 0, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // In the null row the lookup also gives null, so the comparison alone would be true; the
        // added test of c.item turns it into false.
        EXPECT_EQ(findItemById(documentId(), c.lookupId) == c.item && c.item, c.found);
        EXPECT_EQ(isRegisteredItem(c.item), c.registered);
        if (c.wantId) {
            EXPECT_EQ(c.item->itemId, c.wantId);
        }
        if (c.item) {
            EXPECT_EQ(itemIdRegistry().isItemOfDocument(c.item, documentId()), c.found);
        }
    }
    EXPECT_TRUE(isItemInDocument(stored, index_));
    // The index is compared as a whole: the same low bits with 0x8000 added do not name this
    // document.
    EXPECT_FALSE(isItemInDocument(stored, static_cast<DocumentIndex>(index_ | 0x8000)));
    EXPECT_FALSE(isItemInDocument(stored, static_cast<DocumentIndex>(index_ + 1))) << "no document there";
    EXPECT_FALSE(isItemInDocument(unnumbered, index_));
    EXPECT_EQ(findItemById(documentId() + 100, 1), nullptr) << "an unknown document";
    EXPECT_EQ(findItemById(-1, 1), nullptr);
    EXPECT_EQ(findItemById(documentId(), 9999), nullptr) << "an unknown id";
    EXPECT_EQ(findItemById(0, 500), nullptr) << "the program's own container holds other items";

    // A fresh id after the collisions is past every stored one.
    EXPECT_EQ(make(kItemPlain, 0)->itemId, 503);

    // Destroyed: the id names nothing and the pointer is no live item.
    destroyItem(fresh);
    // Without this, TearDown would destroy the same item a second time.
    forget(fresh);
    EXPECT_EQ(findItemById(documentId(), 1), nullptr);
    EXPECT_FALSE(isRegisteredItem(fresh));
}

TEST_F(RegistryInDocument, DetachedItemsAndDefaultsAgainstTheRegistrationTest) {
    struct Filing : DetachedItemFactory {
        ItemObject* filed = nullptr;
        void fileItem(ItemObject* item) override { filed = item; }
    } factory;
    // The new item is handed to the factory's fileItem and not to a container. It is not in made_
    // either, so the test destroys it itself.
    ItemObject* detached = createDetachedItem(factory, kItemTextBox);
    ASSERT_NE(detached, nullptr);
    EXPECT_EQ(factory.filed, detached);
    EXPECT_EQ(detached->documentId, -1);
    EXPECT_FALSE(isRegisteredItem(detached)) << "document id -1";
    EXPECT_EQ(itemIdRegistry().registerItem(detached), -1);
    destroyItem(detached);  // skips unregistering

    PrototypeItems& defaults = prototypeItems();
    // Called for its effect: the default picture box has to have its id before the lookup below
    // can find it.
    itemIdRegistry();  // numbers the picture-box default
    EXPECT_TRUE(isRegisteredItem(&defaults.textBox)) << "a default is no pool block";
    EXPECT_EQ(findItemById(0, defaults.pictureBox.itemId), &defaults.pictureBox);
    EXPECT_EQ(createItem(&record(), 6, 0), nullptr);
    EXPECT_EQ(newItemOfKind(200), nullptr);
}

TEST(DocumentItems, NumbersFromOneAndKeepsFreshIdsAboveStoredOnes) {
    DocumentItems items(nullptr, nullptr, 0);
    PlainItem a, b, c, d, e;
    EXPECT_EQ(items.registerItem(&a), 1);
    EXPECT_EQ(items.registerItem(&b), 2);
    c.itemId = 7;
    EXPECT_EQ(items.registerItem(&c), 7) << "a free stored id is kept";
    d.itemId = 7;
    EXPECT_EQ(items.registerItem(&d), 8) << "every collision is re-keyed";
    e.itemId = 3;
    // Id 3 lies below the counter but was never given out, so it is free and kept. The counter
    // does not move back: f still gets 9, the next after d's 8.
    EXPECT_EQ(items.registerItem(&e), 3);
    PlainItem f;
    EXPECT_EQ(items.registerItem(&f), 9) << "the counter never hands out a kept id";
    EXPECT_EQ(items.itemById(7), &c);
    EXPECT_EQ(c.registeredOwner, &items);

    // Unregistering clears the owner and the table entry but leaves 7 in c.itemId, which is why
    // registering it again asks for 7.
    items.unregisterItem(&c);
    EXPECT_EQ(items.itemById(7), nullptr);
    EXPECT_EQ(c.registeredOwner, nullptr);
    EXPECT_EQ(items.registerItem(&c), 7) << "its id is free again";

    // Moving to another container leaves the first one.
    DocumentItems other(nullptr, nullptr, 0);
    // a still carries id 1 from the first container, and the second has that id free.
    EXPECT_EQ(other.registerItem(&a), 1);
    EXPECT_EQ(items.itemById(1), nullptr);
    EXPECT_EQ(a.registeredOwner, &other);
}

TEST(DocumentItems, AStoredItemAtTheLargestIdLeavesFreshIdsPositive) {
    DocumentItems items(nullptr, nullptr, 0);
    PlainItem top, one, fresh, next, clash;
    // One past this id would overflow a 32-bit int, so fresh ids can no longer come from above the
    // highest. They are searched from the bottom instead: with 1 taken, the next three are 2, 3
    // and 4.
    top.itemId = INT32_MAX;
    EXPECT_EQ(items.registerItem(&top), INT32_MAX);
    one.itemId = 1;
    EXPECT_EQ(items.registerItem(&one), 1);
    EXPECT_EQ(items.registerItem(&fresh), 2) << "the lowest free id, never a step past the range";
    EXPECT_EQ(items.registerItem(&next), 3);
    clash.itemId = INT32_MAX;
    EXPECT_EQ(items.registerItem(&clash), 4) << "a collision at the top is re-keyed low";
    EXPECT_EQ(items.itemById(INT32_MAX), &top);
}

TEST(DocumentItems, RelinkingPutsSavedItemsBackInTheirPlaces) {
    DocumentItems items(nullptr, nullptr, 0);
    DocumentItems elsewhere(nullptr, nullptr, 0);
    SpreadRecord spread;
    ItemObject* made[4];
    for (ItemObject*& item : made) {
        item = new PlainItem;
        spread.appendItem(item);
        items.registerItem(item);
    }
    auto order = [&] {
        std::string out;
        // Ids run from 1 in a new container, so id 1 prints as a and id 4 as d.
        for (ItemObject* at = spread.firstItem; at; at = at->next) out += char('a' + at->itemId - 1);
        return out;
    };
    ASSERT_EQ(order(), "abcd");
    ItemObject *a = made[0], *b = made[1], *c = made[2], *d = made[3];
    // Saved while the order was a b c d: b after a, a at the back, d after c.
    const std::vector<ItemLink> links = {{itemKeyOf(a), {}}, {itemKeyOf(b), itemKeyOf(a)}, {itemKeyOf(d), itemKeyOf(c)}};
    // Moving a behind d gives b c d a; moving b behind the second item, c, then gives c b d a.
    placeItemAfter(a, d);
    placeItemAfter(b, spread.firstItem->next);
    ASSERT_EQ(order(), "cbda");
    // The links are applied in turn: a goes to the front for a c b d, then b behind a for a b c d,
    // where d already follows c. The result counts the links that could be applied.
    EXPECT_EQ(items.relinkItems(a, links), 3);
    EXPECT_EQ(order(), "abcd");

    // Items of another container, and places that are gone, are passed over.
    PlainItem stranger;
    elsewhere.registerItem(&stranger);
    const ItemKey gone{&items, 99};
    // Nothing applies here: the first link's item belongs to elsewhere, the second names a place
    // with id 99 that does not exist, and the third tries to move that missing item.
    EXPECT_EQ(items.relinkItems(a, {{itemKeyOf(&stranger), {}}, {itemKeyOf(c), gone}, {gone, itemKeyOf(a)}}), 0);
    EXPECT_EQ(order(), "abcd");
    EXPECT_EQ(itemIdRegistry().relinkItems(a, -1, links), 0) << "items of no document have no container";
}

TEST(DocumentItems, ItemsOutliveTheirContainerWithoutDanglingOwners) {
    // Made outside the block, so it is still alive when the container is destroyed. No spread owns
    // it, and the test deletes it at the end.
    auto* item = new PlainItem;
    ItemKey key;
    {
        DocumentItems items(nullptr, nullptr, 0);
        items.registerItem(item);
        key = itemKeyOf(item);
        EXPECT_EQ(resolveItemKey(key), item);
    }
    EXPECT_EQ(item->registeredOwner, nullptr);
    EXPECT_EQ(resolveItemKey(key), nullptr) << "the key's owner is gone: it asks no freed container";
    delete item;
}

TEST(DocumentItems, ReferencesAreTheSameItemOnlyWhileTheItemLives) {
    DocumentItems items(nullptr, nullptr, 0);
    auto* a = new PlainItem;
    PlainItem b;
    items.registerItem(a);
    items.registerItem(&b);
    const ItemReference toA(a), alsoA(a), toB(&b), none;
    EXPECT_TRUE(toA.sameItemAs(alsoA));
    EXPECT_FALSE(toA.sameItemAs(toB));
    EXPECT_FALSE(toA.sameItemAs(none));
    EXPECT_TRUE(none.sameItemAs(ItemReference()));
    // Both references still hold the same owner and id, yet they stop being equal, unlike two
    // empty references, which do count as the same.
    delete a;
    EXPECT_FALSE(toA.sameItemAs(alsoA)) << "the item is gone";
}

TEST(ItemPool, LiveBlocksAreTheItemsNotYetDestroyed) {
    auto* item = new TextBoxItem;
    EXPECT_TRUE(isLiveItemBlock(item));
    int stackValue = 0;
    EXPECT_FALSE(isLiveItemBlock(&stackValue));
    EXPECT_FALSE(isLiveItemBlock(nullptr));
    delete item;
    // The same address gave true before the delete, so the answer follows the state of the block
    // and not just where it lies.
    EXPECT_FALSE(isLiveItemBlock(item));
}

TEST(ItemRecordSize, KnownKindsHaveTheirStoredSizesAndOthersNone) {
    const uint32_t sizes[] = {148, 150, 156, 216, 272, 156};
    // The counter is an int because a uint8_t wraps from 255 to 0 and would never reach 256. Kinds
    // from 6 up have no entry in sizes and must give 0.
    for (int kind = 0; kind < 256; ++kind) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(itemRecordSize(static_cast<uint8_t>(kind)), kind < 6 ? sizes[kind] : 0u);
    }
}

// Kind changes in the program's own container: a spread of document 0 holds the items.
class KindChange : public ::testing::Test {
protected:
    void TearDown() override { spread.reset(); }
    std::unique_ptr<SpreadRecord> spread = std::make_unique<SpreadRecord>(0);
};

TEST_F(KindChange, TheNewItemKeepsTheCommonDataAndThePlace) {
    // A null document record puts the item in the container of document 0, where findItemById(0,
    // ...) finds it.
    ItemObject* first = createItem(nullptr, kItemPlain, 0);
    ItemObject* box = createItem(nullptr, kItemPictureBox, 0);
    ItemObject* last = createItem(nullptr, kItemPlain, 0);
    for (ItemObject* item : {first, box, last}) spread->appendItem(item);
    box->rotation = 0x2D0000;
    box->skew = 0x50000;
    box->backgroundColour = 7;
    box->shapeCode = 5;
    box->outline[2] = 0x640000;
    box->outline[3] = 0x320000;
    box->geometry.words[0] = 0x20000;
    box->attributeMarks[0x41425203] = 1;
    box->propertyIndex = 4;
    // Saved now because the conversion destroys box, after which its fields can no longer be read.
    const int32_t oldId = box->itemId;

    // Conversion makes a new item of the other kind, carries the common fields over and gives it
    // the old item's place between first and last. The id is not carried over, so anything that
    // kept the old id or pointer has to switch to the returned item.
    ItemObject* text = convertItemKind(box, kItemTextBox);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->kind, kItemTextBox);
    // Checks the real class as well, since a changed kind field alone would satisfy the line
    // above.
    EXPECT_NE(dynamic_cast<TextBoxItem*>(text), nullptr);
    EXPECT_EQ(text->rotation, 0x2D0000);
    EXPECT_EQ(text->skew, 0x50000);
    EXPECT_EQ(text->backgroundColour, 7);
    EXPECT_EQ(text->shapeCode, 5);
    EXPECT_EQ(text->outline[2], 0x640000);
    EXPECT_EQ(text->geometry.words[0], 0x20000);
    EXPECT_EQ(text->attributeMarks.at(0x41425203), 1);
    EXPECT_EQ(text->propertyIndex, 4);
    EXPECT_NE(text->itemId, oldId) << "a fresh id";
    EXPECT_EQ(findItemById(0, text->itemId), text);
    EXPECT_EQ(findItemById(0, oldId), nullptr) << "the old item is gone";
    EXPECT_EQ(spread->firstItem, first);
    EXPECT_EQ(first->next, text);
    EXPECT_EQ(text->next, last);
    EXPECT_EQ(text->spreadLink, spread.get());

    EXPECT_EQ(convertItemKind(text, kItemTextBox), text) << "already of the kind";
    EXPECT_EQ(convertItemKind(text, 9), nullptr) << "no item of kind 9";
    EXPECT_EQ(first->next, text) << "a failed change leaves the old item";
}

TEST_F(KindChange, AGroupMemberStaysInItsSlot) {
    auto* group = static_cast<GroupItem*>(createItem(nullptr, kItemGroup, 0));
    spread->appendItem(group);
    ItemObject* a = createItem(nullptr, kItemPlain, 0);
    ItemObject* b = createItem(nullptr, kItemTextBox, 0);
    ItemObject* c = createItem(nullptr, kItemPlain, 0);
    for (ItemObject* m : {a, b, c}) ASSERT_EQ(addMember(*group, m, false), 0);
    b->backgroundShade = 0x8000;

    // For a member the place to keep is its slot in the group: a, b, c must become a, picture, c,
    // with the group as the new item's parent.
    ItemObject* picture = convertItemKind(b, kItemPictureBox);
    ASSERT_NE(picture, nullptr);
    ASSERT_EQ(group->members.size(), 3u);
    EXPECT_EQ(group->members[1], picture);
    EXPECT_EQ(picture->parent, group);
    EXPECT_EQ(picture->backgroundShade, 0x8000);

    // Removing the first member moves the others down, so picture goes from slot 1 to slot 0.
    destroyItem(a);
    ASSERT_EQ(group->members.size(), 2u);
    EXPECT_EQ(group->members[0], picture) << "a destroyed member leaves its group";
    destroyItem(group);
    EXPECT_EQ(spread->firstItem, nullptr) << "a destroyed item leaves its spread's chain";
}

}  // namespace
