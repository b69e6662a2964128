#!/usr/bin/env bash
# Builds the engine (release) and runs it on the bundled sample game.
# Headless when there is no display (or with MORVANE_HEADLESS=1).
# The program reads config.ini beside itself and writes report.log there, so it
# runs from a staging folder that holds the program and the sample's config.ini.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORVANE_TESTS=OFF >/dev/null
cmake --build "$build" -j "${MORVANE_JOBS:-$(nproc)}" --target morvane

stage="$build/sample-run"
mkdir -p "$stage"
cp "$build/app/morvane" "$stage/morvane"
cp sample/config.ini "$stage/config.ini"

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  export MORVANE_HEADLESS=1
fi
echo "run-sample: running $stage/morvane with sample/config.ini${MORVANE_HEADLESS:+ (headless)}"
"$stage/morvane" "$@"
echo "run-sample: done; the log is $stage/report.log"
