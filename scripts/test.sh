#!/usr/bin/env bash
# Sets up, builds and runs every test: a normal build, a build under AddressSanitizer and
# UndefinedBehaviorSanitizer, the threaded file reader under ThreadSanitizer, and the
# fuzz targets for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

# Includes keep to the layers of the build (also a ctest, with its own test).
python3 scripts/check_layers.py

cmake -S . -B build -G Ninja >/dev/null
ninja -C build
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-asan -G Ninja -DGALLEY_SANITIZE=ON -DGALLEY_BENCH=OFF >/dev/null
ninja -C build-asan
ctest --test-dir build-asan --output-on-failure -j "$jobs"

cmake -S . -B build-tsan -G Ninja -DGALLEY_TSAN=ON -DGALLEY_BENCH=OFF >/dev/null
ninja -C build-tsan fileformat_tests
ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L fileformat

# Each fuzz target runs for a bounded time from the seed corpus our own writer made.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DGALLEY_FUZZ=ON -DGALLEY_BENCH=OFF >/dev/null
ninja -C build-fuzz fuzzers
while read -r fuzzer seeds; do
  [ -n "$fuzzer" ] || continue
  corpus="build-fuzz/corpus/$(basename "$fuzzer")"
  mkdir -p "$corpus"
  echo "fuzzing $(basename "$fuzzer") for ${GALLEY_FUZZ_SECONDS:-60}s"
  log="$corpus.log"
  if ! "$fuzzer" -max_total_time="${GALLEY_FUZZ_SECONDS:-60}" -print_final_stats=1 "$corpus" \
      $([ -d "$seeds" ] && echo "$seeds") </dev/null >"$log" 2>&1; then
    cat "$log"
    exit 1
  fi
  tail -n 5 "$log"
done < build-fuzz/fuzzers.txt
