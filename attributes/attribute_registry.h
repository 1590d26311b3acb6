// The program-wide registry of attribute prototypes, the attribute dispatchers that a
// document model keeps, and the model's extra part. The registry is made on first use;
// each model owns its dispatchers and its extra part.
#pragma once

#include <cstdint>
#include <map>

#include "attributes/attribute_map.h"

class AttributeRegistry {
public:
    // The prototypes by attribute id, and the second pair of maps that the second
    // dispatcher is built from.
    std::map<int32_t, int32_t> prototypes, handlerSets;
    std::map<int32_t, int32_t> secondPrototypes, secondHandlerSets;
};

AttributeRegistry& attributeRegistry();

class AttributeDispatcher {
public:
    // The first dispatcher of a model.
    explicit AttributeDispatcher(AttributeRegistry& registry)
        : prototypes_(&registry.prototypes), handlers_(&registry.handlerSets) {}
    // The second dispatcher, over the registry's second pair of maps.
    AttributeDispatcher(std::map<int32_t, int32_t>& prototypes,
                        std::map<int32_t, int32_t>& handlers)
        : prototypes_(&prototypes), handlers_(&handlers) {}
    virtual ~AttributeDispatcher() = default;
    AttributeDispatcher(const AttributeDispatcher&) = delete;
    AttributeDispatcher& operator=(const AttributeDispatcher&) = delete;

    const std::map<int32_t, int32_t>* prototypes() const { return prototypes_; }

    // The attribute maps of the model's handler sets, by collection id.
    AttributeMapRegistry attributeMaps;

private:
    std::map<int32_t, int32_t>* prototypes_;
    std::map<int32_t, int32_t>* handlers_;
};

// An object of two maps that the document codec stores as one part of a document.
class ModelExtraPart {
public:
    virtual ~ModelExtraPart() = default;
    std::map<int32_t, int32_t> first, second;
};
