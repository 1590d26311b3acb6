// Which families of the add-on function table the program has built. A family's entries
// are stored once its line below is written (with the include of the header that declares
// them); lines of slots.def whose family has no such line are left out of the table.
// Included by the filler (modules/module_callback_table.cpp) and the slot census test.
#pragma once

#include "modules/slot_family_macros.h"

#include "document/document_entries.h"
#define SLOT_BUILT_documents SLOT_FAMILY_BUILT

#include "geometry/geometry_entries.h"
#define SLOT_BUILT_geometry SLOT_FAMILY_BUILT

#include "colour/colour_entries.h"
#define SLOT_BUILT_colour SLOT_FAMILY_BUILT
#include "undo/undo_entries.h"
#define SLOT_BUILT_undo SLOT_FAMILY_BUILT
#include "fonts/font_entries.h"
#define SLOT_BUILT_fonts SLOT_FAMILY_BUILT
#include "document/project_entries.h"
#define SLOT_BUILT_projects SLOT_FAMILY_BUILT

#include "document/ui/project_window_entries.h"
#define SLOT_BUILT_projectWindows SLOT_FAMILY_BUILT
#include "document/project_file_entries.h"
#define SLOT_BUILT_projectFiles SLOT_FAMILY_BUILT

#include "items/item_entries.h"
#define SLOT_BUILT_items SLOT_FAMILY_BUILT
#include "items/item_module_entries.h"
#define SLOT_BUILT_itemModules SLOT_FAMILY_BUILT
#include "items/item_operation_entries.h"
#define SLOT_BUILT_itemOperations SLOT_FAMILY_BUILT
#include "items/item_structure_entries.h"
#define SLOT_BUILT_itemStructure SLOT_FAMILY_BUILT

#include "document/layout_creation.h"
#include "document/ui/layout_dialog.h"
#define SLOT_BUILT_layouts SLOT_FAMILY_BUILT

#include "resources/append_entries.h"
#include "resources/conflict_context.h"
#include "resources/link_entries.h"
#include "resources/output_style_entries.h"
#include "resources/resource_entries.h"
#include "resources/same_resource.h"
#include "resources/resource_record_entries.h"
#define SLOT_BUILT_resources SLOT_FAMILY_BUILT

#include "text/stories/character_tables.h"
#define SLOT_BUILT_textCharacters SLOT_FAMILY_BUILT
#include "text/stories/story_entries.h"
#define SLOT_BUILT_textStories SLOT_FAMILY_BUILT
#include "text/editing/text_clipboard.h"
#include "text/editing/text_markers.h"
#define SLOT_BUILT_textClipboard SLOT_FAMILY_BUILT
#include "text/editing/text_box_chains.h"
#include "text/editing/text_box_functions.h"
#include "text/editing/text_selection_entries.h"
#include "text/text_composition.h"
#define SLOT_BUILT_textBoxes SLOT_FAMILY_BUILT
#include "text/editing/text_word_entries.h"
#define SLOT_BUILT_textWords SLOT_FAMILY_BUILT
#include "text/text_outlines.h"
#define SLOT_BUILT_textOutlines SLOT_FAMILY_BUILT
#include "text/story_module_entries.h"
#define SLOT_BUILT_storyModules SLOT_FAMILY_BUILT
#include "text/special_run_entries.h"
#define SLOT_BUILT_specialRuns SLOT_FAMILY_BUILT
#include "text/editing/text_fields.h"
#define SLOT_BUILT_textFields SLOT_FAMILY_BUILT
