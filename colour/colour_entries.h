// Every colour header that declares entries of the add-on function table, for the
// table's filler.
#pragma once

#include "colour/colour_conversion.h"
#include "colour/colour_model_calls.h"
#include "colour/colour_model_registry.h"
#include "colour/colour_popup_lists.h"
#include "colour/colour_replacement.h"
#include "colour/colour_spec_records.h"
#include "colour/colour_transfer.h"
#include "colour/colour_state_stack.h"
#include "colour/colour_value_text.h"
#include "colour/item_colour_commands.h"
#include "colour/item_colour_targets.h"
#include "colour/pixel_conversion.h"
#include "colour/pixel_rows.h"
#include "colour/trap_records.h"
#include "colour/working_colour_tables.h"
