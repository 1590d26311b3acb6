#include "modules/builtin_module.h"

#include "colour/colour_model_registry.h"
#include "document/document_version_history.h"
#include "modules/hook_bus.h"
#include "modules/hook_registration.h"
#include "modules/module_services.h"

int32_t registerBuiltinModule(ModuleServices* services) {
    services->registerModuleMain(builtinModuleMain, kHookModeInTurn, kHookPriorityProgram, 0);
    return 0;
}

int32_t builtinModuleMain(ModuleServices*) {
    flushPendingHookRegistrations(kProgramOwnerCode);
    registerVersionHistoryHook();
    // From here on the colour models registered by callback are reached through the bus.
    installColourHookTable();
    return 0;
}
