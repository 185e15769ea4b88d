#!/bin/sh
# Runs a Windows program of the cross build under Wine: the build's CMAKE_CROSSCOMPILING_EMULATOR.
# The Wine prefix (WINEPREFIX) and the program's Qt settings (WINEQT_*, which Wine hands to the
# program as QT_*) come from the test's environment. A program that hangs inside Wine is ended
# after VIDLET_WINE_TIMEOUT seconds.
exec timeout -k 10 "${VIDLET_WINE_TIMEOUT:-600}" wine "$@"
