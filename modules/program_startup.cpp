#include "modules/program_startup.h"

#include "document/document_table.h"
#include "document/project_registry.h"
#include "document/startup_stage.h"
#include "fileformat/code_page_resources.h"
#include "fileformat/system_exceptions.h"
#include "modules/hook_bus.h"
#include "modules/module_loader.h"
#include "toolbox/resources.h"

namespace {
// Tells every module of a system exception (hook 497).
void reportExceptionToModules(ExceptionHookBlock* block) {
    callHookHandlers(kHookAllModules, kExceptionHook, block, 0, nullptr);
}
}  // namespace

OSErr startProgram() {
    startupStage = kStartupRunning;
    if (OSErr err = openApplicationResources(); err != noErr) {
        startupStage = kStartupNotStarted;
        return err;
    }
    if (OSErr err = loadCodePageResources(); err != noErr) {
        ResourceCloseFile(appResourceFile);
        startupStage = kStartupNotStarted;
        return err;
    }
    startModuleSystem();
    setExceptionReporter(reportExceptionToModules);
    runModuleMains();
    if (!startDocumentTable()) {
        stopModuleSystem();
        ResourceCloseFile(appResourceFile);
        startupStage = kStartupNotStarted;
        return memFullErr;
    }
    startProjectRegistry();
    startupStage = kStartupFinished;
    return noErr;
}

void stopProgram() {
    startupStage = kStartupNotStarted;
    // Projects close their layouts while the document table still holds them.
    stopProjectRegistry();
    stopDocumentTable();
    setExceptionReporter(nullptr);
    stopModuleSystem();
    // The tables live in the resource file's handles.
    unloadCodePageResources();
    if (appResourceFile >= 0) ResourceCloseFile(appResourceFile);
}
