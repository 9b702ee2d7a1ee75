#!/usr/bin/env bash
# The page in headless Chromium against the native tonebin with one worker,
# side by side on the bench game folder and on the bundled example, plainly
# and with --best; medians of RUNS runs (default 3). Other pages given (such as
# a copy of build/web/tonebin.html from before a change) run in turn with it.
# See page_bench.js.
# Usage: bench/run_page_bench.sh [RUNS [OTHER_PAGE...]]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
shift $(($# > 0 ? 1 : 0))
other_pages=()
for other in "$@"; do other_pages+=("$(realpath "$other")"); done
. bench/common.sh
build_bench tonebin
cmake --workflow --preset web >/dev/null
for usa in examples/USA "$game/USA"; do
  echo "== $usa"
  NODE_PATH=build/web/tests/web/npm/node_modules node bench/page_bench.js "$PWD/build/web/tonebin.html" "$bin/tonebin" "$(realpath "$usa")" "$runs" "${other_pages[@]}"
done
