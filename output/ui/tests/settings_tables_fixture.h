// The program's output-setting sets for the tests of their dialogs: the output kinds up
// with the settings-tables hook, the program's default tables, sets added by name, and
// every set a test added removed again afterwards.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "modules/hook_bus.h"
#include "output/output_kinds.h"
#include "output/settings_folder.h"
#include "resources/output_style_entries.h"
#include "resources/output_styles.h"
#include "resources/resource_entries.h"
#include "resources/resource_record_entries.h"
#include "resources/resource_tables.h"
#include "resources/tests/program_resources.h"
#include "toolbox/text_string.h"

class SettingsTablesFixture : public ::testing::Test {
protected:
    void SetUp() override {
        startHookBus();
        uint16_t handle = 0;
        registerHookHandler(kSettingsTablesHook, offerSettingsTables, 1, 900, &handle);
        // The tables come first, as start-up loads them before the kinds start: each kind
        // then finds or makes its default set there.
        getDefaultResourceTables(&tables);
        startOutputKinds();
        flushPendingHookRegistrations(kProgramOwnerCode);
        applyDefaultSetNames();
        before = namesInTables();
    }
    void TearDown() override {
        for (const std::string& name : namesInTables())
            if (!before.count(name)) removeNamed(name);
        stopOutputKinds();
        stopHookBus();
    }
    OutputSettingsDocument* addSet(const char* name, uint32_t kind = kPrintKindCode) {
        const String text(name);
        int32_t id = -1;
        addOutputStyle(tables, kind, text.ref(), &id);
        return find(name);
    }
    OutputSettingsDocument* find(const std::string& name) {
        OutputSettingsDocument* set = nullptr;
        const String text(name);
        apiFindOutputSettingsByName(tables, text.ref(), &set);
        return set;
    }
    void removeNamed(const std::string& name) {
        int32_t id = -1;
        if (OutputSettingsDocument* set = find(name); set && apiOutputSettingsId(set, &id) == 0)
            deleteResource(tables, 7, id, -1);
    }
    std::set<std::string> namesInTables() {
        std::set<std::string> names;
        for (int32_t i = 0; i < tables->outputStyles.count(); ++i) names.insert(tables->outputStyles.resourceAtIndex(i)->name());
        return names;
    }

    ProgramResources resources;
    ResourceTables* tables = nullptr;
    std::set<std::string> before;
};
