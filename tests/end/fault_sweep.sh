#!/usr/bin/env bash
# The sample played once per platform call that its play makes, with that call
# failing (MORVANE_FAULT, os/faults.h): once, and from its first time on. A
# reference run lists the calls (MORVANE_CALLS) with the frame of their first
# time; each faulty run plays only until some frames after that one. Every run
# must end with exit 0, or exit 1 with a line that says what failed: never a
# crash, a run past its bound, a sanitizer report, a save file cut short or its
# temporary file left. A run that ends with exit 0 and no error line in its log
# breaks the rule too, unless its call and mode stand on the allow list below
# with the reason why that failure changes nothing a player or a reader of the
# log could notice. Prints the table of calls and results (an exit 0 with the
# first error line of its log, or "nothing said" when the log has none, with the
# allow list's reason); exit 1 when a run broke the rule.
# The allow list holds for both renderers: a reason is true in software and in
# hardware mode.
#   fault_sweep.sh [--hardware] <program> <config.ini> <sample data> <work folder> <input file> [jobs]
# --hardware plays in hardware mode (bUseHardware=1: the Direct3D device draws).
# Environment: FAULT_SWEEP_AFTER (frames played after the call's first time, 20),
# FAULT_SWEEP_BOUND (seconds a run may take, 600), FAULT_SWEEP_ONLY (a regular
# expression: only the calls it matches).
set -uo pipefail

# The silent failures allowed: "<call> <mode (once, always or *)> <why nothing shows>".
allowed_silent() {
  cat <<'ALLOWED'
DirectDrawCreateEx once made only by the DirectX version probe, which runs before the program reads MORVANE_FAULT: the failure is never injected
IDirectDraw4::QueryInterface(IDirectDraw2) once made only by the DirectX version probe, before the program reads MORVANE_FAULT: never injected
IDirectDrawSurface4::QueryInterface(IDirectDrawSurface3) once made only by the DirectX version probe, before the program reads MORVANE_FAULT: never injected
IDirectDrawSurface4::QueryInterface(IDirectDrawSurface4) once made only by the DirectX version probe, before the program reads MORVANE_FAULT: never injected
IDirectDraw4::GetDeviceIdentifier once asked only to tell an NVIDIA adapter, for the hardware path; the identifier stays zero, which is what every other adapter reads as
IDirectSoundBuffer::GetCaps once the first asks a new buffer's size for the sound library's budget of buffer memory only: one buffer left out of the total lets the budget admit that much more before it frees idle copies, which nothing heard or shown reflects
IDirectSoundBuffer::GetCurrentPosition once the first is the poll of a stream's notification positions: the next poll reads the position again, so a notification comes one poll later at most
IDirectSoundBuffer::QueryInterface(IKsPropertySet) once the property set serves EAX reverb only, which this DirectSound does not offer: without it the buffer plays the same
IKsPropertySet::QuerySupport * asks whether the buffer's EAX reverb can be set; this DirectSound offers no reverb, and a failed answer reads the same: no reverb, the buffer plays the same
ALLOWED
}

# The allow list's reason for a silent run of <call> <mode>; empty when it is not on the list.
silent_reason() {
  allowed_silent | awk -v call="$1" -v mode="$2" '
    $1 == call && ($2 == mode || $2 == "*") { $1 = ""; $2 = ""; sub(/^ +/, ""); print; exit }'
}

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
  # An error line, or the line of a DirectX failure that the engine caught and went on from.
  said=$(grep -a -m1 -iE '^(erreur|error|direct (draw|input) \()' "$log" | tr -d '\r' | cut -c1-110)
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

hardware=0
if [ "${1:-}" = "--hardware" ]; then
  hardware=1
  shift
fi
program=$(realpath "$1") config=$(realpath "$2") data=$(realpath "$3") work=$4 input=$(realpath "$5") jobs=${6:-4}
after=${FAULT_SWEEP_AFTER:-20}
bound=${FAULT_SWEEP_BOUND:-600}
here=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
rm -rf "$work"
mkdir -p "$work/stage/Game/Bin" "$work/runs"
work=$(cd "$work" && pwd)
echo "$program" > "$work/program"
echo "$input" > "$work/input"
echo "$bound" > "$work/bound"
cp "$program" "$work/stage/Game/Bin/"
if [ $hardware -eq 1 ]; then
  # One thread of Mesa's software rasteriser per run: the sweep runs several at once.
  export LP_NUM_THREADS=${LP_NUM_THREADS:-1}
  sed 's/^bUseHardware=[0-9]*/bUseHardware=1/' "$config" > "$work/config.ini"
else
  cp "$config" "$work/config.ini"
fi
config=$work/config.ini
cp "$config" "$work/stage/Game/Bin/"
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

renderer=software
[ $hardware -eq 1 ] && renderer=hardware
echo "fault sweep ($renderer mode): $count calls made by the play of $total frames, each failed once and always" \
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
  if [ "$result" = "exit 0, nothing said" ]; then
    reason=$(silent_reason "$c" "$m")
    if [ -n "$reason" ]; then
      result="exit 0, nothing said (allowed: $reason)"
      silent=$((silent + 1))
    else
      result="FAIL exit 0 without a word of the failure, and not on the allow list"
    fi
  fi
  printf '%-52s %-7s %s (%s)\n' "$c" "$m" "$result" "$seconds"
  case $result in FAIL*) broken=$((broken + 1)) ;; esac
done < "$work/plan.txt"
echo "fault sweep: $silent runs went on without a word of the failure, each on the allow list"
if [ $broken -gt 0 ]; then
  echo "fault sweep: $broken runs broke the rule (their folders are under $work/runs)"
  exit 1
fi
echo "fault sweep: every run ended as it should"
