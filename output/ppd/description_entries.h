// The entries of the add-on function table that lead to the printer list, the printer description table,
// the loaded description and PPD statements, for the table's filler.
#pragma once

#include "output/ppd/ppd_compiler.h"
#include "output/ppd/ppd_tokenizer.h"
#include "output/ppd/printer_description_table.h"
#include "output/ppd/printer_list.h"
