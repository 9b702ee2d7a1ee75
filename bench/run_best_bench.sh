#!/usr/bin/env bash
# Every coder on the same sounds: plain, --best and ffmpeg's IMA coder with
# -trellis 8 and -trellis 16, each fed the same mono 22050 Hz signal (ffmpeg in
# blocks of 1017 samples), SNR with the pack's own decoding rule
# (bench/snr_table.cpp), median gain over plain file by file, on three sets:
# - speech: eight lines spoken by espeak-ng;
# - game: effects and voice lines of the game-like folder (every third effect
#   and fifth line; trellis 16, far slower, on a fifth of those);
# - chiptune: squares, saws, pulses, sweeps, arpeggios and noise drums made by sox.
# Then the search's processor time per sample, ffmpeg's time per sample, and
# the wall time of whole runs on the game folder: plain and --best, one job
# and the default, RUNS (default 3) runs each, interleaved, medians.
# Needs sox, ffmpeg, espeak-ng and bc.
# Usage: bench/run_best_bench.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}

. bench/common.sh
build_bench tonebin snr_table


# The game folder's sample, and a fifth of it for trellis 16.
mkdir -p "$work/game/SOUND" "$work/game/VOICE" "$work/game16/SOUND" "$work/game16/VOICE"
for f in "$game"/USA/SOUND/fx*[036].wav "$game"/USA/SOUND/fx*9.wav; do ln -s "$PWD/$f" "$work/game/SOUND/"; done
for f in "$game"/USA/VOICE/line*[05].wav; do ln -s "$PWD/$f" "$work/game/VOICE/"; done
for f in "$game"/USA/SOUND/fx*[05]0.wav; do ln -s "$PWD/$f" "$work/game16/SOUND/"; done
for f in "$game"/USA/VOICE/line*[05]0.wav; do ln -s "$PWD/$f" "$work/game16/VOICE/"; done

mkdir -p "$work/speech/VOICE"
i=0
while read -r sentence; do
  i=$((i + 1))
  espeak-ng -w "$work/speech/VOICE/line$i.wav" "$sentence"
done <<'LINES'
Welcome back, commander. The fleet is ready.
Enemy units approaching from the north.
I need more ammunition, hurry!
Mission accomplished. Returning to base.
Warning: shields are failing.
Where did everybody go?
Hold this position until reinforcements arrive.
The bridge is out. Find another way across.
LINES

# Chiptune effects: one sox synth line each, mono 22050 Hz.
mkdir -p "$work/chip/SOUND"
i=0
while read -r effect; do
  i=$((i + 1))
  # shellcheck disable=SC2086
  sox -n -r 22050 -c 1 -b 16 "$work/chip/SOUND/chip$i.wav" $effect
done <<'EFFECTS'
synth 1 square 110 vol 0.5
synth 1 square 440 vol 0.8
synth 1 square 1760 vol 0.3
synth 1 square 220 0 0 12.5 vol 0.6
synth 1 square 660 0 0 25 vol 0.6
synth 1 square 3000 0 0 25 vol 0.4
synth 1 sawtooth 110 vol 0.7
synth 1 sawtooth 440 vol 0.5
synth 1 sawtooth 1000 vol 0.3
synth 1 triangle 220 vol 0.8
synth 0.8 square 200-2000 vol 0.5
synth 0.8 square 1500-100 0 0 25 vol 0.5
synth 0.6 sawtooth 880-110 vol 0.6 fade 0 0.6 0.5
synth 0.1 square 523 vol 0.5 : synth 0.1 square 659 vol 0.5 : synth 0.1 square 784 vol 0.5 : synth 0.1 square 1047 vol 0.5
synth 0.08 square 262 0 0 12.5 vol 0.6 : synth 0.08 square 330 0 0 12.5 vol 0.6 : synth 0.08 square 392 0 0 12.5 vol 0.6 repeat 3
synth 0.3 whitenoise vol 0.7 fade 0 0.3 0.28
synth 0.5 brownnoise vol 0.8 fade 0 0.5 0.45
synth 1 square 440 vol 0.5 tremolo 8 60
synth 1 square 330 square 331 vol 0.4
synth 0.5 square 100 vol 0.9 fade 0 0.5 0.4
EFFECTS

