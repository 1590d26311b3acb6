// The add-on entries of the page items that modules use for their own data: the format
// registry, property records by index and item lists.
#pragma once

#include "items/item_list_queries.h"
#include "items/module_formats.h"
#include "items/property_record_access.h"
