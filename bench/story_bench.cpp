// Story run lookup, which every keystroke and composition make: sequential positions
// (answered from the cached run), positions in the upper part of the text (a walk from
// the cached run) and random positions (a scan from the start), over a story of 4,000
// character runs; and typing in the middle of such a story.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "text/stories/story.h"
#include "text/stories/text_buffer.h"
#include "text/text_attribute_tables.h"

namespace {

constexpr int32_t kRuns = 4000;
constexpr int32_t kRunLength = 25;

struct ManyRuns {
    TextAttributeTables tables{nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr};
    Story* story;
    ManyRuns() {
        story = storyOf(tables.createStory(false, kReasonBoxChain, nullptr, nullptr));
        std::vector<uint16_t> text(kRunLength, 'a');
        text.back() = 13;
        for (int32_t i = 0; i < kRuns; ++i) {
            story->typingAttributes().fontNumber = int16_t(1 + i % 7);
            story->insertText(story->characterCount(), kRunLength, text.data());
        }
    }
    ~ManyRuns() { paragraphRunCache() = {}; }
};

void sequentialLookups(benchmark::State& state) {
    ManyRuns f;
    int32_t position = 0, start;
    const int32_t count = f.story->characterCount();
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.story->runAtPosition(position, &start));
        if (++position == count) position = 0;
    }
}
BENCHMARK(sequentialLookups);

void nearbyLookupsInTheUpperPart(benchmark::State& state) {
    ManyRuns f;
    const int32_t count = f.story->characterCount();
    std::mt19937 random(7);
    int32_t position = count * 3 / 4, start;
    for (auto _ : state) {
        position = std::clamp(position + int32_t(random() % 201) - 100, count / 2, count - 1);
        benchmark::DoNotOptimize(f.story->runAtPosition(position, &start));
    }
}
BENCHMARK(nearbyLookupsInTheUpperPart);

void randomLookups(benchmark::State& state) {
    ManyRuns f;
    const int32_t count = f.story->characterCount();
    std::mt19937 random(7);
    int32_t start;
    for (auto _ : state) benchmark::DoNotOptimize(f.story->runAtPosition(int32_t(random() % uint32_t(count)), &start));
}
BENCHMARK(randomLookups);

void paragraphLookups(benchmark::State& state) {
    ManyRuns f;
    int32_t position = 0, index;
    const int32_t count = f.story->characterCount();
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.story->readRunAt(position, &index));
        if (++position == count) position = 0;
    }
}
BENCHMARK(paragraphLookups);

void typingInTheMiddle(benchmark::State& state) {
    ManyRuns f;
    int32_t position = f.story->characterCount() / 2;
    const uint16_t c = 'x';
    for (auto _ : state) {
        f.story->insertText(position, 1, &c);
        ++position;
    }
}
BENCHMARK(typingInTheMiddle);

}  // namespace
