/*
 * Checks the registry of prototypes from which stored attributes, values and lists are made by id.
 * Record kinds and text-box kinds have separate maps, and the tests walk the id range to see that
 * each id is cloned from its own group's map only. Clones then read their contents from streams,
 * which ties the registry to the stored form. Further tests cover ownership in the prototype map,
 * nested lists, and converters that carry a change from a source item to a target. Clones come
 * back as raw pointers that the caller owns, hence the smart pointers around them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "attributes/attribute_registry.h"
#include "attributes/list_attribute.h"
#include "attributes/tests/attribute_test_support.h"
#include "fileformat/file_error.h"

namespace {

TEST(AttributeRegistry, EveryNumberUpTo800NamesItsClassOrNone) {
    AttributeRegistry& registry = attributeRegistry();
    EXPECT_EQ(&attributeRegistry(), &registry) << "built once";
    int classes = 0;
    for (int32_t n = 0; n <= 800; ++n) {
        SCOPED_TRACE(n);
        const AttributeId id = kAttributeIdBase + static_cast<AttributeId>(n);
        // An id's offset splits into n % 37, the attribute's own kind, and n / 37. Kinds 0 to 20
        // are record kinds with 21 quotients, kinds 21 to 36 are text-box kinds with 16. So 613 =
        // 16 * 37 + 21 is the first hole, and 760 = 20 * 37 + 20 is the last valid number.
        const bool hole = n > 760 || (n % 37 >= 21 && n / 37 >= 16);
        AttributeKinds kinds{};
        ASSERT_EQ(decodeAttributeId(id, &kinds), !hole);
        std::unique_ptr<ValueKindBase> record(registry.recordAttributePrototypes.cloneById(id));
        std::unique_ptr<ValueKindBase> text(registry.textBoxAttributePrototypes.cloneById(id));
        if (hole) {
            EXPECT_FALSE(record || text);
            continue;
        }
        ++classes;
        EXPECT_EQ(attributeIdOf(kinds.own, kinds.column), id);
        EXPECT_EQ(isTextBoxKind(kinds.own), n % 37 >= 21);
        ValueKindBase* made = isTextBoxKind(kinds.own) ? text.get() : record.get();
        ASSERT_TRUE(made) << "in its group's map";
        EXPECT_FALSE(isTextBoxKind(kinds.own) ? record : text) << "and only there";
        EXPECT_EQ(made->getId(), id);
        EXPECT_EQ(made->kind, kinds.own);
        auto* attribute = dynamic_cast<Attribute*>(made);
        ASSERT_TRUE(attribute);
        // A prototype has no value of its own; its context points at the value prototypes of the
        // same group, record or text box.
        EXPECT_EQ(attribute->value, nullptr);
        const ValuePrototypeMap& values =
            isTextBoxKind(kinds.own) ? registry.textBoxValuePrototypes : registry.recordValuePrototypes;
        EXPECT_EQ(attribute->context, &values);
    }
    // Of the 761 numbers from 0 to 760, the 16 text-box kinds are missing for the quotients 16 to
    // 19, which leaves 761 - 64 = 697.
    EXPECT_EQ(classes, 697);
    // 21 * 21 attributes plus 21 lists and 21 appliers make 483; for text boxes 16 * 16 + 16 + 16
    // make 288.
    EXPECT_EQ(registry.recordAttributePrototypes.prototypes().size(), 483u);
    EXPECT_EQ(registry.textBoxAttributePrototypes.prototypes().size(), 288u);
    EXPECT_EQ(registry.recordValuePrototypes.prototypes().size(), 15u) << "13 plain values, 2 converters";
    EXPECT_EQ(registry.textBoxValuePrototypes.prototypes().size(), 15u);

    // Kinds 20 and 21 lie on either side of the border between the groups, so lists and appliers
    // are checked there for landing in exactly one map.
    struct Other { AttributeId id; bool record, text; };
    for (const Other& o : {Other{kListIdBase + 20, true, false}, Other{kApplierIdBase + 20, true, false},
                           Other{kListIdBase + 21, false, true}, Other{kApplierIdBase + 21, false, true}}) {
        SCOPED_TRACE(o.id);
        EXPECT_EQ(std::unique_ptr<ValueKindBase>(registry.recordAttributePrototypes.cloneById(o.id)) != nullptr, o.record);
        EXPECT_EQ(std::unique_ptr<ValueKindBase>(registry.textBoxAttributePrototypes.cloneById(o.id)) != nullptr, o.text);
    }
    // A list needs a maker to create its elements when read, and it must be the map of the list's
    // own group.
    std::unique_ptr<ValueKindBase> list(registry.recordAttributePrototypes.cloneById(kListIdBase + 3));
    EXPECT_EQ(dynamic_cast<ListAttribute&>(*list).maker, &registry.recordAttributePrototypes);
}

TEST(AttributeRegistry, EveryStoredValueKindCanBeReadBack) {
    AttributeRegistry& registry = attributeRegistry();
    for (ValueKind k = 0; k < kValueKindCount; ++k) {
        SCOPED_TRACE(k);
        const ValuePrototypeMap& values = isTextBoxKind(k) ? registry.textBoxValuePrototypes : registry.recordValuePrototypes;
        std::unique_ptr<AttributeValue> plain(values.cloneById(kValueIdBase + static_cast<AttributeId>(k)));
        // Some kinds have no plain value class; for those the clone must be null, in agreement
        // with hasValueClass.
        EXPECT_EQ(plain != nullptr, hasValueClass(k));
    }
    std::unique_ptr<AttributeValue> size(registry.recordValuePrototypes.cloneById(kConverterIdBase + 6));
    ASSERT_TRUE(size);
    EXPECT_EQ(size->getId(), 0x45434606u);

    // A text-box attribute written with its value reads back into a registry clone.
    DiagonalAttribute<30> written(nullptr, new AttributeValueOf<30>(uint8_t{9}));
    auto stream = writtenStream([&](HandleStream& s) { written.write(s); });
    std::unique_ptr<ValueKindBase> read(registry.textBoxAttributePrototypes.cloneById(written.getId()));
    read->read(*stream);
    ASSERT_TRUE(static_cast<Attribute&>(*read).value);
    EXPECT_TRUE(static_cast<Attribute&>(*read).value->equals(*written.value));
}

TEST(AttributeRegistry, ClonesAreDistinctAndTheRegistryIsRebuiltAfterItsCleanUp) {
    AttributeRegistry& registry = attributeRegistry();
    std::unique_ptr<ValueKindBase> prototype(registry.recordAttributePrototypes.cloneById(attributeIdOf(5, 6)));
    auto& attribute = static_cast<Attribute&>(*prototype);
    // The attribute takes ownership of this value, so destroying it below frees the value. A clone
    // sharing the pointer would then read freed memory.
    attribute.value = new AttributeValueOf<5>(FixedPoint{1, 2});
    std::unique_ptr<Attribute> copy(attribute.clone());
    ASSERT_NE(copy->value, attribute.value);
    prototype.reset();
    EXPECT_EQ(static_cast<AttributeValueOf<5>*>(copy->value)->value.h, 2) << "the copy's value outlives the source";

    // The reference taken at the top is dead from here on. Asking with attributeRegistryIfBuilt
    // does not build anything, whereas attributeRegistry builds a full set of prototypes again.
    destroyAttributeRegistry();
    EXPECT_EQ(attributeRegistryIfBuilt(), nullptr);
    EXPECT_EQ(attributeRegistry().recordAttributePrototypes.prototypes().size(), 483u);
}

// Counts its own destructions, so that a map's teardown is seen.
class Counted final : public ValueKindBase {
public:
    Counted(AttributeId id, int* deaths) : ValueKindBase(0), id(id), deaths(deaths) {}
    ~Counted() override { ++*deaths; }
    AttributeId getId() const override { return id; }
    // Clones share the counter, so their destruction is counted together with that of the
    // prototypes.
    Counted* clone() const override { return new Counted(id, deaths); }
    int32_t applyToItem(ItemObject*, ItemObject*, const void*, ItemChangeGroup*) override { return 0; }
    TypedStream& read(TypedStream& s) override { return s; }
    TypedStream& write(TypedStream& s) override { return s; }
    AttributeId id;
    int* deaths;
};

TEST(AttributePrototypeMap, KeepsTheFirstPrototypeOfAnIdAndDestroysEachOnce) {
    // Declared outside the block because the destructors of the map and of the pointers still
    // write to it when the block ends.
    int deaths = 0;
    {
        AttributePrototypeMap map(SetFamily::record, nullptr);
        std::unique_ptr<ValueKindBase> a = std::make_unique<Counted>(7, &deaths);
        std::unique_ptr<ValueKindBase> b = std::make_unique<Counted>(8, &deaths);
        std::unique_ptr<ValueKindBase> again = std::make_unique<Counted>(7, &deaths);
        // On success the map takes the object out of the caller's pointer. If both kept it, it
        // would be destroyed twice and the final count would exceed 4.
        EXPECT_TRUE(map.registerPrototype(a));
        EXPECT_TRUE(map.registerPrototype(b));
        EXPECT_FALSE(map.registerPrototype(again));
        EXPECT_TRUE(again) << "the caller keeps the object offered twice";
        delete map.cloneById(7);
        EXPECT_EQ(deaths, 1);
        EXPECT_EQ(map.cloneById(9), nullptr);
    }
    EXPECT_EQ(deaths, 4) << "one clone, two prototypes and the refused offer";
}

TEST(ListAttribute, WritesReadsClonesAndAppliesItsElementsInOrder) {
    const AttributePrototypeMap& source = attributeRegistry().recordAttributePrototypes;
    // The three elements cover an attribute, an applier and a nested list. The nested list gets
    // the same prototype map as the outer one.
    std::unique_ptr<ListAttribute> list(makeListAttribute(3, &source));
    EXPECT_EQ(list->getId(), kListIdBase + 3);
    list->elements.emplace_back(new AttributeClass<3, 20>(nullptr, new AttributeValueOf<3>(int16_t{5})));
    list->elements.emplace_back(new ItemFieldApplierOf<3>());
    auto inner = std::make_unique<ListAttributeOf<0>>(&source);
    inner->elements.emplace_back(new DiagonalAttribute<3>(nullptr, new AttributeValueOf<3>(int16_t{1})));
    list->elements.push_back(std::move(inner));

    auto stream = writtenStream([&](HandleStream& s) { list->write(s); });
    std::unique_ptr<ValueKindBase> back(source.cloneById(kListIdBase + 3));
    auto& read = static_cast<ListAttribute&>(*back);
    // The clone already holds one element before the read, so the three stored ones land at
    // positions 1 to 3.
    read.elements.emplace_back(new ItemFieldApplierOf<9>());
    read.read(*stream);
    ASSERT_EQ(read.elements.size(), 4u) << "reading appends";
    EXPECT_EQ(read.elements[1]->getId(), attributeIdOf(3, 20));
    EXPECT_EQ(read.elements[3]->getId(), kListIdBase + 0);

    std::unique_ptr<ListAttribute> copy(list->clone());
    // Dropping the original first shows that the clone owns copies of its elements, the nested
    // ones included.
    list.reset();
    ItemObject item;
    const int16_t base = 10;
    // Every element starts from the same base of 10. The first gives 10 + 5 = 15 in another field;
    // the applier sets the colour to 10, and the nested attribute then sets it to 10 + 1 = 11. In
    // the reverse order the colour would end as 10.
    copy->applyToItem(nullptr, &item, &base, nullptr);
    EXPECT_EQ(item.field20Value, 15) << "the first element";
    EXPECT_EQ(item.backgroundColour, 11) << "the applier, then the nested list's attribute";

    // A negative count reads nothing more; an unknown element id and a list nested past
    // any sensible depth are refused.
    auto negative = writtenStream([&](HandleStream& s) { s.write(int32_t{-2}).write(uint32_t{1}); });
    read.read(*negative);
    EXPECT_EQ(read.elements.size(), 4u);
    // The number 613 is a hole in the attribute ids, so no prototype answers to it.
    auto unknown = writtenStream([&](HandleStream& s) { s.write(int32_t{1}).write(kAttributeIdBase + 613); });
    EXPECT_THROW(read.read(*unknown), FileErrorB);
    auto deep = writtenStream([&](HandleStream& s) {
        // Each round is a list of one element that is itself a list, so the data is well formed
        // and only its depth of 200 can be refused. The element being read when an error is thrown
        // is not added.
        for (int i = 0; i < 200; ++i) s.write(int32_t{1}).write(kListIdBase);
        s.write(int32_t{0});
    });
    EXPECT_THROW(read.read(*deep), FileErrorB);
    EXPECT_EQ(read.elements.size(), 4u);
}

TEST(ListAttribute, StreamsItsCountThenEachElementsIdAndForm) {
    ListAttributeOf<0> list(&attributeRegistry().recordAttributePrototypes);
    list.elements.emplace_back(new DiagonalAttribute<0>(nullptr, new AttributeValueOf<0>(Fixed{0x10000})));
    auto stream = writtenStream([&](HandleStream& s) { list.write(s); });
    // Four little-endian words: the count 1, the attribute's id 0x41425200, the value's id
    // 0x4F424600 and the amount 0x10000.
    const uint8_t want[] = {1, 0, 0, 0, 0x00, 0x52, 0x42, 0x41, 0x00, 0x46, 0x42, 0x4F, 0, 0, 1, 0};
    ASSERT_EQ(HandleSize(stream->handle()), static_cast<int32_t>(sizeof want));
    EXPECT_EQ(std::memcmp(*stream->handle(), want, sizeof want), 0);
}

TEST(CoordinateConverter, ShiftsByTheSourcesChange) {
    ItemObject source, target;
    // The source stands at (10, 20) and measures 100 by 50; the target stands at (15, 40) and
    // measures 20 by 10.
    source.outline[0] = 10, source.outline[1] = 20, source.outline[2] = 110, source.outline[3] = 70;
    target.outline[0] = 15, target.outline[1] = 40, target.outline[2] = 35, target.outline[3] = 50;
    source.shapeCode = target.shapeCode = 5;  // rectangles: measured by their bounds
    struct Case { ValueKind kind; ItemObject* from; int32_t given[2]; int32_t want[2]; const char* why; };
    // The result is the given value minus the source's plus the target's: 12 - 10 + 15 = 17 for a
    // place, 101 - 100 + 20 = 21 for a size. In the last case the result fits, but adding 20
    // before taking 100 off would pass the top of int32_t.
    const Case cases[] = {
        {5, &source, {12, 25}, {17, 45}, "moved by (2, 5) from the target's place"},
        {5, &source, {10, 20}, {15, 40}, "an unchanged value keeps the target"},
        {5, &target, {1, 2}, {1, 2}, "source and target alike"},
        {6, &source, {101, 52}, {21, 12}, "resized by (1, 2)"},
        {6, &source, {0x7FFFFFFF, 50}, {static_cast<int32_t>(0x7FFFFFFFu - 100u + 20u), 10}, "wraps"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::unique_ptr<AttributeValue> converter(makeCoordinateConverter(c.kind));
        std::unique_ptr<AttributeValue> copy(converter->clone());
        EXPECT_EQ(copy->getId(), kConverterIdBase + static_cast<AttributeId>(c.kind));
        int32_t out[2];
        copy->resolve(out, c.from, &target, c.given);
        EXPECT_EQ(out[0], c.want[0]);
        EXPECT_EQ(out[1], c.want[1]);
    }
    // Applied through an attribute, the size converter hands the target's setter its
    // size grown by the change.
    DiagonalAttribute<6> follow(nullptr, makeCoordinateConverter(6));
    ValueListener seen;
    // The listener copies this many bytes from the setter's value, so the width must be set before
    // the value is applied.
    seen.width = sizeof(ItemSize);
    addItemListener(target, 6, &seen);
    const ItemSize grown{101, 52};
    EXPECT_EQ(follow.applyToItem(&source, &target, &grown, nullptr), 0);
    ItemSize given{};
    ASSERT_EQ(seen.seen.size(), sizeof given);
    std::memcpy(&given, seen.seen.data(), sizeof given);
    EXPECT_EQ(given, (ItemSize{21, 12}));
    // The listener is declared after the target and so is destroyed before it; it must be unhooked
    // first.
    removeItemListener(target, 6, &seen);
}

}  // namespace
