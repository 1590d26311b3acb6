// The program-wide registry of attribute prototypes: per group (record fields, text-box
// fields) a map of attribute-like prototypes (field appliers, list attributes,
// attributes) and a map of value prototypes, from which stored objects are remade by
// id. Made on first use, destroyed by the exit clean-up; it owns every prototype. Also
// the model's extra part.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "attributes/attribute.h"
#include "attributes/attribute_dispatcher.h"
#include "attributes/attribute_set_core.h"

// Attribute-like prototypes of one group. Values are made through the group's value map.
class AttributePrototypeMap final : public AttributeMaker {
public:
    AttributePrototypeMap(SetFamily group, const AttributeMaker* values) : group(group), values_(values) {}
    AttributePrototypeMap(const AttributePrototypeMap&) = delete;
    AttributePrototypeMap& operator=(const AttributePrototypeMap&) = delete;

    // Files the object under its id and takes it; an id held already keeps its
    // prototype and leaves the object with the caller (false).
    bool registerPrototype(std::unique_ptr<ValueKindBase>& object);
    // A clone of the prototype of the id, the caller's; null for an id not held.
    ValueKindBase* cloneById(AttributeId id) const;
    ValueKindBase* makeEntry(AttributeId id) const override { return cloneById(id); }
    AttributeValue* makeValue(AttributeId id) const override { return values_ ? values_->makeValue(id) : nullptr; }
    const std::map<AttributeId, std::unique_ptr<ValueKindBase>>& prototypes() const { return prototypes_; }

    const SetFamily group;

private:
    const AttributeMaker* values_;
    std::map<AttributeId, std::unique_ptr<ValueKindBase>> prototypes_;
};

class ValuePrototypeMap final : public AttributeMaker {
public:
    ValuePrototypeMap() = default;
    ValuePrototypeMap(const ValuePrototypeMap&) = delete;
    ValuePrototypeMap& operator=(const ValuePrototypeMap&) = delete;

    bool registerPrototype(std::unique_ptr<AttributeValue>& value);
    AttributeValue* cloneById(AttributeId id) const;
    AttributeValue* makeValue(AttributeId id) const override { return cloneById(id); }
    ValueKindBase* makeEntry(AttributeId) const override { return nullptr; }
    const std::map<AttributeId, std::unique_ptr<AttributeValue>>& prototypes() const { return prototypes_; }

private:
    std::map<AttributeId, std::unique_ptr<AttributeValue>> prototypes_;
};

// Every field applier, list attribute and attribute of its group in each attribute map
// (483 and 288), with the group's value map as every attribute's maker and the group's
// attribute map as every list's. Each value map holds a plain value of every kind of
// its group that has one, and the record group's also the two coordinate converters, so
// that every value a stored attribute names can be read back.
class AttributeRegistry {
public:
    AttributeRegistry();
    AttributeRegistry(const AttributeRegistry&) = delete;
    AttributeRegistry& operator=(const AttributeRegistry&) = delete;

    ValuePrototypeMap recordValuePrototypes;
    ValuePrototypeMap textBoxValuePrototypes;
    AttributePrototypeMap recordAttributePrototypes{SetFamily::record, &recordValuePrototypes};
    AttributePrototypeMap textBoxAttributePrototypes{SetFamily::textBox, &textBoxValuePrototypes};

    AttributePrototypeMap& attributePrototypes(SetFamily group) {
        return group == SetFamily::record ? recordAttributePrototypes : textBoxAttributePrototypes;
    }
};

// The registry, built on the first call (which also puts its destruction on the exit
// clean-up list).
AttributeRegistry& attributeRegistry();
// The registry when built, else null.
AttributeRegistry* attributeRegistryIfBuilt();
// Destroys the registry if there is one; the next call of attributeRegistry builds anew.
void destroyAttributeRegistry();

// An object of two maps that the document codec stores as one part of a document.
class ModelExtraPart {
public:
    virtual ~ModelExtraPart() = default;
    std::map<int32_t, int32_t> first, second;
};
