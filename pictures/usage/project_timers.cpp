#include "pictures/usage/project_timers.h"

#include "document/document_record.h"
#include "document/open/document_file_job.h"
#include "document/project_entries.h"
#include "document/project_object.h"
#include "document/project_registry.h"
#include "document/save/document_writer.h"
#include "fileformat/byte_order.h"
#include "modules/hook_bus.h"
#include "modules/hook_registration.h"
#include "output/output_kind_adapter.h"
#include "output/output_kinds.h"
#include "text/editing/text_selection.h"
#include "toolbox/api_error.h"

#include <cstring>

namespace {

// The kind of a project made anew (createProject), as hook 557 tells it; 2 is one read.
constexpr uint8_t kProjectKindNew = 1;

ShellBusyQuery gShellBusy = nullptr;

bool shellBusy() { return gShellBusy && gShellBusy(); }

// Hook 819 hears of a switch change (value 0 or 1) or an event (value 2).
void raiseProjectTimerHook(int32_t projectId, int32_t documentId, int32_t which, int32_t value) {
    if (countHookHandlers(kHookProjectTimer) <= 0) return;
    ProjectTimerBlock block{};
    block.projectId = projectId;
    block.documentId = documentId;
    block.which = which;
    block.value = value;
    callHookHandlers(kHookAllModules, kHookProjectTimer, &block, 0, nullptr);
}

void notifyProjectTimer(int32_t projectId, int32_t documentId, int32_t which, int32_t value) {
    // The periodic event waits while the shell is busy.
    if (which == kTimerPeriodicSwitch && value == 2 && shellBusy()) return;
    raiseProjectTimerHook(projectId, documentId, which, value);
}

bool setEventSwitch(ProjectTimer& timer, int32_t which, int32_t value) {
    if (timer.record.switches[which] == value) return false;
    // Modules hear of the change before it is stored.
    raiseProjectTimerHook(timer.projectId, -1, which, value);
    timer.record.switches[which] = value;
    return true;
}

// One of the registry's hooks: its handler, given the registry and the hook's block.
class RegistryHook : public HookRegistration {
public:
    using Handler = void (*)(ProjectTimerRegistry& registry, const void* block);
    RegistryHook(int16_t hook, int16_t priority, ProjectTimerRegistry& registry, Handler handler)
        : HookRegistration(hook, kHookModeInTurn, priority), registry_(registry), handler_(handler) {}
    int32_t handleHook(void* block) override {
        if (block) handler_(registry_, block);
        return 0;
    }

private:
    ProjectTimerRegistry& registry_;
    Handler handler_;
};

// A project's parts were read: it gets its timer from its stored record (the defaults
// without one) unless it has one, and its switches take effect.
void onProjectRead(ProjectTimerRegistry& registry, const void* block) {
    const int32_t projectId = static_cast<int32_t>(static_cast<const ProjectReadBlock*>(block)->value);
    if (registry.timerOf(projectId)) return;
    const ProjectObject* project = openProjectOfId(projectId);
    const std::optional<TimerRecord> stored =
        project ? storedTimerRecord(project->moduleData.get(kTimerRecordCode)) : std::nullopt;
    ProjectTimer* timer = stored ? registry.createTimerFromRecord(projectId, *stored)
                                 : registry.createDefaultProjectTimer(projectId);
    if (!timer) return;
    if (timer->record.switches[kTimerReadSwitch] == 1) notifyProjectTimer(projectId, -1, kTimerReadSwitch, 2);
}

// A project is about to be written: from format 'D' on its timer's settings are stored
// under 'TIMR' in the 'II' order, unless the stored record already holds them so.
void onProjectSaved(ProjectTimerRegistry& registry, const void* block) {
    const auto* b = static_cast<const BeforeWriteLayoutsBlock*>(block);
    if (b->formatLetter < 'D') return;
    const ProjectTimer* timer = registry.timerOf(b->projectId);
    ProjectObject* project = timer ? openProjectOfId(b->projectId) : nullptr;
    if (!project) return;
    const Handle stored = project->moduleData.get(kTimerRecordCode);
    const bool whole = stored && HandleSize(stored) >= int32_t(sizeof(TimerRecord));
    if (whole && std::memcmp(*stored, &timer->record, sizeof(TimerRecord)) == 0 &&
        timer->record.byteOrder == kLittleEndianOrder)
        return;
    TimerRecord record = timer->record;
    record.byteOrder = kLittleEndianOrder;
    // A stored record is filled in place, so that what a longer one holds after it stays.
    if (whole) {
        std::memcpy(*stored, &record, sizeof record);
        return;
    }
    Handle value = HandleNew(int32_t(sizeof record));
    if (!value) return;
    std::memcpy(*value, &record, sizeof record);
    // A value that cannot be kept leaves the stored one as it was.
    if (project->moduleData.set(kTimerRecordCode, 0, value) != noErr) HandleDispose(value);
}

// The output of a layout begins: with the project's output switch on, modules hear of it.
void onOutputStarted(ProjectTimerRegistry& registry, const void* block) {
    const int32_t documentId = static_cast<const OutputCallBlock*>(block)->run.document;
    if (countHookHandlers(kHookProjectTimer) <= 0) return;
    const DocumentRecord* layout = layoutRecordOfId(documentId);
    ProjectTimer* timer = layout && layout->project ? registry.timerOf(layout->project->projectId) : nullptr;
    if (timer && timer->record.switches[kTimerOutputSwitch] == 1)
        notifyProjectTimer(timer->projectId, documentId, kTimerOutputSwitch, 2);
}

// A new project (kind 1) starts with the defaults; one read from a file gets its timer
// when its parts are read (hook 911) or, for an older layout, when the layout opens (46).
void onProjectAdded(ProjectTimerRegistry& registry, const void* block) {
    const auto* b = static_cast<const ProjectBlock*>(block);
    if (b->value == kProjectKindNew) registry.createDefaultProjectTimer(b->projectId);
}

void onProjectRemoved(ProjectTimerRegistry& registry, const void* block) {
    registry.removeTimer(static_cast<const ProjectBlock*>(block)->projectId);
}

// A layout of a file older than format 'C' was opened: its project takes the defaults.
void onOldDocumentOpened(ProjectTimerRegistry& registry, const void* block) {
    const auto* b = static_cast<const LayoutOpenedBlock*>(block);
    if (b->version >= 'C' || b->pad != 0) return;
    int32_t projectId = -1;
    if (projectIdOfDocument(static_cast<DocumentId>(b->documentId), &projectId) == 0 && projectId != -1)
        registry.createDefaultProjectTimer(projectId);
}

}  // namespace

