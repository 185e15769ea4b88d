#!/usr/bin/env bash
# Runs a Windows test program under Wine with three COM ports mapped to pseudo-terminals, each
# with a peer on this side (com_peer.cpp, built here with the host's compiler): COM5 answers
# every line, COM6 goes away on "@hangup", COM7 stops reading on "@stop". The program finds the
# port names in VIDLET_ECHO_PORT, VIDLET_HANGUP_PORT and VIDLET_STALL_PORT.
#
#   wine_com_ports.sh [--dll-dir DIR]... WORK_DIR PEER_SOURCE -- PROGRAM [ARGUMENTS...]
#
# WORK_DIR holds the peer and a Wine prefix of its own: the port mapping is read when the Wine
# server starts, so the server of this prefix is restarted, which would end the programs of any
# other test that shared it. --dll-dir adds a folder of DLLs the program loads (Qt's, the MinGW
# runtime's) to its search path.
set -euo pipefail

dll_dirs=()
while [ "${1:-}" = "--dll-dir" ]; do
    dll_dirs+=("$2")
    shift 2
done
if [ $# -lt 4 ] || [ "$3" != "--" ]; then
    echo "usage: $0 [--dll-dir DIR]... WORK_DIR PEER_SOURCE -- PROGRAM [ARGUMENTS...]" >&2
    exit 2
fi
work="$1"
peer_source="$2"
shift 3
mkdir -p "$work"

peer="$work/com_peer"
if [ ! -x "$peer" ] || [ "$peer_source" -nt "$peer" ]; then
    c++ -std=c++17 -O1 -Wall -Wextra -o "$peer.new" "$peer_source"
    mv "$peer.new" "$peer"
fi

export WINEPREFIX="$work/prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
path="${WINEPATH:-}"
for dir in "${dll_dirs[@]}"; do
    path="Z:${dir//\//\\}${path:+;$path}"
done
export WINEPATH="$path"
# Wine hands WINEQT_* to the program as QT_*: the test log on standard error, not to a debugger.
export WINEQT_FORCE_STDERR_LOGGING=1

peers=()
finish() {
    for pid in "${peers[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    timeout -k 5 60 wineserver -k >/dev/null 2>&1 || true
}
trap finish EXIT

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    timeout -k 10 300 wineboot --init >"$work/wineboot.log" 2>&1
fi
timeout -k 5 120 wineserver -w >/dev/null 2>&1 || true

mapping=(COM5 COM6 COM7)
for port in "${mapping[@]}"; do
    rm -f "$work/$port.path"
    "$peer" "$work/$port.path" &
    peers+=($!)
done
for port in "${mapping[@]}"; do
    for _ in $(seq 100); do
        [ -s "$work/$port.path" ] && break
        sleep 0.1
    done
    terminal="$(cat "$work/$port.path")"
    timeout -k 5 60 wine reg add 'HKLM\Software\Wine\Ports' /v "$port" /d "$terminal" /f \
        >/dev/null
done
# The Wine server reads the mapping when it starts. Started here, so that what it prints when
# it ends goes to its log, not into the program's output.
timeout -k 5 60 wineserver -k >/dev/null 2>&1 || true
timeout -k 5 120 wineserver -w >/dev/null 2>&1 || true
wineserver -p >"$work/wineserver.log" 2>&1

export VIDLET_ECHO_PORT=COM5 VIDLET_HANGUP_PORT=COM6 VIDLET_STALL_PORT=COM7
status=0
"$@" || status=$?
exit "$status"
