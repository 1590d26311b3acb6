#include "attributes/attribute_registry.h"

AttributeRegistry& attributeRegistry() {
    static AttributeRegistry registry;
    return registry;
}
