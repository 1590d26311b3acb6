/*
 * Keeps the add-on modules from loading to unloading. Each module has two parts under one index, a
 * LoadedModule here and a row in moduleTable(), and both are added and removed together. Loading
 * opens the library, runs the module's entry routine under a guard, and checks what the entry
 * wrote into its services record before the module becomes callable. Main routines only register
 * themselves during entry; runModuleMains sorts and runs them later. Stopping takes the hook bus
 * down before it closes the libraries that hold the handlers' code.
 */
#include "modules/module_loader.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "modules/builtin_module.h"
#include "modules/hook_bus.h"
#include "modules/hook_registration.h"
#include "modules/module_callback_table.h"
#include "modules/module_table.h"
#include "toolbox/api_error.h"
#include "toolbox/shared_library.h"

namespace {

// The library handle is a raw pointer, so destroying a LoadedModule does not close it; the refusal
// path and stopModuleSystem do that themselves. The services record sits behind its own pointer so
// that its address, which the module is given, survives growth of the vector.
struct LoadedModule {
    std::unique_ptr<ModuleServices> services;
    void* library = nullptr;  // null for the program
    ModuleMain main = nullptr;
    int16_t mainMode = 0;
    int16_t mainPriority = 0;
    bool mainRan = false;
};

// tableAddress is a variable of its own because modules receive its address rather than the
// table's. Once it is null, moduleEntry answers null for them.
struct Loader {
    bool up = false;
    std::vector<LoadedModule> modules;  // parallel to the module table
    std::unique_ptr<ModuleCallbackTable> table;
    ModuleCallbackTable* tableAddress = nullptr;
};

Loader& loader() {
    static Loader l;
    return l;
}

// Code and level start at 0, and loadModule refuses both values, so an entry routine that forgets
// to fill either one is turned away.
std::unique_ptr<ModuleServices> makeServices(int16_t index) {
    auto s = std::make_unique<ModuleServices>();
    s->callbackTable = &loader().tableAddress;
    s->countHookHandlers = countHookHandlers;
    s->registerHookHandler = registerHookHandler;
    s->unregisterHookHandler = unregisterHookHandler;
    s->callHookHandlers = callHookHandlers;
    s->moduleSend = moduleSend;
    s->registerModuleMain = registerModuleMain;
    s->moduleIndexOf = moduleIndexOf;
    s->objectFromRef = ObjectFromRef;
    s->moduleIndex = index;
    s->moduleCode = 0;
    s->apiLevel = 0;
    return s;
}

// Space (0x20) and DEL (0x7F) are excluded, so a code padded with a space does not pass.
bool printable(uint8_t c) { return c > 0x20 && c < 0x7F; }

// Throws, so callers must undo their own work first: close the library, and drop the table row if
// there is one.
[[noreturn]] void refuse(int32_t code, const std::string& path, const std::string& why) {
    throw ApiError(ErrorInfo(code, 0, nullptr, ("module " + path + " refused: " + why).c_str()));
}

// Runs a routine of module `index` (by the loader's count, not the record the module may
// write to); a thrown value counts as a failure, so that a module cannot unwind through
// the loader.
int32_t runGuarded(int16_t index, int32_t (*routine)(ModuleServices*),
                   ModuleServices* services) {
    // Names the running module for the length of the call; registerModuleMain takes no index and
    // asks currentHookModule instead.
    CurrentModuleScope scope(index);
    try {
        return routine(services);
    } catch (...) {
        // Both callers treat non-zero as failure, so -1 needs no separate handling.
        return -1;
    }
}

// Works on the code the module declared, before it reaches the module table. Bytes are taken
// lowest first: 0x44434241 is checked as A, B, C, D. The program's id is compared by three
// characters, so a different fourth one does not help, while loaded modules are compared by the
// whole code.
std::string checkIdentity(const ModuleServices& s, int16_t index) {
    uint8_t c[4];
    for (int i = 0; i < 4; ++i) c[i] = static_cast<uint8_t>(s.moduleCode >> (8 * i));
    if (!std::all_of(c, c + 4, printable)) return "its code is not four printable characters";
    if (moduleTable().matchesId(0, moduleIdOfCode(s.moduleCode)))
        return "its id is the program's own";
    // The module's own row still holds code 0 here, so a match normally means another module.
    int16_t same = moduleTable().indexOfCode(s.moduleCode);
    if (same >= 0 && same != index) return "a module with its code is loaded already";
    return {};
}

}  // namespace

// Starting while already up stops the old system first, which closes its libraries.
void startModuleSystem() {
    if (loader().up) stopModuleSystem();
    Loader& l = loader();
    startHookBus();
    deferHookRegistrations();
    // The new table is zeroed, so slots the filler leaves alone read as 0, the mark of an empty
    // slot.
    l.table = std::make_unique<ModuleCallbackTable>();
    l.tableAddress = l.table.get();
    fillModuleCallbackTableVia(&l.tableAddress);
    l.modules.clear();
    l.modules.push_back(LoadedModule{makeServices(0)});
    // Must come before the built-in entry runs: registerModuleMain fails while the system is down
    // or while index 0 has no LoadedModule.
    l.up = true;
    ModuleServices* program = l.modules[0].services.get();
    program->moduleCode = kProgramOwnerCode;
    program->apiLevel = kModuleApiLevel;
    runGuarded(0, registerBuiltinModule, program);
}

