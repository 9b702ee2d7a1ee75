#!/bin/sh
# Runs the programs of a Windows cross build under Wine.
#   wine-run.sh PREFIX PROGRAM [ARG...]  runs PROGRAM in the Wine prefix PREFIX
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
        exec wine "$@"
        ;;
esac
