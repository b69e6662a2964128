#!/usr/bin/env bash
# Start-up of the whole program: the release program on the staged sample game,
# headless, from the process start until it has presented its first frame and
# ended (MORVANE_FRAMES=1). Stages the sample as scripts/run-sample.sh does (one
# run, not counted), then runs the program and the floor program
# (bench/floor/startup_floor.cpp: the same shared libraries, SDL's video, OpenAL's
# device and fontconfig's font list opened and closed, nothing else) RUNS times
# each (default 15), one after the other, and prints the wall time of each in ms:
# minimum, median and maximum.
# The program's figure holds the waits the game makes by design: one second at the
# game's start, one at its end and 50 ms after the sound start. The line "own
# work" is the program's median less those waits and less the floor's median.
# The figure holds the end of the program too (the sound device closed, the log
# written). On a shared machine, quote the medians.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-15}
waits=2050

export MORVANE_HEADLESS=1 MORVANE_FRAMES=1 SDL_AUDIODRIVER=dummy
bash scripts/run-sample.sh >/dev/null
cmake --build build/release -j "${MORVANE_JOBS:-$(nproc)}" --target morvane_startup_floor >/dev/null
program=build/release/sample-run/Game/Bin/morvane
floor=build/release/bench/morvane_startup_floor

wall()
{
    local start end
    start=$EPOCHREALTIME
    "$@" >/dev/null 2>&1
    end=$EPOCHREALTIME
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", (b - a) * 1000 }'
}

programTimes=()
floorTimes=()
for ((i = 0; i < runs; i++)); do
    programTimes+=("$(wall "$program")")
    floorTimes+=("$(wall "$floor")")
done
summary()
{
    sort -n | awk -v runs="$runs" -v name="$1" -v what="$2" '
        { t[NR] = $1 }
        END {
            median = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
            printf "%s: %d runs, %s, wall ms: min %.1f, median %.1f, max %.1f\n", name, runs, what, t[1], median, t[NR]
            print median > "/dev/stderr"
        }'
}
{ programMedian=$(printf '%s\n' "${programTimes[@]}" | summary startup "first frame and end" 2>&1 >&3); } 3>&1
{ floorMedian=$(printf '%s\n' "${floorTimes[@]}" | summary floor "libraries opened and closed" 2>&1 >&3); } 3>&1
awk -v p="$programMedian" -v f="$floorMedian" -v w="$waits" 'BEGIN {
    printf "own work: %.1f ms (the median less the game'"'"'s %d ms of waits and the floor'"'"'s median)\n", p - w - f, w }'
