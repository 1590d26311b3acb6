/*
 * Keeps the program-wide list of text boxes waiting for recomposition, together with a hold flag,
 * a registry of phase lists and the raising of composition hooks. Entries and their numbers sit in
 * two parallel vectors, so an insertion or removal must change both at the same index. Numbers
 * rise as entries arrive, which lets a caller take a mark and later discard what was queued since.
 * The shared state has no lock, so calls must not overlap on different threads.
 */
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
// The number each entry was queued under, in step with the queue.
std::vector<uint64_t>& queuedNumbers() {
    static std::vector<uint64_t> numbers;
    return numbers;
}
// Not set back when the queue empties, so a mark taken earlier stays valid.
uint64_t nextQueuedNumber = 0;
uint8_t hold = 0;
std::map<int16_t, CompositionPhaseList*>& phaseLists() {
    static std::map<int16_t, CompositionPhaseList*> lists;
    return lists;
}
StoryLengthQuery storyLengthQuery = nullptr;
}  // namespace

void addPendingRecomposition(const PendingRecomposition& entry) {
    queue().push_back(entry);
    queuedNumbers().push_back(nextQueuedNumber++);
}

bool hasPendingRecomposition(const ItemObject* box) {
    return std::any_of(queue().begin(), queue().end(), [box](const PendingRecomposition& e) { return e.box == box; });
}

PendingRecomposition takePendingRecomposition(ItemObject* box) {
    auto& q = queue();
    auto found = std::find_if(q.begin(), q.end(), [box](const PendingRecomposition& e) { return e.box == box; });
    // A box with nothing queued gets this default entry. Otherwise the earliest entry is taken,
    // and later ones for the same box stay queued.
    if (found == q.end()) return {box, -1, -1, 2, 0, 0};
    const PendingRecomposition entry = *found;
    // Done before q.erase, which invalidates found.
    queuedNumbers().erase(queuedNumbers().begin() + (found - q.begin()));
    q.erase(found);
    if (q.empty()) {
        // Swapping with an empty vector releases the storage as well.
        std::vector<PendingRecomposition>().swap(q);
        std::vector<uint64_t>().swap(queuedNumbers());
    }
    return entry;
}

namespace {
// Drops the entries the predicate picks, with their numbers.
template <class Pick>
void dropEntries(Pick pick) {
    auto& q = queue();
    auto& numbers = queuedNumbers();
    size_t kept = 0;
    for (size_t i = 0; i < q.size(); ++i) {
        if (pick(q[i], numbers[i])) continue;
        // Compacts in place and keeps the order; kept never passes i, so no unread entry is
        // overwritten.
        q[kept] = q[i];
        numbers[kept++] = numbers[i];
    }
    q.resize(kept);
    numbers.resize(kept);
}
}  // namespace

void removePendingRecomposition(const ItemObject* box) {
    dropEntries([box](const PendingRecomposition& e, uint64_t) { return e.box == box; });
}

uint8_t setRecompositionHold(uint8_t on) {
    const uint8_t previous = hold;
    hold = on;
    // Lets nested callers restore the state they found.
    return previous;
}

uint8_t recompositionHold() { return hold; }

uint64_t recompositionQueueMark() { return nextQueuedNumber; }

void discardRecompositionsSince(uint64_t mark) {
    // With mark 7, entries 7 and 8 go while 5 and 6 stay.
    dropEntries([mark](const PendingRecomposition&, uint64_t number) { return number >= mark; });
}

size_t recompositionQueueCount() { return queue().size(); }

CompositionPhaseList* compositionPhaseList(int16_t kind) {
    auto found = phaseLists().find(kind);
    return found == phaseLists().end() ? nullptr : found->second;
}

void registerCompositionPhaseList(int16_t kind, CompositionPhaseList* list) {
    // Only the pointer is stored and it is not freed here, so the list must outlive its
    // registration.
    if (list) phaseLists()[kind] = list;
    else phaseLists().erase(kind);
}

void raiseCompositionHook(CompositionJob& job) {
    if (job.eventHook == 0 || countHookHandlers(job.eventHook) == 0) return;
    struct {
        uint32_t zero[2];
        uint32_t job;
        uint32_t box;
    } block{{0, 0}, 0, 0};
    // The references live for the call only; a box that had a reference before keeps it.
    const bool boxHadRef = ObjectHasRef(job.box);
    block.job = ObjectRefOf(&job);
    block.box = ObjectRefOf(job.box);
    callHookHandlers(-1, job.eventHook, &block, 0, nullptr);
    ObjectRefRelease(&job);
    if (!boxHadRef) ObjectRefRelease(job.box);
}

void setStoryLengthQuery(StoryLengthQuery query) { storyLengthQuery = query; }
int32_t storyLengthOfBox(const ItemObject* box) { return storyLengthQuery ? storyLengthQuery(box) : 0; }
