// The main of each benchmark program that has no main of its own.
#include "bench/bench_main.h"

int main(int argc, char** argv) { return runBenchmarks(argc, argv); }
