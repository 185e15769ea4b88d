#!/usr/bin/env bash
# End-to-end run of the real window on an X server (run under xvfb-run): the window opens with
# its title, a screenshot is saved, and Ctrl+Q ends the program with its quit line and status 0.
#
#   window_e2e.sh <vidlet-converter> <resource folder> <x11shot> <output folder>
set -euo pipefail
app="$1"; resources="$2"; shot="$3"; out="$4"
mkdir -p "$out"
log="$out/window_e2e.log"

cd "$resources"
"$app" >"$log" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT

wid="$(timeout 30 xdotool search --sync --onlyvisible --name '^Vidlet Converter$' | head -n1)"
[ -n "$wid" ] || { echo "window did not appear"; cat "$log"; exit 1; }
xdotool windowfocus --sync "$wid"
sleep 1
"$shot" "$out/window_start.png"

xdotool key --clearmodifiers ctrl+q
for _ in $(seq 1 100); do
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
done
if kill -0 $pid 2>/dev/null; then
    echo "Ctrl+Q did not end the program"; cat "$log"; exit 1
fi
trap - EXIT
set +e
wait $pid
rc=$?
set -e
cat "$log"
grep -qx "Running quit handler!" "$log" || { echo "quit line missing"; exit 1; }
[ "$rc" -eq 0 ] || { echo "exit status $rc"; exit 1; }
echo "window end-to-end run passed"
