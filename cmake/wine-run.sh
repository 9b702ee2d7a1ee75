#!/bin/sh
# Runs the programs of a Windows cross build under Wine.
#   wine-run.sh PREFIX PROGRAM [ARG...]  runs PROGRAM in the Wine prefix PREFIX,
#                                        once more if Wine failed to start it
#   wine-run.sh PREFIX --start           starts the prefix's Wine (made on first use)
#   wine-run.sh PREFIX --stop            ends it
# Wine's server and helper processes outlive the program that started them and
# keep its standard streams open, so whoever reads those (ctest, test
# discovery) would wait for them. Started here with every stream redirected,
# and kept running for a minute past the last program, they never hold a
# caller's pipes.
set -eu
export WINEPREFIX="$1"
export WINEDEBUG=-all
shift

start() {
    mkdir -p "$WINEPREFIX"
    # Tests run side by side; one of them starts Wine, the others wait for it.
    (
        flock 9
        if wineserver -p 60 </dev/null >/dev/null 2>&1 9>&-; then
            wineboot </dev/null >/dev/null 2>&1 9>&-
        fi
    ) 9>"$WINEPREFIX.lock"
}

# Ends the prefix's server, if one runs, and waits until it is gone, so no
# server that is shutting down can take the next program's connection.
stop() {
    wineserver -k </dev/null >/dev/null 2>&1 || true
    wineserver -w </dev/null >/dev/null 2>&1 || true
}

# Whether the standard error of a run that failed holds Wine's own report
# that it could not start a program (the loader, the server connection, the
# executable or kernel32). A program's own failure, a crash included, is none of these.
failed_to_start() {
    grep -q -e '^wine: failed to start' -e '^wine: failed to open' -e '^wine: failed to create main module' \
        -e '^wine: could not load' -e '^wine client error:' -e '^wine: could not exec' -e '^could not exec wineserver' \
        -e 'the wine server failed to run' "$1"
}

# Whether Wine's own loader failed as the program exited, after a test
# program's report said every test passed: the host's ld.so asserts while
# Wine unloads its libraries ("Inconsistency detected by ld.so: dl-fini.c"),
# which no Windows program can cause, and the program's status is lost.
failed_at_exit_after_passing() {
    grep -q '^Inconsistency detected by ld.so: dl-fini.c' "$1" &&
        grep -q '^\[  PASSED  \]' "$2" && ! grep -q '^\[  FAILED  \]' "$2"
}

# Runs the program once. Its standard error is held until it ends, to tell
# its own failures from Wine's; its standard output passes straight through
# and is kept for its report.
run_once() {
    { wine "$@" 2>"$errors" && echo 0 >"$ended" || echo $? >"$ended"; } | tee "$output"
    status=$(cat "$ended")
    cat "$errors" >&2
}

# On a loaded machine Wine now and then fails to start a program. Only that
# failure is tried once more, saying so. A test program that passed and then
# lost its status to Wine's failure at exit is taken at its report, saying
# so; it is not run again.
run_retrying_start_failure() {
    errors=$(mktemp "${TMPDIR:-/tmp}/wine-run.XXXXXX")
    output=$(mktemp "${TMPDIR:-/tmp}/wine-run.XXXXXX")
    ended=$(mktemp "${TMPDIR:-/tmp}/wine-run.XXXXXX")
    trap 'rm -f "$errors" "$output" "$ended"' EXIT
    run_once "$@"
    if [ "$status" -ne 0 ] && failed_to_start "$errors"; then
        printf 'wine-run.sh: Wine failed to start %s (status %s); trying once more\n' "$1" "$status" >&2
        run_once "$@"
    fi
    if [ "$status" -ne 0 ] && failed_at_exit_after_passing "$errors" "$output"; then
        printf 'wine-run.sh: Wine failed as %s exited (status %s), after its tests passed; taking their report\n' \
            "$1" "$status" >&2
        status=0
    fi
    exit "$status"
}

case "${1:-}" in
    # Before the tests: whatever the build left running (test discovery runs
    # the test program under Wine) is ended first, then one server is started
    # that lasts until --stop, and the prefix is brought up before any test.
    --start)
        mkdir -p "$WINEPREFIX"
        (
            flock 9
            stop
            wineserver -p </dev/null >/dev/null 2>&1 9>&-
            wineboot </dev/null >/dev/null 2>&1 9>&-
        ) 9>"$WINEPREFIX.lock"
        ;;
    --stop) stop ;;
    *)
        start
        run_retrying_start_failure "$@"
        ;;
esac
