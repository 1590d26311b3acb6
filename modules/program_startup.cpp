#include "modules/program_startup.h"
#include "pictures/content/colour_definition_tags.h"

#include "colour/colour_books.h"
#include "colour/colour_curves.h"
#include "colour/colour_model_registry.h"
#include "colour/colour_state_stack.h"
#include "document/collect/item_module_data_conversion.h"
#include "document/collect/output_report.h"
#include "document/document_table.h"
#include "document/project_registry.h"
#include "shared/shared_content_tests.h"
#include "shared/shared_kind_registry.h"
#include "document/startup_stage.h"
#include "fileformat/code_page_resources.h"
#include "fileformat/system_exceptions.h"
#include "items/item_module_hooks.h"
#include "items/output_names.h"
#include "modules/hook_bus.h"
#include "modules/module_loader.h"
#include "output/output_startup.h"
#include "output/ppd/description_folder.h"
#include "pictures/picture_steps.h"
#include "pictures/raster/tiff_import.h"
#include "text/composition/character_tables.h"
#include "text/composition/special_run_phases.h"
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
    // The colour curves and models come with the program's resources; the models get
    // their hook numbers in the built-in module's main routine.
    if (OSErr err = loadColourTables(); err != noErr) {
        unloadCodePageResources();
        ResourceCloseFile(appResourceFile);
        startupStage = kStartupNotStarted;
        return err;
    }
    startColourModelServices();
    initColourStateStack();
    startModuleSystem();
    // Imports of raster pictures count their nesting on hook 250.
    installTiffNestingHandler();
    // The program's own picture processing steps.
    registerPictureStepCodes();
    // Equal pictures are compared by their colour definitions too (hook 785).
    registerColourDefinitionHook();
    setExceptionReporter(reportExceptionToModules);
    runModuleMains();
    // Tagged blocks of older documents are converted as their items are read: output
    // names of version B, plain names of version C, byte settings up to version C.
    registerOutputNameConverter();
    registerTaggedBlockConverter();
    registerPlainNameConverter();
    // The program's block records are converted as a 'C' file keeps them.
    registerModuleBlockConverter();
    // The output report's buffer is written through the file by the program's own handler.
    registerReportChunkWriter();
    // Composition rewrites the glyphs of special runs (anchored items, glyphs by id,
    // alternates, page numbers) through its phase hooks.
    installStoryPhaseHooks();
    // The colour books: their files join the chain, then every book becomes a model
    // (modules hear of it on hooks 203 and 204).
    openColourBookFiles();
    registerColourBooks();
    if (!startDocumentTable()) {
        removeStoryPhaseHooks();
        closeColourBooks();
        stopColourModelServices();
        disposeColourCurves();
        disposeColourStateStack();
        stopModuleSystem();
        ResourceCloseFile(appResourceFile);
        startupStage = kStartupNotStarted;
        return memFullErr;
    }
    startProjectRegistry();
    // The kinds of shared items take their names from the program's resources.
    sharedKindRegistry().refreshAllKindNames();
    // Copies of page items ask whether their text or picture is shared.
    installSharedContentTests();
    // The printer descriptions: the table is loaded or rebuilt, new PPD files compiled and
    // the built-in descriptions written out (modules may add one on hook 605).
    initPrinterDescriptions();
    // Output start-up: the program-wide output-setting sets come from the settings folder.
    startOutput();
    startupStage = kStartupFinished;
    return noErr;
}

void stopProgram() {
    // Output shutdown: the sets go back to the settings folder while modules still hear it.
    if (startupStage == kStartupFinished) {
        stopOutput();
        releasePrinterDescriptions();
    }
    startupStage = kStartupNotStarted;
    // Projects close their layouts while the document table still holds them.
    stopProjectRegistry();
    stopDocumentTable();
    closeColourBooks();
    stopColourModelServices();
    disposeColourCurves();
    disposeColourStateStack();
    removeStoryPhaseHooks();
    setExceptionReporter(nullptr);
    stopModuleSystem();
    // The tables live in the resource file's handles.
    releaseCharacterTables();
    unloadCodePageResources();
    if (appResourceFile >= 0) ResourceCloseFile(appResourceFile);
}
