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

case "${1:-}" in
    --start) start ;;
    --stop) wineserver -k </dev/null >/dev/null 2>&1 || true ;;
    *)
        start
        exec wine "$@"
        ;;
esac
