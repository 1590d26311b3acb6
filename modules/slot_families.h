// Which families of the add-on function table the model has built. A family's entries
// are stored once its line below is written (with the include of the header that declares
// them); lines of slots.def whose family has no such line are left out of the table. The
// families of the interface (windows and dialogs) are listed the same way, with their own
// prefix, in shell/interface_slot_families.h and stored by the interface's filler.
// Included by the filler (modules/module_callback_table.cpp) and the slot census test.
#pragma once

// A built family:  #define SLOT_BUILT_family SLOT_FAMILY_BUILT
#define SLOT_FAMILY_BUILT ~, 1

// SLOT_STORE_IF_LISTED(prefix, family, number, name) expands to STORE_SLOT(number, name)
// when prefix##family is defined as SLOT_FAMILY_BUILT and to nothing otherwise;
// SLOT_STORE_IF_BUILT(family, number, name) does so for the model's families.
#define SLOT_SECOND_(a, b, ...) b
// Takes the pasted name as a variadic argument so that it is expanded before the second item is
// picked. A built family becomes SLOT_SECOND_(~, 1, 0, ~) and gives 1. An undefined name stays a
// single token, as in SLOT_SECOND_(SLOT_BUILT_x, 0, ~), and gives 0. The closing ~ keeps the
// variadic part of SLOT_SECOND_ from being empty in that second case.
#define SLOT_IS_BUILT_(...) SLOT_SECOND_(__VA_ARGS__, 0, ~)
// The paste uses both arguments exactly as they arrive here, and the joined name is looked up only
// on the rescan. A misspelt or unlisted family is therefore no compile error: it simply answers 0.
#define SLOT_IS_LISTED(prefix, family) SLOT_IS_BUILT_(prefix##family)
// Here family is not next to a ##, so it is macro-expanded before it is handed on. A family name
// must therefore not be the name of an object-like macro where this is used, or the wrong name
// would be pasted.
#define SLOT_IS_BUILT(family) SLOT_IS_LISTED(SLOT_BUILT_, family)
// Drops its text unexpanded, so the entry names of a family that is not built need no declaration.
#define SLOT_IF_0(...)
// Variadic so that text with commas of its own passes through whole.
#define SLOT_IF_1(...) __VA_ARGS__
// Must receive a finished 0 or 1, because ## stops its argument from being expanded.
#define SLOT_IF_(condition) SLOT_IF_##condition
// The extra level lets the condition expand to 0 or 1 first. Pasting directly would give
// SLOT_IF_SLOT_IS_LISTED, which is no macro.
#define SLOT_IF(condition) SLOT_IF_(condition)
// SLOT_IF leaves only the name SLOT_IF_0 or SLOT_IF_1, which then takes the second pair of
// parentheses as its arguments. With undo listed, (SLOT_BUILT_, undo, 12, f) becomes
// STORE_SLOT(12, f); with it unlisted, nothing remains. STORE_SLOT has to be defined where this
// macro is used, not where it is defined.
#define SLOT_STORE_IF_LISTED(prefix, family, number, name) \
    SLOT_IF(SLOT_IS_LISTED(prefix, family))(STORE_SLOT(number, name))
#define SLOT_STORE_IF_BUILT(family, number, name) SLOT_STORE_IF_LISTED(SLOT_BUILT_, family, number, name)

#include "document/document_entries.h"
// The value must be SLOT_FAMILY_BUILT itself. A plain 1 would give SLOT_SECOND_(1, 0, ~), which is
// 0, and an empty definition gives 0 as well, so the family would be left out silently.
#define SLOT_BUILT_documents SLOT_FAMILY_BUILT

#include "geometry/geometry_entries.h"
#define SLOT_BUILT_geometry SLOT_FAMILY_BUILT

#include "colour/colour_entries.h"
#define SLOT_BUILT_colour SLOT_FAMILY_BUILT
#include "pictures/boxes/item_tiff_pictures.h"
#include "pictures/raster/tiff_import.h"
#include "pictures/raster/tiff_reader.h"
#include "pictures/raster/tiff_tag_table.h"
// One line switches the whole family, so the includes above it have to declare what all of its
// entries name, not just some of them.
#define SLOT_BUILT_rasterImports SLOT_FAMILY_BUILT
#include "undo/undo_entries.h"
#include "undo/history_entries.h"
#define SLOT_BUILT_undo SLOT_FAMILY_BUILT
#include "fonts/font_entries.h"
#include "fonts/text_state_cache.h"
#define SLOT_BUILT_fonts SLOT_FAMILY_BUILT
#include "document/project_entries.h"
#define SLOT_BUILT_projects SLOT_FAMILY_BUILT

#include "document/project_file_entries.h"
// The whole pasted name is compared, so listing projects does not list projectFiles.
#define SLOT_BUILT_projectFiles SLOT_FAMILY_BUILT
#include "document/save/save_entries.h"
#define SLOT_BUILT_saves SLOT_FAMILY_BUILT
#include "document/collect/output_report.h"
#define SLOT_BUILT_reports SLOT_FAMILY_BUILT

#include "items/item_entries.h"
#include "items/item_hit_testing.h"
#include "items/spread_extents.h"
#include "items/spread_refresh.h"
#define SLOT_BUILT_items SLOT_FAMILY_BUILT
#include "items/item_module_entries.h"
#define SLOT_BUILT_itemModules SLOT_FAMILY_BUILT
#include "items/item_operation_entries.h"
#define SLOT_BUILT_itemOperations SLOT_FAMILY_BUILT
#include "items/item_structure_entries.h"
#define SLOT_BUILT_itemStructure SLOT_FAMILY_BUILT
#include "items/render_pass.h"
#include "items/render_settings.h"
#define SLOT_BUILT_renderSettings SLOT_FAMILY_BUILT
#include "items/drawing_device_entries.h"
#include "items/item_drawing_predicates.h"
#define SLOT_BUILT_drawingEntries SLOT_FAMILY_BUILT

