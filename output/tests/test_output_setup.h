// A job's output set-up made the current one for a test: its settings, an empty printer
// data store and whatever spot list the test gives it, popped and disposed at the end.
#pragma once

#include "colour/colour_space_stack.h"
#include "output/plate_screens.h"
#include "output/printer_data.h"
#include "toolbox/block_store.h"

struct TestOutputSetup {
    explicit TestOutputSetup(PrintSettings* settings) {
        setup.printSettings = settings;
        setup.printerData = newPrinterData();
        pushOutputSetup(&setup);
    }
    ~TestOutputSetup() {
        popOutputSetup(&setup);
        disposeScreenPresets(setup);
        BlockStoreDispose(setup.printerData);
        HandleDisposeClear(&setup.spotScreens);
    }
    TestOutputSetup(const TestOutputSetup&) = delete;
    TestOutputSetup& operator=(const TestOutputSetup&) = delete;
    OutputSetup setup;
};
