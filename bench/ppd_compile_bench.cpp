// Compiling a large PPD file: 1,500 page sizes (each with its page size, region,
// imageable area and dimension statements), 300 resolutions, 400 separation screens and
// long multi-line invocations with comments and hexadecimal translations between them;
// then writing its description file and reading it back; and the same file read by the
// printer list's reader into printer data.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "output/ppd/ppd_compiler.h"
#include "output/ppd/ppd_reader.h"
#include "output/printer_data.h"
#include "toolbox/files.h"
#include "toolbox/resources.h"

namespace {

// Builds the PPD text in memory. Its loop counts are tied to the benchmarks below, which accept a
// result only if it holds exactly 1500 page sizes.
std::string largePpd() {
    std::string text = "*PPD-Adobe: \"4.3\"\r\n*FormatVersion: \"4.3\"\r\n*ModelName: \"Bench Printer\"\r\n";
    // Both defaults name entries generated by the loops below, each halfway through its range, so
    // cutting a loop to half its count or fewer would leave a default that names nothing.
    text += "*ColorDevice: True\r\n*DefaultPageSize: Size750\r\n*DefaultResolution: 150dpi\r\n";
    for (int i = 0; i < 300; ++i) {
        // The translation is a hexadecimal string for one ASCII digit: i = 27 gives <37>, the
        // character 7. The quoted invocation closes on the following line, so the reader must
        // carry it across a line break.
        text += "*Resolution " + std::to_string(i) + "dpi/<3" + std::to_string(i % 10) + "> dpi: \"<</HWResolution[" +
                std::to_string(i) + " " + std::to_string(i) + "]>>\r\nsetpagedevice\"\r\n";
    }
    for (int i = 0; i < 1500; ++i) {
        const std::string name = "Size" + std::to_string(i);
        const std::string w = std::to_string(100 + i), h = std::to_string(200 + i);
        text += "*% page size " + name + "\r\n";
        // The 200 spaces lengthen the second line of each invocation, so long quoted values make
        // up much of the file.
        text += "*PageSize " + name + "/Size " + std::to_string(i) + ": \"<</PageSize[" + w + " " + h +
                "]/ImagingBBox null>>\r\nsetpagedevice " + std::string(200, ' ') + "\"\r\n";
        text += "*PageRegion " + name + ": \"<</PageSize[" + w + " " + h + "]>>setpagedevice\"\r\n";
        text += "*ImageableArea " + name + ": \"12.25 18.5 " + w + ".75 " + h + ".125\"\r\n";
        text += "*PaperDimension " + name + ": \"" + w + " " + h + "\"\r\n";
    }
    const char* colours[] = {"ProcessCyan", "ProcessMagenta", "ProcessYellow", "ProcessBlack"};
    for (int i = 0; i < 400; ++i) {
        // Dividing by 4 for the frequency and taking the remainder for the colour keeps all 400
        // names distinct: i = 5 gives ProcessMagenta.61lpi.600dpi, and the frequencies run from 60
        // to 159.
        const std::string name = std::string(colours[i % 4]) + "." + std::to_string(60 + i / 4) + "lpi.600dpi";
        text += "*ColorSepScreenAngle " + name + "/" + name + ": \"" + std::to_string(i % 90) + ".5\"\r\n";
        text += "*ColorSepScreenFreq " + name + "/" + name + ": \"" + std::to_string(60 + i / 4) + "\"\r\n";
    }
    return text;
}

const std::string& ppdPath() {
    // The static initialiser writes the file once per process, on first use. The temporary stream
    // is closed at the end of its statement, so the data is complete before the path is returned.
    // Binary mode keeps the explicit CR LF pairs unchanged.
    static const std::string path = [] {
        const std::string p = (std::filesystem::temp_directory_path() / "galley_ppd_bench.ppd").string();
        std::ofstream(p, std::ios::binary) << largePpd();
        return p;
    }();
    return path;
}

// On failure the state is already marked as skipped, so callers only have to return. The resource
// file is made current before the keyword table is loaded, and is opened only while
// appResourceFile is negative.
bool ready(benchmark::State& state) {
    if (appResourceFile < 0 && openApplicationResources() != noErr) {
        state.SkipWithError("no resource file");
        return false;
    }
    ResourceUseFile(appResourceFile);
    if (!loadPpdKeywords()) {
        state.SkipWithError("no keyword table");
        return false;
    }
    return true;
}

void BM_CompileLargePpd(benchmark::State& state) {
    if (!ready(state)) return;
    int16_t ref = 0;
    if (FileOpenRegularForReading(ppdPath().c_str(), &ref) != noErr) return state.SkipWithError("cannot open");
    for (auto _ : state) {
        // Compiling moves the file position, so each pass has to rewind or it would start where
        // the last one stopped.
        FileSetPosition(ref, kFromStart, 0);
        PrinterDescription d;
        newPrinterDescription(&d);
        // Reaching the end of the file is the expected final code here, so it is tested along with
        // the return value. The code is read after the compile call because that call comes first
        // in the condition.
        if (!compilePpdFile(&d, ref) || ppdErrorCode() != kPpdEndOfFile || d.paper->pageSizes.count() != 1500) {
            state.SkipWithError("the file did not compile");
            break;
        }
        benchmark::DoNotOptimize(d.paper->pageSizes.entries.data());
    }
    FileClose(ref);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(ppdPath())));
}
BENCHMARK(BM_CompileLargePpd)->Unit(benchmark::kMillisecond);

