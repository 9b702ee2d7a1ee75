#!/usr/bin/env bash
# Builds the libFuzzer targets (clang) and runs each for the given number of
# seconds, starting from the saved corpus. New inputs go to build/fuzz/corpus-*,
# findings to build/fuzz/findings-*. A crash, leak, timeout or running out of
# memory fails the script; so does a unit reported slow that is slow again
# when run once more (judge_findings.sh): on a busy machine any unit can be.
# Usage: tests/fuzz/run_fuzzers.sh [SECONDS_PER_TARGET] [TARGET ...]
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(wav pack coder)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null

slow_seconds=10
# Each target runs on one core: as many at once as there are cores, so each
# still has a core of its own for its whole time.
parallel=$(nproc 2>/dev/null || echo 1)

# Runs one target for its time; its summary goes to build/fuzz/TARGET.summary.
fuzz_target() {
  local target=$1
  local work=build/fuzz/corpus-$target
  local findings=build/fuzz/findings-$target
  local summary=build/fuzz/$target.summary
  mkdir -p "$work" "$findings"
  # Four blocks of samples are enough for the coders and run many times faster.
  local max_len=65536
  [ "$target" != coder ] || max_len=8192
  local fuzzer=build/fuzz/tests/fuzz/${target}_fuzz
  local rc=0
  "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 -report_slow_units="$slow_seconds" \
    -artifact_prefix="$findings/" -max_len="$max_len" -rss_limit_mb=4096 \
    "$work" "tests/fuzz/corpus/$target" >"build/fuzz/$target.log" 2>&1 || rc=$?
  {
    echo "== $target: ${seconds}s"
    grep -E "^stat::(number_of_executed_units|new_units_added|peak_rss_mb)|DONE|ERROR|SUMMARY" "build/fuzz/$target.log" || true
    local judged=0
    tests/fuzz/judge_findings.sh "$findings" "$slow_seconds" "$fuzzer" -rss_limit_mb=4096 || judged=$?
    if [ "$rc" -ne 0 ] || [ "$judged" -ne 0 ]; then
      echo "$target: FINDING (exit $rc), see $findings and build/fuzz/$target.log"
      return 1
    fi
  } >"$summary" 2>&1
}

rm -f build/fuzz/*.summary
status=0
running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$parallel" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
  fuzz_target "$target" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
for target in "${targets[@]}"; do cat "build/fuzz/$target.summary"; done
exit $status
