#include "pictures/usage/project_timers.h"

#include "document/project_entries.h"
#include "document/project_object.h"
#include "document/project_registry.h"
#include "modules/hook_bus.h"
#include "modules/hook_registration.h"
#include "toolbox/api_error.h"

namespace {

void notifyProjectTimer(int32_t projectId, int32_t documentId, int32_t which, int32_t value) {
    if (countHookHandlers(kHookProjectTimer) <= 0) return;
    ProjectTimerBlock block{};
    block.projectId = projectId;
    block.documentId = documentId;
    block.which = which;
    block.value = value;
    callHookHandlers(kHookAllModules, kHookProjectTimer, &block, 0, nullptr);
}

bool setEventSwitch(ProjectTimer& timer, int32_t which, int32_t value) {
    if (timer.record.switches[which] == value) return false;
    notifyProjectTimer(timer.projectId, -1, which, value);
    timer.record.switches[which] = value;
    return true;
}

// The program's handlers of the projects' life.
class ProjectAddedHook : public HookRegistration {
public:
    explicit ProjectAddedHook(ProjectTimerRegistry& registry)
        : HookRegistration(kHookProjectCreated, kHookModeInTurn, 500), registry_(registry) {}
    int32_t handleHook(void* block) override {
        // The stored settings of a project read from a file are not read yet: every project
        // starts with the defaults.
        if (const auto* b = static_cast<const ProjectBlock*>(block)) registry_.createDefaultTimer(b->projectId);
        return 0;
    }

private:
    ProjectTimerRegistry& registry_;
};

class ProjectRemovedHook : public HookRegistration {
public:
    explicit ProjectRemovedHook(ProjectTimerRegistry& registry)
        : HookRegistration(kHookProjectClosing, kHookModeInTurn, 600), registry_(registry) {}
    int32_t handleHook(void* block) override {
        if (const auto* b = static_cast<const ProjectBlock*>(block)) registry_.removeTimer(b->projectId);
        return 0;
    }

private:
    ProjectTimerRegistry& registry_;
};

}  // namespace

struct ProjectTimerRegistry::Hooks {
    explicit Hooks(ProjectTimerRegistry& r) : added(r), removed(r) {}
    ProjectAddedHook added;
    ProjectRemovedHook removed;
};

ProjectTimerRegistry::ProjectTimerRegistry() : hooks_(std::make_unique<Hooks>(*this)) {}
ProjectTimerRegistry::~ProjectTimerRegistry() = default;

ProjectTimer* ProjectTimerRegistry::timerOf(int32_t projectId) {
    const auto it = timers_.find(projectId);
    return it == timers_.end() ? nullptr : it->second.get();
}

ProjectTimer* ProjectTimerRegistry::createDefaultTimer(int32_t projectId) {
    if (ProjectTimer* existing = timerOf(projectId)) return existing;
    auto timer = std::make_unique<ProjectTimer>();
    timer->projectId = projectId;
    timer->running = timer->record.switches[kTimerPeriodicSwitch] == 1;
    return (timers_[projectId] = std::move(timer)).get();
}

void ProjectTimerRegistry::removeTimer(int32_t projectId) { timers_.erase(projectId); }

void ProjectTimerRegistry::registerHooks() {
    for (HookRegistration* r : {static_cast<HookRegistration*>(&hooks_->added), static_cast<HookRegistration*>(&hooks_->removed)})
        r->registerNow();
}

ProjectTimerRegistry& projectTimerRegistry() {
    static ProjectTimerRegistry registry;
    return registry;
}

bool setOpenEventSwitch(ProjectTimer& timer, int32_t value) { return setEventSwitch(timer, kTimerReadSwitch, value); }
bool setOutputEventSwitch(ProjectTimer& timer, int32_t value) {
    return setEventSwitch(timer, kTimerOutputSwitch, value);
}

bool setPeriodicSwitch(ProjectTimer& timer, int32_t value) {
    if (!setEventSwitch(timer, kTimerPeriodicSwitch, value)) return false;
    if (value == 1) timer.running = true;
    if (value == 0) timer.running = false;
    return true;
}

bool setTimerPeriod(ProjectTimer& timer, uint32_t period) {
    const bool changed = timer.record.switches[kTimerPeriodicSwitch] == 1 && timer.record.period != period;
    timer.record.period = period;
    return changed;
}

namespace {

// The state of a project changed by its timer settings.
constexpr int32_t kProjectModifiedBySettings = 3;

bool validSwitch(int32_t which) { return which >= kTimerReadSwitch && which <= kTimerPeriodicSwitch; }

// The project's settings changed; a timer whose project is not open marks nothing.
void markSettingsChanged(int32_t projectId) {
    if (ProjectObject* project = openProjectOfId(projectId)) project->setProjectModifiedState(kProjectModifiedBySettings);
}

}  // namespace

int32_t apiGetProjectTimerSwitch(int32_t projectId, int32_t which, int32_t* out) {
    ApiCall call;
    if (out) *out = 0;
    if (projectId == -1) return call.fail(kApiNoObject);
    if (!validSwitch(which)) return call.fail(kApiOutOfRange);
    if (!out) return call.fail(kApiMissingArgument1);
    ProjectTimer* timer = projectTimerRegistry().timerOf(projectId);
    if (!timer) return call.fail(kApiNoObject);
    *out = timer->record.switches[which];
    return 0;
}

int32_t apiSetProjectTimerSwitch(int32_t projectId, int32_t which, int32_t value) {
    ApiCall call;
    if (projectId == -1) return call.fail(kApiNoObject);
    if (!validSwitch(which)) return call.fail(kApiOutOfRange);
    if (value != 0 && value != 1) return call.fail(kApiMissingArgument1);
    ProjectTimer* timer = projectTimerRegistry().timerOf(projectId);
    if (!timer) return call.fail(kApiNoObject);
    bool (*const setters[])(ProjectTimer&, int32_t) = {setOpenEventSwitch, setOutputEventSwitch, setPeriodicSwitch};
    if (setters[which](*timer, value)) markSettingsChanged(projectId);
    return 0;
}

int32_t apiGetProjectTimerPeriod(int32_t projectId, int32_t* out) {
    ApiCall call;
    if (!out) return call.fail(kApiOutOfRange);
    *out = int32_t(TimerRecord{}.period);
    ProjectTimer* timer = projectId == -1 ? nullptr : projectTimerRegistry().timerOf(projectId);
    if (!timer) return call.fail(kApiNoObject);
    *out = int32_t(timer->record.period);
    return 0;
}

int32_t apiSetProjectTimerPeriod(int32_t projectId, uint32_t milliseconds) {
    ApiCall call;
    if (projectId == -1) return call.fail(kApiNoObject);
    if (milliseconds < kTimerPeriodMinimum || milliseconds > kTimerPeriodMaximum) return call.fail(kApiOutOfRange);
    ProjectTimer* timer = projectTimerRegistry().timerOf(projectId);
    if (!timer) return call.fail(kApiNoObject);
    if (setTimerPeriod(*timer, milliseconds)) markSettingsChanged(projectId);
    return 0;
}
