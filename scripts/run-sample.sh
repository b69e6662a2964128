#!/usr/bin/env bash
# Builds the engine (release) and runs it on the bundled sample game.
# Headless when there is no display (or with MORVANE_HEADLESS=1).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORVANE_TESTS=OFF >/dev/null
cmake --build "$build" -j "${MORVANE_JOBS:-$(nproc)}" --target morvane

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  export MORVANE_HEADLESS=1
fi
exec "$build/app/morvane" "$@"
