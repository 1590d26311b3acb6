#include "output/ui/progress_entries.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "output/progress_tracker.h"
#include "output/ui/output_manager.h"
#include "resources/resource_tables.h"
#include "toolbox/api_error.h"
#include "toolbox/object_refs.h"

namespace {

// The counters modules made, owned here until a module ends them.
std::map<const ProgressCounter*, std::unique_ptr<ProgressCounter>>& moduleCounters() {
    static auto* counters = [] {
        addCleanupCallback(endModuleProgressCounters);
        return new std::map<const ProgressCounter*, std::unique_ptr<ProgressCounter>>;
    }();
    return *counters;
}

// The manager while it exists: the entries never make one.
OutputManager* manager() { return existingOutputManager(); }

// A manager's answer as the entry's: 12 (no display) reported, else 0 (what the dialog
// answered its refresh with is not the entry's).
int32_t answer(ApiCall& call, int32_t result) { return result == kNoProgress ? call.fail(kNoProgress) : 0; }

std::optional<std::string> textOf(StringRef ref) {
    const String* text = String::fromRef(ref);
    if (!text) return std::nullopt;
    return std::string(text->view());
}

// Texts 0, 1 and 4 must be given; texts 2 and 3 may be cleared.
int32_t setText(StringRef ref, bool required, int32_t (OutputManager::*set)(const std::optional<std::string>&)) {
    ApiCall call;
    const std::optional<std::string> text = textOf(ref);
    if (required && !text) return call.fail(kApiNoObject);
    OutputManager* m = manager();
    return answer(call, m ? (m->*set)(text) : kNoProgress);
}

int32_t showCounter(uint32_t ref, int32_t (OutputManager::*show)(ProgressCounter*)) {
    ApiCall call;
    ProgressCounter* counter = ProgressCounter::fromRef(ref);
    if (!counter) return call.fail(kApiNoObject);
    OutputManager* m = manager();
    return answer(call, m ? (m->*show)(counter) : kNoProgress);
}

}  // namespace

int32_t apiNewProgressCounter(uint32_t parentRef, uint32_t steps, uint32_t* out) {
    ApiCall call;
    if (!out) return call.fail(kApiMissingArgument1);
    *out = 0;
    if (steps == 0) return call.fail(kApiOutOfRange);
    ProgressCounter* parent = nullptr;
    if (parentRef && !(parent = ProgressCounter::fromRef(parentRef))) return call.fail(kApiNoObject);
    auto counter = std::make_unique<ProgressCounter>(parent, steps);
    const uint32_t ref = ObjectRefOf(counter.get(), kProgressTrackerKind);
    if (!ref) return call.fail(kApiStorageFailure);
    moduleCounters().emplace(counter.get(), std::move(counter));
    *out = ref;
    return 0;
}

int32_t apiSetProgressCounter(uint32_t ref, uint32_t value) {
    ApiCall call;
    ProgressCounter* counter = ProgressCounter::fromRef(ref);
    if (!counter) return call.fail(kApiNoObject);
    if (value == 0) return call.fail(kApiOutOfRange);
    counter->setProgress(value);
    return 0;
}

int32_t apiStepProgressCounter(uint32_t ref) {
    ProgressCounter* counter = ProgressCounter::fromRef(ref);
    return counter ? apiSetProgressCounter(ref, uint32_t(counter->done()) + 1) : ApiCall().fail(kApiNoObject);
}

int32_t apiEndProgressCounter(uint32_t ref) {
    ApiCall call;
    ProgressCounter* counter = ProgressCounter::fromRef(ref);
    if (!counter) return call.fail(kApiNoObject);
    counter->finishProgress();
    // Finishing may have reached a handler that ended it already.
    if (ProgressCounter::fromRef(ref) != counter) return 0;
    auto& counters = moduleCounters();
    const auto owned = counters.find(counter);
    // A job's own counter stays with its job, which deletes it.
    if (owned == counters.end()) return 0;
    if (OutputManager* m = manager()) m->forgetTracker(counter);
    counters.erase(owned);
    return 0;
}

int32_t apiShowProgressCounter(uint32_t ref) { return showCounter(ref, &OutputManager::setFirstTracker); }
int32_t apiShowSecondProgressCounter(uint32_t ref) { return showCounter(ref, &OutputManager::setSecondTracker); }

int32_t apiSetProgressText0(StringRef text) { return setText(text, true, &OutputManager::setProgressTitle); }
int32_t apiSetProgressText1(StringRef text) { return setText(text, true, &OutputManager::setDocumentLine); }
int32_t apiSetProgressText2(StringRef text) { return setText(text, false, &OutputManager::setStage); }
int32_t apiSetProgressText3(StringRef text) { return setText(text, false, &OutputManager::setDocumentNote); }
int32_t apiSetProgressText4(StringRef text) { return setText(text, true, &OutputManager::setStageDetail); }

int32_t apiSetProgressCallback(ProgressCancelRoutine routine) {
    ApiCall call;
    if (!routine) return call.fail(kApiNoObject);
    // Without a progress record there is nothing to call it.
    if (OutputManager* m = manager()) m->setCancelCallback(routine);
    return 0;
}

int32_t apiSetProgressValue(int32_t value) {
    ApiCall call;
    OutputManager* m = manager();
    return answer(call, m ? m->setTotal(value) : kNoProgress);
}

int32_t apiAdvanceProgress() {
    ApiCall call;
    OutputManager* m = manager();
    return answer(call, m ? m->stepCount() : kNoProgress);
}

int32_t apiProgressDisplayShown() {
    ApiCall call;
    OutputManager* m = manager();
    return answer(call, m && m->progress() && m->progress()->dialog ? 0 : kNoProgress);
}

void endModuleProgressCounters() {
    // Taken out first: deleting a counter may reach code that looks the list up.
    auto& counters = moduleCounters();
    auto ending = std::move(counters);
    counters.clear();
    ending.clear();
}
