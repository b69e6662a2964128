#!/usr/bin/env bash
# Runs the threaded tests under ThreadSanitizer: every test whose suite or name
# holds "Thread" (the convention for a test that starts threads of its own).
# Only the test programs that hold such tests are built, in build/tsan.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=${MORVANE_JOBS:-$(nproc)}
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
build=build/tsan
filter='*Thread*'

# The test folders whose sources hold a threaded test.
folders=$(grep -lE '^TEST(_F|_P)?\([A-Za-z0-9_]*Thread|^TEST(_F|_P)?\([A-Za-z0-9_]+, *[A-Za-z0-9_]*Thread' \
              -r tests --include='*.cpp' | cut -d/ -f2 | sort -u)
if [ -z "$folders" ]; then
    echo "tsan: no threaded test found"
    exit 0
fi
targets=$(for f in $folders; do echo "morvane_tests_$f"; done)

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMORVANE_BENCH=OFF \
      -DCMAKE_CXX_FLAGS="-fsanitize=thread" -DCMAKE_C_FLAGS="-fsanitize=thread" \
      -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" \
      -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DCMAKE_C_FLAGS_DEBUG="-g -O1" >/dev/null
# shellcheck disable=SC2086
cmake --build "$build" -j "$jobs" --target $targets

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/scripts/tsan.supp ${TSAN_OPTIONS:-}"
export MORVANE_HEADLESS=1 SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
# The Direct3D device draws through Mesa's software rasteriser (llvmpipe), even where a GPU exists.
export LIBGL_ALWAYS_SOFTWARE=1
# ThreadSanitizer cannot map its shadow memory under the widest address randomisation.
run=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
    run=(setarch "$(uname -m)" -R)
fi
status=0
for t in $targets; do
    echo "tsan: $t --gtest_filter=$filter"
    (cd "$build/tests" && "${run[@]}" "./$t" --gtest_filter="$filter") || status=1
done
exit $status