// In the registry's order: 911, 799, 607, 557, 573, 46.
struct ProjectTimerRegistry::Hooks {
    explicit Hooks(ProjectTimerRegistry& r)
        : members{{kHookProjectPartsRead, 900, r, onProjectRead},
                  {kOutputCallBeginsHook, 200, r, onOutputStarted},
                  {kHookBeforeWriteLayouts, 200, r, onProjectSaved},
                  {kHookProjectCreated, 500, r, onProjectAdded},
                  {kHookProjectClosing, 600, r, onProjectRemoved},
                  {kHookDocumentOpened, 200, r, onOldDocumentOpened}} {}
    RegistryHook members[6];
};

ProjectTimerRegistry::ProjectTimerRegistry() : hooks_(std::make_unique<Hooks>(*this)) {}
ProjectTimerRegistry::~ProjectTimerRegistry() = default;

ProjectTimer* ProjectTimerRegistry::timerOf(int32_t projectId) {
    const auto it = timers_.find(projectId);
    return it == timers_.end() ? nullptr : it->second.get();
}

ProjectTimer::ProjectTimer(int32_t id) : TimedTask(1000), projectId(id) {}
ProjectTimer::ProjectTimer(int32_t id, const TimerRecord& r) : TimedTask(r.period), projectId(id), record(r) {}
// The window timer is killed with its timer (TimedTask's own end).
ProjectTimer::~ProjectTimer() = default;

void ProjectTimer::startPeriodicEvents() {
    setInterval(record.period);
    restartFlag = false;
    running = true;
    startTimer();
}

void ProjectTimer::stopPeriodicEvents() {
    if (running) stopTimer();
    running = false;
}

