#include "modules/program_startup.h"

#include "colour/colour_books.h"
#include "colour/colour_curves.h"
#include "colour/colour_model_registry.h"
#include "colour/colour_state_stack.h"
#include "colour/display_palette.h"
#include "document/collect/item_module_data_conversion.h"
#include "document/collect/output_report.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/module_data_types.h"
#include "document/new_layout_defaults.h"
#include "document/project_registry.h"
#include "shared/shared_content_tests.h"
#include "shared/shared_kind_registry.h"
#include "document/startup_stage.h"
#include "fileformat/code_page_resources.h"
#include "fileformat/system_exceptions.h"
#include "items/item_module_hooks.h"
#include "items/output_names.h"
#include "modules/code_page_tables.h"
#include "modules/document_settings_exchange.h"
#include "modules/hook_bus.h"
#include "modules/module_loader.h"
#include "modules/preferences_file.h"
#include "modules/startup_resources.h"
#include "output/output_startup.h"
#include "output/ppd/description_folder.h"
#include "pictures/picture_steps.h"
#include "pictures/usage/project_timers.h"
#include "pictures/raster/tiff_import.h"
#include "text/composition/character_tables.h"
#include "text/composition/special_run_phases.h"
#include "toolbox/resource_file_scope.h"
#include "toolbox/resources.h"

namespace {
// Tells every module of a system exception (hook 497).
void reportExceptionToModules(ExceptionHookBlock* block) {
    callHookHandlers(kHookAllModules, kExceptionHook, block, 0, nullptr);
}

// The program's module data types: the hyphenation methods a layout uses ('JHYF', of no
// owner) and the program's records of items.
void registerProgramModuleDataTypes() {
    for (int16_t kind : {0, 2, 1}) registerModuleDataType(0, kind, kDocumentMethodsTag, false, false);
    for (FourCharCode type : {kOutputNameCode, kByteSettingCode, kTextByteSettingCode, kPlainNameCode, kBlockRecordCode})
        registerModuleDataType(kProgramOwnerCode, 0, type, true, false);
}

// Undoes the start-up steps up to the character tables and the preferences (each undo is
// harmless for a step not yet done) and answers the error.
OSErr abandonStartup(OSErr err) {
    releaseStartupPreferences();
    releaseCodePageTables();
    unloadCodePageResources();
    ResourceCloseFile(appResourceFile);
    startupStage = kStartupNotStarted;
    return err;
}
}  // namespace

OSErr startProgram() {
    startupStage = kStartupRunning;
    if (OSErr err = openApplicationResources(); err != noErr) {
        startupStage = kStartupNotStarted;
        return err;
    }
    // The display's depth and colour-table seed as start-up finds them.
    refreshDisplayState();
    if (OSErr err = loadCodePageResources(); err != noErr) return abandonStartup(err);
    // The character tables of the default code page and of code pages 101 to 199, which
    // the text code reads by script; then the preferences file, its preference record, the
    // localised files and the interface language.
    if (OSErr err = buildDefaultCharacterTables(); err != noErr) return abandonStartup(err);
    fillCodePageTables();
    installCodePageScriptTables();
    {
        ResourceCurrentFileScope keep;
        if (OSErr err = loadStartupPreferences(); err != noErr) return abandonStartup(err);
    }
    registerProgramModuleDataTypes();
    // The colour curves and models come with the program's resources; the models get
    // their hook numbers in the built-in module's main routine.
    if (OSErr err = loadColourTables(); err != noErr) return abandonStartup(err);
    startColourModelServices();
    initColourStateStack();
    startModuleSystem();
    // No module's resource file is set before a module calls.
    moduleResourceFileRef = 0;
    // The program's own picture processing steps.
    registerPictureStepCodes();
    setExceptionReporter(reportExceptionToModules);
    // The built-in module's main routine registers the program's own handlers and those
    // of the subsystems (modules/builtin_module.h).
    runModuleMains();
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
        return abandonStartup(memFullErr);
    }
    // The scrap document takes the default document set-up of the preferences.
    if (DocumentRecord* scrap = documentTable().documentAtIndex(scrapDocumentIndex))
        applyDefaultDocumentSetup(newLayoutDefaults(), *scrap);
    // Projects keep their timed-update settings as module data of their own ('TIMR').
    projectTimerRegistry();
    registerModuleDataType(kProgramOwnerCode, kModuleDataOfProject, kTimerRecordCode, false, false);
    startProjectRegistry();
    // The kinds of shared items take their names from the program's resources.
    sharedKindRegistry().refreshAllKindNames();
    // Copies of page items ask whether their text or picture is shared.
    installSharedContentTests();
    // The printer descriptions: the table is loaded or rebuilt, new PPD files compiled and
    // the built-in descriptions written out (modules may add one on hook 605). The program
    // runs without some descriptions: a failure stays in the descriptions' error word.
    initPrinterDescriptions();
    // Output start-up: the program-wide output-setting sets come from the settings folder.
    startOutput();
    // Documents compare the hyphenation, kerning and frame checksums of the defaults;
    // the stored hyphenation methods follow the methods the modules installed.
    storeStartupChecksums();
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
    releaseStartupPreferences();
    releaseCodePageTables();
    unloadCodePageResources();
    if (appResourceFile >= 0) ResourceCloseFile(appResourceFile);
}
