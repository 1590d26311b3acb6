// The output manager's test fixture: the manager with the hook bus up and the program's
// resources for the dialog's texts; each test ends with no dialog and no manager.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "modules/hook_bus.h"
#include "modules/program_startup.h"
#include "output/ui/output_manager.h"
#include "resources/tests/program_resources.h"
#include "toolbox/ui/dialog_manager.h"
#include "toolbox/ui/message_queue.h"

// The manager with the hook bus up; each test ends with no dialog and no manager.
class OutputManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        startHookBus();
        manager = &outputManager();
        flushPendingHookRegistrations(kProgramOwnerCode);
    }
    void TearDown() override {
        destroyOutputManager();
        QueuedMessage m;
        while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) {}
        stopHookBus();
    }
    std::string item(int16_t number) {
        DlgPaneScope scope(manager->progress()->dialog->main());
        return DlgGetItemText(number);
    }
    int32_t bar(int16_t number) {
        DlgPaneScope scope(manager->progress()->dialog->main());
        return DlgGetItemValue(number);
    }
    void press(int16_t x, int16_t y, uint32_t message) { PostMessageA(0, message, 0, (y << 16) | (x & 0xFFFF)); }
    ProgramResources resources;  // the dialog's texts
    OutputManager* manager = nullptr;
};
