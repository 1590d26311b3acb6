// The add-on entries of the page items that modules use for their own data: the format
// registry, property records by index and item lists, the entries of item_module_hooks.h,
// the output names and the text-wrap region of a box.
#pragma once

#include "items/item_list_queries.h"
#include "items/item_module_hooks.h"
#include "items/module_formats.h"
#include "items/output_names.h"
#include "items/property_record_access.h"
#include "items/text_wrap_region.h"
