#!/usr/bin/env bash
# Builds the engine (release) and runs it on the bundled sample game, staged as an
# installed game. The staging, a window or headless, and SAMPLE_HARDWARE:
# docs/playing.md.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

# scripts/test.sh builds this folder too, with the same options and warnings as errors.
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORVANE_TESTS=OFF >/dev/null
cmake --build "$build" -j "${MORVANE_JOBS:-$(nproc)}" --target morvane morvane_sample

root="$build/sample-run"
stage="$root/Game/Bin"
rm -rf "$root"
mkdir -p "$stage"
cp "$build/app/morvane" "$stage/morvane"
cp -r "$build/sample/Datas" "$root/Datas"
rm -rf "$root"/Datas/CMN/CMN/{Scp,Lvl,Txt,Spr}
# SAMPLE_HARDWARE=1: hardware mode.
hardware=0
if [ "${SAMPLE_HARDWARE:-0}" = 1 ]; then
  hardware=1
fi
sed -e "s|^PATH=.*|PATH=$PWD/$root/Datas/|" -e "s|^bUseHardware=.*|bUseHardware=$hardware|" sample/config.ini \
  > "$stage/config.ini"

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  export MORVANE_HEADLESS=1
fi
echo "run-sample: running $stage/morvane with sample/config.ini (bUseHardware=$hardware)${MORVANE_HEADLESS:+ (headless)}"
"$stage/morvane" "$@"
echo "run-sample: done; the log is $stage/report.log"
