// How every benchmark program runs its benchmarks (bench_main.cpp).
#pragma once

// Runs the benchmarks the command line selects and answers the program's exit status: 1
// when the command line holds an unknown argument or a benchmark could not measure (each
// such run named, with its reason, on standard error), else 0.
int runBenchmarks(int argc, char** argv);
