/*
 * Checks the lookup of dash styles by id and the walks over the items of an open document, along
 * with two small helpers for listener snapshots and a shared scratch list. The lookup tests add
 * real records to the resource tables. The walk tests build one spread by hand in the open
 * document's record, then search it for the largest item id or refresh the cached line shapes of
 * items with a given style.
 */
#include "attributes/resource_item_lookups.h"

#include <gtest/gtest.h>

#include <vector>

#include "items/composition_scratch.h"
#include "items/item_kinds.h"
#include "items/item_listeners.h"
#include "items/line_frame_geometry.h"
#include "items/tests/one_open_document.h"
#include "resources/resource_record_entries.h"
#include "resources/resource_tables.h"
#include "resources/tests/resource_api_fixture.h"
#include "resources/tests/test_entries.h"

namespace {

using DashLookups = ResourceApiTest;

// The id goes in as the wanted one and comes back as the one given, so callers use the result. The
// check is an EXPECT because a fatal gtest assertion cannot be used in a function that returns a
// value.
int32_t addStyle(ResourceTables* tables, const char* name, uint8_t kind, int32_t wanted, int16_t cap = 0) {
    DashStripeRecord r = named<DashStripeRecord>(name);
    r.kind = kind;
    r.capStyle = cap;
    int32_t id = wanted;
    EXPECT_EQ(addDash(tables, &r, &id), 0);
    return id;
}

TEST_F(DashLookups, DashesStripesAndUnknownIds) {
    const int32_t dash = addStyle(tables, "Dotted", kDashPattern, 5);
    const int32_t stripe = addStyle(tables, "Double", kStripe, 6);
    ResourceList* list = &tables->dashes;
    // The answer is false only for an id the list holds as a stripe, so unknown ids and a missing
    // list count as dashes.
    EXPECT_TRUE(isDashStyle(list, static_cast<int16_t>(dash)));
    EXPECT_FALSE(isDashStyle(list, static_cast<int16_t>(stripe)));
    EXPECT_TRUE(isDashStyle(list, 77)) << "an id that is not in the list";
    EXPECT_TRUE(isDashStyle(nullptr, 5)) << "no list knows no stripe";
    EXPECT_TRUE(isDashStyle(list, -1)) << "negative ids are compared sign-extended and found in no list";
}

TEST_F(DashLookups, AnIdThatIsPresentWinsOverTheFallback) {
    const int32_t a = addStyle(tables, "A", kDashPattern, 7);
    const int32_t b = addStyle(tables, "B", kDashPattern, 8);
    ResourceList& list = tables->dashes;
    // Both ids are in the list here, so getting a shows that the fallback is used only when the
    // first id is missing, as with 99.
    EXPECT_EQ(list.findResourceByIdOrFallback(a, b)->id, a);
    EXPECT_EQ(list.findResourceByIdOrFallback(99, b)->id, b);
}

class DocumentItemWalks : public OneOpenDocument {
protected:
    void SetUp() override {
        OneOpenDocument::SetUp();
        spread_ = new SpreadRecord(record().documentId);
        spread_->itemId = 3;
        // The handle must have room for the pointer before entry 0 is written, and the spread
        // count has to be set as well: the walks go by that count, not by the handle's size.
        HandleSetSize(record().spreads, static_cast<int32_t>(sizeof(ItemObject*)));
        HandleAs<ItemObject*>(record().spreads)[0] = spread_;
        record().settings.documentSpreadCount = 1;
    }
    ItemObject* add(int32_t id) {
        auto* item = new PlainItem;
        item->documentId = record().documentId;
        item->itemId = id;
        spread_->appendItem(item);
        return item;
    }
    SpreadRecord* spread_ = nullptr;
};

TEST_F(DocumentItemWalks, TheLargestIdOfPageAndChains) {
    // The larger id is added first, so a walk that merely kept the last id seen would give 5.
    add(9);
    add(5);
    // The maximum goes in as well as out: the walk raises it and never resets it, so a caller
    // starts from 0 or from an earlier result.
    int32_t maximum = 0;
    EXPECT_FALSE(largestItemIdOfDocument(&maximum, record().documentId)) << "the walk never stops";
    EXPECT_EQ(maximum, 9);
    maximum = 20;
    largestItemIdOfDocument(&maximum, record().documentId);
    EXPECT_EQ(maximum, 20) << "an earlier larger value stays";
    maximum = 1;
    EXPECT_FALSE(largestItemIdOfDocument(&maximum, record().documentId + 1000));
    EXPECT_EQ(maximum, 1) << "a document that is not open leaves the maximum";
    record().settings.documentSpreadCount = 0;
    largestItemIdOfDocument(&maximum, record().documentId);
    EXPECT_EQ(maximum, 1) << "the spread count is read each call";
}

TEST_F(DocumentItemWalks, TheDashRefreshReachesTheItemsOfThatDash) {
    ItemObject* dashed = add(10);
    ItemObject* other = add(11);
    for (ItemObject* item : {dashed, other}) {
        FrameFields f = frameFieldsOf(*item);
        f.lineStyleId = item == dashed ? 4 : 2;
        putFrameFields(item->geometry, f);
        // Both caches are filled only so that their loss can be seen: a null handle afterwards
        // means that the item was refreshed.
        item->frameCache.strokedParts = HandleNewClear(20);
        item->frameCache.devicePolygon = HandleNewClear(20);
    }
    DashStripeRecord edited{};
    DashItemRefresher refresher(record().documentId);
    refresher.refreshItemsOfDash(nullptr, 4, edited, false);
    EXPECT_TRUE(dashed->frameCache.strokedParts) << "nothing changed: nothing refreshed";
    // The flag alone is enough to drop the stroked parts of items with style 4. The device polygon
    // depends on a difference from the list's own record, and there is no list here.
    refresher.refreshItemsOfDash(nullptr, 4, edited, true);
    EXPECT_FALSE(dashed->frameCache.strokedParts);
    EXPECT_TRUE(dashed->frameCache.devicePolygon) << "an id the list does not hold differs in nothing";
    EXPECT_TRUE(other->frameCache.strokedParts) << "another dash's items are left";
    std::vector<int32_t> seen;
    visitDocumentItems(
        record().documentId, [](ItemObject* item, void* context) { static_cast<std::vector<int32_t>*>(context)->push_back(item->itemId); },
        &seen);
    // The spread is an item too and is visited before its contents, which follow in the order they
    // were appended.
    EXPECT_EQ(seen, (std::vector<int32_t>{3, 10, 11}));
}

TEST_F(DashLookups, TheDashCallbackRebuildsTheOutlineOnlyWhenTheCapDiffers) {
    const int32_t id = addStyle(tables, "Round", kDashPattern, 4, 1);
    PlainItem item;
    FrameFields f = frameFieldsOf(item);
    f.lineStyleId = static_cast<int16_t>(id);
    putFrameFields(item.geometry, f);
    item.frameCache.devicePolygon = HandleNewClear(20);
    // The second member says whether the cap differs and is not a cap value. The stored cap is 1,
    // yet 0 keeps the outline and 1 drops it.
    DashRefresh same{id, 0};
    refreshItemOfDash(&item, &same);
    EXPECT_TRUE(item.frameCache.devicePolygon);
    DashRefresh differs{id, 1};
    refreshItemOfDash(&item, &differs);
    EXPECT_FALSE(item.frameCache.devicePolygon) << "a changed cap rebuilds the line's outline";
}

// Does nothing when called; the snapshot test only needs listeners that can be added and removed.
struct NullListener : ItemListener {
    void itemFieldChanged(ItemChangeGroup*, ItemObject*, const void*) override {}
};

TEST(ItemListenerSnapshots, TheEventsAtConstruction) {
    PlainItem item;
    NullListener a, b;
    addItemListener(item, 3, &a);
    addItemListener(item, 21, &b);
    addItemListener(item, 21, &a);
    // The snapshot takes the event numbers as a set, so 21 appears once although two listeners
    // wait for it.
    ItemListenerSnapshot snapshot(&item, 7, 8, 1);
    removeItemListener(item, 3, &a);
    EXPECT_EQ(snapshot.events, (std::set<uint32_t>{3, 21})) << "later changes are not seen";
    EXPECT_EQ(snapshot.item, &item);
    EXPECT_EQ(snapshot.first, 7u);
    EXPECT_EQ(snapshot.flag, 1);
    // The listeners are destroyed before the item, which was declared first, so they are removed
    // while their addresses are still valid.
    removeItemListener(item, 21, &a);
    removeItemListener(item, 21, &b);
}

TEST(CompositionScratch, ReleasingClearsTheGlobal) {
    ASSERT_NE(compositionScratchList(), nullptr);
    // Asking for the list builds it if needed, while this query only reports. It can therefore
    // still answer false after the release.
    EXPECT_TRUE(compositionScratchListBuilt());
    releaseCompositionScratchList();
    EXPECT_FALSE(compositionScratchListBuilt());
    releaseCompositionScratchList();  // twice is harmless
}

}  // namespace
