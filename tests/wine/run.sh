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
#
# Wine hands this script's own descriptors on to the Windows side's helper processes (a
# console's conhost.exe, started for a program that runs a console program), and such a helper
# can stay a while after the program has ended. Given ctest's output pipe, it held the pipe
# open and ctest waited for it until its time limit, with the test long done. So Wine writes
# into files, printed here when it ends, and nothing of ctest's reaches it.
limit="${VIDLET_WINE_TIMEOUT:-600}"
out="$(mktemp)"
err="$(mktemp)"
log=""
status=0
case "$(basename "$1")" in
    tst_*.exe)
        log="$(mktemp --suffix=.txt)"
        timeout -k 10 "$limit" wine "$@" -o "Z:$log,txt" </dev/null >"$out" 2>"$err" || status=$?
        ;;
    *)
        timeout -k 10 "$limit" wine "$@" </dev/null >"$out" 2>"$err" || status=$?
        ;;
esac
cat "$out"
cat "$err" >&2
if [ -n "$log" ]; then
    tr -d '\r' <"$log"
fi
rm -f "$out" "$err" "$log"
exit "$status"
