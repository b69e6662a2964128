#!/usr/bin/env bash
# The sample played once per platform call that its play makes, with that call
# failing (MORVANE_FAULT, os/faults.h): once, and from its first time on. A
# reference run lists the calls (MORVANE_CALLS) with the frame of their first
# time; each faulty run plays only until some frames after that one. Every run
# must end with exit 0, or exit 1 with a line that says what failed: never a
# crash, a run past its bound, a sanitizer report, a save file cut short or its
# temporary file left. Prints the table of calls and results (an exit 0 with the
# first error line of its log, or "nothing said" when the log has none); exit 1
# when a run broke the rule.
#   fault_sweep.sh <program> <config.ini> <sample data> <work folder> <input file> [jobs]
# Environment: FAULT_SWEEP_AFTER (frames played after the call's first time, 20),
# FAULT_SWEEP_BOUND (seconds a run may take, 180), FAULT_SWEEP_ONLY (a regular
# expression: only the calls it matches).
set -uo pipefail

if [ "${1:-}" = "--run" ]; then
  # One run: --run <work> <mode> <call> <frames>
  work=$2 mode=$3 call=$4 frames=$5
  safe=$(printf '%s-%s' "$mode" "$call" | tr -c 'A-Za-z0-9_.-' '_')
  dir=$work/runs/$safe
  rm -rf "$dir"
  mkdir -p "$dir/Game/Bin"
  cp "$work/stage/Game/Bin/"* "$dir/Game/Bin/"
  sed "s|^PATH=.*|PATH=$dir/Datas/|" "$work/stage/Game/Bin/config.ini" > "$dir/Game/Bin/config.ini"
  # The data shared by hard links: the program replaces whole files, never writes into them.
  cp -al "$work/stage/Datas" "$dir/Datas" 2>/dev/null || cp -r "$work/stage/Datas" "$dir/Datas"
  program=$(basename "$(cat "$work/program")")
  start=$(date +%s)
  (cd "$dir/Game/Bin" && exec timeout -k 10 "$(cat "$work/bound")" env MORVANE_HEADLESS=1 MORVANE_FRAMES="$frames" \
     MORVANE_INPUT="$(cat "$work/input")" MORVANE_FAULT="$mode:$call" "./$program") \
     > "$dir/out.txt" 2> "$dir/err.txt"
  rc=$?
  seconds=$(( $(date +%s) - start ))
  log=$dir/Game/Bin/report.log
  [ -f "$log" ] || log=/dev/null
  said=$(grep -a -m1 -iE '^(erreur|error)' "$log" | tr -d '\r' | cut -c1-110)
  told=$(grep -a -v "MORVANE_FAULT:" "$dir/err.txt" | grep -a -m1 '^morvane: ' | cut -c1-110)
  bad=""
  if grep -a -qE 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|ThreadSanitizer' "$dir/err.txt"; then
    bad="sanitizer report: $(grep -a -m1 -E 'ERROR: |runtime error:' "$dir/err.txt" | cut -c1-100)"
  elif [ $rc -eq 124 ] || [ $rc -eq 137 ]; then
    bad="ran past its bound"
  elif [ $rc -ne 0 ] && [ $rc -ne 1 ]; then
    bad="crash (exit $rc)"
  fi
  # Saves are written whole or not at all: every save file there is whole.
  if [ -z "$bad" ]; then
    while IFS= read -r -d '' save; do
      if [ "$(head -c 3 "$save")" != "SAV" ]; then
        bad="save cut short: ${save#"$dir"/}"
      fi
    done < <(find "$dir/Datas" -newer "$work/program" \( -iname '*.sav' -o -iname '*.tmp' \) -print0)
    left=$(find "$dir/Datas" -name '*.part' | head -1)
    [ -n "$left" ] && bad="a save's temporary file left: ${left#"$dir"/}"
  fi
  if [ -z "$bad" ] && [ $rc -eq 1 ] && [ -z "$said$told" ]; then
    bad="exit 1 without a line that says what failed"
  fi
  if [ -n "$bad" ]; then
    result="FAIL $bad"
  elif [ $rc -eq 0 ] && [ -z "$said" ]; then
    # The engine went on as if nothing had failed: no harm seen, and nothing said either.
    result="exit 0, nothing said"
  elif [ $rc -eq 0 ]; then
    result="exit 0: $said"
  else
    result="exit 1: ${told:-$said}"
  fi
  printf '%s\t%s\t%s\t%ss\n' "$call" "$mode" "$result" "$seconds" > "$dir/result.txt"
  # Keep the folder of a broken run only.
  case $result in FAIL*) ;; *) rm -rf "$dir/Datas" "$dir/Game" ;; esac
  exit 0
