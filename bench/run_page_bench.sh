#!/usr/bin/env bash
# The page in headless Chromium (one worker and one per core, chosen and
# dropped, and the folder with 3000 MB of other files beside SOUND and VOICE)
# against a bare page that only hands the same files over and the native
# tonebin (--jobs 1 and one per core), side by side on the bench game folder
# and on the bundled example, plainly and with --best; medians of RUNS runs
# (default 3). See page_bench.js.
# Usage: bench/run_page_bench.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
. bench/common.sh
build_bench tonebin
cmake --workflow --preset web >/dev/null
for usa in examples/USA "$game/USA"; do
  echo "== $usa"
  NODE_PATH=build/web/tests/web/npm/node_modules node bench/page_bench.js "$PWD/build/web/tonebin.html" "$bin/tonebin" "$(realpath "$usa")" "$runs"
done
