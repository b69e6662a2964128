#!/usr/bin/env bash
# Start-up of the whole program: the release program on the staged sample game,
# headless, from the process start until it has presented its first frame and
# ended (MORVANE_FRAMES=1). Stages the sample as scripts/run-sample.sh does (one
# run, not counted), then runs the program RUNS times (default 15) and prints
# the wall time of each run and their minimum, median and maximum in ms.
# The figure holds the end of the program too (about 20 ms: the sound device
# closed, the log written). On a shared machine, quote the median.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-15}

export MORVANE_HEADLESS=1 MORVANE_FRAMES=1 SDL_AUDIODRIVER=dummy
bash scripts/run-sample.sh >/dev/null
program=build/release/sample-run/Game/Bin/morvane

times=()
for ((i = 0; i < runs; i++)); do
    start=$EPOCHREALTIME
    "$program" >/dev/null
    end=$EPOCHREALTIME
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", (b - a) * 1000 }')")
done
printf '%s\n' "${times[@]}" | sort -n | awk -v runs="$runs" '
    { t[NR] = $1 }
    END {
        median = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
        printf "startup: %d runs, first frame and end, wall ms: min %.1f, median %.1f, max %.1f\n", runs, t[1], median, t[NR]
    }'
