// The fixture of the resource entry tests: the hook bus up, the error reports collected,
// and one set of tables made through the entries.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "modules/hook_bus.h"
#include "resources/resource_entries.h"
#include "resources/resource_tables.h"
#include "toolbox/api_error.h"

class ResourceApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        startHookBus();
        setApiErrorReporter([this](int32_t code, int32_t) { reported.push_back(code); });
        tables = apiNewResourceTables();
    }
    void TearDown() override {
        apiDisposeResourceTables(tables);
        setApiErrorReporter(nullptr);
        runCleanupCallbacks();
        stopHookBus();
    }

    ResourceTables* tables = nullptr;
    std::vector<int32_t> reported;
};
