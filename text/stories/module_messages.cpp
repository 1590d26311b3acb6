/*
 * Offers a message to the callable modules that match an owner value's id, in table order, until
 * one takes it.
 */
#include "text/stories/module_messages.h"

#include "modules/hook_bus.h"
#include "modules/module_table.h"

namespace {

ModuleDeclineTest declineTest = nullptr;

// The level from which a module may decline messages.
constexpr uint8_t kDecliningApiLevel = 4;

}  // namespace

ModuleDeclineTest setModuleDeclineTest(ModuleDeclineTest test) {
    ModuleDeclineTest old = declineTest;
    declineTest = test;
    return old;
}

int32_t moduleDeclinesMessage(int16_t message, int16_t moduleIndex, const void* call, int32_t reserved) {
    return declineTest ? declineTest(message, moduleIndex, call, reserved) : 0;
}

bool sendModuleMessage(uint32_t ownerValue, int16_t message, void* block) {
    // The low byte is dropped before the test: 0x1FF becomes 0x100 and names no module, while
    // 0x200 is the first value that does.
    const uint32_t id = ownerValue & kOwnerModuleMask;
    if (id <= kLastOwnerWithoutModule) return false;
    ModuleTable& modules = moduleTable();
    for (int16_t i = 1; i < modules.count(); ++i) {
        if (!modules.matchesId(i, id) || !modules.isCallable(i)) continue;
        if (modules.record(i).apiLevel >= kDecliningApiLevel) {
            struct {
                int32_t message;
                void* block;
            } call{message, block};
            if (moduleDeclinesMessage(message, i, &call, -1) != 0) continue;
        }
        // This comes after the decline test, so a module that declines 132 is not reported as
        // present.
        if (message == kMessageModulePresent) return true;
        callHookHandlers(i, message, block, 0, nullptr);
        // Without a block there is no pass-on bit to read, so the first module called ends the
        // walk.
        if (!block || !(static_cast<uint8_t*>(block)[kMessagePassOnByte] & kMessagePassOn)) return true;
    }
    return false;
}
