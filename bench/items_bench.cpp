// Setting one field of many items: through one change group, and stored at once.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "items/item_object.h"

namespace {

// Builds the items before the timed loop starts, so their construction is not measured. The vector
// owns them, and both benchmarks pass plain references to the setter.
std::vector<std::unique_ptr<ItemObject>> makeItems(size_t count) {
    std::vector<std::unique_ptr<ItemObject>> items;
    items.reserve(count);
    for (size_t i = 0; i < count; ++i) items.push_back(std::make_unique<ItemObject>(kItemPictureBox, 1));
    return items;
}

void SetOneFieldInOneGroup(benchmark::State& state) {
    auto items = makeItems(static_cast<size_t>(state.range(0)));
    int16_t colour = 1;
    for (auto _ : state) {
        // A group lives for one pass: every item's change goes into it, and the one commit() after
        // the loop ends the pass.
        ItemChangeGroup group(nullptr);
        for (auto& item : items) item->setItemField3(&colour, &group);
        group.commit();
        // Another value for the next pass, so no pass sets the colour its items were just given.
        ++colour;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(SetOneFieldInOneGroup)->Arg(100000)->Unit(benchmark::kMillisecond);

void SetOneFieldAtOnce(benchmark::State& state) {
    auto items = makeItems(static_cast<size_t>(state.range(0)));
    int16_t colour = 1;
    for (auto _ : state) {
        for (auto& item : items) item->setItemField3(&colour, nullptr);
        ++colour;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(SetOneFieldAtOnce)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
