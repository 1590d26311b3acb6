// Which families of the add-on function table the interface has built: its windows and
// dialogs. A family is listed as in modules/slot_families.h, with the prefix
// SLOT_INTERFACE_. Included by the interface's filler (shell/interface_slots.cpp) and its
// census test.
#pragma once

#include "modules/slot_families.h"

#include "document/ui/project_window_entries.h"
#define SLOT_INTERFACE_projectWindows SLOT_FAMILY_BUILT

#include "document/ui/layout_dialog.h"
#define SLOT_INTERFACE_layoutDialogs SLOT_FAMILY_BUILT

#include "colour/ui/colour_dialog_support.h"
#include "colour/ui/colour_popup_lists.h"
#define SLOT_INTERFACE_colourLists SLOT_FAMILY_BUILT

#include "output/ui/dialog_settings.h"
#include "output/ui/page_range_dialog.h"
#define SLOT_INTERFACE_outputDialogs SLOT_FAMILY_BUILT

#include "output/ui/progress_entries.h"
#define SLOT_INTERFACE_outputProgress SLOT_FAMILY_BUILT

#include "view/display_toggles_menu.h"
#include "view/document_windows.h"
#include "view/layout_view_geometry.h"
#include "view/view_entries.h"
#include "view/view_scrolling.h"
#include "view/view_selection.h"
#include "view/view_zoom.h"
#define SLOT_INTERFACE_layoutViewArea SLOT_FAMILY_BUILT

#include "pictures/ui/picture_usage_dialog.h"
#define SLOT_INTERFACE_usageDisplays SLOT_FAMILY_BUILT

#include "pictures/ui/frame_style_list.h"
#include "pictures/ui/style_samples.h"
#define SLOT_INTERFACE_frameLists SLOT_FAMILY_BUILT

#include "modules/ui/preference_dialogs.h"
#define SLOT_INTERFACE_preferenceDialogs SLOT_FAMILY_BUILT

#include "colour/ui/module_mouse_tracker.h"
#include "view/link_tools.h"
#include "view/item_exposed_region.h"
#include "view/view_hit_tests.h"
#define SLOT_INTERFACE_viewTracking SLOT_FAMILY_BUILT

#include "view/window_drops.h"
#define SLOT_INTERFACE_dropTargets SLOT_FAMILY_BUILT

// SLOT_STORE_IF_INTERFACE(family, number, name): STORE_SLOT(number, name) for a family
// listed here, nothing for any other.
#define SLOT_STORE_IF_INTERFACE(family, number, name) \
    SLOT_STORE_IF_LISTED(SLOT_INTERFACE_, family, number, name)
