// The program-wide registry of attribute prototypes, the attribute dispatchers that a
// document model keeps, and the model's extra part. The registry is made on first use;
// each model owns its dispatchers and its extra part.
#pragma once

#include <cstdint>
#include <map>

#include "attributes/attribute_dispatcher.h"

class AttributeRegistry {
public:
    // The prototypes by attribute id, and the second pair of maps that the second
    // dispatcher is built from.
    std::map<int32_t, int32_t> prototypes, handlerSets;
    std::map<int32_t, int32_t> secondPrototypes, secondHandlerSets;
};

AttributeRegistry& attributeRegistry();

// An object of two maps that the document codec stores as one part of a document.
class ModelExtraPart {
public:
    virtual ~ModelExtraPart() = default;
    std::map<int32_t, int32_t> first, second;
};
