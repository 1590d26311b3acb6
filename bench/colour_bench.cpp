// convertColourValue on RGB16 rows into Lab and CMYK, and convertPixelRows between 8 and
// 16 bits, each beside LittleCMS's cmsDoTransform on the same rows and the same transform
// (a matrix-shaper of rgbToXyz's matrix and the 'NLFN' 1002 curve; the 'RGBC' 10 grid).
// Rows are random colours, so no cache of the peer sees repeats.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "colour/colour_conversion.h"
#include "colour/colour_curves.h"
#include "colour/colour_model_registry.h"
#include "colour/pixel_conversion.h"
#include "colour/pixel_rows.h"
#include "colour/tests/lcms_reference.h"
#include "toolbox/resources.h"

namespace {

// Start-up shared by the benchmarks. lcms is set last, so a failed step leaves it null; the
// benchmark bodies test that pointer and report an error instead of timing a half-built service.
struct Setup {
    std::unique_ptr<LcmsReference> lcms;
    Setup() {
        if (appResourceFile < 0 && openApplicationResources() != noErr) return;
        // The file is made current before the tables and the grid are read, so this order matters:
        // ResourceGet1 below relies on the current file.
        ResourceUseFile(appResourceFile);
        if (loadColourTables() != noErr || !startColourModelServices()) return;
        Handle grid = ResourceGet1(kRgbToCmykTableType, kRgbToCmykTableId);
        lcms = std::make_unique<LcmsReference>(colourCurve(kRgbLinearCurve), *grid, true);
    }
};

// Built on the first call and kept until exit. The benchmark bodies call it before their timed
// loops, so loading the tables does not enter the figures.
Setup& setup() {
    static Setup s;
    return s;
}

std::vector<uint16_t> randomRgb(int64_t pixels) {
    // The fixed seed gives the same samples on each call, so our code and the peer convert
    // identical rows for a given pixel count. Each 32-bit draw is cut to its low 16 bits, three
    // draws to a pixel.
    std::mt19937 rng(34);
    std::vector<uint16_t> rgb(size_t(pixels) * 3);
    for (uint16_t& v : rgb) v = uint16_t(rng());
    return rgb;
}

// components must be the sample count of the model `to`, since it alone sizes the output: 10000
// pixels into CMYK need 40000 values, into Lab 30000.
void ours(benchmark::State& state, uint32_t to, int components) {
    if (!setup().lcms) return state.SkipWithError("the resource file or its colour tables could not be read");
    std::vector<uint16_t> rgb = randomRgb(state.range(0));
    std::vector<uint16_t> out(size_t(state.range(0)) * components);
    for (auto _ : state) {
        convertColourValue(kRgbModel, rgb.data(), to, out.data(), int32_t(state.range(0)));
        benchmark::DoNotOptimize(out.data());
    }
    // Items are pixels, so the rates of the 10000 and 1000000 pixel runs compare directly.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The transform is named by a pointer to member because its handle exists only once setup() has
// succeeded; it is read out once, ahead of the loop.
void peer(benchmark::State& state, cmsHTRANSFORM LcmsReference::*which, int components) {
    if (!setup().lcms) return state.SkipWithError("the resource file or its colour tables could not be read");
    std::vector<uint16_t> rgb = randomRgb(state.range(0));
    std::vector<uint16_t> out(size_t(state.range(0)) * components);
    cmsHTRANSFORM t = (*setup().lcms).*which;
    for (auto _ : state) {
        cmsDoTransform(t, rgb.data(), out.data(), cmsUInt32Number(state.range(0)));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_OursRgb16ToLab(benchmark::State& s) { ours(s, kLabModel, 3); }
void BM_LcmsRgb16ToLab(benchmark::State& s) { peer(s, &LcmsReference::rgbToLab16, 3); }
void BM_OursRgb16ToCmyk(benchmark::State& s) { ours(s, kCmykModel, 4); }
void BM_LcmsRgb16ToCmyk(benchmark::State& s) { peer(s, &LcmsReference::rgbToCmyk, 4); }

// RGB rows of `pixels` in a square-ish band, 8 to 16 bits and back.
void oursDepth(benchmark::State& state, uint8_t from, uint8_t to) {
    if (!setup().lcms) return state.SkipWithError("the resource file or its colour tables could not be read");
    // 10000 pixels make 10 rows of 1000, and 1000000 make 1000 rows. A count that is not a
    // multiple of 1000 would lose its remainder here yet still be counted as items.
    int32_t width = 1000, height = int32_t(state.range(0) / width);
    PixelFormat src, dst;
    src.model = dst.model = kRgbModel;
    src.width = dst.width = width;
    src.height = dst.height = height;
    src.depth = from;
    dst.depth = to;
    // Model, size and depth must be set before this call; totalBytes, read just below, sizes both
    // handles.
    preparePixelFormat(&src);
    preparePixelFormat(&dst);
    Handle s = HandleNew(src.totalBytes), d = HandleNew(dst.totalBytes);
    std::vector<uint16_t> rgb = randomRgb(state.range(0));
    // The random buffer holds 6 bytes a pixel, so totalBytes must not exceed that. An 8-bit source
    // uses only the front of the buffer, the samples serving as plain bytes.
    memcpy(*s, rgb.data(), size_t(src.totalBytes));
    for (auto _ : state) {
        convertPixelRows(&src, s, &dst, d);
        benchmark::DoNotOptimize(*d);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    HandleDispose(s);
    HandleDispose(d);
}

void BM_OursPixelRows8To16(benchmark::State& s) { oursDepth(s, 8, 16); }
void BM_OursPixelRows16To8(benchmark::State& s) { oursDepth(s, 16, 8); }

void BM_LcmsPixelRows8To16(benchmark::State& state) {
    if (!setup().lcms) return state.SkipWithError("the resource file or its colour tables could not be read");
    // 16-bit samples passed as 8-bit input: at 3 bytes a pixel the transform reads the first half
    // of the buffer, the same bytes oursDepth copies for depth 8.
    std::vector<uint16_t> rgb = randomRgb(state.range(0));
    std::vector<uint16_t> out(size_t(state.range(0)) * 3);
    for (auto _ : state) {
        cmsDoTransform(setup().lcms->rgb8To16, rgb.data(), out.data(), cmsUInt32Number(state.range(0)));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A 4-megapixel picture of 16-bit samples through a conversion list of one model step,
// against cmsDoTransform over the same samples. The list converts in place, so each run
// starts from a fresh copy made outside the timing.
constexpr int32_t kPictureSide = 2000;

// Our list's first pixels against the peer's transform of the same samples: within three
// ink steps (the two interpolate the grid's cells a little differently; on random colours
// they part by up to about 2.2 steps).
bool agreesWithPeer(Handle ours, const std::vector<uint16_t>& samples, cmsHTRANSFORM peer, int components) {
    // 4096 pixels span two whole picture rows of 2000 and 96 pixels of a third, so the comparison
    // relies on rows following each other without padding.
    constexpr int32_t kChecked = 4096;
    std::vector<uint16_t> theirs(size_t(kChecked) * components);
    cmsDoTransform(peer, samples.data(), theirs.data(), kChecked);
    const uint16_t* got = HandleAs<uint16_t>(ours);
    // One 8-bit step is 257 in 16 bits (65535 / 255), so the limit is 771: 10000 against 10771
    // passes, against 10772 fails. Both values are widened first so that the difference can be
    // negative.
    for (size_t i = 0; i < theirs.size(); ++i)
        if (std::abs(int32_t(got[i]) - int32_t(theirs[i])) > 3 * 257) return false;
    return true;
}

// peer: the transform our result is checked against (null: the encodings differ and the
// conversion tests compare them instead).
void oursList(benchmark::State& state, uint32_t from, uint32_t to, cmsHTRANSFORM peer, int components) {
    if (!setup().lcms) return state.SkipWithError("the resource file or its colour tables could not be read");
    bool agrees = true;
    const int64_t pixels = int64_t(kPictureSide) * kPictureSide;
    const std::vector<uint16_t> samples = randomRgb(pixels);
    PixelFormat source{}, target{};
    source.model = from;
    target.model = to;
    source.width = target.width = source.height = target.height = kPictureSide;
    source.depth = target.depth = 16;
    preparePixelFormat(&source);
    preparePixelFormat(&target);
    for (auto _ : state) {
        state.PauseTiming();
        PixelConversionList list;
        list.model = from;
        list.current = source;
        list.target = target;
        // Sized for the source. Into CMYK the result needs 8 bytes a pixel where RGB has 6, so the
        // block starts smaller than what the step produces.
        list.data = HandleNew(source.totalBytes);
        list.scratch = HandleNew(0);
        memcpy(*list.data, samples.data(), size_t(source.totalBytes));
        list.stepCount = 1;
        list.steps[0].kind = kStepToModel;
        list.steps[0].model = to;
        state.ResumeTiming();
        runPictureConversionSteps(&list);
        // The handle is dereferenced afresh after the run, since resizing a handle may move its
        // block.
        benchmark::DoNotOptimize(*list.data);
        state.PauseTiming();
        // Checked while the timer is stopped, and no longer once one run has disagreed.
        if (peer && agrees) agrees = agreesWithPeer(list.data, samples, peer, components);
        disposePixelConversionList(&list);
        // The timer must be running again when the iteration ends, because the next one begins by
        // pausing it.
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * pixels);
    // Reported after the loop: the run then counts as an error, which runBenchmarks turns into a
    // failing exit status.
    if (!agrees) state.SkipWithError("our result and LittleCMS's differ");
}

// The peer writes to a separate buffer and leaves the samples intact, so one allocation serves all
// iterations and the timer need not be paused.
void peerPicture(benchmark::State& state, cmsHTRANSFORM LcmsReference::*which, int components) {
    if (!setup().lcms) return state.SkipWithError("the resource file or its colour tables could not be read");
    const int64_t pixels = int64_t(kPictureSide) * kPictureSide;
    const std::vector<uint16_t> samples = randomRgb(pixels);
    std::vector<uint16_t> out(size_t(pixels) * components);
    cmsHTRANSFORM t = (*setup().lcms).*which;
    for (auto _ : state) {
        cmsDoTransform(t, samples.data(), out.data(), cmsUInt32Number(pixels));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * pixels);
}

// The argument is evaluated before oursList makes its own check, so a failed setup has to be
// guarded here as well; the null passed then is never used.
void BM_OursPictureRgbToCmyk(benchmark::State& s) { oursList(s, kRgbModel, kCmykModel, setup().lcms ? setup().lcms->rgbToCmyk : nullptr, 4); }
void BM_LcmsPictureRgbToCmyk(benchmark::State& s) { peerPicture(s, &LcmsReference::rgbToCmyk, 4); }
// The random samples stand directly for Lab values here, which works because both models have
// three components.
void BM_OursPictureLabToRgb(benchmark::State& s) { oursList(s, kLabModel, kRgbModel, nullptr, 3); }
void BM_LcmsPictureLabToRgb(benchmark::State& s) { peerPicture(s, &LcmsReference::labToRgb16, 3); }

}  // namespace

// The picture benchmarks take no argument, as kPictureSide fixes their size at 4000000 pixels.
BENCHMARK(BM_OursPictureRgbToCmyk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LcmsPictureRgbToCmyk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursPictureLabToRgb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LcmsPictureLabToRgb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursRgb16ToLab)->Arg(10000)->Arg(1000000);
BENCHMARK(BM_LcmsRgb16ToLab)->Arg(10000)->Arg(1000000);
BENCHMARK(BM_OursRgb16ToCmyk)->Arg(10000)->Arg(1000000);
BENCHMARK(BM_LcmsRgb16ToCmyk)->Arg(10000)->Arg(1000000);
// Arguments for the depth benchmarks must stay multiples of the 1000-pixel row width in oursDepth.
BENCHMARK(BM_OursPixelRows8To16)->Arg(10000)->Arg(1000000);
BENCHMARK(BM_OursPixelRows16To8)->Arg(10000)->Arg(1000000);
BENCHMARK(BM_LcmsPixelRows8To16)->Arg(10000)->Arg(1000000);
