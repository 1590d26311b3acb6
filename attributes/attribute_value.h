// The values that attributes hold: one class per value kind with a plain value (28 of
// the 37 kinds), its id "OBF" + kind, its stream form and how it turns a base value into
// the value to store. An attribute owns its value.
#pragma once

#include <cstring>
#include <new>

#include "attributes/value_kind_rows.h"

class AttributeValue : public RootObject, public Streamable {
public:
    virtual ValueKind kind() const = 0;
    virtual AttributeId getId() const { return kValueIdBase + static_cast<AttributeId>(kind()); }
    // A copy; null when memory runs out.
    virtual AttributeValue* clone() const = 0;
    // Writes the value to store to out: the held amount added to *base, in the kind's
    // width (the sum wraps). out and base point to values of the kind's field type;
    // context and item are the items the attribute passes on. Returns out.
    virtual void* resolve(void* out, ItemObject* context, ItemObject* item, const void* base) const = 0;
    virtual bool equals(const AttributeValue& other) const = 0;
};

template <ValueKind K>
class AttributeValueOf final : public AttributeValue {
public:
    static_assert(hasValueClass(K), "the kind has no value class");
    using Field = typename KindField<K>::Type;
    static constexpr bool kPair = KindField<K>::form == ValueForm::pair;

    AttributeValueOf() : value{} {}
    explicit AttributeValueOf(const Field& value) : value(value) {}

    ValueKind kind() const override { return K; }
    AttributeValueOf* clone() const override { return new (std::nothrow) AttributeValueOf(*this); }
    bool equals(const AttributeValue& other) const override {
        const auto* same = dynamic_cast<const AttributeValueOf*>(&other);
        return same && std::memcmp(&same->value, &value, sizeof(Field)) == 0;
    }
    void* resolve(void* out, ItemObject*, ItemObject*, const void* base) const override {
        Field b;
        std::memcpy(&b, base, sizeof(Field));
        Field sum;
        if constexpr (kPair) {
            uint32_t held[2], add[2];
            std::memcpy(held, &value, 8);
            std::memcpy(add, &b, 8);
            held[0] += add[0];
            held[1] += add[1];
            std::memcpy(&sum, held, 8);
        } else {
            using U = std::make_unsigned_t<Field>;
            sum = static_cast<Field>(static_cast<U>(static_cast<U>(value) + static_cast<U>(b)));
        }
        std::memcpy(out, &sum, sizeof(Field));
        return out;
    }
    // Only the value, in its width; of two words the second comes first.
    TypedStream& write(TypedStream& stream) override {
        if constexpr (kPair) {
            int32_t words[2];
            std::memcpy(words, &value, 8);
            return stream.write(words[1]).write(words[0]);
        } else {
            return stream.write(value);
        }
    }
    TypedStream& read(TypedStream& stream) override {
        if constexpr (kPair) {
            int32_t words[2];
            stream.read(words[1]).read(words[0]);
            std::memcpy(&value, words, 8);
            return stream;
        } else {
            return stream.read(value);
        }
    }

    Field value;
};

constexpr AttributeId kConverterIdBase = 0x45434600;  // "ECF" + kind

// The values of kinds 5 (position) and 6 (size) that hold nothing and carry a change
// over as a shift: the value given, minus the source item's measure, plus the target's
// (word by word, wrapping). Context is the source item, item the target; a missing item
// measures zero. They have no stream form beyond their id.
template <ValueKind K>
class CoordinateConverter final : public AttributeValue {
public:
    static_assert(K == 5 || K == 6, "positions and sizes only");
    using Field = typename KindField<K>::Type;

    ValueKind kind() const override { return K; }
    AttributeId getId() const override { return kConverterIdBase + static_cast<AttributeId>(K); }
    CoordinateConverter* clone() const override { return new (std::nothrow) CoordinateConverter(*this); }
    bool equals(const AttributeValue& other) const override {
        return dynamic_cast<const CoordinateConverter*>(&other) != nullptr;
    }
    void* resolve(void* out, ItemObject* context, ItemObject* item, const void* base) const override {
        uint32_t source[2] = {}, target[2] = {}, given[2];
        measure(context, source);
        measure(item, target);
        std::memcpy(given, base, 8);
        for (int i = 0; i < 2; ++i) given[i] = given[i] - source[i] + target[i];
        std::memcpy(out, given, 8);
        return out;
    }
    TypedStream& write(TypedStream& stream) override { return stream; }
    TypedStream& read(TypedStream& stream) override { return stream; }

private:
    static void measure(const ItemObject* item, uint32_t words[2]);
};
using PositionConverter = CoordinateConverter<5>;
using SizeConverter = CoordinateConverter<6>;

// A new converter of the kind (5 or 6); null for another kind.
AttributeValue* makeCoordinateConverter(ValueKind kind);
