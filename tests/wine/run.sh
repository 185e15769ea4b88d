#!/bin/sh
# Runs a Windows program of the cross build under Wine: the build's CMAKE_CROSSCOMPILING_EMULATOR.
# The Wine prefix (WINEPREFIX) and the program's Qt settings (WINEQT_*, which Wine hands to the
# program as QT_*) come from the test's environment, and so does VIDLET_WINEPATH, the folders of
# the DLLs separated by "|". A program that hangs inside Wine is ended after
# VIDLET_WINE_TIMEOUT seconds.
if [ -n "${VIDLET_WINEPATH:-}" ]; then
    WINEPATH="$(printf '%s' "$VIDLET_WINEPATH" | tr '|' ';')"
    export WINEPATH
fi
exec timeout -k 10 "${VIDLET_WINE_TIMEOUT:-600}" wine "$@"
