// What a text box needs of the composition: the queue of pending recompositions (entries
// of a box, a range, a mode and two further values), the composition job of one run and
// the phase lists that run it, by composition kind. The phases themselves are built with
// the composition; with no phase list registered for a kind a run composes nothing.
// Window thread only.
#pragma once

#include <cstddef>
#include <cstdint>

class ItemObject;
class LineItemList;

struct PendingRecomposition {
    ItemObject* box;
    int32_t from, to;
    int16_t mode;
    int32_t value4, value5;
};
void addPendingRecomposition(const PendingRecomposition& entry);
bool hasPendingRecomposition(const ItemObject* box);
// Takes the first entry of the box out of the queue; without one: -1, -1, mode 2, 0, 0.
PendingRecomposition takePendingRecomposition(ItemObject* box);
// Drops every entry of the box (a box that goes away).
void removePendingRecomposition(const ItemObject* box);
size_t recompositionQueueCount();

// The recomposition hold: while it is set, pending recompositions wait (a re-entry guard,
// as while a document is written through copies of its stories). Setting it answers the
// byte it had.
uint8_t setRecompositionHold(uint8_t on);
uint8_t recompositionHold();
// A mark of the queue as it stands; discarding since a mark drops the entries queued
// after it and keeps the older ones.
uint64_t recompositionQueueMark();
void discardRecompositionsSince(uint64_t mark);

struct CompositionJob {
    explicit CompositionJob(ItemObject* box) : box(box) {}
    ItemObject* box;
    int32_t start = 0, restart = 0;
    LineItemList* lines = nullptr;
    int32_t end = 0;
    int16_t mode = 0;
    int32_t value4 = 0, value5 = 0;
    uint8_t flag = 0;
    int16_t eventHook = 0;  // the hook of the event the last phase produced; 0 none
};

class CompositionPhaseList {
public:
    virtual ~CompositionPhaseList() = default;
    // Selects the next phase for the job; false at the end.
    virtual bool selectNextPhase(CompositionJob& job) = 0;
    // Runs the selected phase; true when it produced an event (job.eventHook).
    virtual bool runSelectedPhase(CompositionJob& job) = 0;
};
// The phase list of a composition kind; null when none is registered. The registrant
// keeps the list alive while it is registered.
CompositionPhaseList* compositionPhaseList(int16_t kind);
void registerCompositionPhaseList(int16_t kind, CompositionPhaseList* list);
// Raises the hook of the job's event (nothing without handlers).
void raiseCompositionHook(CompositionJob& job);

// The length of a box's story; the story code installs the query (none: 0).
using StoryLengthQuery = int32_t (*)(const ItemObject* box);
void setStoryLengthQuery(StoryLengthQuery query);
int32_t storyLengthOfBox(const ItemObject* box);
