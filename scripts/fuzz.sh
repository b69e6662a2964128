#!/usr/bin/env bash
# Fuzzes the readers with libFuzzer: builds every fuzz/<name>.cpp with clang
# (build/fuzz, MORVANE_FUZZ=ON) and runs each target named on the command line
# (all of them without names) for the given minutes (1; MORVANE_FUZZ_SECONDS
# sets seconds instead), MORVANE_JOBS targets at a time, from a working copy of
# its seed inputs, with its dictionary where it has one, and with the memory
# limits that make a breach a finding. What a run finds that reaches new code
# is merged into the seed inputs (fuzz/corpus/<name>/); findings land in
# build/fuzz/findings/<name>/. One line per target: executions, inputs added to
# the seeds, findings.
#   bash scripts/fuzz.sh [minutes] [name...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

minutes=1
if [ $# -gt 0 ] && [[ $1 =~ ^[0-9]+([.][0-9]+)?$ ]]; then
  minutes=$1
  shift
fi
jobs=${MORVANE_JOBS:-$(nproc)}
seconds=${MORVANE_FUZZ_SECONDS:-$(awk -v m="$minutes" 'BEGIN { printf "%d", m * 60 }')}
# The same limits as the seed-input tests (fuzz/CMakeLists.txt).
limits=(-malloc_limit_mb=512 -rss_limit_mb=2048)
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
# Paths are absolute: a target may change its working folder (the save manager
# works from the folder it runs in), and libFuzzer reads its inputs as it goes.
root=$PWD
build=$root/build/fuzz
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

# One target: fuzzes it, merges what it found into its seeds, writes its line.
fuzz_one() {
  local name=$1
  # The seeds of a format read in several ways are shared (zar_disk and zar_memory take corpus/zar).
  local seeds=$root/fuzz/corpus/$name
  [ -d "$seeds" ] || seeds=$root/fuzz/corpus/${name%_*}
  local dict=$root/fuzz/$name.dict
  [ -f "$dict" ] || dict=$root/fuzz/${name%_*}.dict
  local work=$build/corpus/$name findings=$build/findings/$name
  rm -rf "$findings"
  mkdir -p "$work" "$findings" "$seeds"
  cp -rn "$seeds"/. "$work"/
  local args=("${limits[@]}" -max_total_time="$seconds" -artifact_prefix="$findings/" -print_final_stats=1)
  [ -f "$dict" ] && args+=(-dict="$dict")
  local before status=0
  before=$(find "$seeds" -type f | wc -l)
  "$build/fuzz/fuzz_$name" "${args[@]}" "$work" >"$findings/log.txt" 2>&1 || status=$?
  # Inputs that reach code the seeds do not: into the seeds.
  "$build/fuzz/fuzz_$name" "${limits[@]}" -merge=1 "$seeds" "$work" >"$findings/merge.txt" 2>&1 || true
  local executions added found
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$findings/log.txt" | tail -1)
  added=$(( $(find "$seeds" -type f | wc -l) - before ))
  found=$(find "$findings" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'oom-*' \
          -o -name 'timeout-*' \) | wc -l)
  [ "$status" -ne 0 ] && [ "$found" -eq 0 ] && found="1 (exit $status)"
  printf '%-20s %12s executions %5s inputs added %s findings%s\n' "$name" "${executions:-?}" "$added" "$found" \
    "$( [ "$found" != 0 ] && echo " (build/fuzz/findings/$name/)")" > "$findings/line.txt"
}
export -f fuzz_one
export root build seconds
export limits_text="${limits[*]}"

echo "fuzz: ${#names[@]} targets, $seconds s each, $jobs at a time"
printf '%s\n' "${names[@]}" | xargs -P "$jobs" -I{} bash -c 'limits=($limits_text); fuzz_one "$1"' _ {}
failed=0
for name in "${names[@]}"; do
  cat "$build/findings/$name/line.txt"
  grep -q ' 0 findings$' "$build/findings/$name/line.txt" || failed=1
done
exit $failed
