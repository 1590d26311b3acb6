/*
 * Checks handler sets, which tie items together so that a change of one item's field can reach the
 * others through attribute maps. The tests start with the stored form of a set's two collections,
 * go on to use counts, lookups and walks, then to field changes that spread inside a change group
 * and are reverted, and end with undo groups, membership records and a dispatcher's destruction.
 * Nearly all of them use a fixture with one record dispatcher and one text-box dispatcher made new
 * for each test, so set ids and use counts start afresh.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "attributes/attribute_dispatcher.h"
#include "attributes/attribute_framework_error.h"
#include "attributes/attribute_registry.h"
#include "attributes/attribute_set_undo.h"
#include "attributes/linked_fields.h"
#include "attributes/tests/linked_items_fixture.h"
#include "toolbox/object_refs.h"
#include "fileformat/file_error.h"
#include "items/document_items.h"
#include "items/text_box_item.h"

namespace {

TEST(AttributeSetCore, StoresKindSetsAsTextsAndKeepsTheFirstEntryOfAKey) {
    AttributeKindBits bits = bitsOf({0, 36});
    // Kinds run from 0 to 36, so a full text has 37 digits and the terminating zero needs the 38th
    // byte.
    char text[38];
    kindBitsText(bits, text);
    EXPECT_EQ(std::string(text), "1" + std::string(35, '0') + "1");

    AttributeKindBits parsed;
    ASSERT_TRUE(parseKindBitsText("101", &parsed)) << "a short text fills the low bits";
    EXPECT_EQ(parsed, bitsOf({0, 2}));
    EXPECT_FALSE(parseKindBitsText("10x", &parsed));
    // 38 digits are one more than there are kinds, so the parser refuses the text although each
    // digit is valid.
    EXPECT_FALSE(parseKindBitsText(std::string(38, '0').c_str(), &parsed));
    EXPECT_FALSE(bits.set(37)) << "no bit above 36";

    // The call adds kinds 0 to 20 and keeps what was set before: 0x001FFFFF covers bits 0 to 20,
    // and 0x40000000 is the bit 30 put in here.
    AttributeKindBits all = bitsOf({30});
    allItemAttributeKinds(all);
    EXPECT_EQ(all.low, 0x401FFFFFu);

    DocumentItems owner(nullptr, nullptr, 0);
    // A stored key is only the item id. The codec supplies the owner on reading, so each core or
    // collection needs its codec before it reads or writes entries.
    OwnerMemberKeyCodec codec(&owner);
    AttributeSetCore core(SetFamily::record);
    core.setCodec(&codec);
    core.setId = 7;
    core.first.collectionId = 3;
    core.first.insert({&owner, 5}, bitsOf({1}));
    core.second.insert({&owner, 2}, bitsOf({0, 36}));
    auto stream = writtenStream([&](HandleStream& s) {
        core.write(s);
        // The same key again in a third collection: the reader keeps its first entry.
        s.write(uint32_t{9}).write(int32_t{2});
        // Each entry is an item id followed by its kind text. Both name item 4, so one entry is
        // left out of a count of 2, with the kinds of "1", which is kind 0.
        s.write(int32_t{4}).write("1").write(int32_t{4}).write("10");
    });
    AttributeSetCore back(SetFamily::record);
    back.setCodec(&codec);
    back.read(*stream);
    EXPECT_EQ(back.setId, 7u);
    EXPECT_EQ(back.first.collectionId, 3);
    EXPECT_EQ(back.first.entries, core.first.entries);
    EXPECT_EQ(back.second.entries, core.second.entries);
    AttributeItemCollection repeated(SetFamily::record);
    repeated.codec = &codec;
    // This read goes on where the core's read stopped, so it also shows that the core takes
    // exactly the bytes it wrote.
    repeated.read(*stream);
    ASSERT_EQ(repeated.entries.size(), 1u);
    EXPECT_EQ(repeated.entries.begin()->second, bitsOf({0}));

    // One entry is announced and its text holds a digit other than 0 and 1. The read throws before
    // that entry is stored, which leaves the collection empty.
    auto bad = writtenStream([&](HandleStream& s) { s.write(uint32_t{0}).write(int32_t{1}).write(int32_t{4}).write("12"); });
    AttributeItemCollection refused(SetFamily::record);
    refused.codec = &codec;
    EXPECT_THROW(refused.read(*bad), FileErrorB);
    EXPECT_TRUE(refused.entries.empty());
}

TEST_F(LinkedItemsTest, UseCountsFollowEveryAttachAndDetachAndRefuseWhatWouldDrift) {
    ItemObject* p = newItem();
    ItemObject* q = newItem();
    // The applier dies at the end of this statement. That is early enough, because the map keeps a
    // clone of it.
    const int32_t map = mapWith(records, {std::make_unique<ItemFieldApplierOf<3>>().get()});
    const uint32_t id = linkItemToNewHandlerSet(SetFamily::record, map, -1, p, 0x424F5401, bitsOf({3}), true);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(records.useCount(id), 1);
    EXPECT_EQ(records.handlerSetTag(id), 0x424F5401u);
    // The mark on an item tells which collection it belongs to: 1 for the first, 0 for the second.
    EXPECT_EQ(handlerSetMark(SetFamily::record, p, id), 1);
    EXPECT_TRUE(p->hasFieldListeners(3));
    EXPECT_FALSE(p->hasFieldListeners(4)) << "no map holds kind 4";

    linkItemToHandlerSet(SetFamily::record, id, q, bitsOf({3}), false);
    EXPECT_EQ(records.useCount(id), 2);
    // q is already in the second collection, so another attach is refused, and so is a detach that
    // names the first. Accepting either would move the use count without a matching change of
    // members.
    EXPECT_EQ(membershipCode([&] { records.attachToHandlerSet(id, q, bitsOf({3}), false); }), kMembershipRefused);
    EXPECT_EQ(membershipCode([&] { records.detachFromHandlerSet(id, q, true); }), kMembershipRefused);
    ItemObject* stranger = newItem();
    EXPECT_EQ(membershipCode([&] { unlinkItemFromHandlerSet(SetFamily::record, id, stranger); }), kMembershipRefused);
    EXPECT_EQ(records.useCount(id), 2) << "refusals change no count";

    // The result tells whether the set went away: false while p still holds a use, true for the
    // last member, whose leaving also removes the set from the dispatcher.
    EXPECT_FALSE(unlinkItemFromHandlerSet(SetFamily::record, id, q));
    EXPECT_EQ(records.useCount(id), 1);
    EXPECT_FALSE(q->hasFieldListeners(3));
    EXPECT_TRUE(p->hasFieldListeners(3)) << "the other member keeps its listeners";
    EXPECT_TRUE(unlinkItemFromHandlerSet(SetFamily::record, id, p));
    EXPECT_EQ(records.handlerSetOfId(id), nullptr);
    EXPECT_TRUE(p->listeners.empty());
    EXPECT_TRUE(p->attributeMarks.empty());

    // The id is unknown from here on. Each kind of call reports that with its own code, so the
    // code tells which step failed.
    EXPECT_EQ(membershipCode([&] { records.detachFromHandlerSet(id, p, true); }), kAttributeSetApplyCode);
    EXPECT_EQ(membershipCode([&] { records.releaseHandlerSet(id); }), kAttributeSetReleaseCode);
    EXPECT_EQ(membershipCode([&] { records.retainHandlerSet(id); }), kAttributeSetRetainCode);
    EXPECT_EQ(membershipCode([&] { records.handlerSetTag(id); }), kAttributeSetValueCode);
    // The lowest id is handed out again, so an id kept after the last use can come to name a
    // different set.
    EXPECT_EQ(records.buildHandlerSet(map, -1, p, 0, bitsOf({3}), true), id) << "the id is free again";

    // Text-box sets are the page-item code's: releasing or leaving an unknown one throws
    // its error, with the same positions; record sets never do.
    TextBoxItem* box = newBox();
    EXPECT_THROW(boxes.releaseHandlerSet(4321), PageItemError);
    EXPECT_THROW(boxes.detachFromHandlerSet(4321, box, true), PageItemError);
    EXPECT_EQ(membershipCode([&] { boxes.releaseHandlerSet(4321); }), kAttributeSetReleaseCode);
    EXPECT_EQ(membershipCode([&] { boxes.detachFromHandlerSet(4321, box, true); }), kAttributeSetApplyCode);
    // The aim is to show which type does not arrive, so both are caught by hand: the first handler
    // sets the flag and the second takes the expected error. An exception of another type would
    // escape and fail the test.
    bool recordSetThrewPageItemError = false;
    try {
        records.releaseHandlerSet(4321);
    } catch (const PageItemError&) {
        recordSetThrewPageItemError = true;
    } catch (const AttributeFrameworkError&) {
    }
    EXPECT_FALSE(recordSetThrewPageItemError);
}

TEST_F(LinkedItemsTest, FacetsShareTheCoreAndCopiesHaveTheirOwn) {
    ItemObject* p = newItem();
    const uint32_t id = records.buildHandlerSet(-1, -1, p, 0, bitsOf({0}), true);
    HandlerSet& set = *records.handlerSetOfId(id);
    // Items see a set only as a listener. Kinds 0 and 20 have a facet and 21 has none, and both a
    // facet and the set's own listener lead back to the same set.
    EXPECT_EQ(HandlerSet::ofListener(set.facetOfKind(0)), &set);
    EXPECT_EQ(HandlerSet::ofListener(set.facetOfKind(20)), &set);
    EXPECT_EQ(HandlerSet::ofListener(set.ownListener()), &set);
    EXPECT_EQ(set.facetOfKind(21), nullptr);

    std::unique_ptr<HandlerSet> copy = set.clone();
    // The new entry goes into the copy only, so the source still has its single member p.
    copy->core.first.insert({&items, 99}, bitsOf({1}));
    EXPECT_EQ(set.core.first.entries.size(), 1u);
    // A copied facet has to lead to the copy. If it still led to the source, the copy's events
    // would work on the wrong set.
    EXPECT_EQ(HandlerSet::ofListener(copy->facetOfKind(5)), copy.get());
}

TEST_F(LinkedItemsTest, ACollectionListsItsItemsAfterWhatTheHandleHolds) {
    ItemObject* p = newItem();
    ItemObject* q = newItem();
    ItemObject* r = newItem();
    const uint32_t id = records.buildHandlerSet(-1, -1, p, 0, bitsOf({0}), true);
    records.attachToHandlerSet(id, q, bitsOf({0}), true);
    records.attachToHandlerSet(id, r, bitsOf({0}), true);
    HandlerSet& set = *records.handlerSetOfId(id);
    EXPECT_EQ(handlerSetItemCount(set, true), 3);
    EXPECT_EQ(handlerSetItemCount(set, false), 0);

    // The handle starts with two references of four bytes each, standing for what a caller
    // collected earlier.
    Handle list = HandleNewClear(8);
    const uint32_t earlier[2] = {7, 9};
    std::memcpy(*list, earlier, sizeof earlier);
    ASSERT_EQ(handlerSetItems(set, true, list), 3);
    // Three references are appended to the 8 bytes already there: 8 + 3 * 4 = 20. The earlier two
    // keep their place at the front.
    ASSERT_EQ(HandleSize(list), 20);
    uint32_t refs[5];
    std::memcpy(refs, *list, sizeof refs);
    EXPECT_EQ(refs[0], 7u);
    EXPECT_EQ(refs[1], 9u);
    std::vector<ItemObject*> listed;
    for (int i = 2; i < 5; ++i) listed.push_back(ObjectFromRefAs<ItemObject>(refs[i]));
    EXPECT_EQ(listed, (std::vector<ItemObject*>{p, q, r})) << "in the collection's order";
    EXPECT_EQ(handlerSetItems(set, false, list), 0);
    EXPECT_EQ(HandleSize(list), 20) << "an empty collection adds nothing";
    HandleDispose(list);
}

TEST_F(LinkedItemsTest, ACollectionIsWalkedInKeyOrderBothWaysResolvingEachKey) {
    ItemObject* p = newItem();
    ItemObject* q = newItem();
    const uint32_t id = records.buildHandlerSet(-1, -1, p, 0, bitsOf({0}), true);
    records.attachToHandlerSet(id, q, bitsOf({0, 4}), true);
    AttributeItemCollection& collection = records.handlerSetOfId(id)->core.first;
    collection.insert({&items, 9999}, bitsOf({2}));  // a member whose item is gone

    std::vector<ItemObject*> forward;
    std::vector<bool> hasFour;
    for (const auto [item, kinds] : collection) {
        forward.push_back(item);
        hasFour.push_back(kinds->has(4));
    }
    // The id 9999 is the highest key, so its entry comes last. It is not skipped: the walk gives a
    // null item for it, which a caller has to expect.
    EXPECT_EQ(forward, (std::vector<ItemObject*>{p, q, nullptr}));
    EXPECT_EQ(hasFour, (std::vector<bool>{false, true, false}));

    std::vector<ItemObject*> backward;
    for (auto at = collection.rbegin(); at != collection.rend(); ++at) backward.push_back((*at).item);
    EXPECT_EQ(backward, (std::vector<ItemObject*>{nullptr, q, p}));
    // end() can be stepped back from directly, and the first step lands on the entry with the
    // highest key.
    auto last = collection.end();
    EXPECT_EQ((*--last).item, nullptr);
    // Both sides are pointers, so this compares the address of the kind set and not just its
    // contents.
    EXPECT_EQ((*--last).kinds, collection.find(q)) << "the walk hands out the entry's own kind set";
    // This entry was put straight into the collection without an attach, so it is taken out the
    // same way and the set is left with its attached members only.
    collection.erase({&items, 9999});
}

TEST_F(LinkedItemsTest, KindTestAndLookupByTag) {
    ItemObject* p = newItem();
    const int32_t first = mapWith(records, {std::make_unique<ItemFieldApplierOf<4>>().get()});
    const int32_t second = mapWith(records, {std::make_unique<ItemFieldApplierOf<20>>().get()});
    const uint32_t id = linkItemToNewHandlerSet(SetFamily::record, first, second, p, 77, bitsOf({4}), true);
    HandlerSet& set = *records.handlerSetOfId(id);
    struct Case { uint32_t bit; bool want; };
    // The answer comes from the maps of both collections and not from the members' kinds: 20 is
    // found although p has only kind 4. The mask 3 names kinds 0 and 1, which neither map holds,
    // and 0 names none.
    for (const Case& c : {Case{1u << 4, true}, Case{1u << 20, true}, Case{1u << 5, false}, Case{3, false},
                          Case{1u << 21, false}, Case{0, false}}) {
        SCOPED_TRACE(c.bit);
        EXPECT_EQ(attributeSetHasKind(set, c.bit), c.want);
    }
    // The lookup starts from the marks on the item, so the tag alone is not enough: an item
    // outside the set finds nothing even with the right tag.
    EXPECT_EQ(attributeSetOfItem(SetFamily::record, 77, p), &set);
    EXPECT_EQ(attributeSetOfItem(SetFamily::record, 78, p), nullptr);
    EXPECT_EQ(attributeSetOfItem(SetFamily::record, 77, newItem()), nullptr) << "no marks";
}

// Three boxes: set S1 links T1 (first collection, whose map carries the gutter and adds
// one column) to T2 and T3 (second); T3 is locked. Set S2 links T2 (first collection,
// no map) to T3 (second, whose map holds the gutter): S2 has no carrier for T2.
TEST_F(LinkedItemsTest, OneGroupPropagatesEachChangeOnceRevertsFullyAndBreaksTheLinkWithoutCarrier) {
    TextBoxItem* t1 = newBox();
    TextBoxItem* t2 = newBox();
    TextBoxItem* t3 = newBox();
    const int32_t carrier = mapWith(boxes, {std::make_unique<ItemFieldApplierOf<21>>().get(),
                                            std::make_unique<DiagonalAttribute<22>>(nullptr, new AttributeValueOf<22>(uint8_t{1})).get()});
    // In text-box sets the member bits count from field 21: bit 0 is the gutter (21) and bit 1 the
    // column count (22). In record sets the bit equals the field number.
    const AttributeKindBits both = bitsOf({0, 1});
    const uint32_t s1 = linkItemToNewHandlerSet(SetFamily::textBox, carrier, -1, t1, 1, both, true);
    linkItemToHandlerSet(SetFamily::textBox, s1, t2, both, false);
    linkItemToHandlerSet(SetFamily::textBox, s1, t3, both, false);
    const int32_t gutterOnly = mapWith(boxes, {std::make_unique<ItemFieldApplierOf<21>>().get()});
    const uint32_t s2 = linkItemToNewHandlerSet(SetFamily::textBox, -1, gutterOnly, t2, 2, both, true);
    linkItemToHandlerSet(SetFamily::textBox, s2, t3, both, false);
    lockEverything(*t3);
    // Writing the fields directly goes past the setters and the lock. It gives T3 values of its
    // own, so an unwanted change would show.
    t3->gutterWidth = 5;
    t3->columnCount = 2;
    // The stored bytes are compared as a whole after the revert, which also catches a change in a
    // field the test does not name.
    const auto before = std::vector{storedBytes(*t1), storedBytes(*t2), storedBytes(*t3)};

    ItemChangeGroup group(t1);
    const Fixed gutter = 0x40000;
    const uint8_t columns = 3;
    // The result is 0 although the locked T3 is linked to T1: a member's refusal does not fail the
    // change of the item that started it.
    EXPECT_EQ(t1->setTextBoxGutter(&gutter, &group), 0);
    EXPECT_EQ(t1->setTextBoxColumns(&columns, &group), 0);
    EXPECT_EQ(t3->setTextBoxGutter(&gutter, nullptr), kApiLocked) << "the locked member refuses";

    // T1 and T2 each record gutter and columns once; T3 refuses; S2 breaks T2's link
    // for the gutter once (its mark stops the second pass).
    int breaks = 0;
    for (ItemChange* change : group.changes) breaks += dynamic_cast<LinkBreakRecord*>(change) != nullptr;
    EXPECT_EQ(breaks, 1);
    // Two records for T1, two for T2 and the one link break make 5. A change that came round to T2
    // again by way of S2 would raise this count.
    EXPECT_EQ(group.changes.size(), 5u);
    EXPECT_EQ(group.changedItems.count(t3), 0u);
    EXPECT_EQ(boxes.useCount(s2), 3) << "two members and the break record";

    group.commit();
    EXPECT_EQ(t1->gutterWidth, gutter);
    EXPECT_EQ(t2->gutterWidth, gutter);
    EXPECT_EQ(t1->columnCount, 3);
    EXPECT_EQ(t2->columnCount, 4) << "the carrier adds its column";
    EXPECT_EQ(t3->gutterWidth, 5);
    EXPECT_EQ(t3->columnCount, 2);
    HandlerSet& second = *boxes.handlerSetOfId(s2);
    // Only the gutter link breaks, because S2 has that kind in its second map but no carrier for
    // it on T2's side. No map of S2 holds the column count, so bit 1 stays.
    EXPECT_EQ(*second.core.first.find(t2), bitsOf({1})) << "T2 left S2 for the gutter only";
    EXPECT_EQ(*boxes.handlerSetOfId(s1)->core.second.find(t2), both);

    group.revert();
    EXPECT_EQ((std::vector{storedBytes(*t1), storedBytes(*t2), storedBytes(*t3)}), before);
    EXPECT_EQ(*second.core.first.find(t2), both) << "undo puts the member back";

    // A new group propagates afresh: its marks are its own.
    ItemChangeGroup again(t1);
    EXPECT_EQ(t1->setTextBoxGutter(&gutter, &again), 0);
    again.commit();
    EXPECT_EQ(t2->gutterWidth, gutter);
}

TEST_F(LinkedItemsTest, RecordFieldsTravelThroughTheHomeCarrierOnlyAndSkipMembersWithoutTheBit) {
    ItemObject* p = newItem();
    ItemObject* q = newItem();
    ItemObject* r = newItem();
    ItemObject* s = newItem();
    // The first collection adds 2 to field 3 on its way to the second; the second has a
    // map too, which a change in the second collection must not use.
    const int32_t firstMap = mapWith(records, {std::make_unique<DiagonalAttribute<3>>(nullptr, new AttributeValueOf<3>(int16_t{2})).get()});
    // Adds 1 to field 4 on the way from the second collection to the first.
    const int32_t secondMap = mapWith(records, {std::make_unique<DiagonalAttribute<4>>(nullptr, new AttributeValueOf<4>(Fixed{1})).get()});
    const uint32_t id = records.buildHandlerSet(firstMap, secondMap, p, 0, bitsOf({3, 4}), true);
    records.attachToHandlerSet(id, q, bitsOf({3, 4}), true);
    records.attachToHandlerSet(id, r, bitsOf({3, 4}), false);
    records.attachToHandlerSet(id, s, bitsOf({4}), false);

    const int16_t colour = 7;
    // Without a group the change takes effect at once, so the values can be read right after the
    // call. q shares p's collection and gets 7, while r is in the other one and gets 7 + 2 = 9.
    EXPECT_EQ(p->setItemField3(&colour, nullptr), 0);
    EXPECT_EQ(q->backgroundColour, 7) << "home members get the value unchanged";
    EXPECT_EQ(r->backgroundColour, 9) << "far members get it through the carrier";
    EXPECT_EQ(s->backgroundColour, 0) << "no bit, no change";

    // A change of field 4 in the first collection: the first map holds no kind 4, so P
    // leaves the set for kind 4 and nobody else changes.
    const Fixed shade = 0x8000;
    EXPECT_EQ(p->setItemField4(&shade, nullptr), 0);
    // q keeps its starting shade. When the first map lacks the kind, even a member of the same
    // collection gets nothing, unlike with field 3 above.
    EXPECT_EQ(q->backgroundShade, 0x10000);
    EXPECT_FALSE(records.handlerSetOfId(id)->core.first.find(p)->has(4));
    // The same from the second collection uses the second map.
    EXPECT_EQ(r->setItemField4(&shade, nullptr), 0);
    EXPECT_EQ(s->backgroundShade, shade) << "home member, setter";
    // The second map adds 1, so 0x8000 arrives as 0x8001, while s in r's own collection gets
    // 0x8000 itself.
    EXPECT_EQ(q->backgroundShade, shade + 1) << "far member, second carrier";
}

TEST_F(LinkedItemsTest, UndoGroupsHoldAUseEachAndRunTheirChildrenInOrder) {
    ItemObject* p = newItem();
    ItemObject* q = newItem();
    ItemObject* r = newItem();
    const int32_t map = mapWith(records, {std::make_unique<ItemFieldApplierOf<0>>().get()});
    const uint32_t id = linkItemToNewHandlerSet(SetFamily::record, map, -1, p, 0, bitsOf({0}), true);
    linkItemToHandlerSet(SetFamily::record, id, q, bitsOf({0, 2}), true);
    linkItemToHandlerSet(SetFamily::record, id, r, bitsOf({0}), false);
    HandlerSet& set = *records.handlerSetOfId(id);
    {
        // The group gets one child per member, those of the first collection in key order and then
        // those of the second.
        auto added = setUndoGroupOf(set);
        ASSERT_EQ(added->children.size(), 3u);
        EXPECT_EQ(added->children[0]->key.itemId, p->itemId);
        EXPECT_EQ(added->children[1]->key.itemId, q->itemId);
        EXPECT_TRUE(added->children[1]->firstCollection);
        EXPECT_FALSE(added->children[2]->firstCollection);
        // Three members and three undo records hold one use each.
        EXPECT_EQ(records.useCount(id), 6);

        EXPECT_FALSE(added->redo()) << "a new group is applied";
        // A second undo without a redo between them returns false and changes nothing, just as a
        // redo does on a group that is still applied.
        EXPECT_TRUE(added->undo(0));
        EXPECT_FALSE(added->undo(0));
        EXPECT_TRUE(set.core.first.entries.empty());
        EXPECT_TRUE(set.core.second.entries.empty());
        EXPECT_TRUE(q->listeners.empty());
        EXPECT_TRUE(q->attributeMarks.empty());
        // These three uses keep the set alive while it has no members. Without them the last
        // detach would destroy it, and both the redo and the reference held here would be left
        // without a set.
        EXPECT_EQ(records.useCount(id), 3) << "only the records' uses";
        EXPECT_TRUE(added->redo());
        EXPECT_EQ(*set.core.first.find(q), bitsOf({0, 2})) << "the member's own kinds come back";
        EXPECT_EQ(handlerSetMark(SetFamily::record, r, id), 0);
        EXPECT_TRUE(r->hasFieldListeners(0));
        EXPECT_EQ(records.useCount(id), 6);
    }
    // The records gave back their uses when the group went out of scope, so only the three members
    // count.
    EXPECT_EQ(records.useCount(id), 3);
    {
        // Built while r is still a member, so that its membership can be read before the unlink.
        // This group works the other way round: undo attaches r and redo detaches it.
        auto removed = reversedSetUndoGroupForItem(set, r, false);
        unlinkItemFromHandlerSet(SetFamily::record, id, r);
        EXPECT_TRUE(removed->undo(0));
        EXPECT_TRUE(set.core.second.find(r)) << "undoing a removal re-attaches";
        EXPECT_TRUE(removed->redo());
        EXPECT_FALSE(set.core.second.find(r));
    }
    EXPECT_EQ(records.useCount(id), 2);
}

TEST_F(LinkedItemsTest, MembershipRecordsPutASecondCollectionMemberBack) {
    ItemObject* p = newItem();
    ItemObject* r = newItem();
    const int32_t map = mapWith(records, {std::make_unique<ItemFieldApplierOf<9>>().get()});
    const uint32_t id = records.buildHandlerSet(map, -1, p, 0, bitsOf({9}), true);
    records.attachToHandlerSet(id, r, bitsOf({9, 10}), false);

    ItemChangeList state;
    r->collectChanges(state);
    // r belongs to one set and so yields one membership record, which keeps its collection and its
    // own kinds, including kind 10, which the map does not hold.
    ASSERT_EQ(state.changes.size(), 1u);
    auto* record = dynamic_cast<SetMembershipRecord*>(state.changes[0]);
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->inFirstCollection);
    EXPECT_EQ(record->kinds, bitsOf({9, 10}));
    EXPECT_EQ(records.useCount(id), 3);

    records.detachFromHandlerSet(id, r, false);
    EXPECT_FALSE(r->hasFieldListeners(9));
    // Applying restores the state collected from r, so r joins again and listens again. Reverting
    // goes back to what held just before, with r outside the set.
    EXPECT_TRUE(state.apply());
    EXPECT_EQ(*records.handlerSetOfId(id)->core.second.find(r), bitsOf({9, 10}));
    EXPECT_TRUE(r->hasFieldListeners(9));
    EXPECT_TRUE(state.revert());
    EXPECT_FALSE(records.handlerSetOfId(id)->core.second.find(r));

    records.detachFromHandlerSet(id, p, true);
    EXPECT_EQ(records.useCount(id), 1) << "the record's use keeps the set";
    // The list is emptied first, so it keeps no pointer to the record deleted next.
    state.changes.clear();
    delete record;
    EXPECT_EQ(records.handlerSetOfId(id), nullptr) << "its last use went with the record";
}

TEST_F(LinkedItemsTest, ADestroyedDispatcherLeavesNoListenerOnItsMembers) {
    ItemObject* p = newItem();
    // p's owner offers the fixture's dispatcher, which the link functions would use. This one is
    // separate, so that it can be destroyed while p lives on, and the set is built on it directly.
    auto dispatcher = std::make_unique<AttributeDispatcher>(attributeRegistry().recordAttributePrototypes);
    AttributeMap map;
    map.addClone(ItemFieldApplierOf<1>());
    const int32_t mapId = dispatcher->attributeMaps.registerAttributeMap(map);
    dispatcher->buildHandlerSet(mapId, -1, p, 0, bitsOf({1}), true);
    auto copy = std::make_unique<AttributeDispatcher>(*dispatcher);
    // A copied set has to name the copy as its dispatcher, since the source is destroyed below
    // while the copy is still in use.
    EXPECT_EQ(copy->handlerSetOfId(0)->core.dispatcher, copy.get());
    ASSERT_TRUE(p->hasFieldListeners(1));
    dispatcher.reset();
    // The copy still exists here, so the empty list also shows that copying a dispatcher puts no
    // listeners on the members.
    EXPECT_TRUE(p->listeners.empty());
    const Fixed skew = 3;
    // A listener left behind would be called by this setter after its set was gone.
    EXPECT_EQ(p->setItemField1(&skew, nullptr), 0);
}

}  // namespace
