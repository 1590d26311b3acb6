// How every benchmark program runs its benchmarks: as benchmark_main does, with the build's
// own resource file unless GALLEY_RESOURCE_FILE names another, and with a failing status,
// saying which and why, when a benchmark could not measure.
#include "bench/bench_main.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "toolbox/tests/build_resources.h"

namespace {

// The reporter that --benchmark_format asks for, noting each run that ended in an error.
class FailureNotingReporter : public benchmark::BenchmarkReporter {
public:
    explicit FailureNotingReporter(benchmark::BenchmarkReporter* shown) : shown_(shown) {}
    bool ReportContext(const Context& context) override { return shown_->ReportContext(context); }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.error_occurred) failures.push_back(run.benchmark_name() + ": " + run.error_message);
        shown_->ReportRuns(runs);
    }
    void Finalize() override { shown_->Finalize(); }

    std::vector<std::string> failures;

private:
    std::unique_ptr<benchmark::BenchmarkReporter> shown_;
};

}  // namespace

int runBenchmarks(int argc, char** argv) {
    useBuildResourceFileUnlessSet();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    FailureNotingReporter reporter(benchmark::CreateDefaultDisplayReporter());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (reporter.failures.empty()) return 0;
    std::fprintf(stderr, "%zu benchmark runs could not measure:\n", reporter.failures.size());
    for (const std::string& failure : reporter.failures) std::fprintf(stderr, "  %s\n", failure.c_str());
    return 1;
}
