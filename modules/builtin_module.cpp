#include "modules/builtin_module.h"

#include "colour/colour_books.h"
#include "colour/colour_model_registry.h"
#include "document/collect/item_module_data_conversion.h"
#include "document/collect/output_report.h"
#include "document/document_version_history.h"
#include "items/item_drawing_predicates.h"
#include "items/item_module_hooks.h"
#include "items/output_names.h"
#include "modules/hook_bus.h"
#include "modules/hook_registration.h"
#include "modules/module_services.h"
#include "pictures/content/colour_definition_tags.h"
#include "pictures/raster/tiff_import.h"
#include "pictures/usage/project_timers.h"
#include "shared/shared_content_tests.h"
#include "text/composition/special_run_phases.h"

namespace {
InterfaceHookRegistrar gInterfaceRegistrar = nullptr;
}

void setInterfaceHookRegistrar(InterfaceHookRegistrar registrar) { gInterfaceRegistrar = registrar; }

int32_t registerBuiltinModule(ModuleServices* services) {
    services->registerModuleMain(builtinModuleMain, kHookModeInTurn, kHookPriorityProgram, 0);
    return 0;
}

int32_t builtinModuleMain(ModuleServices*) {
    // The registrations queued before the bus came up (the layout windows' custom items
    // of hook 594 among them) go first, under the program's owner code.
    flushPendingHookRegistrations(kProgramOwnerCode);
    // The program's own handlers: the output report's buffer is written through the file
    // by hook 229 (before any module's), the version history of a document is kept, and
    // the output names of version B blocks are converted as their items are read.
    registerReportChunkWriter();
    registerVersionHistoryHook();
    registerOutputNameConverter();
    // The registration routines of the subsystems, in their order: the trap groups of
    // colour lists swap their data on hook 240; from here on the colour models
    // registered by callback are reached through the bus; the tagged blocks of older
    // documents are converted (byte settings, plain names, the program's block records).
    installColourHooks();
    installColourHookTable();
    registerTaggedBlockConverter();
    registerPlainNameConverter();
    registerModuleBlockConverter();
    // Changes of page items that shared items use are relayed to the modules (hook 697).
    installSharedContentChangeHook();
    // Composition rewrites the glyphs of special runs through its phase hooks; imports of
    // raster pictures count their nesting on hook 250; equal pictures are compared by
    // their colour definitions too (hook 785).
    installStoryPhaseHooks();
    installTiffNestingHandler();
    registerColourDefinitionHook();
    // Projects get their timed-update settings from here on.
    projectTimerRegistry().registerHooks();
    // Whether a picture box's picture can be used (hook 741): the program answers after
    // the modules.
    registerPictureStatusHook();
    // The interface's handlers: the usage dialog (413) and the usage pane's rows (324,
    // 227), the share dialog's option panes (750).
    if (gInterfaceRegistrar) gInterfaceRegistrar();
    return 0;
}
