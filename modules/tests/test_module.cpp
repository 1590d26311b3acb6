// A small add-on module for the loader tests, built in variants by compile definitions:
// TEST_MODULE_CODE (four characters), TEST_MODULE_API_LEVEL, TEST_MODULE_NO_ENTRY,
// TEST_MODULE_ENTRY_RESULT, TEST_MODULE_MAIN_RESULT. Its main routine registers handlers
// of messages 600 and 601.
#include <cstdint>
#include <cstring>

#include "modules/module_services.h"
#include "toolbox/memory.h"

#ifndef TEST_MODULE_API_LEVEL
#define TEST_MODULE_API_LEVEL 4
#endif
#ifndef TEST_MODULE_ENTRY_RESULT
#define TEST_MODULE_ENTRY_RESULT 0
#endif
#ifndef TEST_MODULE_MAIN_RESULT
#define TEST_MODULE_MAIN_RESULT 0
#endif

#ifndef TEST_MODULE_NO_ENTRY
namespace {
ModuleServices* gServices = nullptr;

// Message 600's block: +8 a value that the module doubles and adds one to, +12 the index
// the module finds for its own id, +16 the answer byte.
int32_t onMessage600(void* block) {
    auto* b = static_cast<uint8_t*>(block);
    int32_t value;
    std::memcpy(&value, b + 8, 4);
    value = value * 2 + 1;
    std::memcpy(b + 8, &value, 4);
    uint32_t code = gServices->moduleCode;
    uint32_t id = (code & 0xFF) << 24 | (code >> 8 & 0xFF) << 16 | (code >> 16 & 0xFF) << 8;
    int16_t index = gServices->moduleIndexOf(id);
    std::memcpy(b + 12, &index, 2);
    b[16] = 1;
    return 0;
}

// Message 601: makes an empty shape through the function table and answers its Handle at
// +8 (0 when the slot is empty).
int32_t onMessage601(void* block) {
    auto newEmptyShape = moduleEntry<moduleSlot::newEmptyShape>(*gServices);
    uint32_t shape = newEmptyShape ? newEmptyShape().ref() : 0;
    std::memcpy(static_cast<uint8_t*>(block) + 8, &shape, 4);
    return 0;
}

int32_t testModuleMain(ModuleServices* services) {
    gServices = services;
    uint16_t handle = 0;
    int32_t result = services->registerHookHandler(600, onMessage600, 1, 500, &handle);
    if (result == 0) result = services->registerHookHandler(601, onMessage601, 1, 500, nullptr);
    return result != 0 ? result : TEST_MODULE_MAIN_RESULT;
}
}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t galleyModuleEntry(
    ModuleServices* services) {
    std::memcpy(&services->moduleCode, TEST_MODULE_CODE, 4);
    services->apiLevel = TEST_MODULE_API_LEVEL;
    if (services->registerModuleMain(testModuleMain, 1, 900, 0) != 0) return 1;
    return TEST_MODULE_ENTRY_RESULT;
}
#else
extern "C" __attribute__((visibility("default"))) int32_t someOtherRoutine() { return 0; }
#endif
