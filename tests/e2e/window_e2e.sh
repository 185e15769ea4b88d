#!/usr/bin/env bash
# End-to-end run of the real window on an X server (run under xvfb-run): the window opens with
# its title, a generated clip is opened with Ctrl+O through the real file dialog and shown with
# its length and preview, screenshots are saved, and Ctrl+Q ends the program with its quit line
# and status 0. The window's class is the desktop entry's name and it has an icon. A second
# start is ended by SIGTERM, through the same quit handler.
#
#   window_e2e.sh <vidlet-converter> <resource folder> <x11shot> <output folder>
set -euo pipefail
app="$1"; resources="$2"; shot="$3"; out="$4"
mkdir -p "$out"
log="$out/window_e2e.log"
clip="$out/e2e clip.mp4"  # a blank in the name on purpose

fail() { echo "$1"; cat "$log"; exit 1; }

# A 640x360 clip of four seconds with sound, made by the FFmpeg of the resource folder.
"$resources/ffmpeg.exe" -hide_banner -loglevel error -y \
    -f lavfi -i "testsrc2=size=640x360:rate=25:duration=4" \
    -f lavfi -i "sine=frequency=440:duration=4" \
    -c:v libx264 -pix_fmt yuv420p -c:a aac "$clip"

cd "$resources"
"$app" >"$log" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT

wid="$(timeout 30 xdotool search --sync --onlyvisible --name '^Vidlet Converter$' | head -n1)"
[ -n "$wid" ] || fail "window did not appear"
# The desktop links the window to its menu entry by the entry's name, and shows an icon.
xdotool search --classname '^com\.example\.vidlet\.converter$' | grep -qx "$wid" \
    || fail "the window's class is not the desktop entry's name: $(xprop -id "$wid" WM_CLASS)"
xprop -id "$wid" _NET_WM_ICON | grep -q '_NET_WM_ICON(CARDINAL) = ' \
    || fail "the window has no icon"
xdotool windowfocus --sync "$wid"
sleep 1
"$shot" "$out/window_start.png"

# Ctrl+O shows the real open dialog ("Open"); its file name field has the focus.
xdotool key --clearmodifiers ctrl+o
dialog="$(timeout 30 xdotool search --sync --onlyvisible --name '^Open$' | head -n1)"
[ -n "$dialog" ] || fail "the open dialog did not appear"
xdotool windowfocus --sync "$dialog"
xdotool type --delay 10 "$clip"
xdotool key Return

# The loader probes the clip, shows its length and draws the preview, then says so.
loaded="Video loaded: $clip (00:00:04)"
for _ in $(seq 1 300); do
    grep -qxF "$loaded" "$log" && break
    sleep 0.1
done
grep -qxF "$loaded" "$log" || fail "the clip was not loaded with its length"
sleep 1
"$shot" "$out/window_clip.png" "$wid"
"$shot" "$out/screen_clip.png"

xdotool windowfocus --sync "$wid"
xdotool key --clearmodifiers ctrl+q
for _ in $(seq 1 100); do
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
done
if kill -0 $pid 2>/dev/null; then
    fail "Ctrl+Q did not end the program"
fi
trap - EXIT
set +e
wait $pid
rc=$?
set -e
cat "$log"
grep -qx "Running quit handler!" "$log" || { echo "quit line missing"; exit 1; }
[ "$rc" -eq 0 ] || { echo "exit status $rc"; exit 1; }

# SIGTERM (a log-out, a kill) runs the same quit handler, and the window ends with status 0.
"$app" >"$log" 2>&1 &
pid=$!
trap 'kill -KILL $pid 2>/dev/null || true' EXIT
wid="$(timeout 30 xdotool search --sync --onlyvisible --name '^Vidlet Converter$' | head -n1)"
[ -n "$wid" ] || fail "window did not appear the second time"
kill -TERM $pid
for _ in $(seq 1 100); do
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
done
trap - EXIT
set +e
wait $pid
rc=$?
set -e
cat "$log"
grep -qx "SIGTERM received: quitting" "$log" || { echo "signal line missing"; exit 1; }
grep -qx "Running quit handler!" "$log" || { echo "quit line missing after SIGTERM"; exit 1; }
[ "$rc" -eq 0 ] || { echo "exit status $rc after SIGTERM"; exit 1; }
echo "window end-to-end run passed; screenshots in $out"
