#!/usr/bin/env bash
# Whole-run benchmark on a game-like folder (made once by make_game_folder):
# tonebin's wall time and peak memory against the floor of a run, the time to
# read the files plus the coder's own time for their samples. Medians of
# RUNS runs (default 5), warm file cache. With ffmpeg installed, also times
# converting the same files one by one to 22050 Hz mono IMA ADPCM (one run).
# Usage: bench/run_game_bench.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}

. bench/common.sh
build_bench tonebin coder_floor

files=("$game"/USA/SOUND/*.wav "$game"/USA/VOICE/*.wav)
cat "${files[@]}" >/dev/null  # warm the cache


read_times=() run_times=() run_rss=()
for _ in $(seq "$runs"); do
  start=$(now); cat "${files[@]}" >/dev/null; end=$(now)
  read_times+=("$(echo "$end - $start" | bc -l)")
  start=$(now)
  rss=$(/usr/bin/time -f "%M" "$bin/tonebin" "$game/USA" "$game/SOUND.PAK" 2>&1 >/dev/null | tail -n 1)
  end=$(now)
  run_times+=("$(echo "$end - $start" | bc -l)")
  run_rss+=("$rss")
done
floor_out=$($bin/bench/coder_floor "$game/USA" "$runs")
samples=$(echo "$floor_out" | awk '/^samples/ { print $2 }')
coder=$(echo "$floor_out" | awk '/^coder_seconds/ { print $2 }')

read_s=$(printf '%s\n' "${read_times[@]}" | median)
run_s=$(printf '%s\n' "${run_times[@]}" | median)
rss_kb=$(printf '%s\n' "${run_rss[@]}" | median)
wav_bytes=$(cat "${files[@]}" | wc -c)
largest=$(ls -l "${files[@]}" | awk '{ if ($5 > m) m = $5 } END { print m }')
pack_bytes=$(stat -c %s "$game/SOUND.PAK")
# Memory bound: the largest WAV file, its samples (at most half its size again), twice the pack, 16 MiB.
bound_kb=$(( (largest + largest / 2 + 2 * pack_bytes + 16 * 1048576) / 1024 ))

printf 'files              %d (%d bytes of WAV, largest %d)\n' "${#files[@]}" "$wav_bytes" "$largest"
printf 'samples coded      %d\n' "$samples"
printf 'read (cat)         %.3f s\n' "$read_s"
printf 'coder alone        %.3f s  (%.2f ns per sample)\n' "$coder" "$(echo "$coder * 1000000000 / $samples" | bc -l)"
printf 'tonebin            %.3f s  = %.2f x (read + coder)\n' "$run_s" "$(echo "$run_s / ($read_s + $coder)" | bc -l)"
printf 'tonebin peak RSS   %d KiB  = %.2f x the bound of %d KiB\n' "$rss_kb" "$(echo "$rss_kb / $bound_kb" | bc -l)" "$bound_kb"

if command -v ffmpeg >/dev/null; then
  out=$work/ffmpeg
  mkdir -p "$out"
  start=$(now)
  for f in "${files[@]}"; do
    ffmpeg -nostdin -loglevel error -y -i "$f" -ac 1 -ar 22050 -c:a adpcm_ima_wav "$out/x.wav"
  done
  end=$(now)
  rm -rf "$out"
  ffmpeg_s=$(echo "$end - $start" | bc -l)
  printf 'ffmpeg file by file %.3f s = %.1f x tonebin\n' "$ffmpeg_s" "$(echo "$ffmpeg_s / $run_s" | bc -l)"
else
  echo "ffmpeg            not installed; skipped"
fi
