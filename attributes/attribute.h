// Attributes and field appliers: the 697 attribute classes (one per pair of own and
// column kinds), the 37 appliers, and the maker that builds either, or a value, from a
// stored id. Every class is an instantiation of one template over the value kinds.
#pragma once

#include <new>

#include "attributes/attribute_value.h"

class Attribute;
class ItemFieldApplier;

// Makes the objects that a stream names by id. Null for an id it does not know.
class AttributeMaker {
public:
    virtual ~AttributeMaker() = default;
    virtual AttributeValue* makeValue(AttributeId valueId) const;
    // An attribute (this maker as its context, no value) or an applier.
    virtual ValueKindBase* makeEntry(AttributeId entryId) const;
};

// The maker that knows every class; also what the readers use when an attribute or a
// holder carries no context.
const AttributeMaker& standardAttributeMaker();

// A new attribute of the id with the context and value given (it takes the value), or
// null for an id that names no class.
Attribute* makeAttribute(AttributeId id, const AttributeMaker* context, AttributeValue* value);
// A new applier of the kind; null for a kind out of range.
ItemFieldApplier* makeItemFieldApplier(ValueKind kind);
// A new value of the kind; null for a kind without a value class.
AttributeValue* makeAttributeValue(ValueKind kind);
// Stores value (in the field's own type) into field k of the item through its setter and
// answers the setter's result; 4 without an item or value, 5 for a kind out of range.
int32_t setFieldOfKind(ValueKind kind, ItemObject* item, const void* value, ItemChangeGroup* group);

// The common part of every attribute class: the maker of its values and its value.
class Attribute : public ValueKindBase {
public:
    ~Attribute() override;
    Attribute& operator=(const Attribute&) = delete;
    Attribute* clone() const override = 0;

    // The stream form: the value's id, then the value. Reading makes the value the id
    // names (of any kind: the class does not fix its value's class) and replaces the
    // value held; an id the maker does not know is an error.
    TypedStream& read(TypedStream& stream) override;
    TypedStream& write(TypedStream& stream) override;

    const AttributeMaker* context;
    AttributeValue* value;  // owned; null in prototypes

protected:
    Attribute(ValueKind own, const AttributeMaker* context, AttributeValue* value)
        : ValueKindBase(own), context(context), value(value) {}
    // The copy holds a clone of the source's value (null when there is none or the clone
    // fails).
    Attribute(ValueKind own, const Attribute& source)
        : ValueKindBase(own), context(source.context), value(source.value ? source.value->clone() : nullptr) {}
};

// Converts a value in kind `from`'s field type to kind `to`'s, as convertFieldValue does:
// integers by value (wrapping to the width), anything else by the bytes both hold, the
// rest zero. out receives the width of `to`'s field type.
void convertKindValue(ValueKind to, void* out, ValueKind from, const void* in);
// The widest field value of any kind (the geometry of field 12).
constexpr size_t kLargestFieldValue = 56;

// What an attribute stores depends on its column alone: the held value (of whatever
// kind) resolves against base (a value of the own kind, the field whose change is
// passed on; zero when null) in its own kind's form, and the result, converted to the
// column field's form, goes through the column's setter. 4 when there is no value or
// item.
template <ValueKind Own, ValueKind Column>
int32_t applyAttributeValue(const AttributeValue* value, ItemObject* context, ItemObject* item, const void* base,
                            ItemChangeGroup* group) {
    if (!value || !item) return kApiNoObject;
    const ValueKind held = value->kind();
    if (!isValueKind(held)) return kApiOutOfRange;
    uint8_t given[kLargestFieldValue] = {}, resolved[kLargestFieldValue] = {};
    if (base) convertKindValue(held, given, Own, base);
    value->resolve(resolved, context, item, given);
    typename KindField<Column>::Type stored{};
    convertKindValue(Column, &stored, held, resolved);
    return KindField<Column>::set(item, &stored, group);
}

template <ValueKind Own, ValueKind Column>
class AttributeClass final : public ValueKindBaseOf<Own, Attribute> {
    using Base = ValueKindBaseOf<Own, Attribute>;

public:
    static_assert(isAttributePair(Own, Column), "own and column kinds of different groups");
    static constexpr ValueKind kColumn = Column;
    static constexpr AttributeId kId = attributeIdOf(Own, Column);

    explicit AttributeClass(const AttributeMaker* context = nullptr, AttributeValue* value = nullptr)
        : Base(context, value) {}
    AttributeClass(const AttributeClass& source) : Base(static_cast<const Attribute&>(source)) {}

    AttributeId getId() const override { return kId; }
    AttributeClass* clone() const override { return new (std::nothrow) AttributeClass(*this); }
    int32_t applyToItem(ItemObject* context, ItemObject* item, const void* base, ItemChangeGroup* group) override {
        return applyAttributeValue<Own, Column>(this->value, context, item, base, group);
    }
};

// The attribute whose own and column kinds are both K.
template <ValueKind K>
using DiagonalAttribute = AttributeClass<K, K>;

// Stores a value given by the caller, in the field's own type, into field K through its
// setter. Appliers have no stream form beyond their id.
class ItemFieldApplier : public ValueKindBase {
public:
    AttributeId getId() const override { return kApplierIdBase + static_cast<AttributeId>(kind); }
    ItemFieldApplier* clone() const override = 0;
    TypedStream& read(TypedStream& stream) override { return stream; }
    TypedStream& write(TypedStream& stream) override { return stream; }

protected:
    explicit ItemFieldApplier(ValueKind kind) : ValueKindBase(kind) {}
    ItemFieldApplier(ValueKind kind, const ItemFieldApplier&) : ValueKindBase(kind) {}
};

template <ValueKind K>
class ItemFieldApplierOf final : public ValueKindBaseOf<K, ItemFieldApplier> {
    using Base = ValueKindBaseOf<K, ItemFieldApplier>;

public:
    ItemFieldApplierOf() = default;
    ItemFieldApplierOf(const ItemFieldApplierOf& source) : Base(static_cast<const ItemFieldApplier&>(source)) {}
    ItemFieldApplierOf* clone() const override { return new (std::nothrow) ItemFieldApplierOf(*this); }
    // 4 without a value or item; else the setter's answer.
    int32_t applyToItem(ItemObject*, ItemObject* item, const void* value, ItemChangeGroup* group) override {
        if (!value || !item) return kApiNoObject;
        return KindField<K>::set(item, static_cast<const typename KindField<K>::Type*>(value), group);
    }
};
