#!/usr/bin/env bash
# Plays the sample headless under the sanitizers for a number of frames with
# random input from a seed: moves, clicks and keys anywhere on the screen (but
# on the menu's "Quit" button, so that the session lasts). The seed is printed;
# the input is kept as a MORVANE_INPUT file, so that a failure replays exactly.
# At the end: no crash, no sanitizer report, no leak, and the resident memory of
# the last thousand frames not growing.
#   bash scripts/soak.sh [frames (3000)] [seed (random)]
# Options before them: --build <folder> (build/test, built first unless
# --no-build), --work <folder> (<build>/soak), --size <width>x<height> (800x600, the game's screen).
set -uo pipefail
cd "$(dirname "$0")/.."

build=build/test
work=""
size=800x600
make=1
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    --no-build) make=0; shift ;;
    *) break ;;
  esac
done
frames=${1:-3000}
seed=${2:-$(( (RANDOM << 15 | RANDOM) % 1000000 ))}
work=${work:-$build/soak}
width=${size%x*}
height=${size#*x}
echo "soak: seed $seed, $frames frames (replay: bash scripts/soak.sh $frames $seed)"

if [ $make -eq 1 ]; then
  if [ ! -f "$build/build.ninja" ]; then
    echo "soak: no build in $build: run bash scripts/test.sh first" >&2
    exit 2
  fi
  cmake --build "$build" --target morvane morvane_sample >/dev/null || exit 2
fi

rm -rf "$work"
mkdir -p "$work/Game/Bin"
work=$(cd "$work" && pwd)
cp "$build/app/morvane" "$work/Game/Bin/"
sed "s|^PATH=.*|PATH=$work/Datas/|" sample/config.ini > "$work/Game/Bin/config.ini"
cp -r "$build/sample/Datas" "$work/Datas"
rm -rf "$work/Datas/CMN/CMN/"{Scp,Lvl,Txt,Spr}

# The input: an event every few frames, the last one 40 frames before the end.
input=$work/soak.input
RANDOM=$seed
keys=(escape space enter tab backspace a e i o u z q s d f one two three f1 f2 f3 f5 f9 f10 f12 leftShift leftControl)
{
  echo "# scripts/soak.sh $frames $seed"
  frame=2
  while [ $frame -lt $(( frames - 40 )) ]; do
    kind=$(( RANDOM % 10 ))
    x=$(( RANDOM % width ))
    y=$(( RANDOM % height ))
    # The menu's "Quit" button (0.34, 0.70 of the screen, its caption to its right).
    if [ $(( x * 100 / width )) -ge 24 ] && [ $(( x * 100 / width )) -le 62 ] \
       && [ $(( y * 100 / height )) -ge 63 ] && [ $(( y * 100 / height )) -le 78 ]; then
      y=$(( height / 10 ))
    fi
    # The profile screen's exit button (0.93, 0.92 of the screen).
    if [ $(( x * 100 / width )) -ge 91 ] && [ $(( y * 100 / height )) -ge 90 ]; then
      y=$(( height / 10 ))
    fi
    case $kind in
      0|1|2|3|4) echo "$frame move $x $y" ;;
      5|6) echo "$frame move $x $y"; echo "$frame down left"; echo "$(( frame + 1 )) up left"; frame=$(( frame + 1 )) ;;
      7) echo "$frame move $x $y"; echo "$frame down right"; echo "$(( frame + 1 )) up right"; frame=$(( frame + 1 )) ;;
      *) key=${keys[$(( RANDOM % ${#keys[@]} ))]}
         echo "$frame keydown $key"; echo "$(( frame + 1 )) keyup $key"; frame=$(( frame + 1 )) ;;
    esac
    frame=$(( frame + 1 + RANDOM % 6 ))
  done
} > "$input"

# Frames as fast as the machine draws them: the replayed input runs on the replay
# clock, a frame step of game time per frame and no wait for the wall clock.
export MORVANE_HEADLESS=1 SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}:quarantine_size_mb=2
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp}
start=$(date +%s%N)
# The resident memory every hundred frames: "<frames> <kB>" (MORVANE_MEMORY).
(cd "$work/Game/Bin" && exec env MORVANE_INPUT="$input" MORVANE_FRAMES="$frames" MORVANE_MEMORY="$work/memory.txt" \
   ./morvane) > "$work/out.txt" 2> "$work/err.txt"
rc=$?
seconds=$(( ($(date +%s%N) - start) / 1000000000 ))

failed=""
if grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$work/err.txt"; then
  failed="a sanitizer report"
elif [ $rc -ne 0 ]; then
  failed="exit code $rc"
fi
ran=$(sed -n 's/.*for \([0-9]*\) frames.*/\1/p' "$work/out.txt" | head -1)
# The game counts its own frames, not those of the movies it shows (a hundred at most here).
if [ -z "$failed" ] && [ "${ran:-0}" -lt $(( frames - 100 )) ]; then
  failed="the session ended after ${ran:-0} of $frames frames"
fi
# The last thousand frames: the memory at their start and at the end.
last_frame=$(tail -1 "$work/memory.txt" 2>/dev/null | awk '{ print $1 }')
read -r first last < <(awk -v from=$(( ${last_frame:-0} - 1000 )) '
  $1 >= from && a == "" { a = $2 } { b = $2 } END { print a, b }' "$work/memory.txt" 2>/dev/null)
growth=$(( ${last:-0} - ${first:-0} ))
start_rss=$(head -1 "$work/memory.txt" 2>/dev/null | awk '{ print $2 }')
end_rss=${last:-?}
printf 'soak: %s frames in %s s, resident memory %s kB at frame 100, %s kB at frame %s; last thousand frames: %s -> %s kB\n' \
  "${ran:-?}" "$seconds" "${start_rss:-?}" "$end_rss" "${last_frame:-?}" "${first:-?}" "${last:-?}"
# Growing: more than 2% and 4 MB over the last thousand frames.
if [ -z "$failed" ] && [ "$growth" -gt 4096 ] && [ "$growth" -gt $(( ${first:-0} / 50 )) ]; then
  failed="the resident memory grew by $growth kB over the last thousand frames"
fi
if [ -n "$failed" ]; then
  echo "soak: FAILED: $failed (seed $seed; input $input)"
  grep -m5 -E 'ERROR: |runtime error:|SUMMARY' "$work/err.txt"
  exit 1
fi
echo "soak: clean"