int16_t loadModule(const std::string& path) {
    Loader& l = loader();
    if (!l.up) refuse(kModuleSystemDown, path, "the module system is not up");
    // A name without a folder would make dlopen search the library path; the loader
    // opens only the file that the path names.
    std::error_code error;
    const std::filesystem::path file = std::filesystem::absolute(path, error);
    if (error || path.empty()) refuse(kModuleOpenFailed, path, "it names no file");
    std::string openFailure;
    void* library = SharedLibraryOpen(file.c_str(), &openFailure);
    if (!library) refuse(kModuleOpenFailed, path, openFailure.empty() ? "it cannot be loaded" : openFailure);
    auto entry = reinterpret_cast<ModuleEntry>(SharedLibrarySymbol(library, kModuleEntrySymbol));
    if (!entry) {
        SharedLibraryClose(library);
        refuse(kModuleNoEntry, path, std::string("it has no ") + kModuleEntrySymbol);
    }
    // The row is added before the entry runs because the index is needed for the services record
    // and for the guard. Code and level stay 0 until the checks pass.
    int16_t index = moduleTable().add(0, 0);
    if (index < 0) {
        SharedLibraryClose(library);
        refuse(kModuleTableFull, path, "the module table is full");
    }
    // Not callable until its entry has run and its identity checks out. Its name is its
    // file's, without the suffix.
    moduleTable().record(index).callable = 0;
    // Only the last suffix goes: tools/rules.v2.so is named rules.v2.
    moduleTable().setName(index, file.stem().string());
    l.modules.push_back(LoadedModule{makeServices(index), library});
    ModuleServices* services = l.modules.back().services.get();

    int32_t code = 0;
    std::string why;
    int32_t result = runGuarded(index, entry, services);
    if (result != 0) {
        code = kModuleEntryFailed;
        why = "its entry routine answered " + std::to_string(result);
    } else if (why = checkIdentity(*services, index); !why.empty()) {
        code = kModuleBadId;
    } else if (services->apiLevel == 0 || services->apiLevel > kModuleApiLevel) {
        // With kModuleApiLevel at 4, levels 1 to 4 pass and 0 or 5 is refused.
        code = kModuleBadApiLevel;
        why = "it is built for interface level " + std::to_string(services->apiLevel);
    }
    if (code != 0) {
        // Handlers the entry registered point into the library, so they go before it is closed.
        unregisterModuleHandlers(index);
        l.modules.pop_back();
        moduleTable().removeLast();
        SharedLibraryClose(library);
        refuse(code, path, why);
    }
    moduleTable().setIdentity(index, services->moduleCode, services->apiLevel);
    ModuleRecord& record = moduleTable().record(index);
    record.callable = 1;
    record.state = kModuleEntered;
    return index;
}

int32_t registerModuleMain(ModuleMain main, int16_t mode, int16_t priority, int32_t) {
    ApiCall call;
    Loader& l = loader();
    int16_t index = currentHookModule();
    if (!l.up || index < 0 || index >= static_cast<int16_t>(l.modules.size()))
        return call.fail(kApiLocked);
    if (!main) return call.fail(kApiNoObject);
    // Priorities start at 1. Registering again replaces the earlier main and clears mainRan, so
    // the new one runs at the next runModuleMains.
    if ((mode != kHookModeInTurn && mode != kHookModeFollowUp) || priority <= 0)
        return call.fail(kApiOutOfRange);
    LoadedModule& m = l.modules[index];
    m.main = main;
    m.mainMode = mode;
    m.mainPriority = priority;
    m.mainRan = false;
    return 0;
}

// Collects the pending mains first, then runs them. A main registered by a module loaded during
// this pass waits for the next call.
void runModuleMains() {
    Loader& l = loader();
    if (!l.up) return;
    std::vector<std::tuple<int, int, int16_t>> order;
    for (size_t i = 0; i < l.modules.size(); ++i) {
        const LoadedModule& m = l.modules[i];
        if (m.main && !m.mainRan)
            order.emplace_back(m.mainMode == kHookModeInTurn ? 0 : 1, m.mainPriority,
                               static_cast<int16_t>(i));
    }
    // Tuples compare by pass, priority, then index: an in-turn main of priority 90 runs before a
    // follow-up main of priority 1, and equal priorities keep load order.
    std::sort(order.begin(), order.end());
    for (const auto& [pass, priority, index] : order) {
        LoadedModule& m = l.modules[index];
        // Set before the call, so a nested runModuleMains does not start the same main again.
        m.mainRan = true;
        // A main routine may load modules: nothing of the tables is held across the call.
        int32_t result = runGuarded(index, m.main, m.services.get());
        // Looked up only after the call, since loading a module may move the table's rows.
        ModuleRecord& record = moduleTable().record(index);
        if (result == 0) {
            record.state = kModuleRunning;
        } else if (index != 0) {
            record.state = kModuleFailed;
            record.callable = 0;
            unregisterModuleHandlers(index);
        }
    }
}

void stopModuleSystem() {
    Loader& l = loader();
    stopHookBus();
    deferHookRegistrations();  // until the next start replays them
    for (auto it = l.modules.rbegin(); it != l.modules.rend(); ++it) {
        if (it->library) SharedLibraryClose(it->library);
    }
    l.modules.clear();
    l.tableAddress = nullptr;
    l.table.reset();
    l.up = false;
}

// The pointer holds until the module system stops.
ModuleServices* moduleServices(int16_t index) {
    Loader& l = loader();
    if (index < 0 || index >= static_cast<int16_t>(l.modules.size())) return nullptr;
    return l.modules[index].services.get();
}

ModuleCallbackTable* moduleCallbackTable() { return loader().tableAddress; }
