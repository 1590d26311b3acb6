#include "modules/builtin_module.h"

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
    return 0;
}
