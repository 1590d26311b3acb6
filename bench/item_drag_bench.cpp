// Dragging a group of 1,000 items: the cost of one mouse move, which restores every
// member from the item edit state and then moves or resizes the group for the new point.
#include <benchmark/benchmark.h>

#include <memory>

#include "items/group_item.h"
#include "items/item_edit_state.h"
#include "items/item_object.h"
#include "items/tracked_item_state.h"
#include "modules/hook_bus.h"

namespace {

constexpr Fixed pts(int points) { return points * 0x10000; }

// Boxes on a grid, every third one rotated, every fifth with a frame.
std::unique_ptr<GroupItem> makeGroup(int count) {
    auto group = std::make_unique<GroupItem>();
    for (int i = 0; i < count; ++i) {
        auto* box = new ItemObject(kItemPictureBox, -1);
        box->shapeCode = 5;
        const int row = i / 40, column = i % 40;
        box->outline[0] = pts(10 + 12 * row);
        box->outline[1] = pts(10 + 12 * column);
        box->outline[2] = box->outline[0] + pts(10);
        box->outline[3] = box->outline[1] + pts(10);
        if (i % 3 == 0) box->rotation = pts(15);
        if (i % 5 == 0) box->geometry.words[0] = pts(1);
        addMember(*group, box, false);
    }
    return group;
}

void drag(benchmark::State& state, uint16_t handle) {
    startHookBus();
    auto group = makeGroup(static_cast<int>(state.range(0)));
    buildItemEditState(group.get(), true);
    TrackerShapeRecord record;
    record.item = group.get();
    record.handle = handle;
    const FixedPoint start = trackerHandlePoint(record);
    int step = 0;
    for (auto _ : state) {
        // A mouse path that goes back and forth, so each move is a new point.
        const Fixed offset = pts(1 + step % 50);
        ++step;
        TrackerShapeRecord current = record;
        applyTrackedTransform(&current, start.v + offset, start.h + offset, 0, 0, nullptr, Handle{});
        benchmark::DoNotOptimize(group->members.back()->outline[0]);
    }
    clearItemEditState();
    group.reset();
    stopHookBus();
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("items processed = mouse moves");
}

void DragGroupMove(benchmark::State& state) { drag(state, 0); }
void DragGroupResize(benchmark::State& state) { drag(state, 8); }
BENCHMARK(DragGroupMove)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(DragGroupResize)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
