// List attributes: one class per value kind that holds an ordered list of attribute-like
// elements (attributes, list attributes, field appliers) and applies them in turn. The
// list owns its elements; its maker, which remakes elements by id as it reads, belongs
// to the registry.
#pragma once

#include <memory>
#include <vector>

#include "attributes/attribute.h"

constexpr AttributeId kListIdBase = 0x43425200;  // "CBR" + kind

class ListAttribute : public ValueKindBase {
public:
    AttributeId getId() const override { return kListIdBase + static_cast<AttributeId>(kind); }
    ListAttribute* clone() const override = 0;

    // The count, then per element its id and its own form. Reading appends to the
    // elements held; a count of 0 or less reads nothing more; an id the maker does not
    // know throws paramErr, keeping the elements read before it.
    TypedStream& read(TypedStream& stream) override;
    TypedStream& write(TypedStream& stream) override;
    // Applies every element with the same arguments; refusals do not stop the others.
    // Answers 0.
    int32_t applyToItem(ItemObject* context, ItemObject* item, const void* value, ItemChangeGroup* group) override;

    std::vector<std::unique_ptr<ValueKindBase>> elements;
    const AttributeMaker* maker;

protected:
    ListAttribute(ValueKind kind, const AttributeMaker* maker) : ValueKindBase(kind), maker(maker) {}
    // Clones every element; throws std::bad_alloc when one cannot be had, so that no
    // list holds a null element.
    ListAttribute(ValueKind kind, const ListAttribute& source);
};

template <ValueKind K>
class ListAttributeOf final : public ValueKindBaseOf<K, ListAttribute> {
    using Base = ValueKindBaseOf<K, ListAttribute>;

public:
    explicit ListAttributeOf(const AttributeMaker* maker = nullptr) : Base(maker) {}
    ListAttributeOf(const ListAttributeOf& source) : Base(static_cast<const ListAttribute&>(source)) {}
    ListAttributeOf* clone() const override {
        try {
            return new (std::nothrow) ListAttributeOf(*this);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
};

// A new empty list of the kind with the maker; null for a kind out of range.
ListAttribute* makeListAttribute(ValueKind kind, const AttributeMaker* maker);
