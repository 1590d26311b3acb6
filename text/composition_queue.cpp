#include "text/composition_queue.h"

#include <algorithm>
#include <map>
#include <vector>

#include "modules/hook_bus.h"
#include "toolbox/object_refs.h"

namespace {
std::vector<PendingRecomposition>& queue() {
    static std::vector<PendingRecomposition> entries;
    return entries;
}
std::map<int16_t, CompositionPhaseList*>& phaseLists() {
    static std::map<int16_t, CompositionPhaseList*> lists;
    return lists;
}
StoryLengthQuery storyLengthQuery = nullptr;
}  // namespace

void addPendingRecomposition(const PendingRecomposition& entry) { queue().push_back(entry); }

bool hasPendingRecomposition(const ItemObject* box) {
    return std::any_of(queue().begin(), queue().end(), [box](const PendingRecomposition& e) { return e.box == box; });
}

PendingRecomposition takePendingRecomposition(ItemObject* box) {
    auto& q = queue();
    auto found = std::find_if(q.begin(), q.end(), [box](const PendingRecomposition& e) { return e.box == box; });
    if (found == q.end()) return {box, -1, -1, 2, 0, 0};
    const PendingRecomposition entry = *found;
    q.erase(found);
    if (q.empty()) std::vector<PendingRecomposition>().swap(q);
    return entry;
}

void removePendingRecomposition(const ItemObject* box) {
    std::erase_if(queue(), [box](const PendingRecomposition& e) { return e.box == box; });
}

CompositionPhaseList* compositionPhaseList(int16_t kind) {
    auto found = phaseLists().find(kind);
    return found == phaseLists().end() ? nullptr : found->second;
}

void registerCompositionPhaseList(int16_t kind, CompositionPhaseList* list) {
    if (list) phaseLists()[kind] = list;
    else phaseLists().erase(kind);
}

void raiseCompositionHook(CompositionJob& job) {
    if (job.eventHook == 0 || countHookHandlers(job.eventHook) == 0) return;
    struct {
        uint32_t zero[2];
        uint32_t job;
        uint32_t box;
    } block{{0, 0}, ObjectRefOf(&job), ObjectRefOf(job.box)};
    callHookHandlers(-1, job.eventHook, &block, 0, nullptr);
    ObjectRefRelease(&job);
}

void setStoryLengthQuery(StoryLengthQuery query) { storyLengthQuery = query; }
int32_t storyLengthOfBox(const ItemObject* box) { return storyLengthQuery ? storyLengthQuery(box) : 0; }
