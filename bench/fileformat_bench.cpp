// Writes and reads back a 200 MB document file of parts through the block container, next
// to a plain sequential write and read of the same bytes in the same directory (the
// physical limit). Run from a directory on the disk to measure; GALLEY_BENCH_DIR overrides.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fileformat/block_document_file.h"
#include "toolbox/files.h"

namespace {

constexpr int64_t kTotal = 200ll << 20;
constexpr int32_t kPartSize = 1 << 20;
constexpr int32_t kChunk = 64 << 10;

std::string benchPath(const char* name) {
    const char* dir = std::getenv("GALLEY_BENCH_DIR");
    return std::string(dir ? dir : ".") + "/" + name;
}

const std::vector<uint8_t>& chunk() {
    static std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> b(kChunk);
        for (int32_t i = 0; i < kChunk; ++i) b[i] = static_cast<uint8_t>(i * 31 + (i >> 9));
        return b;
    }();
    return bytes;
}

// Without a stream buffer each chunk is one system call, as plain writes and reads are.
std::FILE* openUnbuffered(const std::string& path, const char* mode) {
    std::FILE* file = std::fopen(path.c_str(), mode);
    if (file) std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

void plainWrite(benchmark::State& state) {
    std::string path = benchPath("galley_bench_plain.bin");
    for (auto _ : state) {
        std::FILE* file = openUnbuffered(path, "wb");
        if (!file) {
            state.SkipWithError("cannot open");
            break;
        }
        for (int64_t at = 0; at < kTotal; at += kChunk)
            if (std::fwrite(chunk().data(), 1, kChunk, file) != kChunk) state.SkipWithError("short write");
        std::fclose(file);
    }
    state.SetBytesProcessed(state.iterations() * kTotal);
}

void plainRead(benchmark::State& state) {
    std::string path = benchPath("galley_bench_plain.bin");
    std::vector<uint8_t> buffer(kChunk);
    for (auto _ : state) {
        std::FILE* file = openUnbuffered(path, "rb");
        if (!file) {
            state.SkipWithError("cannot open");
            break;
        }
        for (int64_t at = 0; at < kTotal; at += kChunk)
            if (std::fread(buffer.data(), 1, kChunk, file) != kChunk) state.SkipWithError("short read");
        std::fclose(file);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * kTotal);
    std::filesystem::remove(path);
}

// Parts of 1 MB written 64 KB at a time, as the codec writes values one after another;
// state.range(0) sets the keep flag (kept parts are read through the run cache).
void partsWrite(benchmark::State& state) {
    std::string path = benchPath("galley_bench_parts.bin");
    bool keep = state.range(0) != 0;
    for (auto _ : state) {
        int16_t ref = 0;
        FileOpenPath(path.c_str(), true, &ref);
        {
            BlockDocumentFile file(nullptr, ref, false, newFormatHandler('D'), 2, kLittleEndianOrder);
            for (int32_t part = 0; part < kTotal / kPartSize; ++part) {
                int32_t id = file.newPartId();
                file.createPart(id, 1, keep);
                for (int32_t at = 0; at < kPartSize; at += kChunk)
                    if (file.writeBytes(id, kChunk, chunk().data(), 0) != noErr) state.SkipWithError("write failed");
                file.closePart(id);
            }
            if (file.flush() != noErr) state.SkipWithError("flush failed");
        }
        FileClose(ref);
    }
    state.SetBytesProcessed(state.iterations() * kTotal);
}

void partsRead(benchmark::State& state) {
    std::string path = benchPath("galley_bench_parts.bin");
    std::vector<uint8_t> buffer(kChunk);
    for (auto _ : state) {
        int16_t ref = 0;
        FileOpenPath(path.c_str(), false, &ref);
        {
            BlockDocumentFile file(nullptr, ref, false, newFormatHandler('D'), 2, kLittleEndianOrder);
            for (int32_t id : file.stream().partIds()) {
                if (id < 2) continue;
                file.openPart(id);
                for (int32_t at = 0; at < kPartSize; at += kChunk)
                    if (file.readBytes(id, kChunk, buffer.data()) != noErr) state.SkipWithError("read failed");
            }
            file.clearCaches();
        }
        FileClose(ref);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * kTotal);
    if (state.range(1)) std::filesystem::remove(path);
}

// Opening a file of 20,000 small parts whose runs interleave (each part two one-block runs
// apart from its neighbours): opening checks every chain, one count and one link a run, so
// this is the opening's worst case for its size.
void openManyRuns(benchmark::State& state) {
    std::string path = benchPath("galley_bench_runs.bin");
    constexpr int32_t kParts = 20000;
    {
        int16_t ref = 0;
        FileOpenPath(path.c_str(), true, &ref);
        {
            BlockDocumentFile file(nullptr, ref, false, newFormatHandler('D'), 2, kLittleEndianOrder);
            for (int32_t id = 2; id < kParts + 2; ++id) file.createPart(id, 1, false);
            for (int32_t id = 2; id < kParts + 2; ++id)
                if (file.writeBytes(id, 1500, chunk().data(), 0) != noErr) state.SkipWithError("write failed");
            if (file.flush() != noErr) state.SkipWithError("flush failed");
        }
        FileClose(ref);
    }
    for (auto _ : state) {
        int16_t ref = 0;
        FileOpenPath(path.c_str(), false, &ref);
        {
            BlockDocumentFile file(nullptr, ref, false, newFormatHandler('D'), 2, kLittleEndianOrder);
            benchmark::DoNotOptimize(file.stream().partIds().size());
        }
        FileClose(ref);
    }
    state.SetItemsProcessed(state.iterations() * kParts * 2);
    unlink(path.c_str());
}

}  // namespace

// In this order: the plain pair, then the container's pairs without and with the keep flag.
BENCHMARK(plainWrite)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(plainRead)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(partsWrite)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(partsRead)->Args({0, 1})->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(partsWrite)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(partsRead)->Args({1, 1})->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(openManyRuns)->UseRealTime()->Unit(benchmark::kMillisecond);
