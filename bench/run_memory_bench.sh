#!/usr/bin/env bash
# Peak memory of a plain run against the size of the pack it writes: a folder
# of links to one 10 M-sample WAV file (about 5 MB of pack each), packed by
# this tree's tonebin and, given a git revision, by that revision's, side by
# side on the same folders. Peak resident set from /usr/bin/time.
# Usage: bench/run_memory_bench.sh [BASE_REVISION] [PACK_MB ...]
set -euo pipefail
cd "$(dirname "$0")/.."
base=${1:-}
shift || true
sizes=("${@:-50 200 800}")
read -r -a sizes <<<"${sizes[*]}"

cmake --preset bench >/dev/null
cmake --build --preset bench --target tonebin >/dev/null
work=$(mktemp -d)
trap 'git worktree remove --force "$work/base" 2>/dev/null || true; rm -rf "$work"' EXIT
binaries=(build/bench/tonebin)
labels=(this)
if [ -n "$base" ]; then
  git worktree add --detach "$work/base" "$base" >/dev/null 2>&1
  cmake -S "$work/base" -B "$work/base-build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$work/base-build" --target tonebin -j2 >/dev/null
  binaries+=("$work/base-build/tonebin")
  labels+=("$base")
fi

mkdir -p "$work/one"
sox -n -r 22050 -b 16 -c 1 "$work/one/big.wav" synth 453.5 pinknoise vol 0.3
printf '| pack MB |'; for label in "${labels[@]}"; do printf ' peak MB (%s) |' "$label"; done; echo
printf '|---|'; for _ in "${labels[@]}"; do printf -- '---|'; done; echo
for mb in "${sizes[@]}"; do
  usa="$work/USA$mb"
  mkdir -p "$usa/SOUND" "$usa/VOICE"
  for ((i = 0; i < mb / 5; i++)); do ln "$work/one/big.wav" "$usa/SOUND/s$i.wav"; done
  row="| "
  for i in "${!binaries[@]}"; do
    kb=$( { /usr/bin/time -f %M "${binaries[$i]}" "$usa" "$work/SOUND.PAK" >/dev/null; } 2>&1 | tail -1)
    [ "$i" = 0 ] && row+="$(( $(stat -c %s "$work/SOUND.PAK") / 1048576 )) |"
    row+=" $((kb / 1024)) |"
  done
  echo "$row"
  rm -rf "$usa"
done
