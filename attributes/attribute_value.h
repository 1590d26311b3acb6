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
    AttributeId getId() const { return kValueIdBase + static_cast<AttributeId>(kind()); }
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
