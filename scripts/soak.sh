#!/usr/bin/env bash
# Plays the sample headless under the sanitizers for a number of frames with
# random input from each seed given. Every run starts the game as a player does
# (the first profile, "Play", the opening movie skipped), then plays random input
# that leans toward what a player does: clicks on the places where the sample's
# zones and sprites are (doors, the trapdoor, the labyrinth's tiles, the key on
# the floor) and the exits of the screens that only their exit closes (the
# journal's, the documentation's and the puzzles' in the bottom right corner, the
# gallery of bonuses' at the bottom), right clicks (the tool bar), objects taken
# from the inventory and dropped on the view, the shortcut keys (O, P, C, J, B),
# Escape and the menu's Save, Load and Play, moves and clicks anywhere (but on the
# menu's "Quit", so that the session lasts; the profile screen, whose exit in the
# corner ends the session, shows only before the random input starts). The input
# is kept as a MORVANE_INPUT file per seed, so that a failure replays exactly.
# At the end of each run: no crash, no sanitizer report, no leak, the resident
# memory of the last thousand frames not growing (in a run of 3000 frames or
# more); and the places, puzzles and screens the run visited, read from the log.
#   bash scripts/soak.sh [frames (3000)] [seed (random)]...
# Options before them: --build <folder> (build/test, built first unless
# --no-build), --work <folder> (<build>/soak), --size <width>x<height> (800x600,
# the game's screen), --expect <place> (a run whose log lacks the place fails:
# manor, gallery, labyrinth, puzzle), --bound <seconds> (a run that takes longer
# fails; none by default).
set -uo pipefail
cd "$(dirname "$0")/.."

build=build/test
work=""
size=800x600
make=1
expect=()
bound=0
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    --expect) expect+=("$2"); shift 2 ;;
    --bound) bound=$2; shift 2 ;;
    --no-build) make=0; shift ;;
    *) break ;;
  esac
