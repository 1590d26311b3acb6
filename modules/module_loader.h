// The module system: bringing the hook bus up with the program's built-in module, loading
// add-on modules (shared objects) into the module table, running their main routines, and
// the add-on function table they are handed. The loader owns the modules' services
// records, their library handles and the function table. Window thread only.
//
// Start-up: startModuleSystem(), then loadModule() for each add-on module, then
// runModuleMains(), which runs the built-in module's main and so replays the queued
// HookRegistrations; at exit stopModuleSystem(). A test that wants its hooks called does
// the first and the third.
#pragma once

#include <cstdint>
#include <string>

#include "modules/module_services.h"

struct ModuleCallbackTable;

// Why a module was refused (the code of the thrown ApiError).
enum ModuleLoadError : int32_t {
    kModuleSystemDown = 1,    // startModuleSystem has not run
    kModuleOpenFailed = 2,    // the file could not be loaded as a shared object
    kModuleNoEntry = 3,       // it does not export kModuleEntrySymbol
    kModuleBadId = 4,         // its code is not four printable characters, is the
                              // program's own, or is that of a loaded module
    kModuleBadApiLevel = 5,   // built for no level or for a level above kModuleApiLevel
    kModuleEntryFailed = 6,   // its entry routine answered non-zero or threw
    kModuleTableFull = 7,
};

// Brings the hook bus up with only the program in the module table, defers new
// HookRegistrations, fills the function table and enters the built-in module.
void startModuleSystem();
// Loads the shared object at path (the caller chooses what to load; a path without a
// folder names a file of the working folder, never a library on the search path), runs
// its entry routine and checks what it declared. Answers its index; throws ApiError (code
// ModuleLoadError, text naming the file and the reason) when the module is refused, and a
// refused module leaves nothing behind.
int16_t loadModule(const std::string& path);
// Runs every registered main routine that has not run yet. A module whose main answers
// non-zero (or throws) is marked failed and no longer called.
void runModuleMains();
// Brings the bus down and unloads every add-on module, the last loaded first; new
// HookRegistrations are queued again.
void stopModuleSystem();

// Slot 6 of ModuleServices: registers the main routine of the module whose code runs.
// Answers 0, 4 without a main, 5 for a bad mode or priority, 13 when the bus is down.
int32_t registerModuleMain(ModuleMain main, int16_t mode, int16_t priority, int32_t reserved);

// The services record of a module of the table, or null.
ModuleServices* moduleServices(int16_t index);
// The add-on function table, or null while the module system is down.
ModuleCallbackTable* moduleCallbackTable();
