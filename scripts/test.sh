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
ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L fileformat -LE fuzz

# Every fuzz target runs at the same time, from the seed corpus our own writers made, for
# one shared budget of wall time (GALLEY_FUZZ_SECONDS); a single input slower than a tenth
# of it counts as a failure. The log of every target that fails is printed.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DGALLEY_FUZZ=ON -DGALLEY_BENCH=OFF >/dev/null
ninja -C build-fuzz fuzzers
budget=${GALLEY_FUZZ_SECONDS:-180}
export GALLEY_RESOURCE_FILE="$PWD/build-fuzz/galley.rsrc"
slowest=$(( budget / 10 > 10 ? budget / 10 : 10 ))
names=() pids=()
while read -r fuzzer dict folders; do
  [ -n "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  corpus="build-fuzz/corpus/$name"
  mkdir -p "$corpus"
  # New inputs go to the first folder; the committed seeds and crash inputs are only read.
  inputs=()
  for folder in $folders; do [ -d "$folder" ] && inputs+=("$folder"); done
  options=()
  [ -f "$dict" ] && options+=("-dict=$dict")
  timeout --kill-after=30 $(( budget + 120 )) "$fuzzer" -max_total_time="$budget" -timeout="$slowest" \
      -print_final_stats=1 -artifact_prefix="$corpus-" "${options[@]}" "$corpus" "${inputs[@]}" \
      </dev/null >"$corpus.log" 2>&1 &
  names+=("$name") pids+=($!)
done < build-fuzz/fuzzers.txt
echo "fuzzing ${#names[@]} targets side by side for ${budget}s"
failed=0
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
[ "$failed" = 0 ] || exit 1
