// Appending every resource of one document to another with the clashes resolved (each
// clash renamed automatically), for documents of 100 and of 2,000 paragraph styles. The
// input is hard on purpose: the styles form based-on chains whose next styles close
// cycles back to the head of the chain, they share character styles and H&J sets, and
// half of the names (and of the numbered names that a rename would make first) are
// already taken in the target by styles of other settings, so every dependency is
// visited and every clash needs a search for a free name.
#include <benchmark/benchmark.h>

#include <string>

#include "resources/append_entries.h"
#include "resources/resource_list.h"
#include "resources/resource_tables.h"

namespace {

constexpr int kChain = 8;

ParagraphStyleRecord paragraph(const std::string& name, int32_t measure) {
    ParagraphStyleRecord r{};
    setRecordName(r.header.name, name);
    r.hjSetId = -1;
    r.character.colourId = -1;
    r.firstRule.dashId = r.firstRule.colourId = r.secondRule.dashId = r.secondRule.colourId = -1;
    r.measure130 = measure;
    return r;
}

int32_t addStyle(ResourceTables* t, const ParagraphStyleRecord& r) {
    int32_t at = -1;
    t->paragraphStyles.addRawRecord(&r, -1, &at);
    return t->paragraphStyles.resourceAtIndex(at)->id;
}

// The source: chains of kChain styles, each based on the one before, the last one's next
// style the chain's head; every style uses one of a few character styles and H&J sets.
ResourceTables* sourceTables(int styles) {
    ResourceTables* t = createResourceTables(kTablesModeQuiet, 0);
    int32_t characters[4], sets[4];
    for (int i = 0; i < 4; ++i) {
        CharacterStyleRecord c{};
        setRecordName(c.header.name, "Char " + std::to_string(i));
        c.character.colourId = -1;
        c.character.fontSize = i;
        int32_t at = -1;
        t->characterStyles.addRawRecord(&c, -1, &at);
        characters[i] = t->characterStyles.resourceAtIndex(at)->id;
        HjSetRecord h{};
        setRecordName(h.name, "H&J " + std::to_string(i));
        h.value8 = i;
        t->hyphenationSets.addRawRecord(&h, -1, &at);
        sets[i] = t->hyphenationSets.resourceAtIndex(at)->id;
    }
    int32_t head = -1, previous = -1;
    for (int i = 0; i < styles; ++i) {
        ParagraphStyleRecord r = paragraph("Style-" + std::to_string(i), i);
        r.characterStyleId = characters[i % 4];
        r.hjSetId = static_cast<int16_t>(sets[i % 4]);
        if (i % kChain != 0) r.header.basedOnId = previous;
        if (i % kChain == kChain - 1) r.header.nextStyleId = head;
        previous = addStyle(t, r);
        if (i % kChain == 0) head = previous;
    }
    return t;
}

// The target: every other source name, with other settings, and the first numbered names
// of those.
ResourceTables* targetTables(int styles) {
    ResourceTables* t = createResourceTables(kTablesModeQuiet, 0);
    for (int i = 0; i < styles; i += 2) {
        const std::string name = "Style-" + std::to_string(i);
        addStyle(t, paragraph(name, -1));
        addStyle(t, paragraph(name + " 1", -1));
    }
    return t;
}

void BM_AppendAllResourcesWithResolution(benchmark::State& state) {
    const int styles = static_cast<int>(state.range(0));
    ResourceTables* source = sourceTables(styles);
    int32_t added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ResourceTables* target = targetTables(styles);
        const int32_t before = target->paragraphStyles.count();
        state.ResumeTiming();
        apiAppendAllResourcesWithContext(source, target);
        state.PauseTiming();
        added = target->paragraphStyles.count() - before;
        destroyResourceTables(target);
        state.ResumeTiming();
    }
    destroyResourceTables(source);
    if (added != styles) state.SkipWithError("not every style was appended");
    state.SetItemsProcessed(state.iterations() * styles);
}
BENCHMARK(BM_AppendAllResourcesWithResolution)->Arg(100)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