declare -A ffmpeg_seconds ffmpeg_samples
export_and_code() {  # FOLDER NAME TRELLIS...: writes $work/NAME.ref and $work/NAME.TRELLIS
  local folder=$1 name=$2 trellis start end f
  shift 2
  mkdir -p "$work/$name.ref"
  $bin/bench/snr_table export "$folder" "$work/$name.ref"
  for trellis in "$@"; do
    mkdir -p "$work/$name.$trellis"
    start=$(now)
    for f in "$work/$name.ref"/*.wav; do
      ffmpeg -nostdin -loglevel error -y -i "$f" -c:a adpcm_ima_wav -block_size 512 -trellis "$trellis" \
        "$work/$name.$trellis/$(basename "$f")"
    done
    end=$(now)
    ffmpeg_seconds[$trellis]=$(echo "${ffmpeg_seconds[$trellis]:-0} + $end - $start" | bc -l)
    for f in "$work/$name.ref"/*.wav; do
      ffmpeg_samples[$trellis]=$((${ffmpeg_samples[$trellis]:-0} + ($(stat -c %s "$f") - 44) / 2))
    done
  done
}

report() {  # LABEL FOLDER NAME TRELLIS...
  local label=$1 folder=$2 name=$3 coded=() trellis
  shift 3
  for trellis in "$@"; do coded+=("$work/$name.$trellis"); done
  $bin/bench/snr_table measure "$folder" "${coded[@]}" >"$work/$name.table"
  printf '%s (%d sounds), columns: plain / search / --best / ffmpeg -trellis %s\n' "$label" \
    $(($(wc -l <"$work/$name.table") - 4)) "$*"
  tail -n 3 "$work/$name.table" | sed 's/^/  /'
}

export_and_code "$work/speech" speech 8 16
export_and_code "$work/chip" chip 8 16
export_and_code "$work/game" game 8
export_and_code "$work/game16" game16 16
report "espeak-ng speech" "$work/speech" speech 8 16
report "chiptune effects" "$work/chip" chip 8 16
report "game folder sample" "$work/game" game 8
report "game folder, a fifth of the sample" "$work/game16" game16 16
for trellis in 8 16; do
  printf 'ffmpeg -trellis %s: %.2f us per sample (%d samples, one file at a time, process start included)\n' \
    "$trellis" "$(echo "${ffmpeg_seconds[$trellis]} * 1000000 / ${ffmpeg_samples[$trellis]}" | bc -l)" \
    "${ffmpeg_samples[$trellis]}"
done

files=("$game"/USA/SOUND/*.wav "$game"/USA/VOICE/*.wav)
cat "${files[@]}" >/dev/null
declare -A times
variants=("plain --jobs 1" "plain" "--best --jobs 1" "--best")
for _ in $(seq "$runs"); do
  for v in "${variants[@]}"; do
    args=${v#plain}
    start=$(now)
    # shellcheck disable=SC2086
    $bin/tonebin $args "$game/USA" "$work/SOUND.PAK" >/dev/null
    end=$(now)
    times[$v]+="$(echo "$end - $start" | bc -l) "
  done
done
plain_s=$(echo ${times[plain]} | tr ' ' '\n' | median)
for v in "${variants[@]}"; do
  s=$(echo ${times[$v]} | tr ' ' '\n' | median)
  printf 'tonebin %-16s %7.3f s = %5.2f x plain with the default jobs\n' "$v" "$s" "$(echo "$s / $plain_s" | bc -l)"
done
echo "cores: $(nproc), load average after: $(cut -d ' ' -f 1-3 /proc/loadavg)"
