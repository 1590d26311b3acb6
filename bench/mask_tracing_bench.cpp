// Tracing 1-bit masks of 1,000 and 4,000 pixels square into outlines, beside potrace on
// the same masks in the same run: the exact staircase (tolerance below one half), with
// curves fitted, and a bilevel TIFF of the same mask traced from its rows as they are
// read (the clipping path of a TIFF at full size).
#include <benchmark/benchmark.h>

#include <potracelib.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "geometry/offscreen_bitmap.h"
#include "pictures/clip_source_state.h"
#include "pictures/mask_tracing.h"
#include "pictures/raster/tiff_reader.h"
#include "pictures/tests/raster_fixtures.h"
#include "pictures/tiff_clip_source.h"

namespace {

// Blobs: discs of random sizes, some with a hole, so that outlines merge, split and nest.
struct Disc {
    // Centre, outer radius and radius of the hole, in pixels; a hole of 0 means a full disc.
    double x, y, r, hole;
};

// The seed is fixed, and the plain remainders avoid the library's distributions, whose results may
// differ between implementations. Radii scale with the side: for 1,000 pixels they run from 20 to
// 99.92. Centres may lie near a border, so some discs are cut by the mask's edge.
std::vector<Disc> discsFor(int side) {
    std::mt19937 random(7);
    std::vector<Disc> discs;
    for (int k = 0; k < 60; ++k) {
        const double r = side * (0.02 + (random() % 1000) / 1000.0 * 0.08);
        discs.push_back({double(random() % uint32_t(side)), double(random() % uint32_t(side)), r,
                         k % 3 == 0 ? r * 0.4 : 0.0});
    }
    return discs;
}

// Tests the pixel's centre against every disc and joins the results, so one disc's hole does not
// clear ink another disc puts there. With r = 50 and hole = 20, a distance of 20 is set, while
// 19.9 and 50 are not.
bool pixelSet(const std::vector<Disc>& discs, int x, int y) {
    bool set = false;
    for (const Disc& d : discs) {
        const double e = std::hypot(x + 0.5 - d.x, y + 0.5 - d.y);
        if (e < d.r && e >= d.hole) set = true;
    }
    return set;
}

// One mask in the three forms the tracers take. The potrace bitmap points into words, so that
// vector must not be resized or replaced once the bitmap is set.
struct Masks {
    OffscreenBitmap galley = nullptr;
    std::vector<uint8_t> tiff;  // a bilevel TIFF of the mask, 1 is ink
    std::vector<potrace_word> words;
    potrace_bitmap_t potrace{};
};

// Builds the masks of a size once and keeps them for the whole run; a galley that is not null
// marks an entry as built. The references stay good when another size is added, because a std::map
// does not move its elements. Callers fetch the masks before their timed loops, so the building is
// not measured.
Masks& masksOf(int side) {
    static std::map<int, Masks> cache;
    Masks& m = cache[side];
    if (m.galley) return m;
    const std::vector<Disc> discs = discsFor(side);
    IntRect bounds{0, 0, int16_t(side), int16_t(side)};
    m.galley = newOffscreenBitmap(0x0401, &bounds, 0, nullptr, true, 0, nullptr);
    OffscreenBitmapRecord* r = lockOffscreenBitmap(m.galley);
    uint8_t* bits = offscreenBits(r);
    // The top bit is not part of the row's length, so it is masked off before rows are stepped
    // over.
    const int32_t rowBytes = r->rowBytes & 0x7FFF;
    const int wordBits = int(8 * sizeof(potrace_word));
    // Words a row, rounded up: with 64-bit words, 1,000 pixels take 16 words, which hold 1,024.
    const int dy = (side + wordBits - 1) / wordBits;
    m.words.assign(size_t(dy) * size_t(side), 0);
    for (int y = 0; y < side; ++y) {
        // y counts from the picture's top while the bitmap's rows are stored bottom-up, so y = 0
        // goes to the last row.
        uint8_t* row = bits + int64_t(side - 1 - y) * rowBytes;
        std::memset(row, 0, size_t(rowBytes));
        for (int x = 0; x < side; ++x) {
            if (!pixelSet(discs, x, y)) continue;
            // The leftmost pixel is the highest bit of its byte: x = 10 sets 0x20 in byte 1.
            row[x >> 3] |= uint8_t(0x80 >> (x & 7));
            // potrace's rows go bottom-up too: its row 0 is the picture's bottom.
            m.words[size_t(side - 1 - y) * size_t(dy) + size_t(x / wordBits)] |=
                potrace_word(1) << (wordBits - 1 - x % wordBits);
        }
    }
    StripTiff t;
    t.width = t.height = uint32_t(side);
    t.bits = 1;
    // In TIFF, photometric 0 means that zero is white, so the set bits are ink here as in the
    // other two forms.
    t.photometric = 0;
    std::vector<uint8_t> packed;
    // Turns the rows top-down again and copies only the bytes that hold pixels, 125 for a side of
    // 1,000, leaving out any padding of the bitmap's rows.
    for (int y = 0; y < side; ++y) {
        const uint8_t* row = bits + int64_t(side - 1 - y) * rowBytes;
        packed.insert(packed.end(), row, row + (side + 7) / 8);
    }
    t.strips = {packed};
    m.tiff = t.bytes();
    // The bitmap stays locked until here because the TIFF's rows are copied through bits.
    unlockOffscreenBitmap(m.galley);
    m.potrace = potrace_bitmap_t{side, side, dy, m.words.data()};
    return m;
}

void galleyTrace(benchmark::State& state, bool fit) {
    Masks& m = masksOf(int(state.range(0)));
    for (auto _ : state) {
        // The exact trace uses 0x4000, a quarter in 16.16, which is below the half that keeps the
        // staircase.
        ShapeHandle s = traceBitmapMask(m.galley, fit ? kFixedOne : 0x4000, 0, fit, true);
        if (!s) {
            state.SkipWithError("the mask did not trace");
            break;
        }
        benchmark::DoNotOptimize(s);
        HandleDispose(s);
    }
}

void BM_TraceMaskExact(benchmark::State& state) { galleyTrace(state, false); }
void BM_TraceMaskFitted(benchmark::State& state) { galleyTrace(state, true); }

void BM_TraceTiffRows(benchmark::State& state) {
    Masks& m = masksOf(int(state.range(0)));
    // Must outlive the loop, since each pass opens and traces the TIFF under it.
    RasterRunScope scope;
    if (!scope.ready) {
        state.SkipWithError("no colour models");
        return;
    }
    for (auto _ : state) {
        // Opened anew in every pass, because the reader is released at the pass's end; opening is
        // therefore part of the measured time.
        RasterBytes file(m.tiff);
        if (file.open() != noErr) {
            state.SkipWithError("the TIFF did not open");
            break;
        }
        ClipSourceState source;
        source.flags = kClipSourceClipping;
        TraceParameters parameters;
        parameters.flags = kTraceKeepInner;
        ShapeHandle s = traceOpenTiffMask(&source, 0, 50, &parameters);
        // The clip state and the reader are let go before the result is tested, so a failed trace
        // leaves neither behind.
        resetClipPathState(true, &source);
        releaseTiffReader();
        if (!s) {
            state.SkipWithError("the TIFF did not trace");
            break;
        }
        benchmark::DoNotOptimize(s);
        HandleDispose(s);
    }
}

void BM_PotraceMask(benchmark::State& state) {
    Masks& m = masksOf(int(state.range(0)));
    potrace_param_t* parameters = potrace_param_default();
    for (auto _ : state) {
        potrace_state_t* traced = potrace_trace(parameters, &m.potrace);
        // potrace may return a state whose trace is incomplete, so the pointer alone does not show
        // success.
        if (!traced || traced->status != POTRACE_STATUS_OK) {
            state.SkipWithError("potrace failed");
            break;
        }
        benchmark::DoNotOptimize(traced->plist);
        // Freeing is timed here, as the disposal of the shapes is in the other benchmarks.
        potrace_state_free(traced);
    }
    potrace_param_free(parameters);
}

}  // namespace

BENCHMARK(BM_TraceMaskExact)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TraceMaskFitted)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TraceTiffRows)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PotraceMask)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
