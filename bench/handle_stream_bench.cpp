// Many small typed writes into a memory stream, with the default growth step against none:
// the step is what keeps the handle from being resized on every value.
#include <benchmark/benchmark.h>

#include "fileformat/handle_stream.h"

namespace {

void BM_SmallWrites(benchmark::State& state) {
    const int32_t growthStep = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        HandleStream s(0, growthStep);
        for (int32_t i = 0; i < 10000; ++i) s.write(i).write(static_cast<uint16_t>(i));
        Handle h = s.fitHandleToData();
        benchmark::DoNotOptimize(h);
        HandleDispose(h);
    }
    state.SetItemsProcessed(state.iterations() * 20000);
}
BENCHMARK(BM_SmallWrites)->Arg(0)->Arg(HandleStream::kDefaultGrowthStep)->Arg(4096);

}  // namespace
