// Every font header that declares entries of the add-on function table, for the table's
// filler.
#pragma once

#include "fonts/font_changes.h"
#include "fonts/glyph_alternates.h"
#include "fonts/script_tables.h"
