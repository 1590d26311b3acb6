// Text buffers: sequential reading and typing, which the locate cache keeps at a constant
// cost per call, against jumps that start the walk again; the text is long (2,000
// blocks) so that a walk from the start shows.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "text/stories/text_buffer.h"
#include "text/stories/text_buffer_registry.h"

namespace {

constexpr int32_t kCharacters = 1'000'000;

TextBuffer* filledBuffer(TextBufferRegistry& registry) {
    TextBuffer* b = registry.newBuffer(nullptr);
    std::vector<uint16_t> text(4096);
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<uint16_t>('a' + i % 26);
    for (int32_t at = 0; at < kCharacters; at += 4096) b->insertText(at, 4096, text.data(), kUnitsAreCharacters);
    return b;
}

void sequentialReads(benchmark::State& state) {
    TextBufferRegistry registry(nullptr, false);
    TextBuffer* b = filledBuffer(registry);
    int32_t position = 0;
    uint16_t c = 0;
    for (auto _ : state) {
        b->copyText(position, 1, &c);
        benchmark::DoNotOptimize(c);
        if (++position == b->characterCount()) position = 0;
    }
    registry.release(b, nullptr);
}
BENCHMARK(sequentialReads);

void randomReads(benchmark::State& state) {
    TextBufferRegistry registry(nullptr, false);
    TextBuffer* b = filledBuffer(registry);
    std::mt19937 rng(5);
    uint16_t c = 0;
    for (auto _ : state) {
        b->copyText(static_cast<int32_t>(rng() % uint32_t(b->characterCount())), 1, &c);
        benchmark::DoNotOptimize(c);
    }
    registry.release(b, nullptr);
}
BENCHMARK(randomReads);

// Typing in the middle of a long text: one character at a time, each after the last.
void typingInTheMiddle(benchmark::State& state) {
    TextBufferRegistry registry(nullptr, false);
    TextBuffer* b = filledBuffer(registry);
    int32_t position = kCharacters / 2;
    const uint16_t c = 'x';
    for (auto _ : state) {
        b->insertText(position++, 1, &c, kUnitsAreCharacters);
        if (b->characterCount() > kCharacters + 100000) {
            b->deleteText(kCharacters / 2, 100000);
            position = kCharacters / 2;
        }
    }
    registry.release(b, nullptr);
}
BENCHMARK(typingInTheMiddle);

}  // namespace
