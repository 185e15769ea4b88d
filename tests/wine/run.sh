#!/bin/bash
# Runs a Windows program of the cross build under Wine: the build's CMAKE_CROSSCOMPILING_EMULATOR.
# The Wine prefix (WINEPREFIX) and the program's Qt settings (WINEQT_*, which Wine hands to the
# program as QT_*) come from the test's environment, and so does VIDLET_WINEPATH, the folders of
# the DLLs separated by "|". A program that hangs inside Wine is ended after
# VIDLET_WINE_TIMEOUT seconds.
#
# A QtTest program's log does not reach a pipe under Wine (it reaches a file): a test program
# (tst_*.exe) writes its log into a file, printed here when it ends.
if [ -n "${VIDLET_WINEPATH:-}" ]; then
    WINEPATH="$(printf '%s' "$VIDLET_WINEPATH" | tr '|' ';')"
    export WINEPATH
fi
limit="${VIDLET_WINE_TIMEOUT:-600}"
case "$(basename "$1")" in
    tst_*.exe)
        log="$(mktemp --suffix=.txt)"
        status=0
        timeout -k 10 "$limit" wine "$@" -o "Z:$log,txt" || status=$?
        tr -d '\r' <"$log"
        rm -f "$log"
        exit "$status"
        ;;
esac
exec timeout -k 10 "$limit" wine "$@"
