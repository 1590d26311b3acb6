// The setting panes of one project: pane 570 holds the sub-panes (one that add-on modules
// fill through hook 806, and the program's own), and pane 573, the program's sub-pane,
// edits the project's timed-update settings. Command 116 runs pane 570 for the current
// project.
#pragma once

#include <cstdint>

#include "toolbox/ui/dialog_manager.h"

constexpr int16_t kProjectSettingsPaneId = 570;
constexpr int16_t kTimedUpdatePaneId = 573;
constexpr int16_t kModuleProjectPaneId = 806;
// Hook 806: modules are asked for a sub-pane of a project's settings.
constexpr int16_t kHookProjectSettingsPanes = 806;

#pragma pack(push, 1)
struct ProjectPanesBlock {
    uint8_t zero[8];
    int32_t kind;  // 2
    int32_t count;  // 1
    int32_t projectId;
    int32_t reserved;
};
#pragma pack(pop)
static_assert(sizeof(ProjectPanesBlock) == 24);

// Pane 573's items.
enum : int16_t {
    kTimedReadSwitchItem = 2,
    kTimedOutputSwitchItem = 3,
    kTimedAutomaticItem = 4,
    kTimedIntervalItem = 6,
};

class TimedUpdatePane : public DialogPane {
public:
    explicit TimedUpdatePane(int32_t projectId) : DialogPane(kTimedUpdatePaneId), projectId_(projectId) {}
    int32_t handleEvent(DialogEvent& event) override;
    // Whether the last apply changed a setting.
    bool changed = false;

private:
    void apply();
    int32_t projectId_;
};

// The sub-pane that add-on modules fill with their settings of the project.
class ModuleProjectPane : public DialogPane {
public:
    explicit ModuleProjectPane(int32_t projectId) : DialogPane(kModuleProjectPaneId), projectId(projectId) {}
    int32_t handleEvent(DialogEvent& event) override;
    int32_t projectId;
};

class ProjectSettingsPane : public DialogPane {
public:
    explicit ProjectSettingsPane(int32_t projectId) : DialogPane(kProjectSettingsPaneId), projectId_(projectId) {}
    int32_t handleEvent(DialogEvent& event) override;
    // The sub-pane selected when the pane was set up.
    int32_t rememberedPane = -1;

private:
    int32_t projectId_;
};

// Command 116: pane 570 for the current project; nothing without one.
int32_t runProjectSettings();
