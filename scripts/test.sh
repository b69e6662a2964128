#!/usr/bin/env bash
# Builds the engine with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test;
# then builds it again with clang and in its release configuration, and links every library
# whole under GCC's link-time optimisation, which checks that each name is defined once
# (-Wodr). The sanitizer, clang and release builds treat a warning as an error; the
# one-definition build fails only on two different definitions of one name.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=${MORVANE_JOBS:-$(nproc)}
# Let the compiler cache serve clones of the repository in other folders too.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
build=build/test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMORVANE_SANITIZE=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
      -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DCMAKE_C_FLAGS_DEBUG="-g -O1" >/dev/null
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export MORVANE_HEADLESS=1 SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
# The Direct3D device draws through Mesa's software rasteriser (llvmpipe), even where a GPU exists.
export LIBGL_ALWAYS_SOFTWARE=1
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300

# The libraries, tests and tools under clang: built, not run.
cmake -S . -B build/clang -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DMORVANE_BENCH=OFF \
      -DCMAKE_CXX_FLAGS_DEBUG="-O0" -DCMAKE_C_FLAGS_DEBUG="-O0" >/dev/null
cmake --build build/clang -j "$jobs"

# The release build of scripts/run-sample.sh (its folder and options; the program it stages
# is the same), the benchmarks with it: GCC's optimiser at -O3 warns where the debug builds
# do not.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORVANE_TESTS=OFF \
      -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build build/release -j "$jobs"

# One definition of every class and function across the engine (morvane_odr_check).
cmake -S . -B build/odr -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMORVANE_ODR_CHECK=ON -DMORVANE_TESTS=OFF \
      -DMORVANE_BENCH=OFF -DCMAKE_CXX_FLAGS_DEBUG="-O0" -DCMAKE_C_FLAGS_DEBUG="-O0" >/dev/null
cmake --build build/odr -j "$jobs" --target morvane_odr_check
