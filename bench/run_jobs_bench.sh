#!/usr/bin/env bash
# The plain run with one worker and with two, on two shapes of folder: the
# game-like folder of 2260 mostly tiny files, and 88 files of a minute of
# 44100 Hz stereo each (links to one file made by sox). Runs alternate, so
# both see the same load; medians of RUNS runs (default 7), warm cache.
# Usage: bench/run_jobs_bench.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-7}
. bench/common.sh
build_bench tonebin
mkdir -p "$work/large/USA/SOUND" "$work/large/USA/VOICE"
sox -n -r 44100 -b 16 -c 2 "$work/one.wav" synth 60 pinknoise vol 0.3
for i in $(seq 88); do ln "$work/one.wav" "$work/large/USA/SOUND/s$i.wav"; done

for usa in "$game/USA" "$work/large/USA"; do
  one=() two=()
  "$bin/tonebin" "$usa" "$work/SOUND.PAK" >/dev/null 2>&1
  for _ in $(seq "$runs"); do
    two+=("$(seconds "$bin/tonebin" --jobs 2 "$usa" "$work/SOUND.PAK")")
    one+=("$(seconds "$bin/tonebin" --jobs 1 "$usa" "$work/SOUND.PAK")")
  done
  a=$(printf '%s\n' "${one[@]}" | median)
  b=$(printf '%s\n' "${two[@]}" | median)
  printf '%s: --jobs 1 %.3f s, --jobs 2 %.3f s = %.2f x\n' "$usa" "$a" "$b" "$(echo "$b / $a" | bc -l)"
done