done
frames=${1:-3000}
shift $(( $# > 0 ? 1 : 0 ))
seeds=("$@")
[ ${#seeds[@]} -eq 0 ] && seeds=($(( (RANDOM << 15 | RANDOM) % 1000000 )))
work=${work:-$build/soak}
width=${size%x*}
height=${size#*x}

if [ $make -eq 1 ]; then
  if [ ! -f "$build/build.ninja" ]; then
    echo "soak: no build in $build: run bash scripts/test.sh first" >&2
    exit 2
  fi
  cmake --build "$build" --target morvane morvane_sample >/dev/null || exit 2
fi

# The places of the sample, each with the log line that says the run was there.
places=(
  "manor|sample: in the hall"
  "gallery|sample: in the gallery"
  "study|sample: the door to the study"
  "labyrinth|sample: at the labyrinth's start"
  "niche|sample: in the niche"
  "crypt|sample: the crypt's wall is shown"
  "puzzle box|sample: the puzzle box is shown"
  "serpent|sample: the serpent's board is set"
  "options|sample: the options open"
  "save list|sample: the save list opens"
  "load screen|sample: Load, the saved games"
  "journal|sample: the journal opens"
  "documentation|sample: the documentation opens"
  "menu|sample: menu shown"
  "credits|sample: the credits roll"
  "gallery of bonuses|sample: the gallery opens"
)
# What --expect names: a place, or "puzzle" (any of the puzzles).
puzzle_lines="sample: in the niche|sample: the crypt's wall is shown|sample: the puzzle box is shown|sample: the serpent's board is set"

# The player's input of one seed into <file>.
write_input() {
  local seed=$1 file=$2
  RANDOM=$seed
  # The places a player clicks: the doors and the trapdoor, the labyrinth's tiles
  # ahead (north, east, south, west), the key on the gallery's floor, the study's
  # door; the exits in the bottom right corner and the gallery of bonuses' exit.
  local spots=("400 300" "400 300" "300 490" "400 110" "670 300" "400 490" "130 300" "617 482" "660 300"
    "120 300" "240 270" "745 555" "400 575")
  local keys=(o p c j b escape space enter tab a e one f1 f5 f10 leftShift)
  # The menu's buttons (over the game): Save, Load, Play, Credits, Bonus, Docs.
  local buttons=("296 268" "520 268" "296 352" "520 352" "520 436" "296 520")
  {
    echo "# scripts/soak.sh $frames $seed"
    # The start: the first player's slot, "Play", the movie skipped.
    printf '%s\n' "25 move 400 151" "26 down left" "27 up left" "31 move 296 352" "33 down left" "34 up left" \
      "40 keydown space" "41 keyup space"
    local frame=150 kind x y spot key
    while [ $frame -lt $(( frames - 40 )) ]; do
      kind=$(( RANDOM % 100 ))
      x=$(( RANDOM % width ))
      y=$(( RANDOM % height ))
      # The menu's "Quit" button (0.34, 0.70 of the screen, its caption to its right)
      # is left alone.
      if [ $(( x * 100 / width )) -ge 24 ] && [ $(( x * 100 / width )) -le 62 ] \
         && [ $(( y * 100 / height )) -ge 63 ] && [ $(( y * 100 / height )) -le 78 ]; then
        y=$(( height / 10 ))
      fi
      if [ $kind -lt 30 ]; then
        # A click on a place of the sample, a little off its centre.
        spot=(${spots[$(( RANDOM % ${#spots[@]} ))]})
        x=$(( spot[0] * width / 800 + RANDOM % 21 - 10 ))
        y=$(( spot[1] * height / 600 + RANDOM % 21 - 10 ))
        echo "$frame move $x $y"; echo "$(( frame + 2 )) down left"; echo "$(( frame + 3 )) up left"
        # A player waits for the way to the next place.
        frame=$(( frame + 3 + RANDOM % 60 ))
      elif [ $kind -lt 45 ]; then
        echo "$frame move $x $y"
      elif [ $kind -lt 55 ]; then
        echo "$frame move $x $y"; echo "$frame down left"; echo "$(( frame + 1 )) up left"; frame=$(( frame + 1 ))
      elif [ $kind -lt 63 ]; then
        echo "$frame move $x $y"; echo "$frame down right"; echo "$(( frame + 1 )) up right"; frame=$(( frame + 1 ))
      elif [ $kind -lt 70 ]; then
        # The tool bar in, an object taken from the inventory's first slot or the
        # magnifying glass and dropped on the view.
        local from=("375 530" "98 525")
        spot=(${from[$(( RANDOM % 2 ))]})
        echo "$frame down right"; echo "$(( frame + 1 )) up right"
        echo "$(( frame + 40 )) move $(( spot[0] * width / 800 )) $(( spot[1] * height / 600 ))"
        echo "$(( frame + 42 )) down left"; echo "$(( frame + 43 )) up left"
        echo "$(( frame + 50 )) move $x $y"; echo "$(( frame + 52 )) down left"; echo "$(( frame + 53 )) up left"
        frame=$(( frame + 53 ))
      elif [ $kind -lt 85 ]; then
        key=${keys[$(( RANDOM % ${#keys[@]} ))]}
        echo "$frame keydown $key"; echo "$(( frame + 1 )) keyup $key"; frame=$(( frame + 1 ))
      else
        # Escape, then one of the menu's buttons once it is shown.
        spot=(${buttons[$(( RANDOM % ${#buttons[@]} ))]})
        echo "$frame keydown escape"; echo "$(( frame + 1 )) keyup escape"
        echo "$(( frame + 20 )) move $(( spot[0] * width / 800 )) $(( spot[1] * height / 600 ))"
        echo "$(( frame + 22 )) down left"; echo "$(( frame + 23 )) up left"
        frame=$(( frame + 23 ))
      fi
      frame=$(( frame + 1 + RANDOM % 6 ))
    done
  } > "$file"
}

rm -rf "$work"
mkdir -p "$work/stage/Game/Bin"
work=$(cd "$work" && pwd)
cp "$build/app/morvane" "$work/stage/Game/Bin/"
cp -r "$build/sample/Datas" "$work/stage/Datas"
rm -rf "$work/stage/Datas/CMN/CMN/"{Scp,Lvl,Txt,Spr}

# Frames as fast as the machine draws them: the replayed input runs on the replay
# clock, a frame step of game time per frame and no wait for the wall clock.
export MORVANE_HEADLESS=1 SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}:quarantine_size_mb=2
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp}

failures=0
for seed in "${seeds[@]}"; do
  echo "soak: seed $seed, $frames frames (replay: bash scripts/soak.sh $frames $seed)"
  run=$work/seed-$seed
  mkdir -p "$run/Game/Bin"
  cp "$work/stage/Game/Bin/morvane" "$run/Game/Bin/"
  sed "s|^PATH=.*|PATH=$run/Datas/|" sample/config.ini > "$run/Game/Bin/config.ini"
  cp -r "$work/stage/Datas" "$run/Datas"
  input=$run/soak.input
  write_input "$seed" "$input"
  limit=()
  [ "$bound" -gt 0 ] && limit=(timeout -k 10 "$bound")
  start=$(date +%s%N)
  # The resident memory every hundred frames: "<frames> <kB>" (MORVANE_MEMORY).
  (cd "$run/Game/Bin" && exec "${limit[@]}" env MORVANE_INPUT="$input" MORVANE_FRAMES="$frames" \
     MORVANE_MEMORY="$run/memory.txt" ./morvane) > "$run/out.txt" 2> "$run/err.txt"
  rc=$?
  seconds=$(( ($(date +%s%N) - start) / 1000000000 ))
  log=$run/Game/Bin/report.log
  [ -f "$log" ] || log=/dev/null

  failed=""
  if grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$run/err.txt"; then
    failed="a sanitizer report"
  elif [ "$bound" -gt 0 ] && { [ $rc -eq 124 ] || [ $rc -eq 137 ]; }; then
    failed="the run took more than $bound s"
  elif [ $rc -ne 0 ]; then
    failed="exit code $rc"
  fi
  ran=$(sed -n 's/.*for \([0-9]*\) frames.*/\1/p' "$run/out.txt" | head -1)
  # The game counts its own frames, not those of the movies it shows (a hundred at most here).
  if [ -z "$failed" ] && [ "${ran:-0}" -lt $(( frames - 100 )) ]; then
    failed="the session ended after ${ran:-0} of $frames frames"
  fi
  # The last thousand frames: the memory at their start and at the end.
  last_frame=$(tail -1 "$run/memory.txt" 2>/dev/null | awk '{ print $1 }')
  read -r first last < <(awk -v from=$(( ${last_frame:-0} - 1000 )) '
    $1 >= from && a == "" { a = $2 } { b = $2 } END { print a, b }' "$run/memory.txt" 2>/dev/null)
  growth=$(( ${last:-0} - ${first:-0} ))
  start_rss=$(head -1 "$run/memory.txt" 2>/dev/null | awk '{ print $2 }')
  printf 'soak: %s frames in %s s, resident memory %s kB at frame 100, %s kB at frame %s; last thousand frames: %s -> %s kB\n' \
    "${ran:-?}" "$seconds" "${start_rss:-?}" "${last:-?}" "${last_frame:-?}" "${first:-?}" "${last:-?}"
  # Growing: more than 2% and 4 MB over the last thousand frames, in a run long enough
  # (3000 frames) that these come after the game's first places are loaded.
  if [ -z "$failed" ] && [ "$frames" -ge 3000 ] && [ "$growth" -gt 4096 ] && [ "$growth" -gt $(( ${first:-0} / 50 )) ]; then
    failed="the resident memory grew by $growth kB over the last thousand frames"
  fi

  # Where the run went, from its log.
  visited=()
  for place in "${places[@]}"; do
    grep -aq -- "${place#*|}" "$log" && visited+=("${place%%|*}")
  done
  echo "soak: visited: ${visited[*]:-nothing}"
  errors=$(grep -ac '^Erreur' "$log")
  if [ "$errors" -gt 0 ]; then
    echo "soak: $errors error lines in the log, the first: $(grep -a -m1 '^Erreur' "$log" | cut -c1-100)"
  fi
  for place in "${expect[@]}"; do
    case $place in
      puzzle) grep -aqE -- "$puzzle_lines" "$log" || failed=${failed:-"no puzzle was reached"} ;;
      *) line=$(printf '%s\n' "${places[@]}" | sed -n "s/^$place|//p")
         if [ -z "$line" ]; then
           failed=${failed:-"no place named $place"}
         elif ! grep -aq -- "$line" "$log"; then
           failed=${failed:-"the $place was not reached"}
         fi ;;
    esac
  done

  if [ -n "$failed" ]; then
    echo "soak: FAILED: $failed (seed $seed; input $input)"
    grep -m5 -E 'ERROR: |runtime error:|SUMMARY' "$run/err.txt"
    failures=$((failures + 1))
  else
    echo "soak: clean"
    # Keep the folder of a failed run only.
    rm -rf "$run/Datas" "$run/Game/Bin/morvane"
  fi
done
[ $failures -eq 0 ] || exit 1
