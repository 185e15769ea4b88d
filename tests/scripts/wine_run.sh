#!/bin/bash
# tests/wine/run.sh, the cross build's runner of Windows programs, with a stand-in for `wine`
# whose program leaves a helper behind that holds every descriptor it was given (as Wine's
# console helper conhost.exe can): the runner still ends, and hands on the program's output and
# status, while the helper lives.
#   wine_run.sh RUN_SH
set -u
run_sh="$1"
dir="$(mktemp -d)"
helper_pid=""
cleanup() {
    [ -z "$helper_pid" ] || kill "$helper_pid" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
mkdir "$dir/bin"
cat >"$dir/bin/wine" <<'WINE'
#!/bin/bash
# The program: prints, leaves its helper, ends with status 3. A test program's log goes into
# the file named after -o as "Z:<path>,txt".
sleep 20 &
echo $! >"$HELPER_PID_FILE"
echo "program output"
echo "program error" >&2
for arg in "$@"; do
    case "$arg" in
        Z:*,txt) log="${arg#Z:}"; printf 'PASS   : a case\r\n' >"${log%,txt}" ;;
    esac
done
exit 3
WINE
chmod +x "$dir/bin/wine"
export HELPER_PID_FILE="$dir/helper.pid"
fail=0
for program in tst_something.exe vidlet-convert.exe; do
    rm -f "$HELPER_PID_FILE"
    # Through a pipe, as ctest reads it: the reader ends only when every writer has gone.
    PATH="$dir/bin:$PATH" VIDLET_WINE_TIMEOUT=120 bash "$run_sh" "$program" --flag 2>&1 |
        cat >"$dir/out"
    status=${PIPESTATUS[0]}
    helper_pid="$(cat "$HELPER_PID_FILE")"
    # (An ended helper may stay a zombie where nobody reaps orphans.)
    state="$(ps -o stat= -p "$helper_pid" 2>/dev/null)"
    if [ -z "$state" ] || [ "${state#Z}" != "$state" ]; then
        echo "$program: the runner ended only with the helper that held its output" >&2
        fail=1
    fi
    [ "$status" = 3 ] || { echo "$program: status $status, not the program's 3" >&2; fail=1; }
    grep -qx "program output" "$dir/out" || { echo "$program: output lost" >&2; fail=1; }
    grep -qx "program error" "$dir/out" || { echo "$program: error output lost" >&2; fail=1; }
    if [ "$program" = tst_something.exe ] && ! grep -qx "PASS   : a case" "$dir/out"; then
        echo "$program: the test log is not printed without its CRs" >&2
        fail=1
    fi
    kill "$helper_pid" 2>/dev/null
    helper_pid=""
done
exit $fail
