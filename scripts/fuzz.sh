#!/usr/bin/env bash
# Fuzzes the readers with libFuzzer: builds every fuzz/<name>.cpp with clang
# (build/fuzz, MORVANE_FUZZ=ON) and runs each target named on the command line
# (all of them without names) for MORVANE_FUZZ_SECONDS (60) seconds, from a
# working copy of its seed inputs, with its dictionary where it has one, and with
# the memory limits that make a breach a finding. Findings land in build/fuzz/findings/<name>/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=${MORVANE_JOBS:-$(nproc)}
seconds=${MORVANE_FUZZ_SECONDS:-60}
# The same limits as the seed-input tests (fuzz/CMakeLists.txt).
limits=(-malloc_limit_mb=512 -rss_limit_mb=2048)
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
build=build/fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMORVANE_FUZZ=ON -DMORVANE_SANITIZE=ON \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DMORVANE_TESTS=OFF \
      -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DCMAKE_C_FLAGS_DEBUG="-g -O1" >/dev/null

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for src in fuzz/*.cpp; do names+=("$(basename "$src" .cpp)"); done
fi
cmake --build "$build" -j "$jobs" --target "${names[@]/#/fuzz_}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export MORVANE_HEADLESS=1 SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
failed=0
for name in "${names[@]}"; do
  # The seeds of a format read in several ways are shared (zar_disk and zar_memory take corpus/zar).
  seeds=fuzz/corpus/$name
  [ -d "$seeds" ] || seeds=fuzz/corpus/${name%_*}
  dict=fuzz/$name.dict
  [ -f "$dict" ] || dict=fuzz/${name%_*}.dict
  work=$build/corpus/$name findings=$build/findings/$name
  mkdir -p "$work" "$findings"
  [ -d "$seeds" ] && cp -rn "$seeds"/. "$work"/
  args=("${limits[@]}" -max_total_time="$seconds" -artifact_prefix="$findings/")
  [ -f "$dict" ] && args+=(-dict="$dict")
  echo "== $name"
  if ! "$build/fuzz/fuzz_$name" "${args[@]}" "$work" >"$findings/log.txt" 2>&1; then
    echo "   finding: see $findings/ (log.txt)"
    failed=1
  fi
done
exit $failed
