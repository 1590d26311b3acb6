/*
 * Checks how attribute entries are held, streamed, copied and built from attribute lists. Holder
 * tests stream one entry behind its id; map tests write a whole map, read it back and compare it
 * by kind and id, then feed it hand-built streams. List tests lay out 16-byte records in a handle
 * and parse them into a map. The last tests cover the codes and lines that errors carry, and the
 * registry that hands out ids for map copies. Clones are told from shared entries by comparing
 * pointers, since ids alone are equal for both.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "attributes/attribute_framework_error.h"
#include "attributes/attribute_list.h"
#include "attributes/tests/attribute_test_support.h"
#include "fileformat/file_error.h"
#include "fileformat/map_record.h"

namespace {

// The kinds of a map's entries with their ids.
std::vector<std::pair<ValueKind, AttributeId>> contents(const AttributeMap& map) {
    std::vector<std::pair<ValueKind, AttributeId>> out;
    for (const AttributeMapEntry& e : map.entries()) out.emplace_back(e.first, e.second.entry->getId());
    return out;
}

// One entry of each sort under three distinct kinds: an attribute with a value under 5, an applier
// under 12, and under 9 an attribute whose second kind, 18, differs from its own.
AttributeMap sampleMap() {
    AttributeMap map;
    registerAttributeListEntry(map, DiagonalAttribute<5>(nullptr, new AttributeValueOf<5>(FixedPoint{1, 2})));
    registerAttributeListEntry(map, ItemFieldApplierOf<12>());
    registerAttributeListEntry(map, AttributeClass<9, 18>(nullptr, new AttributeValueOf<9>(uint8_t{4})));
    return map;
}

TEST(AttributeEntryHolder, WritesTheEntryIdThenTheEntry) {
    DiagonalAttribute<0> attribute(nullptr, new AttributeValueOf<0>(Fixed{77}));
    // The attribute lives on the stack, so the holder must never delete it; the id check after the
    // inner scope relies on that too.
    AttributeEntryHolder holder(&attribute, nullptr);
    auto stream = writtenStream([&](HandleStream& s) { holder.write(s); });
    // The stream holds three 32-bit words: the entry's id, then what the entry itself writes,
    // which is its value's id and the raw amount 77.
    uint32_t entryId = 0, valueId = 0;
    int32_t value = 0;
    stream->read(entryId).read(valueId).read(value);
    EXPECT_EQ(entryId, 0x41425200u);
    EXPECT_EQ(valueId, 0x4F424600u);
    EXPECT_EQ(value, 77);

    // A copied entry pair points at the same object, and dropping it leaves it alive.
    {
        AttributeMapEntry copy{0, holder};
        EXPECT_EQ(copy.second.entry, &attribute);
    }
    EXPECT_EQ(attribute.getId(), 0x41425200u);

    // Without an entry there is no id to write, so writing throws. Reading an id that names no
    // entry class also throws, and leaves the pointer null.
    AttributeEntryHolder empty(nullptr);
    EXPECT_THROW(empty.write(*stream), FileErrorB);
    auto unknown = writtenStream([](HandleStream& s) { s.write(uint32_t{0x44425225}); });
    EXPECT_THROW(empty.read(*unknown), FileErrorB);
    EXPECT_EQ(empty.entry, nullptr);
}

TEST(AttributeMap, StreamsCopiesAndReplacesItsEntries) {
    AttributeMap map = sampleMap();
    const auto want = contents(map);
    ASSERT_EQ(want.size(), 3u);
    // Entries are keyed by their own kind, so the attribute of kinds 9 and 18 is found under 9.
    EXPECT_EQ(map.entryOfKind(9)->getId(), attributeIdOf(9, 18));
    EXPECT_EQ(map.entryOfKind(10), nullptr);

    AttributeMap copy(map);
    EXPECT_EQ(contents(copy), want);
    EXPECT_NE(copy.entryOfKind(5), map.entryOfKind(5)) << "the copy holds clones";

    auto stream = writtenStream([&](HandleStream& s) { map.write(s); });
    // The head of every id-keyed map: "II", the tag "MLTS" and the count.
    uint16_t order = 0;
    uint32_t tag = 0;
    int32_t count = 0;
    stream->read(order).read(tag).read(count);
    EXPECT_EQ(order, 0x4949);
    EXPECT_EQ(tag, static_cast<uint32_t>(kMapRecordTag));
    EXPECT_EQ(count, 3);
    // The ten bytes of the head were consumed above, and the map's own read expects to start with
    // them.
    stream->rewind();
    AttributeMap back;
    registerAttributeListEntry(back, ItemFieldApplierOf<3>());  // replaced by the read
    back.read(*stream);
    EXPECT_EQ(contents(back), want);
    // An applier stored under this kind would make the cast null, so the assertion guards both the
    // class and the presence of a value.
    auto* point = dynamic_cast<Attribute*>(back.entryOfKind(5));
    ASSERT_TRUE(point && point->value);
    EXPECT_TRUE(point->value->equals(AttributeValueOf<5>(FixedPoint{1, 2})));

    copy.assign(AttributeMap());
    EXPECT_TRUE(copy.entries().empty());
    // Ten zero bytes form a head with count 0. Reading it still clears the three entries held
    // before, so a read replaces the contents and never merges into them.
    auto empty = writtenStream([](HandleStream& s) { s.write(uint16_t{0}).write(uint32_t{0}).write(int32_t{0}); });
    back.read(*empty);
    EXPECT_TRUE(back.entries().empty());
}

// Stored maps: the first entry of a kind wins; bad kinds, entries of another kind and
// counts beyond the data are errors, and nothing read is lost or leaked.
TEST(AttributeMap, ReadingStoredEntries) {
    struct Entry { uint32_t kind; AttributeId id; int32_t value; };
    // The field kept is the number of entries in the map after the read, also when the read
    // throws: with a count of 3 and one stored entry, that entry stays and the second read fails.
    struct Case { std::vector<Entry> entries; int32_t count; bool fails; size_t kept; const char* why; };
    const AttributeId a7 = diagonalAttributeId(7), applier3 = kApplierIdBase + 3;
    const Case cases[] = {
        {{{7, a7, 1}, {7, a7, 2}}, 2, false, 1, "a repeated kind keeps the first"},
        {{{3, applier3, 0}}, 1, false, 1, "an applier"},
        {{{40, a7, 1}}, 1, true, 0, "a kind out of range"},
        {{{3, a7, 1}}, 1, true, 0, "an entry whose kind is not its key"},
        {{{7, a7, 1}}, 3, true, 1, "a count beyond the data"},
        {{{7, a7, 1}}, -4, false, 0, "a negative count reads nothing"},
        {{{7, a7, 1}}, 1, false, 1, "the tag of earlier builds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        auto stream = writtenStream([&](HandleStream& s) {
            const bool old = std::string(c.why) == "the tag of earlier builds";
            // Neither the order mark nor the tag decides whether entries are accepted: an
            // arbitrary tag and the old one are both read, and the numbers are taken as written
            // despite the different mark.
            s.write(uint16_t{0x4D4D}).write(old ? AttributeMapView::kOldTag : uint32_t{0x12345678}).write(c.count);
            for (const Entry& e : c.entries) {
                s.write(e.kind).write(e.id);
                // An applier is complete with its id, while an attribute is followed by its
                // value's id and amount. Writing a value after an applier would shift every later
                // entry.
                if (e.id != applier3) s.write(uint32_t{kValueIdBase + 7}).write(e.value);
            }
        });
        AttributeMap map;
        if (c.fails) EXPECT_THROW(map.read(*stream), FileErrorB);
        else map.read(*stream);
        EXPECT_EQ(map.entries().size(), c.kept);
        // Cases without an entry of kind 7 skip this check. For the repeated kind, the amount 1
        // rather than 2 proves that the first entry stayed.
        if (auto* first = dynamic_cast<Attribute*>(map.entryOfKind(7))) {
            EXPECT_TRUE(first->value->equals(AttributeValueOf<7>(Fixed{1})));
        }
    }
}

// One 16-byte record of a list.
struct ListRecord { uint32_t flag; int32_t state; const void* value; };

// Builds a list of packed 16-byte records, with any extra bytes left zero at the end. Values are
// stored as object references and not as pointers, so the caller must release those references as
// well as dispose of the handle.
Handle makeList(const std::vector<ListRecord>& records, int32_t extraBytes = 0) {
    Handle list = HandleNewClear(static_cast<int32_t>(records.size() * 16) + extraBytes);
    for (size_t i = 0; i < records.size(); ++i) {
        AttributeListRecord r;
        r.flag = records[i].flag;
        r.state = records[i].state;
        r.value = records[i].value ? ObjectRefOf(records[i].value) : 0;
        writeRecord(r, *list + i * 16, false);
    }
    return list;
}

TEST(AttributeList, ParsesRecordsIntoEntries) {
    const int16_t seven = 7;
    const uint8_t two = 2;
    const FixedPoint point{5, 6};
    using Want = std::vector<std::pair<ValueKind, AttributeId>>;
    struct Case { bool textBox; std::vector<ListRecord> records; int32_t extra; Want want; const char* why; };
    // The position of the single set flag bit gives the kind: 0x8 is bit 3, so kind 3. Text-box
    // lists count from 21, so 0x2 is kind 22 and 0x100 is kind 29, while 0x10000 would be 37 and
    // is skipped. State 0 yields an applier, and state 1 with a value yields an attribute.
    const Case cases[] = {
        {false, {{0x8, 1, &seven}, {0x8, 0, nullptr}}, 0, {{3, diagonalAttributeId(3)}}, "the first entry of kind 3 wins"},
        {false, {{0x8, 0, nullptr}, {0x8, 1, &seven}}, 0, {{3, kApplierIdBase + 3}}, "an applier first"},
        {false, {{0x1000, 1, nullptr}}, 0, {{12, kApplierIdBase + 12}}, "kind 12 is always its applier"},
        {false, {{0x1, 2, &seven}}, 0, {}, "state 2 adds nothing"},
        {false, {{0x1, 1, nullptr}}, 0, {}, "state 1 without a value adds nothing"},
        {false, {{0x3, 0, nullptr}, {0x200000, 0, nullptr}, {0x20, 1, &point}}, 0, {{5, diagonalAttributeId(5)}},
         "two bits and a bit past kind 20 are skipped, the next record is read"},
        {false, {{0x100, 0, nullptr}, {0x200, 0, nullptr}}, 8, {{8, kApplierIdBase + 8}, {9, kApplierIdBase + 9}},
         "40 bytes: two records, the last 8 bytes ignored"},
        {true, {{0x100, 7, nullptr}}, 0, {{29, kApplierIdBase + 29}}, "text-box flag 0x100 is kind 29 whatever its state"},
        {true, {{0x2, 1, &two}, {0x10000, 0, nullptr}}, 0, {{22, diagonalAttributeId(22)}}, "text-box kind 22"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Handle list = makeList(c.records, c.extra);
        AttributeMap map;
        (c.textBox ? parseAttributeListB : parseAttributeListA)(list, map);
        EXPECT_EQ(contents(map), c.want);
        HandleDispose(list);
    }
    // The values were copied in their width.
    Handle list = makeList({{0x8, 1, &seven}, {0x20, 1, &point}});
    AttributeMap map;
    parseAttributeListA(list, map);
    // The list goes before the values are compared, so the map must not depend on the handle's
    // memory.
    HandleDispose(list);
    EXPECT_TRUE(dynamic_cast<Attribute*>(map.entryOfKind(3))->value->equals(AttributeValueOf<3>(int16_t{7})));
    EXPECT_TRUE(dynamic_cast<Attribute*>(map.entryOfKind(5))->value->equals(AttributeValueOf<5>(point)));
    // The references that makeList obtained stand for the addresses of these locals, so they are
    // released before the locals go out of scope.
    ObjectRefRelease(&seven);
    ObjectRefRelease(&two);
    ObjectRefRelease(&point);
}

TEST(AttributeList, NullAndShortListsAddNothing) {
    AttributeMap map;
    parseAttributeListA(Handle(), map);
    // One byte short of a record, so 15 / 16 gives no records, although the flag byte set below
    // would otherwise name kind 0.
    Handle shortList = HandleNewClear(15);
    (*shortList)[0] = 1;
    parseAttributeListA(shortList, map);
    HandleDispose(shortList);
    EXPECT_TRUE(map.entries().empty());
    // With no flag set nothing is added, and the answer is one less than the number passed in: 5
    // gives 4 and -1 gives -2.
    EXPECT_EQ(registerFlaggedAttribute(0, map, 5, nullptr), 4);
    EXPECT_EQ(registerFlaggedAttribute(0, map, -1, nullptr), -2);
    EXPECT_TRUE(map.entries().empty());
}

// The error carries the code of what failed in its code field and the throw site's line
// in its line field, for each of the four codes and both classes.
TEST(AttributeFrameworkError, CarriesItsCodeAndTheThrowSitesLine) {
    for (int32_t code : {kAttributeSetApplyCode, kAttributeSetReleaseCode, kAttributeSetRetainCode, kAttributeSetValueCode}) {
        for (bool pageItem : {false, true}) {
            SCOPED_TRACE(std::to_string(code) + (pageItem ? " page item" : ""));
            // The first throw must stay exactly two lines below this one and the second directly
            // after it. Inserting even a comment between them breaks the expected line.
            const int32_t line = __LINE__ + 2;
            try {
                if (pageItem) throw PageItemError(code);
                throw AttributeFrameworkError(code);
            } catch (const ApiError& e) {
                EXPECT_EQ(e.info().code, code);
                EXPECT_EQ(e.info().line, pageItem ? line : line + 1);
                // Both classes are caught as ApiError and must still be AttributeFrameworkError
                // underneath, as only that class offers the source name.
                const auto* own = dynamic_cast<const AttributeFrameworkError*>(&e);
                ASSERT_TRUE(own);
                EXPECT_STREQ(own->source(), kAttributeFrameworkSource);
            }
        }
    }
}

}  // namespace

namespace {

TEST(AttributeMapRegistry, KeepsCopiesUnderFreeIds) {
    AttributeMapRegistry registry;
    AttributeMap map = sampleMap();
    // Registering takes the lowest free id: 0 first, then 1 although 2 is already occupied, then 3
    // because 2 is skipped.
    EXPECT_EQ(registry.registerAttributeMap(map), 0);
    EXPECT_TRUE(registry.insert(2, AttributeMap()));
    EXPECT_EQ(registry.registerAttributeMap(map), 1);
    EXPECT_EQ(registry.registerAttributeMap(map), 3) << "2 is taken";
    // Insert refuses both an occupied id and a negative one. The contents compared below show that
    // the refused empty map did not overwrite the three entries under id 1.
    EXPECT_FALSE(registry.insert(1, AttributeMap())) << "the map held stays";
    EXPECT_FALSE(registry.insert(-1, map));
    ASSERT_TRUE(registry.attributeMapOfId(1));
    EXPECT_EQ(contents(*registry.attributeMapOfId(1)), contents(map));
    EXPECT_NE(registry.attributeMapOfId(1)->entryOfKind(5), map.entryOfKind(5));
    EXPECT_EQ(registry.attributeMapOfId(-1), nullptr);
    registry.erase(1);
    EXPECT_EQ(registry.attributeMapOfId(1), nullptr);
}

}  // namespace
