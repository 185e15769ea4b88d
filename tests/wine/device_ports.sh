#!/usr/bin/env bash
# Runs a Windows test program under Wine with COM ports mapped to device simulators on
# pseudo-terminals (tests/support/device_simulator.cpp, built for this machine): one simulator
# per NAME=SWITCHES, with the switches (separated by spaces) given to it. The program finds the
# port of NAME in VIDLET_DEVICE_<NAME> (COM11, COM12... in the order given) and the file that
# holds every byte its simulator received in VIDLET_DEVICE_<NAME>_RECEIVED (a Windows path).
#
#   device_ports.sh SIMULATOR WORK_DIR NAME=SWITCHES... -- PROGRAM [ARGUMENTS...]
#
# WORK_DIR holds a Wine prefix of its own: Wine reads the port mapping when its server starts,
# so the server of the prefix is restarted, which would end the programs of any other test that
# shared it. PROGRAM is typically run.sh with the test program; WINEPREFIX is set for it. The
# simulators are ended when the program has ended, however it ended (a simulator also ends when
# this script is killed outright).
set -euo pipefail

if [ $# -lt 4 ]; then
    echo "usage: $0 SIMULATOR WORK_DIR NAME=SWITCHES... -- PROGRAM [ARGUMENTS...]" >&2
    exit 2
fi
simulator="$1"
work="$2"
shift 2
specs=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    specs+=("$1")
    shift
done
if [ "${1:-}" != "--" ] || [ $# -lt 2 ] || [ ${#specs[@]} -eq 0 ]; then
    echo "usage: device_ports.sh SIMULATOR WORK_DIR NAME=SWITCHES... -- PROGRAM [ARGUMENTS...]" >&2
    exit 2
fi
shift
mkdir -p "$work"

export WINEPREFIX="$work/prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"

simulators=()
program=""
finish() {
    local pid
    if [ -n "$program" ]; then
        kill "$program" 2>/dev/null || true
        wait "$program" 2>/dev/null || true
    fi
    for pid in "${simulators[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    timeout -k 5 60 wineserver -k >/dev/null 2>&1 || true
}
trap finish EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    timeout -k 10 300 wineboot --init >"$work/wineboot.log" 2>&1
fi
timeout -k 5 120 wineserver -w >/dev/null 2>&1 || true

winpath() { echo "Z:${1//\//\\}"; }

number=11
names=()
for spec in "${specs[@]}"; do
    name="${spec%%=*}"
    read -r -a switches <<<"${spec#*=}"
    rm -f "$work/$name.path"
    "$simulator" "$work/$name.path" --received "$work/$name.received" "${switches[@]}" \
        2>"$work/$name.log" &
    simulators+=($!)
    names+=("$name")
done
for name in "${names[@]}"; do
    for _ in $(seq 100); do
        [ -s "$work/$name.path" ] && break
        sleep 0.1
    done
    if [ ! -s "$work/$name.path" ]; then
        echo "The simulator $name did not start:" >&2
        cat "$work/$name.log" >&2
        exit 1
    fi
    port="COM$number"
    number=$((number + 1))
    timeout -k 5 60 wine reg add 'HKLM\Software\Wine\Ports' /v "$port" /d "$(cat "$work/$name.path")" \
        /f >/dev/null
    export "VIDLET_DEVICE_$name=$port"
    export "VIDLET_DEVICE_${name}_RECEIVED=$(winpath "$work/$name.received")"
done
# The Wine server reads the mapping when it starts. Started here, so that what it prints when
# it ends goes to its log, not into the program's output.
timeout -k 5 60 wineserver -k >/dev/null 2>&1 || true
timeout -k 5 120 wineserver -w >/dev/null 2>&1 || true
wineserver -p >"$work/wineserver.log" 2>&1

# In the background, so that a signal to this script is handled at once, not after the program.
"$@" &
program=$!
status=0
wait "$program" || status=$?
program=""
exit "$status"