void ProjectTimer::restartTimer(uint32_t milliseconds) {
    restartFlag = false;
    const bool wasSet = TimedTask::running();
    stopTimer();
    setInterval(milliseconds);
    if (wasSet) startTimer();
}

void ProjectTimer::onProjectTimerTick() {
    if (programIdleForTimers()) notifyProjectTimer(projectId, -1, kTimerPeriodicSwitch, 2);
}

void setShellBusyQuery(ShellBusyQuery query) { gShellBusy = query; }

bool programIdleForTimers() { return !shellBusy() && textSelectionState().documentOpenSettled != 0; }

ProjectTimer* ProjectTimerRegistry::createDefaultProjectTimer(int32_t projectId) {
    if (ProjectTimer* existing = timerOf(projectId)) return existing;
    auto timer = std::make_unique<ProjectTimer>(projectId);
    if (timer->record.switches[kTimerPeriodicSwitch] == 1) timer->startPeriodicEvents();
    return (timers_[projectId] = std::move(timer)).get();
}

ProjectTimer* ProjectTimerRegistry::createTimerFromRecord(int32_t projectId, const TimerRecord& record) {
    auto timer = std::make_unique<ProjectTimer>(projectId, record);
    if (timerOf(projectId)) return nullptr;  // the new one goes
    if (record.switches[kTimerPeriodicSwitch] == 1) timer->startPeriodicEvents();
    return (timers_[projectId] = std::move(timer)).get();
}

void ProjectTimerRegistry::removeTimer(int32_t projectId) { timers_.erase(projectId); }

std::optional<TimerRecord> storedTimerRecord(Handle block) {
    if (!block || HandleSize(block) < int32_t(sizeof(TimerRecord))) return std::nullopt;
    TimerRecord r;
    std::memcpy(&r, *block, sizeof r);
    if (r.byteOrder != kLittleEndianOrder) {
        for (int32_t& s : r.switches) s = int32_t(reverseBytes32(uint32_t(s)));
        r.period = reverseBytes32(r.period);
    }
    for (int32_t s : r.switches)
        if (s != 0 && s != 1) return std::nullopt;
    if (r.period < kTimerPeriodMinimum || r.period > kTimerPeriodMaximum) r.period = TimerRecord{}.period;
    return r;
}

void ProjectTimerRegistry::registerHooks() {
    for (RegistryHook& r : hooks_->members) r.registerNow();
}

// Never destroyed: a timer left at exit would otherwise kill its window timer after the
// message queue has gone.
ProjectTimerRegistry& projectTimerRegistry() {
    static auto* registry = new ProjectTimerRegistry;
    return *registry;
}

bool setOpenEventSwitch(ProjectTimer& timer, int32_t value) { return setEventSwitch(timer, kTimerReadSwitch, value); }
bool setOutputEventSwitch(ProjectTimer& timer, int32_t value) {
    return setEventSwitch(timer, kTimerOutputSwitch, value);
}

bool setPeriodicSwitch(ProjectTimer& timer, int32_t value) {
    // The change itself is told even while the shell is busy (it is made in a modal
    // dialog); only the periodic events wait for an idle shell.
    if (!setEventSwitch(timer, kTimerPeriodicSwitch, value)) return false;
    if (value == 1) timer.startPeriodicEvents();
    if (value == 0) timer.stopPeriodicEvents();
    return true;
}

bool setTimerPeriod(ProjectTimer& timer, uint32_t period) {
    const bool changed = timer.record.switches[kTimerPeriodicSwitch] == 1 && timer.record.period != period;
    if (changed) timer.restartTimer(period);
    timer.record.period = period;
    return changed;
}

namespace {

// The state of a project changed by its timer settings.
constexpr int32_t kProjectModifiedBySettings = 3;

bool validSwitch(int32_t which) { return which >= kTimerReadSwitch && which <= kTimerPeriodicSwitch; }

// The project's settings changed; a timer whose project is not open marks nothing.
void markSettingsChanged(int32_t projectId) {
    if (openProjectOfId(projectId)) setProjectModified(projectId, kProjectModifiedBySettings);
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
