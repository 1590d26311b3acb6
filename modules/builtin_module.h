// The program's own module on the hook bus (owner code VKVT): its entry, which registers
// its main routine, and the main routine, which replays the hook registrations queued
// before the bus came up. Called by the module loader at start-up.
#pragma once

#include <cstdint>

struct ModuleServices;

// Registers builtinModuleMain through slot 6 (mode 1, priority 900); answers 0.
int32_t registerBuiltinModule(ModuleServices* services);
// Registers the queued HookRegistrations under the program's owner code; answers 0.
int32_t builtinModuleMain(ModuleServices* services);

// The interface's own hook handlers (its dialogs' panes), registered by the main routine
// after the queued registrations; none until the interface installs them.
using InterfaceHookRegistrar = void (*)();
void setInterfaceHookRegistrar(InterfaceHookRegistrar registrar);