// The PPD is compiled once before the loop, so only writing and reading back the description are
// timed.
void BM_WriteAndReadDescriptionFile(benchmark::State& state) {
    if (!ready(state)) return;
    int16_t ref = 0;
    if (FileOpenRegularForReading(ppdPath().c_str(), &ref) != noErr) return state.SkipWithError("cannot open");
    PrinterDescription d;
    newPrinterDescription(&d);
    compilePpdFile(&d, ref);
    FileClose(ref);
    const std::string out = (std::filesystem::temp_directory_path() / "galley_ppd_bench.desc").string();
    int16_t file = 0;
    if (FileOpenPath(out.c_str(), true, &file) != noErr) return state.SkipWithError("cannot write");
    for (auto _ : state) {
        FileSetPosition(file, kFromStart, 0);
        if (writeDescriptionFile(&d, file) != 0) {
            state.SkipWithError("write failed");
            break;
        }
        // Writing and reading share one file position, so it goes back to the start before the
        // data just written can be read.
        FileSetPosition(file, kFromStart, 0);
        PrinterDescription back;
        if (readDescriptionFile(&back, file) != 0) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(back.paper.get());
    }
    // The loop leaves by break on failure, so this cleanup runs either way. The file is closed
    // before removal because some platforms refuse to delete an open file.
    FileClose(file);
    std::remove(out.c_str());
}
BENCHMARK(BM_WriteAndReadDescriptionFile)->Unit(benchmark::kMillisecond);

// The same file read by the printer list's reader straight into printer data.
void BM_ReadLargePpdForPrinterList(benchmark::State& state) {
    if (!ready(state)) return;
    const std::filesystem::path path(ppdPath());
    const std::vector<std::string> folders{path.parent_path().string()};
    // Declared outside the loop and passed by address, so whatever the first call stores here is
    // still there for later passes.
    Handle keywords = nullptr;
    for (auto _ : state) {
        Handle store = nullptr;
        int32_t version = 0;
        int16_t error = 0;
        std::string name;
        PrinterRecordB b;
        // The order matters: the record is read only if the build returned 0, and its page size
        // count is tested only once the record has been filled.
        if (buildPrinterDataFromPpd(&keywords, &folders, 1, path.filename().string(), &store, &version, &error, &name) != 0 ||
            !readPrinterRecordAt(store, printerSelector(kPrinterRecordB), &b) || b.pageSizeCount != 1500) {
            BlockStoreDispose(store);
            state.SkipWithError("the file was not read");
            break;
        }
        // Each pass starts with a null store and gets its own, so it is released here as well as
        // on the failure path; otherwise memory would grow with the iteration count.
        BlockStoreDispose(store);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(path)));
}
BENCHMARK(BM_ReadLargePpdForPrinterList)->Unit(benchmark::kMillisecond);

}  // namespace
