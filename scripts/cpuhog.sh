#!/usr/bin/env bash
# Keeps every core busy: twice as many busy loops as the machine has cores, for
# <seconds> at most (600 by default), or until the script is stopped (its loops
# end with it). Checks that must hold on a loaded machine run beside it:
#   bash scripts/cpuhog.sh [seconds] &
# or run one command beside the load (ten minutes at most), ending with its exit code:
#   bash scripts/cpuhog.sh --while <command> [arguments...]
set -u
if [ "${1:-}" = "--while" ]; then
  shift
  bash "$0" 600 &
  hog=$!
  "$@"
  rc=$?
  kill "$hog" 2>/dev/null
  wait "$hog" 2>/dev/null
  exit $rc
fi
seconds=${1:-600}
count=$(( 2 * $(nproc) ))
pids=()
stop() {
  kill "${pids[@]}" 2>/dev/null
  exit 0
}
trap stop TERM INT HUP
for ((i = 0; i < count; i++)); do
  timeout "$seconds" sh -c 'while :; do :; done' &
  pids+=($!)
done
wait
