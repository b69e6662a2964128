#!/usr/bin/env bash
# Plays the sample headless under the sanitizers for a number of frames with
# random input from each seed given. Every run starts the game as a player does
# (the first profile, "Play", the opening movie skipped) and makes a first save in
# the hall (Escape, "Save", the save list's "Save"). Then random input that leans
# toward what a player does: clicks on the places where the sample's zones and
# sprites are (doors, the trapdoor, the labyrinth's tiles, the key on the floor,
# the niche, the study's door) and on the exits of the screens that only their exit
# closes (the journal's, the documentation's and the puzzles' in the bottom right
# corner, the gallery of bonuses', the load screen's "Cancel", the back buttons of
# the options and of the save list, the niche's crack), right clicks (the tool
# bar), objects taken from the inventory and dropped on the view, the shortcut
# keys (O, P, C, J, B), Escape and the menu's Save, Load, Play, Credits, Bonus and
# Documentation, moves and clicks anywhere (but on the menu's "Quit", so that the
# session lasts, and on the save list's first line, so that the first save stays;
# the profile screen, whose exit in the corner ends the session, shows only before
# the random input starts). Between them, at random times, errands: from wherever
# the player is, the exits and Escape back to the menu, "Load" of the first save
# (the hall as it was then); in the hall screens closed without a load (the menu by
# Escape, the load screen by "Non", the pointer left on it), the view tilted down
# and the butler clicked where the tilted view draws him, Escape's menu over his talk,
# which goes on once it is closed (its lines skipped, a reply clicked), and the view
# brought level (twice, a right click between, for a tool bar left up);
# then the known way to the labyrinth (the hall's door,
# the gallery's trapdoor, the labyrinth's gate, a few steps) or to a puzzle (the
# keys of the crypt, the puzzle box and the serpent, the gallery's niche, the
# study's puzzle box), the two in turn, a few clicks inside, then random play
# again. Each errand writes a note into the log as it starts ("input: errand 3 to
# the labyrinth (frame 1234)"). The input is kept as a MORVANE_INPUT file per seed,
# so that a failure replays exactly.
# At the end of each run: no crash, no sanitizer report, no leak, the session
# lasting all its frames, the resident memory of the last thousand frames not
# growing (in a run of 3000 frames or more); the places, puzzles and screens the
# run visited, read from the log, each with the number of its log lines, and the
# place the run ended in (the last of them in the log). A player stuck fails the
# run: three errands in a row after which the log shows no load of the first save
# (the screen on top holds the game and none of the ways out answers, or the ways
# out lead round into a screen again); so does a deaf hall: an errand that loaded
# the first save and clicked the butler where he is drawn, twice, without his talk
# answering either click. An errand that the run's end cut short before its second
# click was over is not judged (its note "input: errand 3 is done with the butler"
# is missing from the log). The run says how many errands he answered at the first
# click and how many at the second.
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
  "way out|sample: out of the labyrinth"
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

