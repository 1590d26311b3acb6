/*
 * Checks that a dispatcher written to a stream can be read back as a working replacement, in
 * either byte order, and that damaged streams are refused without a trace. The first test compares
 * the stored state, then changes items to see that the links still carry values. The second feeds
 * one inconsistent stream and every truncation of a good one to the same dispatcher, then the
 * whole stream.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "attributes/tests/linked_items_fixture.h"
#include "fileformat/file_error.h"
#include "fileformat/handle_stream.h"

namespace {

// A memory stream whose integers lie most significant byte first, as in a file of the
// other byte order.
class SwappedStream final : public HandleStream {
public:
    using HandleStream::HandleStream;

protected:
    // The caller's value is const, so the bytes are reversed in a copy, which has room for widths
    // up to 8. On a little-endian host 0x01020304 lies as 04 03 02 01 and is passed on as 01 02 03
    // 04.
    TypedStream& writeInteger(const void* v, int width) override {
        uint8_t bytes[8];
        std::memcpy(bytes, v, static_cast<size_t>(width));
        std::reverse(bytes, bytes + width);
        return HandleStream::writeInteger(bytes, width);
    }
    TypedStream& readInteger(void* v, int width) override {
        HandleStream::readInteger(v, width);
        std::reverse(static_cast<uint8_t*>(v), static_cast<uint8_t*>(v) + width);
        return *this;
    }
};

// Reopens the written bytes in a stream of the same class, so that reading undoes the byte order
// used for writing.
template <class Stream>
std::unique_ptr<Stream> written(AttributeDispatcher& d) {
    Stream out(0, 64);
    d.write(out);
    return std::make_unique<Stream>(out.fitHandleToData(), true);
}

using AttributeDispatcherTest = LinkedItemsTest;

TEST_F(AttributeDispatcherTest, HandlerSetsAndAttributeSetsTravelInBothByteOrders) {
    ItemObject* p = newItem();
    ItemObject* q = newItem();
    ItemObject* r = newItem();
    // The unique_ptrs die at the end of the statement, so the map cannot lean on these objects
    // afterwards.
    const int32_t firstMap =
        mapWith(records, {std::make_unique<DiagonalAttribute<3>>(nullptr, new AttributeValueOf<3>(int16_t{2})).get(),
                          std::make_unique<AttributeClass<5, 6>>(nullptr, makeCoordinateConverter(5)).get()});
    const int32_t secondMap = mapWith(records, {std::make_unique<ItemFieldApplierOf<9>>().get()});
    // This set exists only to be emptied by the unlink below, so that the stream carries an id
    // that was handed out and then freed.
    const uint32_t used = linkItemToNewHandlerSet(SetFamily::record, firstMap, secondMap, p, 7, bitsOf({3}), true);
    const uint32_t id = linkItemToNewHandlerSet(SetFamily::record, firstMap, secondMap, p, 0x424F5401, bitsOf({3, 9}), true);
    linkItemToHandlerSet(SetFamily::record, id, q, bitsOf({3, 9}), false);
    linkItemToHandlerSet(SetFamily::record, id, r, bitsOf({9}), true);
    unlinkItemFromHandlerSet(SetFamily::record, used, p);
    // A use that comes from no item link, so the comparison of use counts covers that case too.
    records.retainHandlerSet(id);
    OwnerMemberKeyCodec codec(&items);
    records.streamCodec = &codec;

    for (bool swapped : {false, true}) {
        SCOPED_TRACE(swapped);
        std::unique_ptr<HandleStream> stream;
        if (swapped) stream = written<SwappedStream>(records);
        else stream = written<HandleStream>(records);

        AttributeDispatcher back(attributeRegistry().recordAttributePrototypes);
        back.streamCodec = &codec;
        back.read(*stream);
        EXPECT_EQ(back.useCounts, records.useCounts);
        EXPECT_EQ(back.tags, records.tags);
        EXPECT_EQ(back.handlerSetIds.intervals(), records.handlerSetIds.intervals());
        EXPECT_TRUE(back.handlerSetIds.isFree(used)) << "the freed id stays free";
        ASSERT_TRUE(back.handlerSetOfId(id));
        EXPECT_EQ(back.handlerSetOfId(id)->core.first.entries, records.handlerSetOfId(id)->core.first.entries);
        EXPECT_EQ(back.handlerSetOfId(id)->core.second.entries, records.handlerSetOfId(id)->core.second.entries);
        ASSERT_EQ(back.attributeMaps.maps().size(), 2u);
        const AttributeMap* map = back.attributeMapOfId(firstMap);
        ASSERT_TRUE(map);
        // The entry is found by the attribute's own kind, 5, although the column it sets is 6.
        auto* follow = dynamic_cast<Attribute*>(map->entryOfKind(5));
        ASSERT_TRUE(follow && follow->value);
        EXPECT_EQ(follow->value->getId(), kConverterIdBase + 5) << "the converter is remade";
        EXPECT_EQ(back.attributeMaps.ids().intervals(), records.attributeMaps.ids().intervals());

        // The read dispatcher takes over: its listeners are on the members and carry a
        // change, once.
        records.clear();
        // The first dispatcher is cleared only after the comparisons that need its contents, and
        // before the listener count: with both attached, p would not have a single listener for
        // field 3.
        items.dispatcher = &back;
        EXPECT_EQ(p->listeners.at(3).size(), 1u);
        const int16_t colour = 5;
        p->setItemField3(&colour, nullptr);
        // The first map's attribute for field 3 holds 2 and adds it to the new value of p: 5 + 2 =
        // 7.
        EXPECT_EQ(q->backgroundColour, 7);
        const uint8_t flip = 1;
        q->setItemField9(&flip, nullptr);
        EXPECT_EQ(r->flipHorizontal, 1) << "through the second map's applier";

        // Give the members back to the first dispatcher for the next byte order.
        stream = written<HandleStream>(back);
        // The state is written out before this clear empties it, and the clear comes before the
        // read so that the members never answer to two dispatchers. The items must point at the
        // first dispatcher again before this one goes out of scope with the loop pass.
        back.clear();
        records.read(*stream);
        items.dispatcher = &records;
    }
    // The codec is a local of this test, while the dispatcher belongs to the fixture and outlives
    // it.
    records.streamCodec = nullptr;
}

TEST_F(AttributeDispatcherTest, BadStoredDispatchersAreRefusedAndLeaveNothingBehind) {
    ItemObject* p = newItem();
    OwnerMemberKeyCodec codec(&items);
    records.streamCodec = &codec;
    const uint32_t id = records.buildHandlerSet(-1, -1, p, 3, bitsOf({1}), true);
    auto good = written<HandleStream>(records);
    records.clear();
    // A set without a use count: the counts map written empty.
    records.buildHandlerSet(-1, -1, p, 3, bitsOf({1}), true);
    // Only the counts are dropped; the set and its tag stay, so the stream describes a set that
    // nothing accounts for.
    records.useCounts.clear();
    auto noCount = written<HandleStream>(records);
    // Having been made inconsistent by hand, the dispatcher is emptied by hand too. The listeners
    // of p must go as well, or the checks below would find these instead of ones left by a failed
    // read.
    records.handlerSets.clear();
    records.tags.clear();
    records.handlerSetIds.reset();
    p->listeners.clear();

    AttributeDispatcher back(attributeRegistry().recordAttributePrototypes);
    back.streamCodec = &codec;
    EXPECT_THROW(back.read(*noCount), FileErrorB);
    EXPECT_TRUE(back.handlerSets.empty());
    EXPECT_TRUE(p->listeners.empty());
    // Every cut of a good stream fails cleanly.
    const int32_t size = HandleSize(good->handle());
    // Runs from an empty stream to one byte short of the whole. The same dispatcher takes every
    // attempt, so anything left by one failure would show up in the next.
    for (int32_t cut = 0; cut < size; ++cut) {
        SCOPED_TRACE(cut);
        Handle part = HandleNew(cut);
        if (cut) std::memcpy(*part, *good->handle(), static_cast<size_t>(cut));
        HandleStream in(part, true);
        EXPECT_THROW(back.read(in), FileErrorB);
        EXPECT_TRUE(back.handlerSets.empty());
        EXPECT_TRUE(p->listeners.empty());
    }
    // The cuts copied bytes from the handle without reading this stream, so it still starts at its
    // beginning. Success here shows that the earlier failures did not spoil the dispatcher.
    back.read(*good);
    EXPECT_EQ(back.handlerSetTag(id), 3u);
    EXPECT_TRUE(p->hasFieldListeners(itemEventCollectChanges));
    back.clear();
}

}  // namespace
