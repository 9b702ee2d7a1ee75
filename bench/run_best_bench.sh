#!/usr/bin/env bash
# --best against the plain coder and ffmpeg's IMA coder with -trellis 8:
# median SNR with the pack's own decoding rule (bench/snr_table.cpp) on the
# bundled example and on the game-like folder's effects and voice lines (a
# sample of 60 of them for ffmpeg, which is slow; the 2000 tiny files are one
# signal copied, so they are left out), ffmpeg's time per sample, and the
# wall time of whole runs: plain and --best, one job and the default, RUNS
# (default 3) runs each, interleaved, medians.
# With espeak-ng installed, also on eight synthesised spoken lines.
# Usage: bench/run_best_bench.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}

cmake --preset bench >/dev/null
cmake --build --preset bench --target tonebin snr_table make_game_folder >/dev/null
bin=build/bench
game=$bin/game
[ -d "$game/USA" ] || $bin/bench/make_game_folder "$game/USA"

now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The effects and voice lines, and every third effect and fifth line for ffmpeg.
mkdir -p "$work/all/SOUND" "$work/all/VOICE" "$work/some/SOUND" "$work/some/VOICE"
ln -s "$PWD/$game"/USA/SOUND/fx*.wav "$work/all/SOUND/"
ln -s "$PWD/$game"/USA/VOICE/line*.wav "$work/all/VOICE/"
for f in "$game"/USA/SOUND/fx*[036].wav "$game"/USA/SOUND/fx*9.wav; do ln -s "$PWD/$f" "$work/some/SOUND/"; done
for f in "$game"/USA/VOICE/line*[05].wav; do ln -s "$PWD/$f" "$work/some/VOICE/"; done

snr() {  # FOLDER LABEL
  local folder=$1 label=$2 ref coded samples start end
  ref=$(mktemp -d -p "$work") coded=$(mktemp -d -p "$work")
  $bin/bench/snr_table export "$folder" "$ref"
  samples=0
  start=$(now)
  for f in "$ref"/*.wav; do
    ffmpeg -nostdin -loglevel error -y -i "$f" -c:a adpcm_ima_wav -trellis 8 "$coded/$(basename "$f")"
  done
  end=$(now)
  for f in "$ref"/*.wav; do samples=$((samples + ($(stat -c %s "$f") - 44) / 2)); done
  printf '%-30s plain / search / --best / ffmpeg trellis 8, median SNR dB: %s\n' "$label" \
    "$($bin/bench/snr_table measure "$folder" "$coded" | tail -n 1 | cut -c 8-)"
  printf '%-30s ffmpeg -trellis 8: %.2f us per sample (%d samples, %d files)\n' "$label" \
    "$(echo "($end - $start) * 1000000 / $samples" | bc -l)" "$samples" "$(ls "$ref" | wc -l)"
}
snr examples/USA "bundled example"
# Speech from a real synthesiser, closer to recorded voice lines than the
# game folder's tones, when espeak-ng is installed.
if command -v espeak-ng >/dev/null; then
  mkdir -p "$work/speech/SOUND" "$work/speech/VOICE"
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
  snr "$work/speech" "espeak-ng speech, 8 lines"
fi
snr "$work/some" "game folder, ffmpeg sample"
printf '%-30s plain / search / --best, median SNR dB: %s\n' "game folder, 260 sounds" \
  "$($bin/bench/snr_table measure "$work/all" | tail -n 1 | cut -c 8-)"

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
plain_s=$(echo ${times[plain --jobs 1]} | tr ' ' '\n' | median)
for v in "${variants[@]}"; do
  s=$(echo ${times[$v]} | tr ' ' '\n' | median)
  printf 'tonebin %-16s %7.3f s = %5.2f x plain --jobs 1\n' "$v" "$s" "$(echo "$s / $plain_s" | bc -l)"
done
echo "cores: $(nproc), load average before: $(cut -d ' ' -f 1-3 /proc/loadavg)"
