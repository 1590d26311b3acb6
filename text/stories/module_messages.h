// Messages to the add-on module that owns a code: special runs, resources and colours
// carry an owner value whose upper three bytes are a module's id, and a message goes to
// the modules with that id alone. Window thread only.
#pragma once

#include <cstdint>

// Owner values up to this one name no module (upper three bytes 0, or 0 0 1).
constexpr uint32_t kLastOwnerWithoutModule = 0x1FF;
constexpr uint32_t kOwnerModuleMask = 0xFFFFFF00;
// The presence test: answered without calling the module.
constexpr int16_t kMessageModulePresent = 132;
// Bit 0 of byte 8 of a message's block: left set by a module, the message goes on to the
// next module with the same id.
constexpr uint8_t kMessagePassOn = 0x01;
constexpr int32_t kMessagePassOnByte = 8;

// True when a module took the message (for 132, when a callable module has the id).
bool sendModuleMessage(uint32_t ownerValue, int16_t message, void* block);

// Whether a module of interface level 4 or above declines a message: non-zero skips it.
// The module system answers; by default no module declines.
using ModuleDeclineTest = int32_t (*)(int16_t message, int16_t moduleIndex, const void* call, int32_t reserved);
int32_t moduleDeclinesMessage(int16_t message, int16_t moduleIndex, const void* call, int32_t reserved);
// Installs the test (null: none declines) and answers the one it replaces.
ModuleDeclineTest setModuleDeclineTest(ModuleDeclineTest test);
