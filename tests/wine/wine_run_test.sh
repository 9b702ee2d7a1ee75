#!/bin/sh
# cmake/wine-run.sh against a fake wine: a run that Wine failed to start is
# tried once more and says so; a program's own failure or crash never is; a
# test program that passed before Wine's loader failed at its exit is taken
# at its report, saying so, and never run again.
#   wine_run_test.sh PATH-TO-wine-run.sh
set -u
wine_run=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/wine-run-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/bin"
# Each run takes the next line of the plan: status|standard error|standard
# output (where \n starts a line).
cat >"$scratch/bin/wine" <<'FAKE'
#!/bin/sh
runs=$(($(cat "$FAKE_WINE/runs") + 1))
echo "$runs" >"$FAKE_WINE/runs"
printf '%s\n' "$*" >>"$FAKE_WINE/args"
line=$(sed -n "${runs}p" "$FAKE_WINE/plan")
status=${line%%|*}
rest=${line#*|}
[ -n "${rest%%|*}" ] && printf '%s\n' "${rest%%|*}" >&2
[ -n "${rest#*|}" ] && printf '%b\n' "${rest#*|}"
exit "$status"
FAKE
printf '#!/bin/sh\nexit 0\n' >"$scratch/bin/wineserver"
printf '#!/bin/sh\nexit 0\n' >"$scratch/bin/wineboot"
chmod +x "$scratch/bin/wine" "$scratch/bin/wineserver" "$scratch/bin/wineboot"
export FAKE_WINE="$scratch"
failures=0

# check NAME EXPECTED-STATUS EXPECTED-RUNS RETRY-NOTED(yes/no) PLAN-LINE...
# (and, with EXIT_NOTED=yes set, Wine's failure at exit noted instead)
check() {
    name=$1 expected_status=$2 expected_runs=$3 noted=$4
    shift 4
    printf '%s\n' "$@" >"$scratch/plan"
    echo 0 >"$scratch/runs"
    status=0
    PATH="$scratch/bin:$PATH" sh "$wine_run" "$scratch/prefix" 'Z:\tests.exe' --flag \
        >"$scratch/out" 2>"$scratch/err" || status=$?
    runs=$(cat "$scratch/runs")
    if grep -qF 'wine-run.sh: Wine failed to start Z:\tests.exe (status ' "$scratch/err"; then said=yes; else said=no; fi
    if grep -qF 'wine-run.sh: Wine failed as Z:\tests.exe exited (status ' "$scratch/err"; then at_exit=yes; else at_exit=no; fi
    if [ "$status" != "$expected_status" ] || [ "$runs" != "$expected_runs" ] || [ "$said" != "$noted" ] ||
        [ "$at_exit" != "${EXIT_NOTED:-no}" ]; then
        echo "FAILED $name: status $status (want $expected_status), runs $runs (want $expected_runs), retry noted $said" \
            "(want $noted), failure at exit noted $at_exit (want ${EXIT_NOTED:-no})"
        sed 's/^/  stderr: /' "$scratch/err"
        failures=$((failures + 1))
    fi
}

check "passes" 0 1 no '0|a line of its own|[  PASSED  ] 1 test.'
check "Wine fails to start it, then starts it" 0 2 yes \
    '53|wine: failed to start L"Z:\\tests.exe"|' '0||[  PASSED  ] 1 test.'
check "Wine's server connection fails, then works" 0 2 yes \
    '1|wine client error:0: write: Bad file descriptor|' '0||[  PASSED  ] 1 test.'
check "Wine fails to start it twice: no third try" 53 2 yes \
    '53|wine: could not load kernel32.dll, status c0000135|' '53|wine: could not load kernel32.dll, status c0000135|' '0||'
check "a child's start failed, but the tests passed" 0 1 no \
    '0|wine: failed to start L"Z:\\child.exe"|[  PASSED  ] 1 test.' '0||'
check "a test fails" 1 1 no '1||[  FAILED  ] Some.Test' '0||'
check "a test fails and writes to standard error" 1 1 no '1|tonebin: cannot read X.WAV|[  FAILED  ] Some.Test' '0||'
check "the program crashes" 5 1 no '5|wine: Unhandled page fault on read access to 0000000000000000|' '0||'
check "Wine's warning, then the test fails" 1 1 no \
    "1|wine: could not open working directory L\"X\", starting in the Windows directory.|[  FAILED  ] Some.Test" '0||'

# As ld.so words it, bar its condition, whose || the plan can't hold.
LOADER_AT_EXIT="Inconsistency detected by ld.so: dl-fini.c: 87: _dl_fini: Assertion failed!"
EXIT_NOTED=yes check "Wine's loader fails at exit after the tests passed" 0 1 no "127|$LOADER_AT_EXIT|[  PASSED  ] 1 test." '0||'
# As a test program reports some passed and one failed.
check "Wine's loader fails at exit after a test failed" 127 1 no \
    "127|$LOADER_AT_EXIT|[  PASSED  ] 2 tests.\\n[  FAILED  ] 1 test, listed below:\\n[  FAILED  ] Some.Test" '0||'
check "Wine's loader fails at exit of a program that reports no tests" 127 1 no "127|$LOADER_AT_EXIT|done" '0||'
check "a test program that passed, then crashed" 5 1 no \
    '5|wine: Unhandled page fault on read access to 0000000000000000|[  PASSED  ] 1 test.' '0||'

# What the program wrote passes through, and the arguments reach it.
printf '%s\n' '0|kept|out' >"$scratch/plan"
echo 0 >"$scratch/runs"
rm -f "$scratch/args"
PATH="$scratch/bin:$PATH" sh "$wine_run" "$scratch/prefix" x.exe --gtest_filter=A.B >"$scratch/out" 2>"$scratch/err"
if [ "$(cat "$scratch/out")" != out ] || [ "$(cat "$scratch/err")" != kept ] ||
    [ "$(cat "$scratch/args")" != "x.exe --gtest_filter=A.B" ]; then
    echo "FAILED the program's output and arguments: stdout '$(cat "$scratch/out")', stderr '$(cat "$scratch/err")'," \
        "arguments '$(cat "$scratch/args")'"
    failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] && echo "all cases passed"
[ "$failures" -eq 0 ]
