#include "modules/program_startup.h"

#include "document/document_table.h"
#include "modules/module_loader.h"
#include "toolbox/resources.h"

OSErr startProgram() {
    if (OSErr err = openApplicationResources(); err != noErr) return err;
    startModuleSystem();
    runModuleMains();
    if (!startDocumentTable()) {
        stopModuleSystem();
        ResourceCloseFile(appResourceFile);
        return memFullErr;
    }
    return noErr;
}

void stopProgram() {
    stopDocumentTable();
    stopModuleSystem();
    if (appResourceFile >= 0) ResourceCloseFile(appResourceFile);
}
