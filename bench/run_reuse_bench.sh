#!/usr/bin/env bash
# The modder's repack: a pack of the bench game folder is extracted, one file
# in twenty replaced, and the folder packed again, with and without --reuse,
# plainly and with --best. Runs alternate, so both sides see the same load;
# medians of RUNS runs (default 5), warm file cache. Then the repack from the
# sources themselves: a --best pack of the bench game folder reused by a plain
# run of the untouched folder, against the plain run alone.
# Usage: bench/run_reuse_bench.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}

. bench/common.sh
build_bench tonebin tonepak


for coding in plain best; do
  options=()
  [ "$coding" = best ] && options=(--best)
  "$bin/tonebin" "${options[@]}" "$game/USA" "$work/OLD.PAK" >/dev/null 2>&1
  rm -rf "$work/USA"
  "$bin/tonepak" extract "$work/OLD.PAK" "$work/USA" >/dev/null
  files=("$work"/USA/SOUND/*.WAV "$work"/USA/VOICE/*.WAV)
  changed=0
  for ((i = 0; i < ${#files[@]}; i += 20)); do
    cp "${files[$(( (i + 7) % ${#files[@]} ))]}" "${files[$i]}"
    changed=$((changed + 1))
  done
  fresh=() reused=()
  for _ in $(seq "$runs"); do
    fresh+=("$(seconds "$bin/tonebin" "${options[@]}" "$work/USA" "$work/NEW.PAK")")
    reused+=("$(seconds "$bin/tonebin" --reuse "$work/OLD.PAK" "${options[@]}" "$work/USA" "$work/NEW.PAK")")
  done
  same=$("$bin/tonepak" compare "$work/NEW.PAK" "$work/USA" | grep -c '^ *inf ' || true)
  fresh_s=$(printf '%s\n' "${fresh[@]}" | median)
  reused_s=$(printf '%s\n' "${reused[@]}" | median)
  printf '%-6s %d files, %d changed: coded again %.3f s, --reuse %.3f s = %.2f x; %d entries exact\n' \
    "$coding" "${#files[@]}" "$changed" "$fresh_s" "$reused_s" "$(echo "$reused_s / $fresh_s" | bc -l)" "$same"
done

"$bin/tonebin" --best "$game/USA" "$work/BEST.PAK" >/dev/null 2>&1
plain=() reused=()
for _ in $(seq "$runs"); do
  plain+=("$(seconds "$bin/tonebin" "$game/USA" "$work/PLAIN.PAK")")
  reused+=("$(seconds "$bin/tonebin" --reuse "$work/BEST.PAK" "$game/USA" "$work/NEW.PAK")")
done
kept=$("$bin/tonebin" --reuse "$work/BEST.PAK" "$game/USA" "$work/NEW.PAK" 2>&1 >/dev/null)
cmp -s "$work/NEW.PAK" "$work/BEST.PAK" && same="the --best pack byte for byte" || same="NOT the --best pack"
plain_s=$(printf '%s\n' "${plain[@]}" | median)
reused_s=$(printf '%s\n' "${reused[@]}" | median)
printf 'sources: plain %.3f s, --reuse BEST.PAK %.3f s = %.2f x; %s; %s\n' \
  "$plain_s" "$reused_s" "$(echo "$reused_s / $plain_s" | bc -l)" "$kept" "$same"
