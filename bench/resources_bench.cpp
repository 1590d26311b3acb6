// 100,000 random allocations and releases of ids: from a pool alone (held ids released at
// random, so the free intervals fragment), and through a dash list whose entries come and
// go with ids asked for at random. Writing and reading 5,000 paragraph styles in their
// stream form.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "resources/id_pool.h"
#include "resources/resource_list.h"
#include "resources/resource_tables.h"

namespace {

constexpr int kOperations = 100000;

// Needs at least one held id, as the modulo would divide by zero. The last id fills the gap, so
// removal costs the same however many are held: taking index 0 from {4, 9, 7} leaves {7, 9}.
void releaseOneAtRandom(IdPool& pool, std::vector<uint32_t>& held, std::mt19937& random) {
    const size_t at = random() % held.size();
    pool.release(held[at]);
    held[at] = held.back();
    held.pop_back();
}

void BM_IdPoolRandomAllocateRelease(benchmark::State& state) {
    const auto heldTarget = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        // The fixed seed repeats the same operations in each pass, on a fresh pool, so passes can
        // be compared.
        std::mt19937 random(42);
        IdPool pool(0, 0x7FFFFFFF);
        std::vector<uint32_t> held;
        // Room for twice the target, not a limit. Below the target three of four steps allocate, a
        // gain of about one id per two steps, so 10,000 are held after some 20,000 steps. From
        // there the count drifts with even odds.
        held.reserve(heldTarget * 2);
        for (int i = 0; i < kOperations; ++i) {
            // Allocate more while below the target, else as often release as allocate.
            if (held.empty() || (held.size() < heldTarget ? random() % 4 != 0 : random() % 2 == 0)) {
                held.push_back(pool.allocate());
            } else {
                releaseOneAtRandom(pool, held, random);
            }
        }
        benchmark::DoNotOptimize(pool.intervals().size());
    }
    state.SetItemsProcessed(state.iterations() * kOperations);
}
BENCHMARK(BM_IdPoolRandomAllocateRelease)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_IdPoolRandomReserveRelease(benchmark::State& state) {
    for (auto _ : state) {
        std::mt19937 random(7);
        IdPool pool(0, 200000);
        std::vector<uint32_t> held;
        for (int i = 0; i < kOperations; ++i) {
            if (held.empty() || random() % 2 == 0) {
                try {
                    // Draws from 0 to 200,000, both ends included. A taken id throws before
                    // push_back runs, so held keeps only ids this loop owns; the failed try still
                    // counts as an operation and its exception is timed.
                    held.push_back(pool.reserve(random() % 200001));
                } catch (const IdNotFree&) {
                }
            } else {
                releaseOneAtRandom(pool, held, random);
            }
        }
        benchmark::DoNotOptimize(pool.intervals().size());
    }
    state.SetItemsProcessed(state.iterations() * kOperations);
}
BENCHMARK(BM_IdPoolRandomReserveRelease)->Unit(benchmark::kMillisecond);

// A list of a few hundred entries, as documents hold: each change adds or removes one.
void BM_ListRandomAddRemove(benchmark::State& state) {
    for (auto _ : state) {
        std::mt19937 random(3);
        ListDefinitionList list;
        ListDefinitionResource source;
        for (int i = 0; i < kOperations; ++i) {
            // The list stays between 0 and 300 entries: an empty one always adds, a full one
            // always removes. The removal below can therefore take the count as its modulus.
            if (list.count() < 300 && (list.isEmpty() || random() % 2 == 0)) {
                // Half of the adds pass -1, the others a number from 0 to 999, which may already
                // belong to an entry.
                const int32_t requested = random() % 2 ? -1 : static_cast<int32_t>(random() % 1000);
                list.addResource(source, requested, nullptr);
            } else {
                list.removeRecord(static_cast<int32_t>(random() % list.count()), -1, 1);
            }
        }
        benchmark::DoNotOptimize(list.count());
    }
    state.SetItemsProcessed(state.iterations() * kOperations);
}
BENCHMARK(BM_ListRandomAddRemove)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

constexpr int kParagraphStyles = 5000;

// One zeroed record serves for all the styles; only its name changes from one to the next.
void fillParagraphStyles(ParagraphStyleList& list) {
    ParagraphStyleRecord r{};
    r.header.byteOrder = kStyleByteOrderII;
    for (int i = 0; i < kParagraphStyles; ++i) {
        setRecordName(r.header.name, "Style " + std::to_string(i));
        list.addRawRecord(&r, -1, nullptr);
    }
}

void BM_WriteParagraphStyles(benchmark::State& state) {
    ParagraphStyleList list;
    fillParagraphStyles(list);
    for (auto _ : state) {
        // The list is filled once outside the loop; making and disposing of the handle are both
        // timed.
        Handle h = resourceListToHandle(list);
        benchmark::DoNotOptimize(HandleSize(h));
        HandleDispose(h);
    }
    state.SetItemsProcessed(state.iterations() * kParagraphStyles);
}
BENCHMARK(BM_WriteParagraphStyles)->Unit(benchmark::kMillisecond);

void BM_ReadParagraphStyles(benchmark::State& state) {
    ParagraphStyleList source;
    fillParagraphStyles(source);
    Handle stored = resourceListToHandle(source);
    for (auto _ : state) {
        ParagraphStyleList list;
        Handle h = stored;
        // Replaces h with a copy, so stored stays whole for the next pass. The loop hands h to the
        // read and doesn't dispose of it afterwards. The copying is part of the time.
        HandleDuplicateInPlace(&h);
        readResourceListFromHandle(list, h);
        benchmark::DoNotOptimize(list.count());
    }
    HandleDispose(stored);
    state.SetItemsProcessed(state.iterations() * kParagraphStyles);
}
BENCHMARK(BM_ReadParagraphStyles)->Unit(benchmark::kMillisecond);

}  // namespace
