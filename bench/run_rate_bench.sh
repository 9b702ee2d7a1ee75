#!/usr/bin/env bash
# Rates under each mode, measured on what tonepak extracts from the pack:
# the level a full-scale 15 kHz tone leaves (at 44100 Hz whatever is left
# sits at 7050 Hz, folded back), and the instant a 3 kHz tone lands on, at
# 44100 and 48000 Hz. Then the filter made once per rate: 400 files of
# 0.2 s at 48000 Hz against the same at 22050 Hz, --convert --jobs 1,
# alternating, medians of RUNS runs (default 5).
# Usage: bench/run_rate_bench.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}

. bench/common.sh
build_bench tonebin tonepak
measure=bench/rate_measure.py

# One file in SOUND, packed with OPTIONS, extracted; prints the extracted path.
packed() {
  local wav=$1; shift
  rm -rf "$work/USA" "$work/OUT" && mkdir -p "$work/USA/SOUND" "$work/USA/VOICE"
  cp "$wav" "$work/USA/SOUND/T.WAV"
  "$bin/tonebin" "$@" "$work/USA" "$work/T.PAK" >/dev/null 2>&1
  "$bin/tonepak" extract "$work/T.PAK" "$work/OUT" >/dev/null
  echo "$work/OUT/SOUND/T.WAV"
}

echo "| rate | mode | 15 kHz full scale leaves (dBFS) | 3 kHz tone off its instant (µs, + late) |"
echo "|---|---|---|---|"
for rate in 44100 48000 32000 96000; do
  python3 $measure tone "$work/hi.wav" $rate 15000 0.999
  python3 $measure tone "$work/mid.wav" $rate 3000 0.5
  for mode in plain --convert --best; do
    options=()
    [ "$mode" != plain ] && options=("$mode")
    [ $rate != 44100 ] && [ "$mode" = plain ] && continue
    [ $rate != 44100 ] && [ "$mode" = --best ] && options=(--best --convert)
    level=$(python3 $measure level "$(packed "$work/hi.wav" "${options[@]}")")
    lag=$(python3 $measure instant "$(packed "$work/mid.wav" "${options[@]}")" 3000)
    echo "| $rate | ${options[*]:-plain} | $level | $lag |"
  done
done

mkdir -p "$work/r48/USA/SOUND" "$work/r48/USA/VOICE" "$work/r22/USA/SOUND" "$work/r22/USA/VOICE"
python3 - "$work" <<'PY'
import math, struct, sys, wave
for rate, folder in ((48000, "r48"), (22050, "r22")):
    n = rate // 5
    frames = struct.pack("<%dh" % n, *[round(8000 * math.sin(2 * math.pi * 440 * i / rate)) for i in range(n)])
    for i in range(400):
        with wave.open("%s/%s/USA/%s/fx%03d.wav" % (sys.argv[1], folder, "SOUND" if i % 2 else "VOICE", i), "wb") as f:
            f.setnchannels(1); f.setsampwidth(2); f.setframerate(rate); f.writeframes(frames)
PY
t48=() t22=()
for _ in $(seq "$runs"); do
  t48+=("$(seconds "$bin/tonebin" --convert --jobs 1 "$work/r48/USA" "$work/r48.pak")")
  t22+=("$(seconds "$bin/tonebin" --convert --jobs 1 "$work/r22/USA" "$work/r22.pak")")
done
s48=$(printf '%s\n' "${t48[@]}" | median)
s22=$(printf '%s\n' "${t22[@]}" | median)
printf '400 files of 0.2 s, --convert --jobs 1: 48000 Hz %.3f s, 22050 Hz %.3f s = %.2f x\n' \
  "$s48" "$s22" "$(echo "$s48 / $s22" | bc -l)"
