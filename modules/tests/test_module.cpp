// A small add-on module for the loader tests, built in variants by compile definitions:
// TEST_MODULE_CODE (four characters), TEST_MODULE_API_LEVEL, TEST_MODULE_NO_ENTRY,
// TEST_MODULE_ENTRY_RESULT, TEST_MODULE_MAIN_RESULT. Its main routine registers handlers
// of messages 600, 601 and 602.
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

// Message 602 names a file type through the function table: +8 the type, +12 a reference
// of the name; the module answers the slots' results: +16 slot 4020 with the name, +20
// slot 4021 with it, +24 slot 473 with the module's own text, +25 slot 475 with that text.
constexpr const char* kOwnTypeName = "Test module pictures";
int32_t onMessage602(void* block) {
    auto* b = static_cast<uint8_t*>(block);
    uint32_t code, name;
    std::memcpy(&code, b + 8, 4);
    std::memcpy(&name, b + 12, 4);
    const auto registerName = moduleEntry<moduleSlot::apiRegisterTypeName>(*gServices);
    const auto nameKnown = moduleEntry<moduleSlot::apiTypeNameKnown>(*gServices);
    const auto registerText = moduleEntry<moduleSlot::registerTypeNameText>(*gServices);
    const auto textKnown = moduleEntry<moduleSlot::typeNameKnown>(*gServices);
    if (!registerName || !nameKnown || !registerText || !textKnown) return 1;
    const int32_t registered = registerName(code, name, 0, 0);
    const int32_t known = nameKnown(int32_t(code), name, 0);
    std::memcpy(b + 16, &registered, 4);
    std::memcpy(b + 20, &known, 4);
    b[24] = registerText(code, kOwnTypeName) ? 1 : 0;
    b[25] = textKnown(int32_t(code), kOwnTypeName, 0) ? 1 : 0;
    return 0;
}

int32_t testModuleMain(ModuleServices* services) {
    gServices = services;
    uint16_t handle = 0;
    int32_t result = services->registerHookHandler(600, onMessage600, 1, 500, &handle);
    if (result == 0) result = services->registerHookHandler(601, onMessage601, 1, 500, nullptr);
    if (result == 0) result = services->registerHookHandler(602, onMessage602, 1, 500, nullptr);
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
