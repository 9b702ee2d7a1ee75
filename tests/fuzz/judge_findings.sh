#!/usr/bin/env bash
# Judges what a fuzzing run left in its findings folder. A unit reported slow
# may only have met a busy machine, so it is run once more: it counts when it
# is slow again or fails on that run. Anything else (a crash, leak, timeout,
# running out of memory) counts as it is. Exits 1 when anything counts.
# Usage: tests/fuzz/judge_findings.sh FINDINGS SLOW_SECONDS REPLAY_COMMAND...
# (the unit's path is appended to REPLAY_COMMAND)
set -uo pipefail
findings=$1
slow_ms=$(($2 * 1000))
shift 2

status=0
log=$(mktemp)
trap 'rm -f "$log"' EXIT
for unit in "$findings"/*; do
  [ -e "$unit" ] || continue
  case $(basename "$unit") in
    slow-unit-*)
      start=$(date +%s%N)
      if ! "$@" "$unit" >"$log" 2>&1; then
        echo "$unit: fails when run again:"
        tail -n 20 "$log"
        status=1
        continue
      fi
      ms=$((($(date +%s%N) - start) / 1000000))
      if [ "$ms" -ge "$slow_ms" ]; then
        echo "$unit: slow again (${ms} ms)"
        status=1
      else
        echo "$unit: not slow again (${ms} ms), not a finding"
      fi
      ;;
    *)
      echo "$unit: finding"
      status=1
      ;;
  esac
done
exit $status
