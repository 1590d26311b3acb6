#!/usr/bin/env bash
# Sets up, builds and runs the program's main job on a sample that it makes itself.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DGALLEY_BENCH=OFF >/dev/null
ninja -C build galley_app
GALLEY_RESOURCE_FILE="$PWD/build/galley.rsrc" build/app/galley "$@"