# The player's input of one seed into <file>. The lines are written in the order
# of their frames; a point is given on the 800 x 600 screen and scaled to the size.
write_input() {
  local seed=$1 file=$2
  RANDOM=$seed
  # The places a player clicks: the doors and the trapdoor, the labyrinth's tiles
  # ahead (north, east, south, west), the key on the gallery's floor, the niche,
  # the study's door; the exits that close a screen: the journal's, the
  # documentation's and the puzzles' in the bottom right corner, the gallery of
  # bonuses', the load screen's "Cancel", the options' back button.
  local spots=("400 300" "400 300" "300 490" "400 110" "670 300" "400 490" "130 300" "617 482" "660 300"
    "120 300" "240 270" "760 562" "417 592" "415 573" "400 170" "575 462" "260 260")
  local keys=(o p c j b escape space enter tab a e one f1 f5 f10 leftShift)
  # The menu's buttons (over the game): Save, Load, Play, Credits, Bonus, Docs.
  local buttons=("296 268" "520 268" "296 352" "520 352" "520 436" "296 520")
  local frame=150 kind x y spot key
  # A click at <frame> on <x> <y> of the 800 x 600 screen.
  click() {
    echo "$1 move $(( $2 * width / 800 )) $(( $3 * height / 600 ))"
    echo "$(( $1 + 2 )) down left"; echo "$(( $1 + 3 )) up left"
  }
  press() {
    echo "$1 keydown $2"; echo "$(( $1 + 1 )) keyup $2"
  }
  # A click that leads on (a door, the trapdoor, the gate) whatever the tool bar's
  # state: the click, a right click, the click again. The tool bar in (or an object
  # in hand) takes the first click; the right click takes it away (or puts the
  # object back), and the second click leads on. The tool bar out, the first click
  # leads on, and the second one falls on the next place with the tool bar in,
  # where it does nothing.
  lead() {
    click $1 $2 $3
    echo "$(( $1 + 25 )) down right"; echo "$(( $1 + 26 )) up right"
    click $(( $1 + 50 )) $2 $3
  }
  # An errand: from wherever the player is, back into the manor's hall and on to the
  # labyrinth or to a puzzle, where random play goes on. The space bar ends a movie or
  # a line spoken; the close button of the help pages of the puzzle box and of the
  # serpent's board (whose buttons they hide) is clicked; the corner of the screens
  # that close there (the serpent's exit among them) is clicked twice, the second time
  # once a move of the serpent's board and its answer are over (the board shows them
  # for about 55 frames with the pointer hidden, taking no press); then the crack of
  # the niche seen close and the crypt's background above its wall are clicked, a
  # right click in the middle, and both again: the crypt and the niche rest while the
  # tool bar is up, and the right click takes away a tool bar that a random right
  # click raised over them (or raises one that the second clicks then leave alone;
  # over a close-up only its picture, not the margin around it, takes a right click
  # while the tool bar is up); Escape leaves the level for the menu (or the credits
  # for the options; it ends a line that a click started); the exits close any screen
  # still up: the options' back button, the save list's back button, the corner of the
  # journal, the documentation and the puzzles, the gallery of bonuses' exit, the load
  # screen's "Cancel", and the menu's "Resume" (Escape over the menu goes back to the
  # level); Escape again (the level under a closed screen), and the menu's
  # "Load" loads the first save (the first line of the load screen, which lists the
  # profile's saves alone: "Save.001"), made in the hall at the start, so that the
  # hall is seen as it was then and not as the random play left the view. The waits
  # are those the end-to-end checks use for the chapter's loading screen and the
  # scenes' cross-fades, from the later of the two clicks of each step.
  errand() {
    local to=$1 f=$frame n
    errands_made=$(( errands_made + 1 ))
    echo "# errand to the $to"
    echo "$f note errand $errands_made to the $to"
    press $f space
    click $(( f + 1 )) 400 473
    click $(( f + 5 )) 760 562
    click $(( f + 70 )) 760 562
    click $(( f + 80 )) 260 260
    click $(( f + 85 )) 400 10
    echo "$(( f + 100 )) move 400 300"; echo "$(( f + 105 )) down right"; echo "$(( f + 106 )) up right"
    click $(( f + 130 )) 260 260
    click $(( f + 135 )) 400 10
    f=$(( f + 140 ))
    press $(( f + 6 )) escape
    click $(( f + 20 )) 400 170
    click $(( f + 30 )) 575 462
    click $(( f + 40 )) 760 562
    click $(( f + 55 )) 417 592
    click $(( f + 70 )) 424 580
    click $(( f + 75 )) 296 184
    press $(( f + 90 )) escape
    click $(( f + 110 )) 520 268
    click $(( f + 130 )) 140 150
    click $(( f + 140 )) 175 573
    f=$(( f + 240 ))
    # The hall as the first save left it, its view level. Screens closed without a
    # load: the menu by Escape, the load screen by its "Non" in the bottom band, where
    # the pointer is left to rest (the view keeps still until it moves). Then twice,
    # a right click between (a tool bar left up, by the random play or by the right
    # click of the errand's first steps, stays up through the load, holds the view and
    # takes the first click): the view tilted down (the pointer 8 frames on the
    # bottom band) and the butler's legs clicked where that view draws them, his talk
    # beginning (noted as the errand's click on the butler, and its second one,
    # answered in the log by "sample: Anselme is spoken to"); Escape shows the menu
    # over the talk and Escape again closes the menu. The talk goes on: the space bar
    # skips the greeting and the question, the first reply is clicked and its answer
    # skipped; 8 frames on the top band bring the view level again. A last note says
    # that the clicks on the butler are over.
    press $f escape
    press $(( f + 20 )) escape
    press $(( f + 40 )) escape
    click $(( f + 55 )) 520 268
    click $(( f + 70 )) 415 573
    echo "$(( f + 100 )) note errand $errands_made clicks the butler"
    for (( n = 0; n < 2; n++ )); do
      local g=$(( f + 100 + n * 130 ))
      [ $n -eq 1 ] && echo "$g note errand $errands_made clicks the butler again"
      echo "$g move 400 590"; echo "$(( g + 8 )) move 400 300"
      click $(( g + 30 )) 660 210
      press $(( g + 45 )) escape
      press $(( g + 60 )) escape
      press $(( g + 66 )) space
      press $(( g + 72 )) space
      click $(( g + 78 )) 60 490
      press $(( g + 86 )) space
      echo "$(( g + 95 )) move 400 10"; echo "$(( g + 103 )) move 400 300"
      [ $n -eq 0 ] && { echo "$(( g + 115 )) down right"; echo "$(( g + 116 )) up right"; }
    done
    f=$(( f + 360 ))
    echo "$f note errand $errands_made is done with the butler"
    case $to in
      labyrinth)
        # The hall's door, the gallery's trapdoor, the labyrinth's gate; then a few
        # steps at random (a fall brings Maia back to the start).
        lead $f 400 300
        lead $(( f + 220 )) 300 490
        lead $(( f + 340 )) 400 300
        f=$(( f + 430 ))
        for (( n = RANDOM % 5; n >= 0; n-- )); do
          spot=(${spots[$(( 3 + RANDOM % 4 ))]})
          click $f ${spot[0]} ${spot[1]}
          f=$(( f + 40 + RANDOM % 40 ))
        done ;;
      puzzle)
        # The keys of the crypt, the puzzle box and the serpent in the hall, the
        # gallery's niche, the puzzle box in the study; then a few clicks inside.
        case $(( RANDOM % 5 )) in
          0) press $f c ;;
          1) press $f b ;;
          2) press $f p ;;
          3) lead $f 400 300; f=$(( f + 220 )); lead $f 120 300; f=$(( f + 50 )) ;;
          4) lead $f 400 300; f=$(( f + 220 )); lead $f 660 300; f=$(( f + 150 )); lead $f 675 180; f=$(( f + 50 )) ;;
        esac
        f=$(( f + 30 ))
        for (( n = RANDOM % 6; n >= 0; n-- )); do
          click $f $(( RANDOM % 800 )) $(( RANDOM % 600 ))
          f=$(( f + 15 + RANDOM % 50 ))
        done ;;
    esac
    frame=$f
  }
  {
    echo "# scripts/soak.sh $frames $seed"
    # The start: the first player's slot, "Play", the movie skipped; in the hall
    # Escape, the menu's "Save" and the save list's "Save" (twice, the list slides in
    # at the processor clock's pace) make the first save, which the errands load.
    printf '%s\n' "25 move 400 151" "26 down left" "27 up left" "31 move 296 352" "33 down left" "34 up left" \
      "40 keydown space" "41 keyup space"
    press 130 escape
    click 150 296 268
    click 310 455 284
    click 340 455 284
    frame=360
    # The errands come at random times, to the labyrinth and to a puzzle in turn
    # (the first one either), with random play between them.
    local errands=(labyrinth puzzle) turn=$(( RANDOM % 2 )) next=$(( frame + RANDOM % 150 )) errands_made=0
    while [ $frame -lt $(( frames - 40 )) ]; do
      if [ $frame -ge $next ]; then
        errand ${errands[$turn]}
        turn=$(( 1 - turn ))
        next=$(( frame + 100 + RANDOM % 400 ))
        continue
      fi
      kind=$(( RANDOM % 100 ))
      x=$(( RANDOM % width ))
      y=$(( RANDOM % height ))
      # The menu's "Quit" button (0.34, 0.70 of the screen, its caption to its right)
      # is left alone.
      if [ $(( x * 100 / width )) -ge 24 ] && [ $(( x * 100 / width )) -le 62 ] \
         && [ $(( y * 100 / height )) -ge 63 ] && [ $(( y * 100 / height )) -le 78 ]; then
        y=$(( height / 10 ))
      fi
      # Nor is the save list's first line (the first save, chosen, would be written over).
      if [ $(( x * 100 / width )) -ge 7 ] && [ $(( x * 100 / width )) -le 47 ] \
         && [ $(( y * 100 / height )) -le 9 ]; then
        y=$(( height / 5 ))
      fi
      if [ $kind -lt 30 ]; then
        # A click on a place of the sample, a little off its centre.
        spot=(${spots[$(( RANDOM % ${#spots[@]} ))]})
        click $frame $(( spot[0] + RANDOM % 21 - 10 )) $(( spot[1] + RANDOM % 21 - 10 ))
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
        click $(( frame + 40 )) ${spot[0]} ${spot[1]}
        echo "$(( frame + 50 )) move $x $y"; echo "$(( frame + 52 )) down left"; echo "$(( frame + 53 )) up left"
        frame=$(( frame + 53 ))
      elif [ $kind -lt 85 ]; then
        key=${keys[$(( RANDOM % ${#keys[@]} ))]}
        press $frame $key; frame=$(( frame + 1 ))
      else
        # Escape, then one of the menu's buttons once it is shown.
        spot=(${buttons[$(( RANDOM % ${#buttons[@]} ))]})
        press $frame escape
        click $(( frame + 20 )) ${spot[0]} ${spot[1]}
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
  # The game counts its own frames, not those of the movies it shows (the opening
  # movie at every "Play"): the frames presented, every hundredth of which the
  # memory file notes, say whether the session lasted.
  last_frame=$(tail -1 "$run/memory.txt" 2>/dev/null | awk '{ print $1 }')
  if [ -z "$failed" ] && [ "${last_frame:-0}" -lt $(( frames - frames % 100 )) ]; then
    failed="the session ended after ${last_frame:-0} of $frames frames"
  fi
  # The last thousand frames: the memory at their start and at the end.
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
  # Each place with the number of times its line came, and the place of the last one.
  visited=()
  last_place=""
  last_at=0
  for place in "${places[@]}"; do
    count=$(grep -ac -- "${place#*|}" "$log")
    [ "$count" -gt 0 ] || continue
    visited+=("${place%%|*} ($count)")
    at=$(grep -an -- "${place#*|}" "$log" | tail -1 | cut -d: -f1)
    [ "$at" -gt "$last_at" ] && { last_at=$at; last_place=${place%%|*}; }
  done
  (IFS=,; echo "soak: visited: ${visited[*]:-nothing}" | sed 's/,/, /g')
  echo "soak: ended in: ${last_place:-nowhere}"
  # The errands that reached nothing: no load in the log between an errand's note
  # and the next one's (or the end). Every errand loads the first save; a place or
  # a screen reached on the way is no sign that the way back answered.
  # The clicks of an errand on the butler where the tilted hall draws him, after its
  # load, that his talk answers neither of before the errand's note that they are
  # over: the scene is deaf there, and the run fails for the first such errand.
  read -r stuck deaf first second < <(awk '
    # Closes the errand open: a row of three or more that reached nothing is kept
    # (the first such row, from its first errand to its last).
    function close_errand() {
      if (errand == "") return
      if (reached) { row = 0; return }
      if (++row == 1) first = errand
      if (row >= 3 && (found == "" || from == first)) { from = first; found = first "_to_" errand }
    }
    # Judges the clicks on the butler of an errand that loaded the first save and ran
    # its course with him (a run may end before its last errand clicked twice).
    function close_click() {
      if (clicked != "" && reached && over) {
        if (answered == 1) tries1++
        else if (answered == 2) tries2++
        else if (deaf == "") deaf = clicked
      }
      clicked = ""
    }
    { sub(/\r$/, "") }
    /^input: errand [0-9]+ clicks the butler again/ { try = 2; next }
    /^input: errand [0-9]+ clicks the butler/ { clicked = $3; answered = 0; try = 1; over = 0; next }
    /^input: errand [0-9]+ is done with the butler/ { over = 1; next }
    /^input: errand / { close_click(); close_errand(); errand = $3; reached = 0; next }
    index($0, "sample: loaded slot") { reached = 1 }
    index($0, "sample: Anselme is spoken to") { if (clicked != "" && !over && !answered) answered = try }
    END {
      close_click(); close_errand()
      print (found == "" ? "-" : found), (deaf == "" ? "-" : deaf), tries1 + 0, tries2 + 0
    }' "$log")
  stuck=${stuck//_/ }
  if [ "$stuck" != "-" ]; then
    echo "soak: errands $stuck reached nothing (no load in the log after them)"
    failed=${failed:-"the player was stuck: errands $stuck reached nothing"}
  fi
  echo "soak: errands the butler answered: $first at the first click, $second at the second"
  if [ "$deaf" != "-" ]; then
    echo "soak: errand $deaf clicked the butler where the hall draws him and his talk did not answer"
    failed=${failed:-"the hall was deaf: errand $deaf's click on the butler went unanswered"}
  fi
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
