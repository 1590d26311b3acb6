#include <gtest/gtest.h>

#include <set>

#include "attributes/attribute.h"
#include "attributes/tests/attribute_test_support.h"
#include "fileformat/file_error.h"
#include "geometry/shape_boolean.h"
#include "items/item_geometry.h"

namespace {

class AttributeClassesTest : public ::testing::Test {
protected:
    void SetUp() override { clearLastError(); }
    void TearDown() override { clearLastError(); }
};

// A rectangle 10 x 20 for the record fields, a text box for the others.
std::unique_ptr<ItemObject> itemFor(ValueKind column) {
    if (isTextBoxKind(column)) return std::unique_ptr<ItemObject>(new TextBoxItem());
    auto* item = new ItemObject(kItemPictureBox, 1);
    item->shapeCode = 5;
    item->outline[2] = 10 << 16;
    item->outline[3] = 20 << 16;
    return std::unique_ptr<ItemObject>(item);
}

// What the column field should receive from smallValue(own) against a zero base: the
// amounts 3 (and 4 in the second word) in the column's width. The amounts are small, so
// converting by value and by the bytes both hold agree.
std::vector<uint8_t> expectedBytes(ValueKind own, ValueKind column) {
    std::vector<uint8_t> bytes(valueKindRow(column).width, 0);
    const uint8_t ownWidth = valueKindRow(own).width;
    if (!bytes.empty()) bytes[0] = 3;
    if (ownWidth == 8 && bytes.size() > 4) bytes[4] = 4;
    return bytes;
}

TEST_F(AttributeClassesTest, IdsOfNamedPairs) {
    struct Case { ValueKind own, column; AttributeId id; const char* why; };
    const Case cases[] = {
        {0, 0, 0x41425200, "diagonal of kind 0"},
        {21, 21, 0x41425215, "diagonal of kind 21 is row 0"},
        {36, 36, 0x4142544F, "diagonal of kind 36: 37 x 15 + 36"},
        {8, 1, 0x41425329, "own 8, column 1"},
        {1, 0, 0x41425225, "own 1, column 0"},
        {22, 21, 0x4142523A, "own 22, column 21"},
        {20, 20, 0x414254F8, "the last number, 760"},
        {21, 22, 0x41425216, "row 0 column 22 is group 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(attributeIdOf(c.own, c.column), c.id);
        AttributeKinds kinds{};
        ASSERT_TRUE(decodeAttributeId(c.id, &kinds));
        EXPECT_EQ(kinds.own, c.own);
        EXPECT_EQ(kinds.column, c.column);
    }
    for (ValueKind k = 0; k < kValueKindCount; ++k) EXPECT_EQ(diagonalAttributeId(k) - kAttributeIdBase, k <= 20 ? 38u * k : 38u * k - 777);
    // Numbers that name no class: a group-2 row beyond 15, a group-1 row beyond 20, past
    // the end, below the base.
    AttributeKinds none{};
    for (AttributeId id : {kAttributeIdBase + 37 * 16 + 21, kAttributeIdBase + 37 * 21, kAttributeIdBase + 761,
                           kAttributeIdBase - 1, AttributeId{0}})
        EXPECT_FALSE(decodeAttributeId(id, &none)) << std::hex << id;
    EXPECT_FALSE(isAttributePair(0, 21));
    EXPECT_FALSE(isAttributePair(21, 20));
}

// Every class: its id decodes to its kinds, it clones, its stream form round-trips, and
// applied to an item it stores its value through the column's setter in the column's
// form, within a change group that reverts every byte, and a locked item refuses it as
// the setter does.
TEST_F(AttributeClassesTest, EveryClassNumbersClonesStreamsAndApplies) {
    std::set<AttributeId> ids;
    for (ValueKind own = 0; own < kValueKindCount; ++own) {
        for (ValueKind column = 0; column < kValueKindCount; ++column) {
            if (!isAttributePair(own, column)) continue;
            const AttributeId id = attributeIdOf(own, column);
            SCOPED_TRACE(::testing::Message() << "own " << own << " column " << column);
            EXPECT_TRUE(ids.insert(id).second);
            AttributeKinds kinds{};
            ASSERT_TRUE(decodeAttributeId(id, &kinds));
            EXPECT_EQ(kinds.own, own);
            EXPECT_EQ(kinds.column, column);

            // A kind without a value class of its own holds a plain value of kind 0.
            const ValueKind held = hasValueClass(own) ? own : isTextBoxKind(own) ? kFirstTextBoxKind : 0;
            std::unique_ptr<Attribute> attribute(makeAttribute(id, &standardAttributeMaker(), smallValue(held)));
            ASSERT_TRUE(attribute);
            EXPECT_EQ(attribute->getId(), id);
            EXPECT_EQ(attribute->kind, own);
            std::unique_ptr<Attribute> copy(attribute->clone());
            ASSERT_TRUE(copy);
            EXPECT_EQ(copy->getId(), id);
            EXPECT_EQ(copy->context, attribute->context);

            ASSERT_TRUE(copy->value);
            EXPECT_NE(copy->value, attribute->value);
            EXPECT_TRUE(copy->value->equals(*attribute->value));

            auto stream = writtenStream([&](HandleStream& s) { attribute->write(s); });
            std::unique_ptr<Attribute> back(makeAttribute(id, &standardAttributeMaker(), nullptr));
            back->read(*stream);
            ASSERT_TRUE(back->value);
            EXPECT_TRUE(back->value->equals(*attribute->value));

            auto item = itemFor(column);
            ValueListener listener;
            listener.width = valueKindRow(column).width;
            addItemListener(*item, static_cast<uint32_t>(column), &listener);
            const std::vector<uint8_t> before = storedBytes(*item);
            {
                ItemChangeGroup group(item.get());
                EXPECT_EQ(attribute->applyToItem(nullptr, item.get(), nullptr, &group), 0);
                EXPECT_TRUE(group.changedItems[item.get()].has(static_cast<uint32_t>(column)));
                EXPECT_EQ(listener.seen, expectedBytes(held, column));
                group.commit();
                group.revert();
            }
            EXPECT_EQ(storedBytes(*item), before) << "the change group did not revert fully";
            removeItemListener(*item, static_cast<uint32_t>(column), &listener);

            // Locked: the attribute answers what the column's applier answers with the
            // same value, and a refusal changes nothing.
            auto locked = itemFor(column);
            auto oracle = itemFor(column);
            lockEverything(*locked);
            lockEverything(*oracle);
            const std::vector<uint8_t> lockedBefore = storedBytes(*locked);
            std::unique_ptr<ItemFieldApplier> applier(makeItemFieldApplier(column));
            std::vector<uint8_t> value = expectedBytes(held, column);
            const int32_t want = applier->applyToItem(nullptr, oracle.get(), value.data(), nullptr);
            const int32_t got = attribute->applyToItem(nullptr, locked.get(), nullptr, nullptr);
            EXPECT_EQ(got, want);
            if (got == kApiLocked) { EXPECT_EQ(storedBytes(*locked), lockedBefore); }
        }
    }
    EXPECT_EQ(ids.size(), 697u);
}

TEST_F(AttributeClassesTest, LockedItemRefusesDiagonalOfKind8AndApplierOfKind9) {
    auto item = itemFor(8);
    item->editLock.registry.setLocked(true);
    const uint8_t one = 1;
    DiagonalAttribute<8> attribute(nullptr, new AttributeValueOf<8>(one));
    EXPECT_EQ(attribute.applyToItem(nullptr, item.get(), nullptr, nullptr), kApiLocked);
    EXPECT_EQ(lastErrorCode(), kApiLocked);
    EXPECT_EQ(item->field8Flag, 0);
    ItemFieldApplierOf<9> applier;
    EXPECT_EQ(applier.getId(), 0x44425209u);
    EXPECT_EQ(applier.applyToItem(nullptr, item.get(), &one, nullptr), kApiLocked);
    EXPECT_EQ(item->flipHorizontal, 0);
}

TEST_F(AttributeClassesTest, ValuesResolveInTheirWidthAndStreamSecondWordFirst) {
    const uint8_t two = 2;
    uint8_t five = 0;
    AttributeValueOf<22>(3).resolve(&five, nullptr, nullptr, &two);
    EXPECT_EQ(five, 5);
    const int16_t one = 1;
    int16_t wrapped = 7;
    AttributeValueOf<28>(static_cast<int16_t>(0xFFFF)).resolve(&wrapped, nullptr, nullptr, &one);
    EXPECT_EQ(wrapped, 0);
    const ItemSize base{10, 20};
    ItemSize sum{};
    AttributeValueOf<6> pair(ItemSize{1, 2});
    pair.resolve(&sum, nullptr, nullptr, &base);
    EXPECT_EQ(sum, (ItemSize{11, 22}));
    auto stream = writtenStream([&](HandleStream& s) { pair.write(s); });
    int32_t first = 0, second = 0;
    stream->read(first).read(second);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(AttributeValueOf<18>().getId(), 0x4F424612u);
    EXPECT_EQ(ItemFieldApplierOf<36>().getId(), 0x44425200u + 36);
}

// A value of another kind converts through the column's own form: an 8-bit value sets
// a 32-bit field by value, a 32-bit value an 8-bit field by its low byte, and a value
// resolved against a base adds in its own width before converting.
TEST_F(AttributeClassesTest, ValuesConvertThroughTheColumnsForm) {
    auto item = itemFor(1);
    AttributeClass<8, 1> byteToFixed(nullptr, new AttributeValueOf<8>(uint8_t{0xFF}));
    const uint8_t byteBase = 2;
    EXPECT_EQ(byteToFixed.applyToItem(nullptr, item.get(), &byteBase, nullptr), 0);
    EXPECT_EQ(item->skew, 1) << "0xFF + 2 wraps in 8 bits, then widens";
    AttributeClass<1, 8> fixedToByte(nullptr, new AttributeValueOf<1>(Fixed{0x1234}));
    EXPECT_EQ(fixedToByte.applyToItem(nullptr, item.get(), nullptr, nullptr), 0);
    EXPECT_EQ(item->field8Flag, 0x34);
    AttributeClass<3, 0> halfToFixed(nullptr, new AttributeValueOf<3>(int16_t{-2}));
    EXPECT_EQ(halfToFixed.applyToItem(nullptr, item.get(), nullptr, nullptr), 0);
    EXPECT_EQ(item->rotation, -2) << "a signed 16-bit value keeps its sign";
    // A value of another kind than the class's own resolves in its own width and sets the
    // column by value: the class does not fix its value's class.
    AttributeClass<1, 0> otherKind(nullptr, new AttributeValueOf<8>(uint8_t{9}));
    EXPECT_EQ(otherKind.applyToItem(nullptr, item.get(), nullptr, nullptr), 0);
    EXPECT_EQ(item->rotation, 9);
    const Fixed fixedBase = 0x1FF;
    EXPECT_EQ(otherKind.applyToItem(nullptr, item.get(), &fixedBase, nullptr), 0);
    EXPECT_EQ(item->rotation, 8) << "the own kind's base is taken in the value's width: 0xFF + 9 wraps";
    DiagonalAttribute<0> empty;
    EXPECT_EQ(empty.applyToItem(nullptr, item.get(), nullptr, nullptr), kApiNoObject);
    // A text-box field on an item that is no text box.
    DiagonalAttribute<22> columns(nullptr, new AttributeValueOf<22>(uint8_t{2}));
    EXPECT_EQ(columns.applyToItem(nullptr, item.get(), nullptr, nullptr), kApiNoObject);
}

// Applying depends on the column alone: attributes 13 and 568 (own kinds 0 and 15, the
// latter without a value class of its own) both set field 13 through its setter, with the
// same bytes from the same value, and both stream and read back.
TEST_F(AttributeClassesTest, AttributesOfOneColumnApplyAlikeWhateverTheirKind) {
    for (AttributeId id : {AttributeId{0x4142520D}, AttributeId{0x41425438}}) {
        SCOPED_TRACE(::testing::Message() << std::hex << id);
        std::unique_ptr<Attribute> attribute(makeAttribute(id, &standardAttributeMaker(), new AttributeValueOf<0>(0x01020304)));
        ASSERT_TRUE(attribute);
        auto item = itemFor(13);
        ValueListener listener;
        listener.width = sizeof(ItemSlotData);
        addItemListener(*item, 13, &listener);
        EXPECT_EQ(attribute->applyToItem(nullptr, item.get(), nullptr, nullptr), 0);
        removeItemListener(*item, 13, &listener);
        std::vector<uint8_t> want(sizeof(ItemSlotData), 0);
        want[0] = 4, want[1] = 3, want[2] = 2, want[3] = 1;
        EXPECT_EQ(listener.seen, want) << "the value's word, then zeros";
        auto stream = writtenStream([&](HandleStream& s) { attribute->write(s); });
        std::unique_ptr<Attribute> back(makeAttribute(id, &standardAttributeMaker(), nullptr));
        back->read(*stream);
        ASSERT_TRUE(back->value);
        EXPECT_TRUE(back->value->equals(AttributeValueOf<0>(0x01020304)));
    }
}

// The converters shift the target by what the source's new position or size differs
// from its current one, measuring both items as their fields hold them: a line by its
// bounds, a shape-handle outline by its shape's bounds.
TEST_F(AttributeClassesTest, ConvertersMeasureItemsAsTheirFieldsDo) {
    auto source = itemFor(5);
    source->outline[0] = 100 << 16;
    source->outline[1] = 200 << 16;
    source->outline[2] = 110 << 16;
    source->outline[3] = 220 << 16;
    struct Case { uint16_t code; const char* why; };
    const Case cases[] = {{5, "a rectangle"}, {1, "a line drawn upwards"}, {3, "shape code 3"}, {4, "shape code 4"},
                          {10, "shape code 10"}, {11, "shape code 11"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ItemObject target(kItemPlain, 1);
        target.shapeCode = c.code;
        if (ownsShapeHandleCode(c.code)) {
            ShapeHandle shape = newRectShape({30 << 16, 40 << 16, 50 << 16, 70 << 16});
            target.outline[0] = static_cast<int32_t>(shape.ref());
        } else if (c.code == 1) {
            const int32_t words[4] = {50 << 16, 40 << 16, 30 << 16, 70 << 16};
            std::memcpy(target.outline, words, sizeof words);
        } else {
            const int32_t words[4] = {30 << 16, 40 << 16, 50 << 16, 70 << 16};
            std::memcpy(target.outline, words, sizeof words);
        }
        FixedRect before;
        itemBounds(target, &before);
        ASSERT_EQ(before.top, 30 << 16);

        DiagonalAttribute<5> position(nullptr, makeCoordinateConverter(5));
        const FixedPoint moved{(100 + 2) << 16, (200 + 5) << 16};
        EXPECT_EQ(position.applyToItem(source.get(), &target, &moved, nullptr), 0);
        FixedRect after;
        itemBounds(target, &after);
        EXPECT_EQ(after.top - before.top, 2 << 16);
        EXPECT_EQ(after.left - before.left, 5 << 16);
        EXPECT_EQ(after.bottom - after.top, before.bottom - before.top) << "moved, not resized";

        if (c.code != 1) {
            DiagonalAttribute<6> size(nullptr, makeCoordinateConverter(6));
            const ItemSize grown{(10 + 3) << 16, (20 + 4) << 16};
            EXPECT_EQ(size.applyToItem(source.get(), &target, &grown, nullptr), 0);
            FixedRect resized;
            itemBounds(target, &resized);
            EXPECT_EQ(resized.bottom - resized.top, (20 + 3) << 16);
            EXPECT_EQ(resized.right - resized.left, (30 + 4) << 16);
        }
        disposeItemShapeHandle(target);
    }
}

TEST_F(AttributeClassesTest, ClonesOwnTheirValues) {
    DiagonalAttribute<7> none(&standardAttributeMaker(), nullptr);
    std::unique_ptr<Attribute> noneCopy(none.clone());
    EXPECT_EQ(noneCopy->value, nullptr);
    EXPECT_EQ(noneCopy->context, &standardAttributeMaker());
    auto source = std::make_unique<DiagonalAttribute<7>>(nullptr, new AttributeValueOf<7>(Fixed{5}));
    std::unique_ptr<Attribute> copy(source->clone());
    source.reset();  // the copy's value outlives the source's
    EXPECT_TRUE(copy->value->equals(AttributeValueOf<7>(Fixed{5})));
}

TEST_F(AttributeClassesTest, WritesTheValueIdThenTheValue) {
    DiagonalAttribute<7> attribute(nullptr, new AttributeValueOf<7>(Fixed{0x10000}));
    auto stream = writtenStream([&](HandleStream& s) { attribute.write(s); });
    uint32_t valueId = 0;
    int32_t value = 0;
    stream->read(valueId).read(value);
    EXPECT_EQ(valueId, 0x4F424607u);
    EXPECT_EQ(value, 0x10000);
    EXPECT_EQ(stream->count(), HandleSize(stream->handle()));
}

// A maker that knows only some ids.
struct NarrowMaker : AttributeMaker {
    AttributeValue* makeValue(AttributeId id) const override {
        return id == kValueIdBase + 7 ? AttributeMaker::makeValue(id) : nullptr;
    }
};

TEST_F(AttributeClassesTest, ReadingRefusesIdsThatNameNoValue) {
    struct Case { uint32_t valueId; int extraBytes; const char* why; };
    const Case cases[] = {
        {0x4F424625, 4, "kind 37"},
        {0x4F4246FF, 4, "kind 255"},
        {0, 4, "no value id"},
        {0x4F424607, 2, "the value cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        auto stream = writtenStream([&](HandleStream& s) {
            s.write(c.valueId);
            for (int i = 0; i < c.extraBytes; ++i) s.write(uint8_t{1});
        });
        DiagonalAttribute<7> attribute(nullptr, new AttributeValueOf<7>(Fixed{9}));
        EXPECT_THROW(attribute.read(*stream), FileErrorB);
        ASSERT_TRUE(attribute.value) << "a failed read keeps the value held";
        EXPECT_TRUE(attribute.value->equals(AttributeValueOf<7>(Fixed{9})));
    }
    // A maker that does not know the id is an error too, not a null value.
    NarrowMaker narrow;
    auto stream = writtenStream([](HandleStream& s) { s.write(uint32_t{0x4F424604}).write(int32_t{1}); });
    DiagonalAttribute<4> attribute(&narrow, nullptr);
    EXPECT_THROW(attribute.read(*stream), FileErrorB);
    EXPECT_EQ(attribute.value, nullptr);
    // Without a context the standard maker serves, and a read replaces the value held;
    // a value of another kind than the class's own is read too.
    auto good = writtenStream([](HandleStream& s) { s.write(uint32_t{0x4F424607}).write(int32_t{6}); });
    DiagonalAttribute<7> plain(nullptr, new AttributeValueOf<7>(Fixed{1}));
    plain.read(*good);
    EXPECT_TRUE(plain.value->equals(AttributeValueOf<7>(Fixed{6})));
    auto other = writtenStream([](HandleStream& s) { s.write(uint32_t{0x4F424608}).write(uint8_t{5}); });
    plain.read(*other);
    EXPECT_TRUE(plain.value->equals(AttributeValueOf<8>(uint8_t{5})));
}

}  // namespace
