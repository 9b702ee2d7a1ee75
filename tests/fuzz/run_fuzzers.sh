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
status=0
for target in "${targets[@]}"; do
  work=build/fuzz/corpus-$target
  findings=build/fuzz/findings-$target
  mkdir -p "$work" "$findings"
  echo "== $target: ${seconds}s"
  # Four blocks of samples are enough for the coders and run many times faster.
  max_len=65536
  [ "$target" != coder ] || max_len=8192
  fuzzer=build/fuzz/tests/fuzz/${target}_fuzz
  rc=0
  "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 -report_slow_units="$slow_seconds" \
    -artifact_prefix="$findings/" -max_len="$max_len" -rss_limit_mb=4096 \
    "$work" "tests/fuzz/corpus/$target" >"build/fuzz/$target.log" 2>&1 || rc=$?
  grep -E "^stat::(number_of_executed_units|new_units_added|peak_rss_mb)|DONE|ERROR|SUMMARY" "build/fuzz/$target.log" || true
  judged=0
  tests/fuzz/judge_findings.sh "$findings" "$slow_seconds" "$fuzzer" -rss_limit_mb=4096 || judged=$?
  if [ "$rc" -ne 0 ] || [ "$judged" -ne 0 ]; then
    echo "$target: FINDING (exit $rc), see $findings and build/fuzz/$target.log"
    status=1
  fi
done
exit $status