fi

program=$(realpath "$1") config=$(realpath "$2") data=$(realpath "$3") work=$4 input=$(realpath "$5") jobs=${6:-4}
after=${FAULT_SWEEP_AFTER:-20}
bound=${FAULT_SWEEP_BOUND:-180}
here=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
rm -rf "$work"
mkdir -p "$work/stage/Game/Bin" "$work/runs"
work=$(cd "$work" && pwd)
echo "$program" > "$work/program"
echo "$input" > "$work/input"
echo "$bound" > "$work/bound"
cp "$program" "$config" "$work/stage/Game/Bin/"
cp -r "$data" "$work/stage/Datas"
# Staged as an installed game: scripts, levels, texts and sprites from the archive.
rm -rf "$work/stage/Datas/CMN/CMN/"{Scp,Lvl,Txt,Spr}

# The reference run: the calls of the whole play.
ref=$work/reference
mkdir -p "$ref/Game/Bin"
cp "$work/stage/Game/Bin/"* "$ref/Game/Bin/"
sed "s|^PATH=.*|PATH=$work/stage/Datas/|" "$config" > "$ref/Game/Bin/config.ini"
sed "s|^PATH=.*|PATH=$work/stage/Datas/|" "$config" > "$work/stage/Game/Bin/config.ini"
name=$(basename "$program")
(cd "$ref/Game/Bin" && MORVANE_HEADLESS=1 MORVANE_INPUT="$input" MORVANE_CALLS="$work/calls.txt" \
   timeout -k 10 "$bound" "./$name") > "$ref/out.txt" 2> "$ref/err.txt"
rc=$?
if [ $rc -ne 0 ] || [ ! -s "$work/calls.txt" ]; then
  echo "fault sweep: the reference run failed (exit $rc)"
  cat "$ref/out.txt" "$ref/err.txt"
  exit 1
fi
# The reference run left its saves in the shared data: the faulty runs start from the same data.
rm -rf "$work/stage/Datas"
cp -r "$data" "$work/stage/Datas"
rm -rf "$work/stage/Datas/CMN/CMN/"{Scp,Lvl,Txt,Spr}
touch "$work/program"
total=$(sed -n 's/.*for \([0-9]*\) frames.*/\1/p' "$ref/out.txt" | head -1)
total=${total:-200}

only=${FAULT_SWEEP_ONLY:-.}
count=0
while read -r call calls first; do
  [[ $call =~ $only ]] || continue
  frames=$(( first + after ))
  [ $frames -gt $total ] && frames=$total
  [ $frames -lt 1 ] && frames=1
  # A call the play makes once fails the same way once and always.
  modes="once always"
  [ "$calls" -le 1 ] && modes=once
  for mode in $modes; do
    printf '%s %s %s\n' "$mode" "$call" "$frames"
  done
  count=$((count + 1))
done < "$work/calls.txt" > "$work/plan.txt"

echo "fault sweep: $count calls made by the play of $total frames, each failed once and always" \
  "(once alone for a call made once), $jobs at a time"
start=$(date +%s)
xargs -P "$jobs" -L 1 bash "$here" --run "$work" < "$work/plan.txt"
echo "fault sweep: $(( $(date +%s) - start )) s"

broken=0
silent=0
printf '%-52s %-7s %s\n' "call" "fails" "result"
while read -r mode call frames; do
  safe=$(printf '%s-%s' "$mode" "$call" | tr -c 'A-Za-z0-9_.-' '_')
  line=$(cat "$work/runs/$safe/result.txt" 2>/dev/null || printf '%s\t%s\tFAIL no result\t-\n' "$call" "$mode")
  IFS=$'\t' read -r c m result seconds <<< "$line"
  printf '%-52s %-7s %s (%s)\n' "$c" "$m" "$result" "$seconds"
  case $result in FAIL*) broken=$((broken + 1)) ;; "exit 0, nothing said") silent=$((silent + 1)) ;; esac
done < "$work/plan.txt"
echo "fault sweep: $silent runs went on without a word of the failure"
if [ $broken -gt 0 ]; then
  echo "fault sweep: $broken runs broke the rule (their folders are under $work/runs)"
  exit 1
fi
echo "fault sweep: every run ended as it should"
