#include "shell/layout_window/project_setting_panes.h"

#include "document/project_entries.h"
#include "document/project_object.h"
#include "document/project_registry.h"
#include "modules/hook_bus.h"
#include "pictures/usage/project_timers.h"

namespace {

constexpr int16_t kSubPanesItem = 2;
constexpr int16_t kIntervalFormat = 107;
constexpr int32_t kMillisecondsPerSecond = 1000;
// The interval field takes whole seconds.
constexpr int32_t kIntervalMinimum = kTimerPeriodMinimum / kMillisecondsPerSecond;
constexpr int32_t kIntervalMaximum = kTimerPeriodMaximum / kMillisecondsPerSecond;
// The project's state after a change of its settings.
constexpr int32_t kProjectSettingsChanged = 3;

ProjectTimer* timerOfProject(int32_t projectId) { return projectTimerRegistry().timerOf(projectId); }

bool projectLocked(int32_t projectId) {
    const ProjectObject* project = openProjectOfId(projectId);
    return project && !project->isProjectFree();
}

}  // namespace

// ---- Pane 573 ----

int32_t TimedUpdatePane::handleEvent(DialogEvent& e) {
    switch (e.code) {
    case kDlgEventDefineItems:
        for (int16_t item : {kTimedReadSwitchItem, kTimedOutputSwitchItem, kTimedAutomaticItem})
            DlgDefineItem(item, DlgItemKind::checkBox);
        for (int16_t item : {1, 5, 7}) DlgDefineItem(item, DlgItemKind::label);
        DlgDefineNumericItem(kTimedIntervalItem, kIntervalMinimum << 16, kIntervalMaximum << 16, kIntervalFormat);
        return 1;
    case kDlgEventTitle:
        return describe(e);
    case kDlgEventSetUp: {
        const ProjectTimer* timer = timerOfProject(projectId_);
        if (!timer) return 1;
        const TimerRecord& r = timer->record;
        DlgSetCheck(kTimedReadSwitchItem, r.switches[kTimerReadSwitch] != 0);
        DlgSetCheck(kTimedOutputSwitchItem, r.switches[kTimerOutputSwitch] != 0);
        DlgSetCheck(kTimedAutomaticItem, r.switches[kTimerPeriodicSwitch] == 1);
        DlgSetItemFixed(kTimedIntervalItem, Fixed((r.period / kMillisecondsPerSecond) << 16));
        DlgSetItemState(kTimedIntervalItem, r.switches[kTimerPeriodicSwitch] == 1 ? kItemEnabled : kItemDisabled);
        if (projectLocked(projectId_))
            for (int16_t item = 2; item <= 7; ++item) DlgSetItemState(item, kItemDisabled);
        return 1;
    }
    case kDlgEventItemHit:
        // The interval follows the automatic switch at once, before the settings apply.
        if (e.item == kTimedAutomaticItem)
            DlgSetItemState(kTimedIntervalItem, DlgGetCheck(kTimedAutomaticItem) ? kItemEnabled : kItemDisabled);
        return 0;
    case kDlgEventSettingChanged:
        apply();
        return 1;
    }
    return 0;
}

void TimedUpdatePane::apply() {
    changed = false;
    ProjectTimer* timer = timerOfProject(projectId_);
    if (!timer || projectLocked(projectId_)) return;
    Fixed seconds = 0;
    // A field the user left outside its limits keeps the period as it was.
    if (DlgGetItemFixed(kTimedIntervalItem, &seconds) == 0) {
        const uint32_t period = uint32_t(seconds >> 16) * kMillisecondsPerSecond;
        changed |= setTimerPeriod(*timer, period);
    }
    changed |= setPeriodicSwitch(*timer, DlgGetCheck(kTimedAutomaticItem) ? 1 : 0);
    changed |= setOpenEventSwitch(*timer, DlgGetCheck(kTimedReadSwitchItem) ? 1 : 0);
    changed |= setOutputEventSwitch(*timer, DlgGetCheck(kTimedOutputSwitchItem) ? 1 : 0);
    if (changed) setProjectModified(projectId_, kProjectSettingsChanged);
}

// ---- The modules' sub-pane ----

int32_t ModuleProjectPane::handleEvent(DialogEvent& e) { return e.code == kDlgEventTitle ? describe(e) : 0; }

// ---- Pane 570 ----

int32_t ProjectSettingsPane::handleEvent(DialogEvent& e) {
    switch (e.code) {
    case kDlgEventDefineItems:
        DlgDefineItem(kSubPanesItem, DlgItemKind::paneArea);
        return 1;
    case kDlgEventTitle:
        return describe(e, {}, true);
    case kDlgEventSetUp: {
        if (countHookHandlers(kHookProjectSettingsPanes) > 0) {
            ProjectPanesBlock block{};
            block.kind = 2;
            block.count = 1;
            block.projectId = projectId_;
            callHookHandlers(kHookAllModules, kHookProjectSettingsPanes, &block, 0, nullptr);
            if (openProjectOfId(projectId_)) DlgAddPane(kSubPanesItem, new ModuleProjectPane(projectId_));
        }
        DlgAddPane(kSubPanesItem, new TimedUpdatePane(projectId_));
        const int32_t count = DlgGetPaneCount(kSubPanesItem);
        if (count > 0) {
            rememberedPane = DlgGetPane(kSubPanesItem);
            if (rememberedPane < 0) rememberedPane = 0;
            for (int32_t i = 0; i < count; ++i) DlgSetPane(kSubPanesItem, i);
            DlgSetPane(kSubPanesItem, rememberedPane);
        }
        return 1;
    }
    case kDlgEventOk: {
        // OK applies the sub-pane in sight.
        const int32_t shown = DlgGetPane(kSubPanesItem);
        DialogPane* pane = shown >= 0 ? DlgGetPaneAt(kSubPanesItem, shown) : nullptr;
        if (!pane) return 1;
        DialogEvent apply;
        apply.code = kDlgEventSettingChanged;
        apply.item = 1;
        apply.detail = 1;
        apply.value = e.value;
        DlgPaneScope scope(pane);
        return pane->handleEvent(apply);
    }
    }
    return 0;
}

int32_t runProjectSettings() {
    int32_t projectId = -1;
    if (currentProjectId(&projectId) != 0 || projectId == -1 || !openProjectOfId(projectId)) return 0;
    ProjectSettingsPane pane(projectId);
    DlgRunModal(&pane);
    return 0;
}
