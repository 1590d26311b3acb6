/*
 * Fills the prototype maps from which stored objects are remade by id, and manages the single
 * registry that owns them. Building the registry registers both groups; afterwards cloneById
 * answers a fresh copy that belongs to the caller. The registry is made on the first request and
 * deleted by an exit callback.
 */
#include "attributes/attribute_registry.h"

#include "attributes/list_attribute.h"
#include "resources/resource_tables.h"

bool AttributePrototypeMap::registerPrototype(std::unique_ptr<ValueKindBase>& object) {
    if (!object) return false;
    // The id is read first because emplace moves the object out of the caller's pointer.
    const AttributeId id = object->getId();
    if (prototypes_.count(id)) return false;
    prototypes_.emplace(id, std::move(object));
    return true;
}

ValueKindBase* AttributePrototypeMap::cloneById(AttributeId id) const {
    auto found = prototypes_.find(id);
    return found == prototypes_.end() ? nullptr : found->second->clone();
}

bool ValuePrototypeMap::registerPrototype(std::unique_ptr<AttributeValue>& value) {
    if (!value) return false;
    const AttributeId id = value->getId();
    if (prototypes_.count(id)) return false;
    prototypes_.emplace(id, std::move(value));
    return true;
}

AttributeValue* ValuePrototypeMap::cloneById(AttributeId id) const {
    auto found = prototypes_.find(id);
    return found == prototypes_.end() ? nullptr : found->second->clone();
}

namespace {

template <class Map, class Object>
void registerMade(Map& map, Object* made) {
    if (!made) throw std::bad_alloc();
    // The pointer type that cloneById returns names the map's base class, so one template serves
    // both map types; an object refused for a repeated id is deleted here.
    std::unique_ptr<std::remove_pointer_t<decltype(map.cloneById(0))>> owned(made);
    map.registerPrototype(owned);
}

void registerGroup(AttributePrototypeMap& attributes, ValuePrototypeMap& values, ValueKind first, ValueKind count) {
    for (ValueKind k = first; k < first + count; ++k) registerMade(attributes, makeItemFieldApplier(k));
    for (ValueKind k = first; k < first + count; ++k) registerMade(attributes, makeListAttribute(k, &attributes));
    // Every ordered pair of kinds gets an attribute: the 21 record kinds give 441, and with 21
    // appliers and 21 lists the map holds 483.
    for (ValueKind own = first; own < first + count; ++own)
        for (ValueKind column = first; column < first + count; ++column)
            registerMade(attributes, makeAttribute(attributeIdOf(own, column), &values, nullptr));
    for (ValueKind k = first; k < first + count; ++k)
        if (hasValueClass(k)) registerMade(values, makeAttributeValue(k));
}

AttributeRegistry* theRegistry = nullptr;

}  // namespace

AttributeRegistry::AttributeRegistry() {
    registerGroup(recordAttributePrototypes, recordValuePrototypes, 0, kRecordKindCount);
    registerGroup(textBoxAttributePrototypes, textBoxValuePrototypes, kFirstTextBoxKind, kTextBoxKindCount);
    registerMade(recordValuePrototypes, makeCoordinateConverter(5));
    registerMade(recordValuePrototypes, makeCoordinateConverter(6));
}

AttributeRegistry& attributeRegistry() {
    if (!theRegistry) {
        theRegistry = new AttributeRegistry;
        addCleanupCallback(&destroyAttributeRegistry);
    }
    return *theRegistry;
}

AttributeRegistry* attributeRegistryIfBuilt() { return theRegistry; }

void destroyAttributeRegistry() {
    // Deleting null does nothing, so the exit callback may also run after an earlier call.
    delete theRegistry;
    theRegistry = nullptr;
}