#include "output/ppd/description_entries.h"
#define SLOT_BUILT_printerDescriptions SLOT_FAMILY_BUILT
#include "output/document_font_iterator.h"
#define SLOT_BUILT_outputFonts SLOT_FAMILY_BUILT
#include "output/output_requests.h"
#define SLOT_BUILT_outputRequests SLOT_FAMILY_BUILT
#include "output/colour_comments.h"
#include "output/output_setup_entries.h"
#define SLOT_BUILT_outputSetup SLOT_FAMILY_BUILT
#include "output/eps_custom_colours.h"
#define SLOT_BUILT_epsCustomColours SLOT_FAMILY_BUILT
#include "output/eps_colour_entries.h"
#define SLOT_BUILT_epsColourInfo SLOT_FAMILY_BUILT
#include "output/opi_comments.h"
#define SLOT_BUILT_opiOutput SLOT_FAMILY_BUILT
#include "pictures/frames/dash_style_definitions.h"
#include "resources/style_text_services.h"
#define SLOT_BUILT_dashStyles SLOT_FAMILY_BUILT
#include "pictures/frames/frame_style_table.h"
#define SLOT_BUILT_frameStyles SLOT_FAMILY_BUILT

#include "modules/document_settings_exchange.h"
#define SLOT_BUILT_documentSettings SLOT_FAMILY_BUILT

#include "document/layout_creation.h"
#define SLOT_BUILT_layouts SLOT_FAMILY_BUILT
#include "document/view_registry.h"
#define SLOT_BUILT_layoutViews SLOT_FAMILY_BUILT

#include "resources/append_entries.h"
#include "resources/conflict_context.h"
#include "resources/link_entries.h"
#include "resources/output_style_entries.h"
#include "resources/resource_entries.h"
#include "resources/same_resource.h"
#include "resources/resource_record_entries.h"
#define SLOT_BUILT_resources SLOT_FAMILY_BUILT

#include "text/stories/character_tables.h"
// This is the character_tables.h of text/stories; start-up includes a different header of the same
// name from text/composition.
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
#include "text/composition/caret_entries.h"
#define SLOT_BUILT_textCarets SLOT_FAMILY_BUILT
#include "text/composition/composed_line_entries.h"
#define SLOT_BUILT_composedLines SLOT_FAMILY_BUILT
#include "text/composition/text_bounds.h"
#define SLOT_BUILT_textBounds SLOT_FAMILY_BUILT
#include "text/text_outlines.h"
#define SLOT_BUILT_textOutlines SLOT_FAMILY_BUILT
#include "text/drawing/text_path_glyphs.h"
#define SLOT_BUILT_textPaths SLOT_FAMILY_BUILT
#include "text/story_module_entries.h"
#define SLOT_BUILT_storyModules SLOT_FAMILY_BUILT
#include "text/special_run_entries.h"
#define SLOT_BUILT_specialRuns SLOT_FAMILY_BUILT
#include "text/editing/text_fields.h"
#define SLOT_BUILT_textFields SLOT_FAMILY_BUILT
#include "items/item_predicates.h"
#include "pictures/boxes/picture_box_changes.h"
#include "pictures/boxes/picture_type_tests.h"
#define SLOT_BUILT_pictureBoxes SLOT_FAMILY_BUILT
#include "pictures/boxes/picture_export.h"
#define SLOT_BUILT_pictureExports SLOT_FAMILY_BUILT
#include "pictures/usage/picture_update.h"
#include "pictures/usage/picture_usage_list.h"
#include "pictures/usage/picture_usage_update.h"
#define SLOT_BUILT_pictureUsage SLOT_FAMILY_BUILT
#include "pictures/usage/project_timers.h"
#define SLOT_BUILT_projectTimers SLOT_FAMILY_BUILT
#include "pictures/usage/picture_link_status.h"
#include "pictures/usage/picture_usage_update.h"
// The pictureUsage group includes picture_usage_update.h too. Repeating it here lets either group
// be removed without taking a declaration from the other.
#define SLOT_BUILT_pictureStatus SLOT_FAMILY_BUILT
#include "pictures/contour_item_regeneration.h"
#define SLOT_BUILT_contourSpecs SLOT_FAMILY_BUILT
#include "pictures/content/picture_content_entries.h"
#define SLOT_BUILT_pictureContents SLOT_FAMILY_BUILT
#include "pictures/boxes/text_shape_entries.h"
#define SLOT_BUILT_textShapes SLOT_FAMILY_BUILT
#include "shared/shared_module_entries.h"
#define SLOT_BUILT_sharedContent SLOT_FAMILY_BUILT
#include "shared/sharing_operations.h"
#define SLOT_BUILT_sharingOperations SLOT_FAMILY_BUILT
#include "modules/app_preferences.h"
#include "modules/localised_files.h"
#define SLOT_BUILT_preferences SLOT_FAMILY_BUILT
#include "modules/folder_databases.h"
#define SLOT_BUILT_folderDatabases SLOT_FAMILY_BUILT
#include "modules/type_names.h"
#define SLOT_BUILT_typeNames SLOT_FAMILY_BUILT
#include "fileformat/byte_swap.h"
// Each line defines a name of its own, so the order of these definitions does not matter to the
// macros, which look the names up only when a store is expanded.
#define SLOT_BUILT_byteSwapping SLOT_FAMILY_BUILT
