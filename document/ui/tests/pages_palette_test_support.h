// The fixture of the pages palette's tests: a project with preferences of its own (undo
// keeps 100 steps), the status line's texts, start-up finished so that changes are
// recorded, and the palette's panes fetched by index; the palette closes after each test.
#pragma once

#include <cstring>
#include <string>

#include "document/layout_type_table.h"
#include "document/startup_stage.h"
#include "document/tests/project_test_support.h"
#include "document/ui/pages_palette.h"
#include "modules/app_preferences.h"
#include "toolbox/interface_texts.h"
#include "undo/undo_history.h"
#include "undo/undo_stack.h"

class PagesPaletteFixture : public ProjectTest {
protected:
    void SetUp() override {
        ProjectTest::SetUp();
        savedPreferences = appPreferences();
        preferences = HandleNewClear(kAppPreferencesSize);
        const int16_t steps = 100;
        std::memcpy(*preferences + kPrefUndoStepLimitWord * 2, &steps, sizeof steps);
        setAppPreferences(preferences);
        InterfaceTextsSetSources(nullptr, [](int32_t id) -> std::string {
            switch (id) {
            case 312: return "Page ";
            case 1217: return "^0 Pages";
            case 1218: return "^0 Page";
            default: return "string " + std::to_string(id);
            }
        });
        savedStage = startupStage;
        startupStage = kStartupFinished;
        project = newProject("Book");
        masterListHeight = 0;
    }
    void TearDown() override {
        hidePagesPalette();
        setAppPreferences(savedPreferences);
        HandleDispose(preferences);
        clearUndoAndHistory();
        resetUndo();
        InterfaceTextsSetSources(nullptr, nullptr);
        ProjectTest::TearDown();
        startupStage = savedStage;
    }
    // Pane `index` of the open palette.
    template <class Pane>
    Pane* paneAt(int32_t index) {
        DialogRecord* previous = DlgSetCurrent(pagesPaletteDialog);
        auto* pane = dynamic_cast<Pane*>(DlgGetPaneAt(kPaletteItemPanes, index));
        DlgRestoreCurrent(previous);
        return pane;
    }
    // An item's rectangle in the current dialog.
    static IntRect itemRect(int16_t item) {
        IntRect r{};
        DlgGetItemRect(item, &r);
        return r;
    }
    void setPreferenceByte(int32_t offset, uint8_t value) { reinterpret_cast<uint8_t*>(*preferences)[offset] = value; }

    Handle preferences, savedPreferences;
    ProjectObject* project = nullptr;
    int16_t savedStage = 0;
};
