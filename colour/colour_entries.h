// Every colour header that declares entries of the add-on function table, for the
// table's filler. The colour lists' entries are the interface's (colour/ui/colour_popup_lists.h
// fills their family).
#pragma once

#include "colour/colour_books.h"
#include "colour/colour_conversion.h"
#include "colour/colour_lookup.h"
#include "colour/colour_model_calls.h"
#include "colour/colour_model_registry.h"
#include "colour/colour_replacement.h"
#include "colour/colour_spec_records.h"
#include "colour/colour_transfer.h"
#include "colour/colour_state_stack.h"
#include "colour/colour_table.h"
#include "colour/colour_table_queries.h"
#include "colour/colour_tint_conversion.h"
#include "colour/colour_value_text.h"
#include "colour/item_colour_commands.h"
#include "colour/ink_colours.h"
#include "colour/item_colour_targets.h"
#include "colour/multi_ink_colours.h"
#include "colour/output_colours.h"
#include "colour/pixel_conversion.h"
#include "colour/pixel_rows.h"
#include "colour/plate_list.h"
#include "colour/trap_records.h"
#include "colour/working_colour_tables.h"
