// The copy of an attribute dispatcher that a save of only some layouts of a model writes:
// the handler sets keep the members that lie in the layouts written (and those that name
// no layout); a set left without members goes. The model's own dispatcher is not touched.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "attributes/attribute_dispatcher.h"

// A full copy of source whose sets lose the members of every layout not among layouts
// (DocumentIds). The copy keeps no listener on any item.
std::unique_ptr<AttributeDispatcher> filteredDispatcherCopy(const AttributeDispatcher& source,
                                                            const std::vector<int32_t>& layouts);

// Takes out of the collection every member whose item lies in a layout not among
// layouts; answers how many went. Members whose item is not found, or that lie in no
// layout, stay.
int32_t filterItemList(SetFamily family, AttributeItemCollection& collection, const std::vector<int32_t>& layouts);
