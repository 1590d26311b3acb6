#!/usr/bin/env bash
# Sets up, builds and runs the program's main job: it makes sample layouts, saves one with
# its pages and items into a document file in galley-out/, opens it again and compares,
# and draws a picture of the sample page there too (new files each run).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
ninja -C build galley_app
mkdir -p galley-out
build/app/galley -o galley-out "$@"
