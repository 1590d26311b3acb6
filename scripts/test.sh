#!/usr/bin/env bash
# Sets up, builds and runs every test, as CI does (.ci/run):
#   - the check of includes against the layers;
#   - one build under AddressSanitizer and UndefinedBehaviorSanitizer (GCC) of everything,
#     the benchmarks too, that runs every test;
#   - the threaded file reader under ThreadSanitizer;
#   - every fuzz target (Clang) for one shared budget of time, and Clang's check of every
#     source that build does not compile.
# Warnings of the project's own code are errors, with GCC and with Clang. Every step says
# how long it took: its wall time, and the processor time of all it ran (on a machine that
# others share, the processor time over the processors is the steadier measure).
# GALLEY_JOBS limits the jobs (default: every processor); GALLEY_FUZZ_SECONDS sets the budget.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=${GALLEY_JOBS:-$(nproc)}
started=$SECONDS
# Each step is timed: the wall time, and the processor time of all it ran.
step() {
  local TIMEFORMAT="== %0R s wall, %0U s user, %0S s system: $*"
  time "$@"
}
configure() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DGALLEY_WERROR=ON -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld "$@" >/dev/null
}

# Includes keep to the layers of the build (also a ctest, with its own test).
step python3 scripts/check_layers.py

step configure build-asan -DGALLEY_SANITIZE=ON -DGALLEY_BENCH=ON
step ninja -C build-asan -j "$jobs"
step ctest --test-dir build-asan --output-on-failure -j "$jobs"

step configure build-tsan -DGALLEY_TSAN=ON -DGALLEY_BENCH=OFF
step ninja -C build-tsan -j "$jobs" fileformat_tests
step ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L fileformat -LE fuzz

# Every fuzz target runs from the seed corpus our own writers made, within one budget of
# wall time (GALLEY_FUZZ_SECONDS); a single input slower than a tenth
# of it counts as a failure. The log of every target that fails is printed.
CC=clang CXX=clang++ step configure build-fuzz -DGALLEY_FUZZ=ON -DGALLEY_BENCH=ON
step ninja -C build-fuzz -j "$jobs" fuzzers
budget=${GALLEY_FUZZ_SECONDS:-180}
export GALLEY_RESOURCE_FILE="$PWD/build-fuzz/galley.rsrc"  # for the targets that read it
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan_suppressions.txt"  # fontconfig's own caches
slowest=$(( budget / 10 > 10 ? budget / 10 : 10 ))
fuzz() {
  # The targets run in waves of at most one a processor, the budget shared out between the
  # waves: each target gets the processor time it would get side by side, while the memory
  # of all targets at once (each a sanitizer's process) would exceed the machine's.
  local all=() names=() pids=() failed=0
  while read -r line; do [ -n "$line" ] && all+=("$line"); done < build-fuzz/fuzzers.txt
  local waves=$(( (${#all[@]} + jobs - 1) / jobs ))
  (( waves > 0 )) || waves=1
  local share=$(( budget / waves ))
  (( share > 0 )) || share=1
  echo "fuzzing ${#all[@]} targets in $waves waves of at most $jobs for ${share}s each (${budget}s in all)"
  local at=0
  while (( at < ${#all[@]} )); do
    names=() pids=()
    for line in "${all[@]:at:jobs}"; do
      read -r fuzzer dict folders <<<"$line"
      name=$(basename "$fuzzer")
      corpus="build-fuzz/corpus/$name"
      mkdir -p "$corpus"
      # New inputs go to the first folder; the committed seeds and crash inputs are only read.
      local inputs=() options=()
      for folder in $folders; do [ -d "$folder" ] && inputs+=("$folder"); done
      [ -f "$dict" ] && options+=("-dict=$dict")
      timeout --kill-after=30 $(( share + 120 )) "$fuzzer" -max_total_time="$share" -timeout="$slowest" \
          -print_final_stats=1 -artifact_prefix="$corpus-" "${options[@]}" "$corpus" "${inputs[@]}" \
          </dev/null >"$corpus.log" 2>&1 &
      names+=("$name") pids+=($!)
    done
    for i in "${!names[@]}"; do
      log="build-fuzz/corpus/${names[$i]}.log"
      if wait "${pids[$i]}"; then
        echo "${names[$i]}: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" || true)"
      else
        echo "${names[$i]} failed:"
        cat "$log"
        failed=1
      fi
    done
    at=$(( at + jobs ))
  done
  [ "$failed" = 0 ]
}
step fuzz
# Clang's warnings in the sources the fuzz targets do not link.
step python3 scripts/clang_check.py build-fuzz "$jobs"
echo "== all tests passed in $(( SECONDS - started )) s"
