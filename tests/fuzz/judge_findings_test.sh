#!/usr/bin/env bash
# Checks judge_findings.sh on made-up findings, with a stand-in for the fuzz
# target that sleeps as long as the unit says and fails when it says "fail".
set -uo pipefail
judge=$(dirname "$0")/judge_findings.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/replay" <<'STAND_IN'
#!/usr/bin/env bash
content=$(cat "$1")
[ "$content" != fail ] || exit 1
sleep "$content"
STAND_IN
chmod +x "$work/replay"

failures=0
# case name | files in the findings folder (name=content, space-separated) | expected exit
while IFS='|' read -r name files expected; do
  findings="$work/$name"
  mkdir -p "$findings"
  for file in $files; do printf '%s' "${file#*=}" >"$findings/${file%%=*}"; done
  "$judge" "$findings" 1 "$work/replay" >"$work/$name.out" 2>&1
  status=$?
  if [ "$status" -ne "$expected" ]; then
    echo "FAIL $name: exit $status, expected $expected"
    sed 's/^/  /' "$work/$name.out"
    failures=$((failures + 1))
  fi
done <<'CASES'
nothing||0
slow_once|slow-unit-a=0|0
slow_again|slow-unit-a=1.2|1
slow_unit_that_fails_when_run_again|slow-unit-a=fail|1
one_slow_again_among_others|slow-unit-a=0 slow-unit-b=1.2 slow-unit-c=0|1
crash|crash-a=0|1
leak|leak-a=0|1
timeout|timeout-a=0|1
out_of_memory|oom-a=0|1
crash_beside_a_slow_unit_that_passes|slow-unit-a=0 crash-b=0|1
CASES
[ "$failures" -eq 0 ] && echo "judge_findings: every case as expected"
exit $((failures > 0))
