#!/usr/bin/env bash
# Size of the report page and the time to make and to open it, for the bundled
# example and the bench's game folder (made once by make_game_folder), in full
# and with --audio 20. Opening is timed twice: by the page itself, from
# navigation to its verdict in #status (every sound decoded and checked, the
# table and the first sound drawn; it keeps that in data-ms), and as the wall
# time of a whole headless Chromium run that loads the page and dumps its DOM.
# Medians of RUNS runs (default 5), taken side by side in one run.
# Usage: bench/run_report_bench.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}

. bench/common.sh
build_bench tonebin tonepak
out=$bin/report
rm -rf "$out" && mkdir -p "$out"
$bin/tonebin examples/USA "$out/EXAMPLE.PAK" >/dev/null 2>&1
$bin/tonebin "$game/USA" "$out/GAME.PAK" >/dev/null 2>&1

# Prints the page's #status element: its data-ms and its text.
open_page() {
  local profile
  profile=$(mktemp -d)
  chromium --headless --no-sandbox --disable-gpu --user-data-dir="$profile" --dump-dom "file://$PWD/$1" 2>/dev/null |
    grep -o 'id="status"[^<]*' | sed 's/.*data-ms="\([0-9]*\)">/\1 /'
  rm -rf "$profile"
}

printf '%-22s %10s %8s %10s %10s  %s\n' page bytes "make s" "verdict s" "browser s" status
for folder in "example EXAMPLE.PAK examples/USA" "game GAME.PAK $game/USA"; do
  read -r label pack usa <<<"$folder"
  for audio in all 20; do
    page="$out/$label-$audio.html"
    options=()
    [ "$audio" = all ] || options=(--audio "$audio")
    make_times=() verdict_times=() open_times=()
    for _ in $(seq "$runs"); do
      rm -f "$page"
      start=$(now); $bin/tonepak report "${options[@]}" "$out/$pack" "$usa" "$page" >/dev/null; end=$(now)
      make_times+=("$(echo "$end - $start" | bc -l)")
      start=$(now); read -r ms status <<<"$(open_page "$page")"; end=$(now)
      verdict_times+=("$(echo "$ms / 1000" | bc -l)")
      open_times+=("$(echo "$end - $start" | bc -l)")
    done
    make_s=$(printf '%s\n' "${make_times[@]}" | median)
    verdict_s=$(printf '%s\n' "${verdict_times[@]}" | median)
    open_s=$(printf '%s\n' "${open_times[@]}" | median)
    printf '%-22s %10d %8.2f %10.2f %10.2f  %s\n' "$label, audio $audio" "$(stat -c %s "$page")" "$make_s" \
      "$verdict_s" "$open_s" "$status"
  done
done
